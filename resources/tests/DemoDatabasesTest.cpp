// The default databases with their demo content, as a new user gets them: each
// opens through its store without a single prompt, the pictures decode, every
// point lies on the figure of its picture, every protocol step names a point, and
// the item database's meridian states are the protocol database's meridians. A
// rebuild of the program folder leaves the user's copies alone.
#include "platform/base/AppFolder.h"
#include "platform/base/Result.h"
#include "resources/tests/ShippedFolder.h"
#include "store/anatomy/AnatomyDib2.h"
#include "store/item/ItemModel.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/session/SessionDatabase.h"
#include "store/session/TestSession.h"
#include "testing/DatabaseFixture.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>

namespace {

class DemoDatabaseTest : public tovtest::TovricTest {
protected:
    std::string Copy(const std::string& name) { return tovtest::CopyShipped(name, AppFolder()); }

    // The shipped protocol database, opened through its store.
    void OpenProtocols(CProtocolDatabase& db) {
        const std::string path = Copy("protocol.mdb");
        ASSERT_FALSE(path.empty());
        ASSERT_EQ(db.OpenDatabase(path), S_OK);
    }

    // Nothing may be shown: any prompt fails the test.
    tovtest::ScriptedPrompter m_prompts;
};

TEST_F(DemoDatabaseTest, EachDatabaseOpensThroughItsStoreWithItsContent) {
    CProtocolDatabase protocols;
    OpenProtocols(protocols);
    EXPECT_GE(protocols.m_nImageCount, 6);
    EXPECT_LE(protocols.m_nImageCount, 8);
    int details = 0;
    for (int i = 0; i < protocols.GetImageCount(); ++i)
        details += protocols.GetImageFromIndex(i)->m_bIsDetailImage ? 1 : 0;
    EXPECT_EQ(details, 2);
    EXPECT_EQ(protocols.m_nMeridianCount, 12);
    EXPECT_EQ(protocols.m_nProtocolCount, 4);

    CItemDatabase items;
    ASSERT_TRUE(SUCCEEDED(items.OpenDatabase(Copy("item.mdb"))));
    EXPECT_GE(items.GetItemCount(), 200);
    const CChar* favourites = items.m_pCharList->GetCharFromId(30);
    ASSERT_NE(favourites, nullptr);
    EXPECT_GT(favourites->m_States.GetCount(), 0);

    CSessionDatabase sessions;
    ASSERT_EQ(sessions.OpenDatabase(Copy("session.mdb")), S_OK);
    EXPECT_EQ(sessions.m_pTesterList->GetCount(), 1);
    EXPECT_GT(sessions.m_pPotencyList->GetCount(), 0);
    EXPECT_GT(sessions.m_pDosageList->GetCount(), 0);
    EXPECT_GT(sessions.m_pFilterList->GetCount(), 0);
    // Three standard trays, first in the list.
    ASSERT_GE(sessions.m_pHoldTrayList->GetCount(), 3);
    int position = 0;
    for (const CHoldTray* tray : *sessions.m_pHoldTrayList) {
        if (position < 3) {
            EXPECT_EQ(tray->m_IsBuiltIn, 1) << tray->m_DisplayName;
            EXPECT_EQ(tray->m_DisplayOrder, position);
        }
        ++position;
    }
}

TEST_F(DemoDatabaseTest, EveryPictureDecodesAndEveryPointLiesOnItsFigure) {
    CProtocolDatabase db;
    OpenProtocols(db);
    std::set<long> placed;   // points found on a main picture
    for (int i = 0; i < db.GetImageCount(); ++i) {
        const CTovricImage* image = db.GetImageFromIndex(i);
        SCOPED_TRACE(image->m_strImageName);
        CAnatomyDib2 picture;
        ASSERT_TRUE(picture.InitImage(&db, image->m_nIID, true));
        EXPECT_EQ(picture.GetWidth(), image->m_nWidth);
        EXPECT_EQ(picture.GetHeight(), image->m_nHeight);
        ASSERT_EQ(picture.GetBitCount(), 8);
        const std::uint8_t background = *picture.GetPixelAddress(0, 0);
        for (const CAnatomyPoint* point : picture.GetPointList()) {
            // A detail picture shows its points at their second position.
            QPoint at;
            point->GetPosition(at, image->m_bIsDetailImage);
            SCOPED_TRACE(point->m_strAbbrev);
            const std::uint8_t* pixel = picture.GetPixelAddress(at.x(), at.y());
            ASSERT_NE(pixel, nullptr) << "outside the picture at " << at.x() << ", " << at.y();
            EXPECT_NE(*pixel, background) << "beside the figure at " << at.x() << ", " << at.y();
            if (!image->m_bIsDetailImage)
                placed.insert(point->m_nPID);
            else
                EXPECT_EQ(point->m_nSIID, image->m_nIID);
        }
        EXPECT_GT(picture.GetPointCount(), 0);
    }
    EXPECT_EQ(placed.size(), static_cast<std::size_t>(db.m_nPointCount));
}

TEST_F(DemoDatabaseTest, EveryProtocolStepNamesAPointAndEveryPointHasItsTwin) {
    CProtocolDatabase db;
    OpenProtocols(db);
    for (int i = 0; i < db.GetProtocolCount(); ++i) {
        const CTovricProtocol* protocol = db.GetProtocolFromIndex(i);
        SCOPED_TRACE(protocol->m_strSeqName);
        const int steps = protocol->m_pointList.GetCount();
        EXPECT_GE(steps, 10);
        EXPECT_LE(steps, 40);
        // Loading passes over a step whose point is missing: none was passed over.
        EXPECT_EQ(tovtest::QueryScalar(db.m_strPath, "SELECT count(*) FROM tblSeqDescr WHERE SID = " +
                                                         std::to_string(protocol->m_nSID)),
                  std::to_string(steps));
    }

    // Every point is on a meridian, and on both sides of the body.
    std::map<std::tuple<long, std::string, long>, std::set<int>> sides;
    for (const CAnatomyPoint* point : *db.m_pPointList) {
        EXPECT_NE(db.GetMeridianFromId(point->m_nMID), nullptr) << point->m_strAbbrev;
        sides[{point->m_nMID, point->m_strPointCode, point->m_nModifierID}].insert(point->m_nSymmetry);
    }
    for (const auto& [point, found] : sides)
        EXPECT_EQ(found, (std::set<int>{kSymmetryRight, kSymmetryLeft})) << std::get<1>(point);
}

TEST_F(DemoDatabaseTest, TheMeridianStatesAreTheMeridiansTheItemLinkNames) {
    CProtocolDatabase protocols;
    OpenProtocols(protocols);
    std::map<long, std::string> meridians;
    for (int i = 0; i < protocols.m_nMeridianCount; ++i) {
        const CMeridian* meridian = protocols.GetMeridianFromIndex(i);
        meridians[meridian->m_nMID] = meridian->m_strMeridianName;
    }

    CItemModel items;
    ASSERT_TRUE(items.InitModel(Copy("item.mdb")));
    // The item link looks for the tree's node whose states are those of attribute 9;
    // the favourites are the states below the node of attribute 30.
    std::map<long, const CAttributeTreeNode*> below;   // sub-attribute -> node
    for (const CAttributeTreeNode* node = items.GetAttributeTree()->GetFirstChildNode(); node != nullptr;
         node = node->GetNextSiblingNode())
        below.try_emplace(node->m_LinkChar, node);
    ASSERT_EQ(below.count(9), 1u);
    ASSERT_EQ(below.count(30), 1u);
    EXPECT_NE(below[30]->GetFirstChildNode(), nullptr);
    std::map<long, std::string> states;
    for (const CAttributeTreeNode* node = below[9]->GetFirstChildNode(); node != nullptr;
         node = node->GetNextSiblingNode())
        states[node->m_CSID] = node->m_strText;
    EXPECT_EQ(states, meridians);

    // Every item relates to a meridian.
    EXPECT_EQ(tovtest::QueryScalar(items.m_strPath, "SELECT count(*) FROM tblITEM WHERE IID NOT IN "
                                                    "(SELECT IID FROM tblDESCR WHERE CID = 9)"),
              "0");
}

// A rebuild writes the program folder anew; the user's copies in the application
// folder, taken at the first start, keep what the user saved.
TEST_F(DemoDatabaseTest, ARebuildKeepsASavedSession) {
    const auto build = [this] {
        return QProcess::execute(TOVRIC_DEMO_GENERATOR,
                                 {QString::fromStdString(ProgramFolder()), TOVRIC_SCHEMA_FOLDER});
    };
    const std::string userFolder = DataFolder() + "/Tovric/";
    ASSERT_EQ(build(), 0);
    ASSERT_EQ(EnsureApplicationFolder(userFolder, ProgramFolder()), std::vector<std::string>{});

    tovtest::ExecOnDatabase(userFolder + "session.mdb",
                            "INSERT INTO tblSessions (PatientID, TesterID, Date, Description, Notes) "
                            "VALUES (7, 1, 45300.5, 'First visit', 'Saved before the rebuild');");
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(EnsureApplicationFolder(userFolder, ProgramFolder()), std::vector<std::string>{});

    CSessionDatabase db;
    ASSERT_EQ(db.OpenDatabase(userFolder + "session.mdb"), S_OK);
    CTestSessionList saved;
    ASSERT_EQ(saved.LoadList(&db, 7), S_OK);
    ASSERT_EQ(saved.GetCount(), 1);
    EXPECT_EQ(saved.GetHead()->m_Notes, "Saved before the rebuild");
    EXPECT_EQ(tovtest::QueryScalar(ProgramFolder() + "session.mdb", "SELECT count(*) FROM tblSessions"), "0");

    // The same sources give the same files, byte for byte.
    for (const char* name : {"protocol.mdb", "item.mdb", "session.mdb"})
        EXPECT_TRUE(tovtest::ReadFile(ProgramFolder() + name) == tovtest::ReadFile(tovtest::ShippedFile(name)))
            << name;
}

}  // namespace
