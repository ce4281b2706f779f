/*
 * Tests a modeless progress window shown during long database operations. It has two text lines
 * set by message or setter, a busy animation, and an optional Cancel button whose click sets a
 * stop flag the operation polls. It centres itself on its owner or on the screen. A clock that
 * pumps pending events at once, then only after its interval, is tested as well. An operation
 * drives the window by setting text, pumping events and reading the flag, then destroys it.
 */
#include "store/core/DataLoadDialog.h"

#include "platform/ui/ControlId.h"
#include "platform/ui/WindowMessages.h"
#include "testing/TestEnvironment.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <memory>

namespace {

class DataLoadDialogTest : public tovtest::TovricTest {};

QString LineText(const CDataLoadDialog& dlg, int id) {
    return GetDlgItem<QLabel>(&dlg, id)->text();
}

// A progress bar whose minimum and maximum are both 0 shows Qt's busy indicator, so that range is
// how a running animation is detected.
bool AnimationRuns(const CDataLoadDialog& dlg) {
    auto* bar = GetDlgItem<QProgressBar>(&dlg, CDataLoadDialog::IDC_ANIMATE);
    return bar->minimum() == 0 && bar->maximum() == 0;
}

// Passes the text as an LPARAM pointer to its UTF-8 bytes; the return value is the message's
// result, 0 in every step below.
LRESULT SendText(CDataLoadDialog& dlg, WPARAM which, const char* text) {
    return SendMessage(&dlg, WM_DATALOAD_SETTEXT, which, reinterpret_cast<LPARAM>(text));
}

TEST_F(DataLoadDialogTest, OpensVisibleWithItsTextsAndARunningAnimation) {
    EXPECT_EQ(WM_DATALOAD_SETTEXT, 0x8032u);
    CDataLoadDialog dlg;
    EXPECT_TRUE(dlg.isVisible());
    // Modeless, so the caller keeps running its operation while the window shows.
    EXPECT_FALSE(dlg.isModal());
    EXPECT_EQ(dlg.windowTitle(), "Database Operation");
    EXPECT_EQ(LineText(dlg, CDataLoadDialog::IDC_LINE0), "Loading item data...");
    EXPECT_EQ(LineText(dlg, CDataLoadDialog::IDC_LINE1), "");
    EXPECT_TRUE(AnimationRuns(dlg));
    auto* stop = GetDlgItem<QPushButton>(&dlg, CDataLoadDialog::IDC_STOPLOAD);
    ASSERT_NE(stop, nullptr);
    EXPECT_TRUE(stop->isVisible());
    EXPECT_EQ(stop->text(), "Cancel");
    EXPECT_FALSE(dlg.m_bStopLoad);

    // Centred on the screen when it has no owner.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Allows 2 pixels for rounding when the frame is centred.
    EXPECT_LE((dlg.frameGeometry().center() - screen.center()).manhattanLength(), 2);
}

TEST_F(DataLoadDialogTest, TextsLandInTheirLinesAndOtherSelectorsChangeNothing) {
    CDataLoadDialog dlg;
    // Each step gives the selector, the text sent, and what both lines must show afterwards.
    // Selectors other than 0 and 1, including -1 cast to WPARAM, leave both lines as they were.
    const struct {
        WPARAM which;
        const char* text;
        const char* line0;
        const char* line1;
    } steps[] = {
        {0, "Compacting database...\nPlease wait.", "Compacting database...\nPlease wait.", ""},
        {1, "Item 17 – Kniegelenk <b>", "Compacting database...\nPlease wait.", "Item 17 – Kniegelenk <b>"},
        {2, "ignored", "Compacting database...\nPlease wait.", "Item 17 – Kniegelenk <b>"},
        {static_cast<WPARAM>(-1), "ignored", "Compacting database...\nPlease wait.",
         "Item 17 – Kniegelenk <b>"},
        {0, "Updating session database. Please wait.", "Updating session database. Please wait.",
         "Item 17 – Kniegelenk <b>"},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(SendText(dlg, s.which, s.text), 0) << s.which;
        EXPECT_EQ(LineText(dlg, CDataLoadDialog::IDC_LINE0), QString::fromUtf8(s.line0)) << s.which;
        EXPECT_EQ(LineText(dlg, CDataLoadDialog::IDC_LINE1), QString::fromUtf8(s.line1)) << s.which;
    }
    EXPECT_EQ(GetDlgItem<QLabel>(&dlg, CDataLoadDialog::IDC_LINE1)->textFormat(), Qt::PlainText);

    // The plain setter says the same.
    dlg.SetText(1, "Record 3 of 9");
    dlg.SetText(2, "ignored");
    dlg.SetText(-1, "ignored");
    EXPECT_EQ(LineText(dlg, CDataLoadDialog::IDC_LINE1), "Record 3 of 9");
    EXPECT_EQ(dlg.OnUserMsg(0, 0), 0);
    EXPECT_EQ(LineText(dlg, CDataLoadDialog::IDC_LINE0), "");
}

TEST_F(DataLoadDialogTest, LineZeroWrapsInTwoLinesAndLineOneKeepsOne) {
    CDataLoadDialog dlg;
    dlg.SetText(0, std::string(400, 'w').replace(100, 1, " ").replace(250, 1, " "));
    auto* line0 = GetDlgItem<QLabel>(&dlg, CDataLoadDialog::IDC_LINE0);
    auto* line1 = GetDlgItem<QLabel>(&dlg, CDataLoadDialog::IDC_LINE1);
    const int lineHeight = dlg.fontMetrics().lineSpacing();
    EXPECT_TRUE(line0->wordWrap());
    EXPECT_EQ(line0->height(), 2 * lineHeight);
    EXPECT_FALSE(line1->wordWrap());
    EXPECT_EQ(line1->height(), lineHeight);
    EXPECT_EQ(line0->width(), line1->width());
}

TEST_F(DataLoadDialogTest, StopSetsTheFlagOnceAndForAll) {
    // Argument 1 shows the Cancel button; the 0 passed further down hides it.
    CDataLoadDialog dlg(1);
    auto* stop = GetDlgItem<QPushButton>(&dlg, CDataLoadDialog::IDC_STOPLOAD);
    stop->click();
    EXPECT_TRUE(dlg.m_bStopLoad);
    // A second click, even after pending events are processed, leaves the flag set; nothing here
    // clears it.
    stop->click();
    PumpMessages();
    EXPECT_TRUE(dlg.m_bStopLoad);

    // Enter, Escape and the close box leave the window to the operation.
    dlg.reject();
    dlg.accept();
    EXPECT_FALSE(dlg.close());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.m_bStopLoad);
}

