// The main window's view as the program makes it: the active trace view's panes and
// shares for each test mode, switched through the frame's commands and the session
// model's announcement; what switching item testing off discards; and the tab form's
// pages: Quick View's removal of superfluous traces, the test keys by page, and
// viewer model 0 going with the view.
#include "app/shell/tests/AppFixture.h"

#include "anatomy/TestKeys.h"
#include "app/live/ActiveTraceView.h"
#include "app/live/ProportionalSplitter.h"
#include "app/live/TraceItemTabForm.h"
#include "app/protocol/ImageForm.h"
#include "app/review/SessionViewer.h"
#include "app/session/SessionModel.h"
#include "app/session/SessionViewerModel.h"
#include "app/shell/MainFrame.h"
#include "platform/mvc/MvcCommand.h"
#include "testing/EventWaits.h"
#include "testing/ScriptedPrompter.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>

#include <string>
#include <vector>

namespace {

using Pane = CActiveTraceView::Pane;
// Width of one splitter bar. An outer splitter with n columns spends kBar * (n - 1) pixels on
// bars, and its last column takes whatever width is left.
constexpr int kBar = CTraceSplitter::kBarWidth;

// Each case starts the program with a fake encoder and a 1600 x 1000 frame. It then takes the
// trace tab form from the frame's central widget, and the active trace view from that form.
class TraceTabFormTest : public apptest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The encoder is handed over only for InitInstance and withdrawn right after. The member
        // outlives the app because it is declared before it.
        SetEncoderDevice(&encoder);
        ASSERT_TRUE(app.InitInstance());
        SetEncoderDevice(nullptr);
        frame = app.GetMainFrame();
        session = app.m_pSessionModel;
        form = qobject_cast<CTraceItemTabForm*>(frame->centralWidget());
        ASSERT_NE(form, nullptr);
        view = form->GetActiveTraceView();
        ASSERT_NE(view, nullptr);
        // The resize and the flush of posted events give the splitters real geometry. The later
        // width > 1000 and height > 500 checks depend on this.
        frame->resize(1600, 1000);
        QCoreApplication::sendPostedEvents();
    }
    void TearDown() override {
        // The test-key switch is reset after ExitInstance, so no case inherits the previous case's
        // switch state.
        app.ExitInstance();
        EnableTestKeys(false);
        AppTest::TearDown();
    }
    // A stored probe trace with these texts.
    CMeasurementTrace* StoreTrace(const std::string& item, int enabled = 1) {
        // A start, a point and an end reading make one new trace, which is then the tail of the
        // session's list. With enabled 0 the trace is disabled, so DeleteDisabledTraces removes
        // it.
        for (const TraceReading& reading : {TraceReading{nullptr, 5000, 0, RC_TRACE_START},
                                            TraceReading{nullptr, 5200, 5, RC_TRACE_POINT},
                                            TraceReading{nullptr, 4000, 10, RC_TRACE_END}})
            session->AddReading(reading);
        CMeasurementTrace* trace = session->GetTraces().GetTail();
        trace->m_ItemString = item;
        trace->m_bEnabled = enabled;
        return trace;
    }
    // Lists the item texts from head to tail, so the comparisons below check order as well as
    // content.
    std::vector<std::string> TraceItems() {
        std::vector<std::string> items;
        for (POSITION pos = session->GetTraces().GetHeadPosition(); pos;)
            items.push_back(session->GetTraces().GetNext(pos)->m_ItemString);
        return items;
    }
    bool Checked(UINT id) {
        // The action's parent menu is updated before the check mark is read, so the mark reflects
        // the current test mode.
        QAction* action = frame->FindAction(id);
        frame->UpdateMenu(qobject_cast<QMenu*>(action->parent()));
        return action->isChecked();
    }
    bool MenuEnabled(const char* text) { return frame->FindMenu(text)->menuAction()->isEnabled(); }
    // Clicks the tab as a user would, with a press and a release at the centre of its rectangle.
    // Quick View reacts to this path but not to SelectTab.
    void ClickTab(int index) {
        QTabBar* bar = form->GetTabs()->tabBar();
        const QPoint at = bar->tabRect(index).center();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(bar->mapToGlobal(at)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(bar->mapToGlobal(at)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &release);
    }

    apptest::FakeEncoder encoder;
    apptest::TestApp app;
    CMainFrame* frame = nullptr;
    CSessionModel* session = nullptr;
    CTraceItemTabForm* form = nullptr;
    CActiveTraceView* view = nullptr;
};

