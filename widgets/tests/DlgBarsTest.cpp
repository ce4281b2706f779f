// Control bars in a dialog: WM_IDLEUPDATECMDUI brings their items up to date from
// the parent window's handlers; hidden bars are left alone; the tool bar never
// disables a button for want of a handler while the status bar and rebar may.
#include "testing/EventWaits.h"
#include "widgets/DlgBars.h"

#include "platform/ui/ControlId.h"
#include "platform/ui/StringTable.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <iterator>

namespace {

constexpr UINT ID_DISABLED = 32801;   // update handler disables
constexpr UINT ID_CHECKED = 32802;    // update handler checks
constexpr UINT ID_COMMAND = 32803;    // command handler only
constexpr UINT ID_NOTHING = 32804;    // no handler at all
constexpr UINT ID_TEXT = 32805;       // update handler sets a text
constexpr UINT ID_CHECKBOX = 32806;   // no handler, a check box in the rebar

// ID_COMMAND's string has two parts split by a newline, and the tool bar shows the part after it
// ("Run") as the button text. "NUM" is ID_TEXT's pane text until its update handler replaces it.
const StringResource kStrings[] = {{ID_COMMAND, "Run the command\nRun"}, {ID_TEXT, "NUM"}};
const StringTableRegistrar kRegistrar(kStrings, std::size(kStrings));

// The dialog is both the bars' parent widget and the command target whose handlers they consult.
// Each update handler adds to updates, so a test can tell whether any handler ran.
class BarDialog : public QDialog, public CCmdTarget {
public:
    BarDialog() {
        MapUpdateCommandUI(ID_DISABLED, [this](CCmdUI* ui) {
            ++updates;
            ui->Enable(false);
        });
        MapUpdateCommandUI(ID_CHECKED, [this](CCmdUI* ui) {
            ++updates;
            ui->SetCheck(1);
        });
        MapUpdateCommandUI(ID_TEXT, [this](CCmdUI* ui) {
            ++updates;
            ui->SetText("Ready");
        });
        MapCommand(ID_COMMAND, [this]() { ++commands; });

        auto* layout = new QVBoxLayout(this);
        // ID_SEPARATOR makes a gap between tool buttons, and it is also the first entry in the
        // pane list.
        const UINT buttons[] = {ID_DISABLED, ID_SEPARATOR, ID_CHECKED, ID_COMMAND, ID_NOTHING};
        toolBar.SetButtons(buttons, static_cast<int>(std::size(buttons)));
        const UINT panes[] = {ID_SEPARATOR, ID_TEXT, ID_NOTHING, ID_COMMAND};
        statusBar.SetIndicators(panes, static_cast<int>(std::size(panes)));
        pushButton = new QPushButton("Push");
        // SetControlId gives each rebar child the command id its handlers are looked up by. This
        // push button shares ID_NOTHING with a tool button and a pane.
        SetControlId(pushButton, static_cast<int>(ID_NOTHING));
        checkBox = new QCheckBox("Check");
        SetControlId(checkBox, static_cast<int>(ID_CHECKBOX));
        disabledButton = new QPushButton("Handled");
        SetControlId(disabledButton, static_cast<int>(ID_DISABLED));
        reBar.AddBar(pushButton, "Band");
        reBar.AddBar(checkBox);
        reBar.AddBar(disabledButton);
        layout->addWidget(&toolBar);
        layout->addWidget(&reBar);
        layout->addWidget(&statusBar);
    }

    CDlgToolBar toolBar;
    CDlgStatusBar statusBar;
    CDlgReBar reBar;
    QPushButton* pushButton = nullptr;
    QCheckBox* checkBox = nullptr;
    QPushButton* disabledButton = nullptr;
    int updates = 0;
    int commands = 0;
};

class DlgBarsTest : public ::testing::Test {
protected:
    // The dialog is shown and its posted events passed before each test, because hidden bars
    // ignore WM_IDLEUPDATECMDUI.
    void SetUp() override {
        dialog.show();
        ASSERT_TRUE(tovtest::PassPostedEvents());
    }

    // Sends WM_IDLEUPDATECMDUI to all three bars with disableIfNoHandler as wParam: 1 asks that
    // items without a handler be disabled, 0 leaves them as they are. Every bar must answer 0.
    void UpdateAll(WPARAM disableIfNoHandler) {
        for (QObject* bar : {static_cast<QObject*>(&dialog.toolBar), static_cast<QObject*>(&dialog.statusBar),
                             static_cast<QObject*>(&dialog.reBar)})
            EXPECT_EQ(SendMessage(bar, WM_IDLEUPDATECMDUI, disableIfNoHandler, 0), 0);
    }

    // Finds the button's position through CommandToIndex, so only ids listed in the bar are asked
    // about.
    bool ButtonEnabled(UINT id) const {
        return dialog.toolBar.GetButtonAction(dialog.toolBar.CommandToIndex(id))->isEnabled();
    }
    UINT PaneStyle(UINT id) const { return dialog.statusBar.GetPaneStyle(dialog.statusBar.CommandToIndex(id)); }

