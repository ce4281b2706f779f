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
// When no modal widget opens within `timeoutMs` while the event loop runs, or none has
// opened when the test ends, the test fails and the action is dropped. The action must
// close the dialog it is given.
//
// The Qt test main installs a guard (InstallModalGuard): a dialog run modally (exec,
// DoModal) that opens while no WhenModal action waits, no CountModalsWhile runs and
// no ScriptedModals lives fails the test at once, naming its title and text, and is
// closed as Cancel would close it, so that a test never waits for a dialog nobody
// answers. Status windows shown modally while work goes on (their modality set with
// setWindowModality) close by themselves and are left alone.
#pragma once

#include "testing/Waits.h"

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace tovtest {

void WhenModal(std::function<void(QWidget* modal)> action, int timeoutMs = kHangMs);

// Runs `action`; every modal widget that opens meanwhile (beside the one active
// when it is called) is counted and closed at once, as Cancel or Escape would
// close it. Answers how many opened, so a command that runs twice shows as two.
int CountModalsWhile(const std::function<void()>& action);

// While one lives, every modal window that opens counts as scripted: for a test that
// finds and closes dialogs by other means (a timer of its own on
// QApplication::activeModalWidget()).
class ScriptedModals {
public:
    ScriptedModals();
    ~ScriptedModals();
    ScriptedModals(const ScriptedModals&) = delete;
    ScriptedModals& operator=(const ScriptedModals&) = delete;
};

// Installs the guard against unscripted modal windows on the application, and a
// test listener that ends, as failures of their test, WhenModal actions that are still
// waiting when a test ends. Call once, after the QApplication is made.
void InstallModalGuard();

// "Title": "text" of a modal window, as the guard names it: a message box's text, or
// the texts of a dialog's labels joined by " | ".
std::string DescribeModal(const QWidget* modal);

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
