// The test keys as the program sees them: key presses sent to a window of the
// running program, through the application object's filter, with the start-up flag,
// the switch and the test modes of each case.
#include "app/shell/tests/AppFixture.h"

#include "app/items/ItemDisplayModel.h"
#include "app/items/windows/SingleItemWindow.h"
#include "app/session/SessionModel.h"
#include "app/shell/MainFrame.h"
#include "platform/base/Strings.h"
#include "platform/ui/Prompter.h"
#include "testing/EventWaits.h"
#include "testing/ScriptedPrompter.h"
#include "testing/WhenModal.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace {

using apptest::AppTest;
using apptest::TestApp;
using Op = TestKeyOperation;

constexpr int kNone = 0;
constexpr int kPoint = kPointTestMode;
constexpr int kItem = kItemTestMode;
constexpr int kBoth = kPointTestMode | kItemTestMode;

// The focused window of the case: notes the keys that reach it.
class KeySink : public QWidget {
public:
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

class TestKeysTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(app.InitInstance());
        // The sink stands in for the main view, which goes at once: it would act on
        // the announcements (I switches item testing on) until a deferred deletion.
        delete app.GetMainFrame()->centralWidget();
        sink = new KeySink;
        app.GetMainFrame()->setCentralWidget(sink);
        sink->setFocus();
        // Shown and polished before the cases, so no event of its first showing comes
        // between a case's switch and its key.
        ASSERT_TRUE(tovtest::PassPostedEvents());
    }
    void TearDown() override {
        app.ExitInstance();
        EnableTestKeys(false);
        AppTest::TearDown();
    }
    // Sends the key press to the sink as the window system delivers it.
    bool Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), repeat);
        const std::size_t before = sink->keys.size();
        QApplication::sendEvent(sink, &press);
        return sink->keys.size() > before;   // true: passed on
    }

    TestApp app;
    KeySink* sink = nullptr;
};

TEST_F(TestKeysTest, EachKeyActsOnlyInItsModeOnceStartUpIsDoneAndTheSwitchIsOn) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool repeat;
        int modes;
        int startupDone;
        bool keysOn;
        TestKeyAction expected;   // None: passed on to the focused window
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Case cases[] = {
        // Every key of the table in its mode.
        {Qt::Key_Backspace, none, false, kItem, 1, true, {Op::SpeedtestRetreat}},
        {Qt::Key_Return, none, false, kItem, 1, true, {Op::OpenSelectedFolder}},
        {Qt::Key_Enter, Qt::KeypadModifier, false, kItem, 1, true, {Op::OpenSelectedFolder}},
        {Qt::Key_Space, none, false, kItem, 1, true, {Op::SpeedtestAdvance}},
        {Qt::Key_Left, none, false, kPoint, 1, true, {Op::StepPointBack}},
        {Qt::Key_Up, none, false, kItem, 1, true, {Op::CycleSpeedtestModeBackward}},
        {Qt::Key_Right, Qt::KeypadModifier, false, kPoint, 1, true, {Op::StepPointForward}},
        {Qt::Key_Down, none, false, kItem, 1, true, {Op::CycleSpeedtestModeForward}},
        {Qt::Key_1, none, false, kItem, 1, true, {Op::CopyItemsToHoldTray, 0}},
        {Qt::Key_9, none, false, kItem, 1, true, {Op::CopyItemsToHoldTray, 8}},
        {Qt::Key_0, none, false, kItem, 1, true, {Op::CopyItemsToHoldTray, 9}},
        {Qt::Key_A, none, false, kItem, 1, true, {Op::SelectAllDisplayItems}},
        {Qt::Key_B, none, false, kPoint, 1, true, {Op::ToggleMeridianWalk}},
        {Qt::Key_C, none, false, kItem, 1, true, {Op::DeselectAll}},
        {Qt::Key_F, none, false, kItem, 1, true, {Op::AddSelectedItemsToFavorites}},
        {Qt::Key_H, none, false, kItem, 1, true, {Op::ToggleHideSelections}},
        {Qt::Key_I, none, false, kPoint, 1, true, {Op::TurnOnItemTest}},
        {Qt::Key_L, none, false, kPoint, 1, true, {Op::ToggleItemLink}},
        {Qt::Key_R, none, false, kItem, 1, true, {Op::ResetSpeedTest}},
        {Qt::Key_S, none, false, kItem, 1, true, {Op::ShowSingleItemWindow}},
        {Qt::Key_T, none, false, kBoth, 1, true, {Op::TransmitSelectedItems}},
        // Letters with or without Shift.
        {Qt::Key_A, Qt::ShiftModifier, false, kItem, 1, true, {Op::SelectAllDisplayItems}},
        // A held-down key acts once: its repeats pass.
        {Qt::Key_Space, none, true, kItem, 1, true, {}},
        // Ctrl goes on to the shortcuts (Ctrl+S saves the session); Alt and Meta
        // are the window system's.
        {Qt::Key_S, Qt::ControlModifier, false, kItem, 1, true, {}},
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, false, kItem, 1, true, {}},
        {Qt::Key_A, Qt::AltModifier, false, kItem, 1, true, {}},
        {Qt::Key_A, Qt::MetaModifier, false, kItem, 1, true, {}},
        // Without a test mode A passes; I announces item testing all the same.
        {Qt::Key_A, none, false, kNone, 1, true, {}},
        {Qt::Key_I, none, false, kNone, 1, true, {Op::TurnOnItemTest}},
        // Keys of the point rows while only item testing is on, and the reverse.
        {Qt::Key_Left, none, false, kItem, 1, true, {}},
        {Qt::Key_B, none, false, kItem, 1, true, {}},
        {Qt::Key_L, none, false, kItem, 1, true, {}},
        {Qt::Key_Space, none, false, kPoint, 1, true, {}},
        {Qt::Key_1, none, false, kPoint, 1, true, {}},
        // The keypad's digits, and keys not in the table.
        {Qt::Key_1, Qt::KeypadModifier, false, kItem, 1, true, {}},
        {Qt::Key_X, none, false, kBoth, 1, true, {}},
        {Qt::Key_Escape, none, false, kBoth, 1, true, {}},
        // Before start-up is done, or with the switch off, nothing is a test key.
        {Qt::Key_Space, none, false, kItem, 0, true, {}},
        {Qt::Key_I, none, false, kBoth, 0, true, {}},
        {Qt::Key_Space, none, false, kItem, 1, false, {}},
        {Qt::Key_I, none, false, kBoth, 1, false, {}},
    };
    // B reaches the protocol model, which has no point selected in the empty
    // protocol database and says so.
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "No point is currently selected.");
    for (const Case& c : cases) {
        SCOPED_TRACE(StrFormat("key 0x%x modifiers 0x%x repeat %d modes %d start-up %d switch %d", c.key,
                               static_cast<unsigned>(c.modifiers), c.repeat, c.modes, c.startupDone, c.keysOn));
        app.ran.clear();
        app.m_bStartupDone = c.startupDone;
        app.m_pSessionModel->m_nTestMode = c.modes;
        EnableTestKeys(c.keysOn);
        // F asks for a favourites folder.
        if (c.expected.operation == Op::AddSelectedItemsToFavorites)
            tovtest::WhenModal([](QWidget* dialog) { tovtest::ClickButton(dialog, IDCANCEL); });

        const bool passedOn = Press(c.key, c.modifiers, c.repeat);
        const bool isTestKey = c.expected.operation != Op::None;
        EXPECT_EQ(passedOn, !isTestKey);
        EXPECT_EQ(app.ran, isTestKey ? std::vector<TestKeyAction>{c.expected} : std::vector<TestKeyAction>{});
        // S opens the single-item window, which takes the keys while it is open.
        auto* window = dynamic_cast<CSingleItemTestFrame*>(app.m_pItemModel->GetSingleItemWindow());
        EXPECT_EQ(window != nullptr, c.expected.operation == Op::ShowSingleItemWindow);
        if (window != nullptr) {
            EXPECT_FALSE(AreTestKeysEnabled());
            window->close();
        }
        // While on after start-up, the switch follows the test modes at every event.
        EXPECT_EQ(AreTestKeysEnabled(), c.startupDone && c.keysOn ? c.modes != kNone : c.keysOn);
    }
}