TEST_F(DataLoadDialogTest, WithoutStopTheButtonIsHiddenAndTheFlagStaysClear) {
    auto owner = std::make_unique<QWidget>();
    owner->setGeometry(100, 80, 600, 400);
    owner->show();
    auto dlg = std::make_unique<CDataLoadDialog>(0, owner.get());
    auto* stop = GetDlgItem<QPushButton>(dlg.get(), CDataLoadDialog::IDC_STOPLOAD);
    ASSERT_NE(stop, nullptr);
    EXPECT_FALSE(stop->isVisible());
    // With an owner, the window is centred on the owner's frame instead of on the screen.
    EXPECT_LE((dlg->frameGeometry().center() - owner->frameGeometry().center()).manhattanLength(), 2);

    // An operation: texts, pumping, polling.
    for (int i = 0; i < 300 && !dlg->m_bStopLoad; ++i) {
        if (i % 100 == 0) {
            dlg->SetText(1, "Item " + std::to_string(i));
            PumpMessages();
        }
    }
    EXPECT_FALSE(dlg->m_bStopLoad);
    EXPECT_EQ(LineText(*dlg, CDataLoadDialog::IDC_LINE1), "Item 200");

    // DestroyWindow hides the window and stops the animation; a second call returns false.
    EXPECT_TRUE(dlg->DestroyWindow());
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(AnimationRuns(*dlg));
    EXPECT_FALSE(dlg->DestroyWindow());
    dlg.reset();
}

// A long load pumps on a clock: at once when it starts, then nothing is handled
// until the interval has passed since the last pump, and everything pending is then.
TEST_F(DataLoadDialogTest, APumpClockPumpsAtOnceThenOnlyOnceItsIntervalHasPassed) {
    // post queues a zero-delay timer that runs only when events are pumped, so handled counts the
    // pumps that actually processed events.
    int handled = 0;
    const auto post = [&handled] { QTimer::singleShot(0, [&handled] { ++handled; }); };
    CPumpClock hourly(std::chrono::hours(1));
    post();
    EXPECT_TRUE(hourly.PumpWhenDue());
    EXPECT_EQ(handled, 1);
    post();
    // Within the hour since the first pump, PumpWhenDue returns false and leaves the posted event
    // queued.
    EXPECT_FALSE(hourly.PumpWhenDue());
    EXPECT_EQ(handled, 1);
    CPumpClock always(std::chrono::milliseconds(0));
    // A zero interval pumps on every call. Its first call also handles the event still queued from
    // the hourly clock, bringing handled to 2.
    EXPECT_TRUE(always.PumpWhenDue());
    EXPECT_EQ(handled, 2);
    post();
    EXPECT_TRUE(always.PumpWhenDue());
    EXPECT_EQ(handled, 3);
}

}  // namespace