// Command 0 checks the state as started (mode 1). Each later case checks the mode after the
// previous case. 40006 flips the item bit (1→3, 2→0) and 40007 flips the point bit (3→2, 0→1).
// columns lists the outer splitter's widgets from left to right, and shares gives the proportions
// of every column but the last.
TEST_F(TraceTabFormTest, TheFramesTestCommandsBuildThePanesOfEachModeAtTheirShares) {
    struct Case {
        UINT command;   // 0: as started
        int mode;
        std::vector<Pane> columns;   // kTraceItemList stands for the inner splitter
        std::vector<double> shares;
    };
    const Case cases[] = {
        {0, 1, {Pane::kTraceItemList, Pane::kImageForm}, {0.6}},
        {40006, 3,
         {Pane::kItemShortcutBar, Pane::kTraceItemList, Pane::kFilterHoldForm, Pane::kImageForm},
         {0.15, 0.4, 0.15}},
        {40007, 2, {Pane::kItemShortcutBar, Pane::kTraceItemList, Pane::kFilterHoldForm}, {0.15, 0.7}},
        {40006, 0, {}, {}},
        {40007, 1, {Pane::kTraceItemList, Pane::kImageForm}, {0.6}},
    };
    EXPECT_EQ(frame->m_pActiveTraceView, view);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Selecting Item Viewer first shows that the command itself brings back the Active Trace
        // page.
        if (c.command) {
            // A switch shows the active trace view, whatever page was shown.
            form->SelectTab(CTraceItemTabForm::kItemViewer);
            EXPECT_TRUE(frame->OnCommand(c.command));
        }
        EXPECT_EQ(session->m_nTestMode, c.mode);
        EXPECT_EQ(form->GetTabs()->currentIndex(), CTraceItemTabForm::kActiveTrace);
        EXPECT_TRUE(AreTestKeysEnabled());
        EXPECT_EQ(Checked(40006), (c.mode & kItemTestMode) != 0);
        EXPECT_EQ(Checked(40007), (c.mode & kPointTestMode) != 0);
        EXPECT_EQ(MenuEnabled("&Items"), (c.mode & kItemTestMode) != 0);
        EXPECT_EQ(MenuEnabled("&HoldTrays"), (c.mode & kItemTestMode) != 0);
        EXPECT_EQ(MenuEnabled("&Points"), (c.mode & kPointTestMode) != 0);
        // The image form's routing slot follows its pane.
        EXPECT_EQ(frame->m_pImageForm, dynamic_cast<CCmdTarget*>(view->GetPane(Pane::kImageForm)));
        EXPECT_EQ(view->GetPane(Pane::kImageForm) != nullptr, (c.mode & kPointTestMode) != 0);

        CTraceSplitter* outer = view->GetOuterSplitter();
        ASSERT_NE(outer, nullptr);
        EXPECT_EQ(outer->geometry(), view->rect());
        CTraceSplitter* listSplitter = view->GetInnerSplitter();
        // In mode 0 there is no inner splitter. The outer splitter itself holds the list over the
        // history, so it is checked as the list splitter below.
        if (c.mode == 0) {
            // The item list over the history, alone.
            EXPECT_EQ(listSplitter, nullptr);
            listSplitter = outer;
            EXPECT_EQ(outer->GetColumnCount(), 1);
            EXPECT_EQ(outer->GetRowCount(), 2);
        } else {
            ASSERT_NE(listSplitter, nullptr);
            ASSERT_EQ(outer->count(), static_cast<int>(c.columns.size()));
            EXPECT_EQ(outer->GetColumnCount(), outer->count());
            for (int i = 0; i < outer->count(); ++i)
                EXPECT_EQ(outer->widget(i), c.columns[static_cast<size_t>(i)] == Pane::kTraceItemList
                                                ? listSplitter
                                                : view->GetPane(c.columns[static_cast<size_t>(i)]))
                    << i;
            // Worked example for mode 3 at W = 1600: the first three columns get int(1600 * 0.15)
            // = 240, int(1600 * 0.4) = 640 and 240. The last column gets 1600 - 3 * kBar - 1120.
            // Truncation leaves the remainder to the last column.
            const int width = outer->width();
            ASSERT_GT(width, 1000);
            int used = kBar * (outer->count() - 1);
            for (int i = 0; i < outer->count() - 1; ++i) {
                const double share = c.shares[static_cast<size_t>(i)];
                EXPECT_DOUBLE_EQ(outer->GetColumnProportion(i), share) << i;
                EXPECT_EQ(outer->sizes()[i], static_cast<int>(width * share)) << i;
                used += outer->sizes()[i];
            }
            EXPECT_EQ(outer->sizes().back(), width - used);
        }
        // In every mode the list sits over the history at 0.8. At a height of 800 that gives 640
        // pixels and 800 - 640 - kBar.
        ASSERT_EQ(listSplitter->count(), 2);
        EXPECT_EQ(listSplitter->widget(0), view->GetPane(Pane::kTraceItemList));
        EXPECT_EQ(listSplitter->widget(1), view->GetPane(Pane::kTraceHistory));
        EXPECT_DOUBLE_EQ(listSplitter->GetRowProportion(0), 0.8);
        const int height = listSplitter->height();
        ASSERT_GT(height, 500);
        EXPECT_EQ(listSplitter->sizes(), (QList<int>{static_cast<int>(height * 0.8),
                                                      height - static_cast<int>(height * 0.8) - kBar}));
    }
}