TEST_F(TestKeysTest, KeyReleasesAndOtherEventsPassAndOnlyTurnTheSwitchOffWithoutATestMode) {
    app.m_pSessionModel->m_nTestMode = kItem;
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(sink, &release);
    EXPECT_TRUE(app.ran.empty());

    app.m_pSessionModel->m_nTestMode = kNone;
    QEvent other(QEvent::User);
    QApplication::sendEvent(sink, &other);
    EXPECT_FALSE(AreTestKeysEnabled());
    EXPECT_TRUE(Press(Qt::Key_I)) << "off until something switches the keys on again";
}

TEST_F(TestKeysTest, IAnnouncesItemTestingToTheSessionModelsObservers) {
    app.sessionObserver.seen.clear();
    app.m_pSessionModel->m_nTestMode = kNone;
    EnableTestKeys(true);
    EXPECT_FALSE(Press(Qt::Key_I));
    ASSERT_EQ(app.sessionObserver.seen.size(), 1u);
    EXPECT_EQ(app.sessionObserver.seen[0], StrFormat("0x%04X", 0x2032)) << "turn on item test";
    EXPECT_EQ(app.m_pSessionModel->m_nTestMode, kNone) << "the announcement changes no state";
}

TEST_F(TestKeysTest, SpaceWithAMessageBoxOpenReachesItsButton) {
    app.m_pSessionModel->m_nTestMode = kItem;
    // Even a box shown without switching the keys off owns the keyboard.
    EnableTestKeys(true);
    IPrompter* scripted = SetPrompter(nullptr);
    bool closedBySpace = false;
    tovtest::WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        QAbstractButton* button = box->button(QMessageBox::Ok);
        ASSERT_NE(button, nullptr);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(button, &press);
        QApplication::sendEvent(button, &release);
        closedBySpace = !box->isVisible();
        if (!closedBySpace)
            box->reject();
    });
    const int answer = AfxMessageBox("Ready?", MB_OK);
    SetPrompter(scripted);
    EXPECT_TRUE(closedBySpace);
    EXPECT_EQ(answer, IDOK);
    EXPECT_TRUE(app.ran.empty());
}

}  // namespace
