// The boxes of the save dialog and of its new-client and new-tester dialogs stop at
// the widths of their columns as the file's own CHECK holds them: a key past the
// width is refused with the beep, a longer paste is cut to fit with one box, and
// the row stores what the box showed.
#include "app/session/tests/SessionSaveFixture.h"

#include "app/session/SessionSaveDialog.h"
#include "platform/ui/ControlId.h"
#include "testing/DatabaseFixture.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TextBoxInput.h"
#include "testing/WhenModal.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>

#include <functional>
#include <string>

namespace {

using tovtest::ClickButton;
using tovtest::Letters;
using tovtest::WhenModal;

using SaveDialogWidthsTest = apptest::SaveSessionTest;

// In the save dialog of a session being saved: `inDialog` gets the dialog.
void Save(CSessionModel& model, const std::function<void(QWidget*)>& inDialog) {
    model.SetModifiedFlag();
    WhenModal([&](QWidget* dialog) {
        inDialog(dialog);
        ClickButton(dialog, IDOK);
    });
    EXPECT_EQ(model.SaveSession(), 1);
}

TEST_F(SaveDialogWidthsTest, EveryBoxStopsAtItsColumnsWidthAndTheRowStoresWhatItShowed) {
    OpenModel();
    using Check = std::function<void(QWidget*)>;
    // In the save dialog of the session being saved: `inDialog` reaches the box;
    // the row read back is the newest of the table.
    const auto saving = [this](const char* table, const char* key, std::function<void(QWidget*, const Check&)> inDialog) {
        return [=, this](const Check& check) {
            Save(Model(), [&](QWidget* dialog) { inDialog(dialog, check); });
            return std::string("FROM ") + table + " WHERE " + key + " = (SELECT max(" + key + ") FROM " + table + ")";
        };
    };
    // A box of the new-client or new-tester dialog: the other name is filled in.
    const auto added = [](int button, int box, int other) {
        return [=](QWidget* dialog, const Check& check) {
            WhenModal([&](QWidget* add) {
                SetDlgItemText(add, other, "Lee");
                check(FindControl(add, box));
                ClickButton(add, IDOK);
            });
            ClickButton(dialog, button);
        };
    };
    const auto saved = [](int box) {
        return [=](QWidget* dialog, const Check& check) { check(FindControl(dialog, box)); };
    };
    using Client = CClientNameDialog;
    using Tester = CTesterNameDlg;
    const int addClient = CSessionSaveDialog::IDC_ADD_CLIENT;
    const int addTester = CSessionSaveDialog::IDC_ADD_TESTER;
    tovtest::ExpectEveryBoxStopsAtItsColumnsWidth(
        DbPath(),
        {{"The first name", "tblPatients", "FirstName",
          saving("tblPatients", "PatientID", added(addClient, Client::IDC_FIRST_NAME, Client::IDC_LAST_NAME))},
         {"The last name", "tblPatients", "LastName",
          saving("tblPatients", "PatientID", added(addClient, Client::IDC_LAST_NAME, Client::IDC_FIRST_NAME))},
         {"The first name", "tblTesters", "FirstName",
          saving("tblTesters", "TesterID", added(addTester, Tester::IDC_FIRST_NAME, Tester::IDC_LAST_NAME))},
         {"The last name", "tblTesters", "LastName",
          saving("tblTesters", "TesterID", added(addTester, Tester::IDC_LAST_NAME, Tester::IDC_FIRST_NAME))},
         {"The session description", "tblSessions", "Description",
          saving("tblSessions", "SessionID", saved(CSessionSaveDialog::IDC_DESCRIPTION))},
         {"The session notes", "tblSessions", "Notes",
          saving("tblSessions", "SessionID", saved(CSessionSaveDialog::IDC_NOTES)), "Session notes hold"}});
}

// The named fault: a first name of 39 characters was stored as 30 without a word.
// The box stops at 30, says so, and the client is stored and listed as shown.
TEST_F(SaveDialogWidthsTest, ANewClientsFirstNameOf39CharactersStopsAt30AndIsStoredAsShown) {
    OpenModel();
    const QString typed = QStringLiteral("Maximiliane Konstanze Friederike Adelia");   // 39 characters
    ASSERT_EQ(typed.size(), 39);
    CTestSession session;
    CSessionSaveDialog dialog(Model(), session);
    QString shown;
    std::string listed;
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "The first name keeps at most 30 characters; what was pasted has been cut to fit.");
    WhenModal([&](QWidget* dlg) {
        WhenModal([&](QWidget* add) {
            SetDlgItemText(add, CClientNameDialog::IDC_LAST_NAME, "Lee");
            auto* first = GetDlgItem<QLineEdit>(add, CClientNameDialog::IDC_FIRST_NAME);
            tovtest::PasteOverAll(first, typed);
            shown = first->text();
            ClickButton(add, IDOK);
        });
        ClickButton(dlg, CSessionSaveDialog::IDC_ADD_CLIENT);
        listed = GetDlgItem<QComboBox>(dlg, CSessionSaveDialog::IDC_CLIENT)->currentText().toStdString();
        ClickButton(dlg, IDCANCEL);
    });
    dialog.DoModal();
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(shown, typed.left(30));
    EXPECT_EQ(Scalar("SELECT FirstName FROM tblPatients WHERE LastName = 'Lee'"), shown.toStdString());
    EXPECT_EQ(listed, "Lee, " + shown.toStdString());
}

}  // namespace
