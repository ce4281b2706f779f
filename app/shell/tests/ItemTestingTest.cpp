// Item testing as a new user meets it, on the shipped demo item database and the
// program's own encoder device over the fake encoder server: switch Item Test on,
// open a folder and a search with the mouse, step with Space and Backspace, touch
// the skin, and step with the probe button. Each stored trace carries the item that
// was selected when it ended.
#include "app/shell/tests/AppFixture.h"

#include "anatomy/TestKeys.h"
#include "app/device/OstrandDevice.h"
#include "app/items/ItemDisplayModel.h"
#include "app/live/TraceItemListView.h"
#include "app/session/SessionModel.h"
#include "app/shell/MainFrame.h"
#include "platform/ui/ControlId.h"
#include "resources/tests/ShippedFolder.h"
#include "testing/EventWaits.h"
#include "testing/Waits.h"
#include "testing/WhenModal.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

namespace {

class ItemTestingTest : public apptest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        std::filesystem::remove(AppFile("item.mdb"));
        ASSERT_FALSE(tovtest::CopyShipped("item.mdb", AppFolder()).empty());
        devicetest::FakeLiveServer& server = app.LiveServer();
        server.sampleF = [this](std::int64_t) { return touching ? 2000.0f : -4000.0f; };
        server.sampleG = [this](std::int64_t) { return buttonDown ? 0.5f : 0.0f; };
        ASSERT_TRUE(app.InitInstance());
        apptest::WaitForEncoderSearch(app);
        ASSERT_NE(app.GetOstrandDevice(), nullptr);
        ASSERT_TRUE(app.GetOstrandDevice()->IsTimerRunning());
        frame = app.GetMainFrame();
        session = app.m_pSessionModel;
        items = app.m_pItemModel;
    }
    void TearDown() override {
        app.ExitInstance();
        EnableTestKeys(false);
        AppTest::TearDown();
    }

    void Press(int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(frame, &event);
    }
    // The client point in the middle of entry `index` of the live chart.
    QPoint At(int index) const {
        const CItemBounds& b = items->GetDisplayItemSet().Get(index)->m_bounds;
        const CTraceItemListView::Geometry g = chart->GetGeometry();
        return {g.chart.left() + (b.left + b.right) / 2, g.chart.top() + g.chart.height() - (b.top + b.bottom) / 2};
    }
    void Mouse(QEvent::Type type, QPoint at) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), chart->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(chart, &event);
    }
    void Click(int index) {
        const QPoint at = At(index);
        Mouse(QEvent::MouseButtonPress, at);
        Mouse(QEvent::MouseButtonRelease, at);
        ASSERT_TRUE(tovtest::PassPostedEvents());   // the posted item-click message
    }
    // The probe on the skin and off it again: one more stored trace.
    const CMeasurementTrace* Touch() {
        const int before = session->GetTraces().GetCount();
        touching = true;
        if (!tovtest::WaitUntil([&] { return session->m_bProbeContact != 0; }))
            return nullptr;
        touching = false;
        if (!tovtest::WaitUntil([&] { return session->GetTraces().GetCount() > before; }))
            return nullptr;
        return session->GetTraces().GetTail();
    }
    const CItem* EntryItem(int index) const { return items->GetDisplayItemSet().Get(index)->GetItem(); }

    apptest::TestApp app;
    std::atomic<bool> touching{false};
    std::atomic<bool> buttonDown{false};
    CMainFrame* frame = nullptr;
    CSessionModel* session = nullptr;
    CItemDisplayModel* items = nullptr;
    CTraceItemListView* chart = nullptr;
};

TEST_F(ItemTestingTest, AsANewUserTheSteppedItemLabelsEachTraceAndTheProbeButtonStepsOn) {
    ASSERT_TRUE(items->IsValid());
    ASSERT_TRUE(frame->OnCommand(40006));   // View / Item Test
    ASSERT_TRUE(session->m_nTestMode & kItemTestMode);
    chart = frame->findChild<CTraceItemListView*>();
    ASSERT_NE(chart, nullptr);

    // A folder of the attribute tree, then, with the mouse, the first of its states
    // whose search finds at least three items.
    bool found = false;
    const CAttributeTreeNode* root = items->GetAttributeTree();
    ASSERT_NE(root, nullptr);
    for (CAttributeTreeNode* folder = root->GetFirstChildNode(); folder && !found;
         folder = folder->GetNextSiblingNode()) {
        if (!folder->GetFirstChildNode())
            continue;
        ASSERT_TRUE(items->OpenAttributeNode(folder));
        ASSERT_EQ(items->GetDisplayItemSet().Get(0)->m_nKind, CTraceDisplayItem::kBack);
        ASSERT_EQ(items->GetDisplayItemSet().Get(1)->m_nKind, CTraceDisplayItem::kFolder);
        Click(1);
        found = items->GetItemCount() >= 3;
    }
    ASSERT_TRUE(found) << "a state of the demo database with three items";
    // The way back first, then the items; a short list steps item by item from the
    // first item.
    ASSERT_GE(items->GetItemCount(), 3);
    ASSERT_EQ(items->GetDisplayItemSet().Get(0)->m_nKind, CTraceDisplayItem::kBack);
    ASSERT_EQ(items->GetSpeedtestMode(), CItemDisplayModel::kModeSingle);
    ASSERT_EQ(items->GetTestItemId(), EntryItem(1)->GetId());

    Press(Qt::Key_Space);       // the second item
    Press(Qt::Key_Space);       // the third
    Press(Qt::Key_Backspace);   // the second again
    ASSERT_EQ(items->GetTestItemId(), EntryItem(2)->GetId());
    const CMeasurementTrace* trace = Touch();
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(trace->m_ItemID, EntryItem(2)->GetId());
    EXPECT_EQ(trace->m_ItemString, EntryItem(2)->m_ItemName);

    // The probe button, off the skin, steps the speed test to the next item.
    buttonDown = true;
    ASSERT_TRUE(tovtest::WaitUntil([&] { return items->GetTestItemId() == EntryItem(3)->GetId(); }));
    buttonDown = false;
    trace = Touch();
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(trace->m_ItemID, EntryItem(3)->GetId());
    EXPECT_EQ(trace->m_ItemString, EntryItem(3)->m_ItemName);

    // A double click on an item shows its data sheet over the main window.
    std::string title;
    tovtest::WhenModal([&](QWidget* sheet) {
        title = sheet->windowTitle().toStdString();
        EXPECT_EQ(sheet->parentWidget(), frame);
        tovtest::ClickButton(sheet, IDOK);
    });
    Mouse(QEvent::MouseButtonDblClick, At(1));
    EXPECT_EQ(title, EntryItem(1)->m_ItemName);
}

}  // namespace