    BarDialog dialog;
};

TEST_F(DlgBarsTest, ToolBarButtonsFollowTheParentAndStayEnabledWithoutHandler) {
    UpdateAll(1);
    EXPECT_FALSE(ButtonEnabled(ID_DISABLED));
    // The ID_CHECKED handler's SetCheck(1) shows up as a checked action.
    EXPECT_TRUE(dialog.toolBar.GetButtonAction(dialog.toolBar.CommandToIndex(ID_CHECKED))->isChecked());
    EXPECT_TRUE(ButtonEnabled(ID_COMMAND));
    EXPECT_TRUE(ButtonEnabled(ID_NOTHING));  // no handler, yet enabled although the message asks
    // The button text is the part of ID_COMMAND's string after its newline.
    EXPECT_EQ(dialog.toolBar.GetButtonText(dialog.toolBar.CommandToIndex(ID_COMMAND)), "Run");

    // Triggering the action reaches the parent's command handler, so commands goes from 0 to 1.
    dialog.toolBar.GetButtonAction(dialog.toolBar.CommandToIndex(ID_COMMAND))->trigger();
    EXPECT_EQ(dialog.commands, 1);
}

TEST_F(DlgBarsTest, StatusPanesWithoutHandlerFollowTheMessage) {
    // Before any update, the pane shows its string-table text.
    EXPECT_EQ(dialog.statusBar.GetPaneText(dialog.statusBar.CommandToIndex(ID_TEXT)), "NUM");
    // With wParam 0, a pane without a handler stays enabled.
    UpdateAll(0);
    EXPECT_EQ(PaneStyle(ID_NOTHING) & SBPS_DISABLED, 0u);
    UpdateAll(1);
    EXPECT_EQ(dialog.statusBar.GetPaneText(dialog.statusBar.CommandToIndex(ID_TEXT)), "Ready");
    // With wParam 1 the same pane is disabled, unlike the tool button for the same id.
    EXPECT_NE(PaneStyle(ID_NOTHING) & SBPS_DISABLED, 0u);
    EXPECT_EQ(PaneStyle(ID_COMMAND) & SBPS_DISABLED, 0u);  // a command handler exists
}

TEST_F(DlgBarsTest, AStatusTipTakesTheMessagePaneOnlyAndTheIndicatorsStay) {
    // The status bar's direct child labels are its panes, one per indicator, so there are four
    // here. The first label is taken as the message pane.
    const QList<QLabel*> panes = dialog.statusBar.findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(panes.size(), dialog.statusBar.GetCount());
    for (QLabel* pane : panes)
        ASSERT_TRUE(pane->isVisible());
    const QString own = panes[0]->text();
    const QRect room = panes[0]->geometry();
    // Showing a tip must put the text into the first label without hiding any indicator pane or
    // resizing the message pane.
    dialog.statusBar.showMessage("Opens the session viewer");   // a tool button's status tip
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_EQ(dialog.statusBar.currentMessage(), "Opens the session viewer");
    // The tip is shown in the message pane, which keeps its room.
    EXPECT_EQ(panes[0]->text(), "Opens the session viewer");
    EXPECT_EQ(panes[0]->geometry(), room);
    for (QLabel* pane : panes)
        EXPECT_TRUE(pane->isVisible()) << pane->text().toStdString();
    // Clearing the message gives the pane back its own text.
    dialog.statusBar.clearMessage();
    EXPECT_EQ(panes[0]->text(), own);
    for (QLabel* pane : panes)
        EXPECT_TRUE(pane->isVisible());
}

TEST_F(DlgBarsTest, ReBarDisablesOnlyPushButtonsWithoutHandler) {
    // Only a push button without a handler is disabled. The check box has no handler either, yet
    // stays enabled. disabledButton is disabled by its ID_DISABLED update handler.
    UpdateAll(1);
    EXPECT_FALSE(dialog.pushButton->isEnabled());
    EXPECT_TRUE(dialog.checkBox->isEnabled());
    EXPECT_FALSE(dialog.disabledButton->isEnabled());
    dialog.pushButton->setEnabled(true);
    // With wParam 0, a push button enabled again by hand stays enabled.
    UpdateAll(0);
    EXPECT_TRUE(dialog.pushButton->isEnabled());
}

TEST_F(DlgBarsTest, HiddenBarsAndBarsWithoutParentIgnoreTheMessage) {
    // With every bar hidden, the message must run no handler: updates stays 0 and each item keeps
    // its first state.
    dialog.toolBar.hide();
    dialog.statusBar.hide();
    dialog.reBar.hide();
    UpdateAll(1);
    EXPECT_EQ(dialog.updates, 0);
    EXPECT_TRUE(ButtonEnabled(ID_DISABLED));
    EXPECT_EQ(PaneStyle(ID_NOTHING) & SBPS_DISABLED, 0u);
    EXPECT_TRUE(dialog.pushButton->isEnabled());

    // A shown status bar with no parent has no handlers to consult, so even with wParam 1 its pane
    // stays enabled, and it still answers 0.
    CDlgStatusBar orphan;
    const UINT panes[] = {ID_NOTHING};
    orphan.SetIndicators(panes, 1);
    orphan.show();
    EXPECT_EQ(SendMessage(&orphan, WM_IDLEUPDATECMDUI, 1, 0), 0);
    EXPECT_EQ(orphan.GetPaneStyle(0) & SBPS_DISABLED, 0u);
}

}  // namespace
