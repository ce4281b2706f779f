// Driving modal dialogs in widget tests. WhenModal arranges for `action` to run, from
// the event loop, with the next modal widget that opens (one other than the modal
// widget active when WhenModal is called); the action edits its controls and closes
// it, for instance by clicking its OK button:
//
//     tovtest::WhenModal([](QWidget* dlg) {
//         SetDlgItemText(dlg, 1000, "Knee");
//         GetDlgItem<QPushButton>(dlg, IDOK)->click();
//     });
//     EXPECT_EQ(dialog.DoModal(), IDOK);
//
// When no modal widget opens within `timeoutMs` while the event loop runs, the test
// fails and the action is dropped. The action must close the dialog it is given.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace tovtest {

void WhenModal(std::function<void(QWidget* modal)> action, int timeoutMs = 5000);

// Runs `action`; every modal widget that opens meanwhile (beside the one active
// when it is called) is counted and closed at once, as Cancel or Escape would
// close it. Answers how many opened, so a command that runs twice shows as two.
int CountModalsWhile(const std::function<void()>& action);

// Puts the user guide where the programs look for it (ProgramHelpFile, in the
// test's own program folder); files already there stay.
void InstallUserGuide();

// The help files the program asks to open while `action` runs, none shown: the
// user guide is installed first. A missing file's message is a failure.
std::vector<std::string> HelpOpenedBy(const std::function<void()>& action);

// Checks the context help of a top-level window: its F1 key opens `topic` of the
// installed guide (a page there, holding the anchor when the topic names one), its
// Shift+F1 key starts What's This mode, and every command of its menus and tool bars
// (actions with a command number) and every control of `controls` carries a What's
// This text. Install the guide before the window is built: the texts come from it.
void ExpectContextHelp(QWidget* window, const std::string& topic, const std::vector<int>& controls);

// Clicks the button with this control ID in `root`; fails the test when there is none.
void ClickButton(QWidget* root, int id);

}  // namespace tovtest
