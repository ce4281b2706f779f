// As a new user on the shipped demo databases: with item and point testing on and
// the item link switched on, every step through the protocol narrows the item grid
// to the items of the current point's meridian, through the item tree's meridian
// boxes. And in point testing the probe button steps an open single-item window's
// potency instead of the point.
#include "app/shell/tests/AppFixture.h"

#include "anatomy/TestKeys.h"
#include "app/items/ItemDisplayModel.h"
#include "app/items/windows/SingleItemWindow.h"
#include "app/protocol/ProtocolModel.h"
#include "app/session/SessionModel.h"
#include "platform/base/AppFolder.h"
#include "resources/tests/ShippedFolder.h"
#include "store/protocol/AnatomyPoint.h"
#include "testing/DatabaseFixture.h"

#include <set>
#include <string>

namespace {

// Copies the shipped demo databases into the application folder and starts the program. The fake
// encoder is installed only while InitInstance runs. The fixture then keeps pointers to the
// program's session, protocol and item models.
class DemoItemLinkTest : public tovtest::TovricTest {
protected:
    void SetUp() override {
        TovricTest::SetUp();
        // Cleared both before and after each test, so that protocol state from another test cannot
        // leak in or out.
        ResetProtocolModelProgramState();
        for (const char* name : {"item.mdb", "protocol.mdb", "session.mdb"})
            ASSERT_FALSE(tovtest::CopyShipped(name, AppFolder()).empty());
        // Installed only for start-up and removed straight after InitInstance.
        SetEncoderDevice(&encoder);
        ASSERT_TRUE(app.InitInstance());
        SetEncoderDevice(nullptr);
        session = app.m_pSessionModel;
        protocol = app.m_pProtocolModel;
        items = app.m_pItemModel;
        ASSERT_NE(protocol, nullptr);
        ASSERT_NE(items, nullptr);
    }
    void TearDown() override {
        app.ExitInstance();
        EnableTestKeys(false);
        ResetProtocolModelProgramState();
        TovricTest::TearDown();
    }
    // Returns 0 when there is no current point record; CurrentPoint below does the same.
    long CurrentMeridian() const {
        const CAnatomyPoint* point = protocol->GetCurrentPointRecord();
        return point != nullptr ? point->m_nMID : 0;
    }
    long CurrentPoint() const {
        const CAnatomyPoint* point = protocol->GetCurrentPointRecord();
        return point != nullptr ? point->m_nPID : 0;
    }
    // Collects the ids of the grid's entries, skipping entries that have no item.
    std::set<long> Shown() const {
        std::set<long> ids;
        for (const auto& entry : items->GetDisplayItemSet())
            if (const CItem* item = entry->GetItem())
                ids.insert(item->GetId());
        return ids;
    }
    std::set<long> OfMeridian(long mid) const {
        std::set<long> ids;
        // The distinct IIDs of the tblDESCR rows with CID 9 whose CSID equals `mid`, in ascending
        // order and joined by commas.
        const std::string list = tovtest::QueryScalar(
            AppFile("item.mdb"),
            "SELECT group_concat(IID) FROM (SELECT DISTINCT IID FROM tblDESCR WHERE CID = 9 AND CSID = " +
                std::to_string(mid) + " ORDER BY IID);");
        // Splits the comma list: "3,17,40" gives {3, 17, 40}. On the last piece find returns npos,
        // substr takes the rest and `at` jumps to the end. An empty list gives an empty set.
        for (std::size_t at = 0; at < list.size();) {
            const std::size_t comma = list.find(',', at);
            ids.insert(std::stol(list.substr(at, comma - at)));
            at = comma == std::string::npos ? list.size() : comma + 1;
        }
        return ids;
    }

    apptest::FakeEncoder encoder;
    apptest::TestApp app;
    CSessionModel* session = nullptr;
    CProtocolModel* protocol = nullptr;
    CItemDisplayModel* items = nullptr;
};

TEST_F(DemoItemLinkTest, WithLinkItemsOnEachPointNarrowsTheGridToItsMeridian) {
    // Turning on item testing adds item mode to point mode, as the assertion checks.
    session->TurnOnItemTest(nullptr);
    ASSERT_EQ(session->m_nTestMode, kPointTestMode | kItemTestMode);
    ASSERT_NE(CurrentPoint(), 0) << "the demo starts with a protocol";
    protocol->SetItemLink(nullptr, true);
    std::set<long> meridians;
    // Across eight steps the grid must show exactly the items of the current point's meridian,
    // through a single identification condition.
    for (int step = 0; step < 8; ++step) {
        const long mid = CurrentMeridian();
        meridians.insert(mid);
        const std::set<long> expected = OfMeridian(mid);
        ASSERT_FALSE(expected.empty()) << "meridian " << mid;
        EXPECT_EQ(Shown(), expected) << "step " << step << ", meridian " << mid;
        EXPECT_EQ(items->GetNumIdentConditions(), 1);
        ASSERT_TRUE(protocol->StepPoint(false));
    }
    // Guards against a walk that stayed on one meridian and so proved nothing about re-narrowing.
    EXPECT_GE(meridians.size(), 2u) << "the steps crossed meridians";

    protocol->SetItemLink(nullptr, false);
    // Switching the link off removes the condition.
    EXPECT_EQ(items->GetNumIdentConditions(), 0);
}

TEST_F(DemoItemLinkTest, InPointTestingTheProbeButtonStepsAnOpenSingleItemWindow) {
    session->m_nTestMode = kPointTestMode | kItemTestMode;
    // At least two potencies are needed, because the window picks index 1 below.
    ASSERT_GE(session->m_pPotencyList->GetCount(), 2) << "the demo lists potencies";
    items->ShowSingleItemWindow();
    auto* window = dynamic_cast<CSingleItemTestFrame*>(items->GetSingleItemWindow());
    ASSERT_NE(window, nullptr);
    const long point = CurrentPoint();
    protocol->OnProbeButton();
    // With no potency picked in the window, the probe steps the point.
    EXPECT_NE(CurrentPoint(), point) << "no potency picked: the point steps";

    const long picked = CurrentPoint();
    // After window command 7000 the probe leaves the point where it is and the session's potency
    // index becomes 1.
    ASSERT_TRUE(window->OnCommand(7000));
    protocol->OnProbeButton();
    EXPECT_EQ(CurrentPoint(), picked);
    EXPECT_EQ(session->m_nPotencyIndex, 1);

    window->close();
    // Once the window is closed, the probe steps the point again.
    protocol->OnProbeButton();
    EXPECT_NE(CurrentPoint(), picked);
}

}  // namespace