// Apple is stored disabled and Pear enabled, so the deletion removes Apple and leaves undo command
// 57643 available. Going from mode 1 to 3 keeps it. Going from 3 to 2 disables both 57643 and
// 57644, and Apple stays gone.
TEST_F(TraceTabFormTest, SwitchingItemTestingOffDiscardsTheUndoHistoryAndSwitchingItOnKeepsIt) {
    StoreTrace("Apple", 0);
    StoreTrace("Pear");
    session->DeleteDisabledTraces();
    ASSERT_TRUE(frame->IsCommandEnabled(57643));
    EXPECT_TRUE(frame->OnCommand(40006));
    ASSERT_EQ(session->m_nTestMode, kPointTestMode | kItemTestMode);
    EXPECT_TRUE(frame->IsCommandEnabled(57643)) << "switching item testing on keeps the history";
    EXPECT_TRUE(frame->OnCommand(40006));
    EXPECT_EQ(session->m_nTestMode, kPointTestMode);
    EXPECT_FALSE(frame->IsCommandEnabled(57643));
    EXPECT_FALSE(frame->IsCommandEnabled(57644));
    EXPECT_EQ(TraceItems(), std::vector<std::string>{"Pear"});
}

// Clicking Item Viewer switches the keys off first, so the announcement alone has to switch them
// back on and move to Active Trace. Mode 1 becomes 3, with four outer columns.
TEST_F(TraceTabFormTest, TheItemTestAnnouncementSelectsActiveTraceAndSwitchesItemTestingOnOnce) {
    ClickTab(CTraceItemTabForm::kItemViewer);
    ASSERT_FALSE(AreTestKeysEnabled());
    app.sessionObserver.seen.clear();
    session->TurnOnItemTest(nullptr);
    EXPECT_EQ(session->m_nTestMode, kPointTestMode | kItemTestMode);
    EXPECT_EQ(form->GetTabs()->currentIndex(), CTraceItemTabForm::kActiveTrace);
    EXPECT_TRUE(AreTestKeysEnabled());
    EXPECT_EQ(view->GetOuterSplitter()->count(), 4);
    // The panes learn the filters of item testing.
    EXPECT_EQ(app.sessionObserver.seen, (std::vector<std::string>{"0x2032", "0x3110"}));

    // Already on: nothing is rebuilt.
    QWidget* bar = view->GetPane(Pane::kItemShortcutBar);
    // The mode already has the item bit, so the shortcut bar pane keeps the same pointer.
    session->TurnOnItemTest(nullptr);
    EXPECT_EQ(view->GetPane(Pane::kItemShortcutBar), bar);

    // 0x2033 lays the panes out at their shares again.
    CTraceSplitter* outer = view->GetOuterSplitter();
    // The first three columns are skewed to 100 pixels each. After 0x2033 the first column is back
    // at int(width * 0.15).
    outer->setSizes({100, 100, 100, outer->width() - 300 - 3 * kBar});
    // This command subclass only supplies the message id that the observers react to.
    struct Reapply : MvcCommand {
        UINT GetMessageId() const override { return 0x2033; }
    } again;
    session->NotifyObservers(nullptr, &again);
    EXPECT_EQ(outer->sizes()[0], static_cast<int>(outer->width() * 0.15));
}

// Apple and the empty trace are enabled and Pear is disabled. The deletion removes Pear and can be
// undone. SelectTab to Quick View removes nothing, while a click removes the empty trace and
// leaves one grid component. Undo then brings Pear back ahead of Apple, and undo is disabled
// afterwards: the superfluous removal was never recorded.
TEST_F(TraceTabFormTest, OpeningQuickViewRemovesTheSuperfluousTracesForGood) {
    StoreTrace("Apple");
    StoreTrace("");   // no item and no point: superfluous
    StoreTrace("Pear", 0);
    session->DeleteDisabledTraces();
    ASSERT_EQ(TraceItems(), (std::vector<std::string>{"Apple", ""}));

    // Selected by the program, the page removes nothing.
    form->SelectTab(CTraceItemTabForm::kQuickView);
    EXPECT_EQ(TraceItems(), (std::vector<std::string>{"Apple", ""}));
    form->SelectTab(CTraceItemTabForm::kActiveTrace);

    ClickTab(CTraceItemTabForm::kQuickView);
    ASSERT_EQ(form->GetTabs()->currentIndex(), CTraceItemTabForm::kQuickView);
    EXPECT_EQ(TraceItems(), std::vector<std::string>{"Apple"});
    EXPECT_EQ(session->GetTraceGridComponents().size(), 1u);
    // Undo takes back the deletion before it, never the superfluous traces.
    EXPECT_TRUE(frame->OnCommand(57643));
    EXPECT_EQ(TraceItems(), (std::vector<std::string>{"Pear", "Apple"}));
    EXPECT_FALSE(frame->IsCommandEnabled(57643));
}

TEST_F(TraceTabFormTest, ItemViewerSwitchesTheTestKeysOffAndTheOtherPagesOn) {
    const auto pressI = [this] {
        app.ran.clear();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_I, Qt::NoModifier);
        QApplication::sendEvent(form->GetTabs()->currentWidget(), &press);
        return !app.ran.empty();
    };
    struct Step {
        int tab;
        bool keys;
    };
    const Step steps[] = {{CTraceItemTabForm::kItemViewer, false},
                          {CTraceItemTabForm::kActiveTrace, true},
                          {CTraceItemTabForm::kItemViewer, false},
                          {CTraceItemTabForm::kQuickView, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.tab);
        session->m_nTestMode = kPointTestMode | kItemTestMode;   // I announces only
        // Clicking the tab switches the test keys off on Item Viewer and back on for the other
        // pages.
        ClickTab(step.tab);
        EXPECT_EQ(AreTestKeysEnabled(), step.keys);
        EXPECT_EQ(pressI(), step.keys);
    }
}

// Watch records, when a model it observes is destroyed, whether the app still holds its session
// model. -1 means it was never called, 1 means the session model was still there and 0 means it
// was gone.
TEST_F(TraceTabFormTest, ViewerModelZeroGoesWithTheMainViewBeforeTheSessionModel) {
    CSessionViewerModel* viewer = session->FindViewerModel(0);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(form->GetViewerModel(), viewer);
    EXPECT_EQ(form->GetSessionTabForm()->GetBarGraphForm() != nullptr, true);
    EXPECT_EQ(frame->m_pSessionTabForm, form->GetSessionTabForm());

    // Closing the main window: the view goes with the window, while the program's
    // session model is still there.
    struct Watch : MvcDefObserver {
        explicit Watch(apptest::TestApp& a) : app(a) {}
        void OnModelDestroyed(MvcModel* /*model*/) override { sessionAlive = app.m_pSessionModel != nullptr; }
        apptest::TestApp& app;
        int sessionAlive = -1;
    } watch(app);
    viewer->AttachObserver(&watch);
    {
        // The prompter answers the exit reminder that closing the frame shows. Its scope ends
        // before ExitInstance runs.
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "You are now exiting Tovric. Remember to turn off device power.");
        EXPECT_TRUE(frame->close());
    }
    app.ExitInstance();
    EXPECT_EQ(watch.sessionAlive, 1);
}

TEST_F(TraceTabFormTest, DeletingTheMainViewRemovesViewerModelZeroAndItsSlots) {
    // takeCentralWidget detaches the form before it is deleted. The frame's view slots are cleared
    // and command 40006 becomes disabled, since no view is left to switch.
    delete frame->takeCentralWidget();
    EXPECT_EQ(session->FindViewerModel(0), nullptr);
    EXPECT_EQ(session->m_ViewerModels.size(), 0u);
    EXPECT_EQ(frame->m_pActiveTraceView, nullptr);
    EXPECT_EQ(frame->m_pImageForm, nullptr);
    EXPECT_EQ(frame->m_pSessionTabForm, nullptr);
    EXPECT_FALSE(frame->m_setPaneProportions);
    EXPECT_FALSE(frame->IsCommandEnabled(40006));
}

}  // namespace

namespace {

// F6 and Shift+F6 through the frame's accelerators: round the five panes of item and
// point testing both ways, and nothing while another page is shown.
TEST_F(TraceTabFormTest, F6AndShiftF6MoveTheFocusRoundTheActiveTracePanes) {
    // Starting from mode 1, adding item testing gives mode 3, which has five focusable panes.
    ASSERT_TRUE(frame->OnCommand(40006));   // item and point testing: five panes
    ASSERT_EQ(session->m_nTestMode, 3);
    // The focus checks read QApplication::focusWidget, which follows the active window. So the
    // frame is shown and activated, and its events are passed, before focus is set.
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(tovtest::PassPostedEvents());
    ASSERT_EQ(QApplication::activeWindow(), frame);
    view->GetPane(Pane::kTraceItemList)->setFocus();
    frame->OnIdleUpdateCmdUI();
    // F6 goes list → history → filter hold → image → shortcut bar, then wraps to the list.
    // Shift+F6 then goes back through the shortcut bar to the image.
    const struct {
        Qt::KeyboardModifiers modifiers;
        Pane pane;
    } steps[] = {
        {Qt::NoModifier, Pane::kTraceHistory},      {Qt::NoModifier, Pane::kFilterHoldForm},
        {Qt::NoModifier, Pane::kImageForm},         {Qt::NoModifier, Pane::kItemShortcutBar},
        {Qt::NoModifier, Pane::kTraceItemList},     {Qt::ShiftModifier, Pane::kItemShortcutBar},
        {Qt::ShiftModifier, Pane::kImageForm},
    };
    // Focus on the pane or on any widget inside it counts, so compound panes pass.
    const auto focusIn = [](QWidget* pane) {
        QWidget* focus = QApplication::focusWidget();
        return pane != nullptr && focus != nullptr && (focus == pane || pane->isAncestorOf(focus));
    };
    ASSERT_TRUE(focusIn(view->GetPane(Pane::kTraceItemList)));
    int n = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(n++);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F6, step.modifiers);
        // Each key goes to the widget that has focus, where a real key press would land.
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        EXPECT_TRUE(focusIn(view->GetPane(step.pane)));
    }
    // With Item Viewer shown, both 57680 and 57681 are disabled, so the keys do nothing there.
    EXPECT_TRUE(frame->IsCommandEnabled(57680));
    form->SelectTab(CTraceItemTabForm::kItemViewer);
    EXPECT_FALSE(frame->IsCommandEnabled(57680));
    EXPECT_FALSE(frame->IsCommandEnabled(57681));
}

}  // namespace
