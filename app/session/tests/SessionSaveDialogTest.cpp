// The save dialog and the new-client and new-tester dialogs, offscreen with
// scripted answers.
#include "app/session/tests/SessionSaveFixture.h"

#include "app/session/SessionSaveDialog.h"
#include "testing/PasteInput.h"
#include "testing/ScriptedPrompter.h"
#include "testing/WhenModal.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

using tovtest::ClickButton;
using tovtest::WhenModal;

constexpr const char* kNoClients =
    "There are no clients in the database. Use the Add New Client button to create a new client.";
constexpr const char* kNoTesters =
    "There are no testers in the database. Use the Add New Tester button to create a new tester.";

std::vector<std::string> Lines(QWidget* dialog, int id) {
    std::vector<std::string> lines;
    auto* list = GetDlgItem<QComboBox>(dialog, id);
    for (int i = 0; i < list->count(); ++i)
        lines.push_back(list->itemText(i).toStdString());
    return lines;
}

bool Enabled(QWidget* dialog, int id) {
    const QWidget* control = FindControl(dialog, id);
    return control && control->isEnabled();
}

std::string Current(QWidget* dialog, int id) {
    return GetDlgItem<QComboBox>(dialog, id)->currentText().toStdString();
}

using SaveDialogTest = apptest::SaveSessionTest;

TEST_F(SaveDialogTest, ClientLinesReadLastFirstTesterLinesFirstLastAndTheRightClientIsSelected) {
    OpenModel("INSERT INTO tblTesters (TesterID, FirstName, LastName) VALUES (2, 'Al', 'Berg');");
    const struct {
        long sessionClient;
        int modelClient;
        const char* selected;
    } cases[] = {
        {2, 1, "Smith, John"},   // the session's client first
        {0, 2, "Smith, John"},   // then the model's ClientID
        {9, 0, "Doe, Jane"},     // then the first line
    };
    for (const auto& c : cases) {
        CTestSession session;
        session.m_PatientID = c.sessionClient;
        session.m_TesterID = 2;
        Model().m_nClientID = c.modelClient;
        CSessionSaveDialog dialog(Model(), session);
        std::vector<std::string> clients, testers;
        std::string selectedClient, selectedTester;
        long recordAtOpen = -1;
        WhenModal([&](QWidget* dlg) {
            clients = Lines(dlg, CSessionSaveDialog::IDC_CLIENT);
            testers = Lines(dlg, CSessionSaveDialog::IDC_TESTER);
            selectedClient = Current(dlg, CSessionSaveDialog::IDC_CLIENT);
            selectedTester = Current(dlg, CSessionSaveDialog::IDC_TESTER);
            recordAtOpen = session.m_PatientID;
            ClickButton(dlg, IDCANCEL);
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(clients, (std::vector<std::string>{"Doe, Jane", "Smith, John"}));
        EXPECT_EQ(testers, (std::vector<std::string>{"Al Berg", "Eva Zeller"}));
        EXPECT_EQ(selectedClient, c.selected) << c.sessionClient;
        EXPECT_EQ(selectedTester, "Al Berg");
        EXPECT_EQ(recordAtOpen, selectedClient == "Doe, Jane" ? 1 : 2) << "the record holds the selected client";
    }
}

TEST_F(SaveDialogTest, ChangingTheClientStoresItAtOnceAndSaveStoresTheRest) {
    OpenModel();
    CTestSession session;
    session.m_PatientID = 1;
    session.m_Description = "before";
    CSessionSaveDialog dialog(Model(), session);
    long afterChange = 0;
    QFont font;
    WhenModal([&](QWidget* dlg) {
        auto* clients = GetDlgItem<QComboBox>(dlg, CSessionSaveDialog::IDC_CLIENT);
        font = clients->font();
        clients->setCurrentIndex(1);
        afterChange = session.m_PatientID;
        EXPECT_EQ(GetDlgItemText(dlg, CSessionSaveDialog::IDC_DESCRIPTION), "before");
        SetDlgItemText(dlg, CSessionSaveDialog::IDC_DESCRIPTION, "after");
        SetDlgItemText(dlg, CSessionSaveDialog::IDC_NOTES, "line 1\nline 2");
        ClickButton(dlg, IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(afterChange, 2);
    EXPECT_EQ(session.m_TesterID, 1);
    EXPECT_EQ(session.m_Description, "after");
    EXPECT_EQ(session.m_Notes, "line 1\nline 2");
    EXPECT_EQ(font.family(), "Arial");
    EXPECT_EQ(font.pixelSize(), 18);
    EXPECT_EQ(font.weight(), QFont::ExtraBold);
}

TEST_F(SaveDialogTest, WithoutClientsAndTestersTheListsAreDisabledAndSaveAsksForAClient) {
    OpenEmptyModel();
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, kNoClients).ExpectMessageBox(IDOK, kNoTesters).ExpectMessageBox(
        IDOK, "Please select a client.");
    CTestSession session;
    CSessionSaveDialog dialog(Model(), session);
    bool clientsEnabled = true, testersEnabled = true, openAfterSave = false;
    WhenModal([&](QWidget* dlg) {
        clientsEnabled = Enabled(dlg, CSessionSaveDialog::IDC_CLIENT);
        testersEnabled = Enabled(dlg, CSessionSaveDialog::IDC_TESTER);
        ClickButton(dlg, IDOK);
        openAfterSave = dlg->isVisible();
        ClickButton(dlg, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(clientsEnabled);
    EXPECT_FALSE(testersEnabled);
    EXPECT_TRUE(openAfterSave);
    for (const auto& shown : prompts.Shown())
        EXPECT_EQ(shown.Icon(), static_cast<UINT>(MB_ICONINFORMATION)) << shown.text;
}

TEST_F(SaveDialogTest, SaveWithoutATesterAsksForOne) {
    OpenModel();
    Model().m_pTesterList->ClearList();
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, kNoTesters).ExpectMessageBox(IDOK, "Please select a tester.");
    CTestSession session;
    CSessionSaveDialog dialog(Model(), session);
    WhenModal([](QWidget* dlg) {
        ClickButton(dlg, IDOK);
        ClickButton(dlg, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(SaveDialogTest, AddNewClientAndAddNewTesterCreateSelectAndEnable) {
    OpenEmptyModel();
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, kNoClients).ExpectMessageBox(IDOK, kNoTesters);
    CTestSession session;
    CSessionSaveDialog dialog(Model(), session);
    std::string client, tester;
    bool clientsEnabled = false, testersEnabled = false;
    WhenModal([&](QWidget* dlg) {
        WhenModal([](QWidget* add) {
            EXPECT_EQ(add->windowTitle(), "New Client:");
            EXPECT_EQ(Current(add, CClientNameDialog::IDC_SEX), "Male");
            SetDlgItemText(add, CClientNameDialog::IDC_FIRST_NAME, "Ann");
            SetDlgItemText(add, CClientNameDialog::IDC_LAST_NAME, "Lee");
            GetDlgItem<QComboBox>(add, CClientNameDialog::IDC_SEX)->setCurrentIndex(1);
            ClickButton(add, IDOK);
        });
        ClickButton(dlg, CSessionSaveDialog::IDC_ADD_CLIENT);
        client = Current(dlg, CSessionSaveDialog::IDC_CLIENT);
        clientsEnabled = Enabled(dlg, CSessionSaveDialog::IDC_CLIENT);

        WhenModal([](QWidget* add) {
            EXPECT_EQ(add->windowTitle(), "New Tester:");
            SetDlgItemText(add, CTesterNameDlg::IDC_FIRST_NAME, "  Max ");
            SetDlgItemText(add, CTesterNameDlg::IDC_LAST_NAME, " Roe\t");
            ClickButton(add, IDOK);
        });
        ClickButton(dlg, CSessionSaveDialog::IDC_ADD_TESTER);
        tester = Current(dlg, CSessionSaveDialog::IDC_TESTER);
        testersEnabled = Enabled(dlg, CSessionSaveDialog::IDC_TESTER);
        ClickButton(dlg, IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(client, "Lee, Ann");
    EXPECT_EQ(tester, "Max Roe");
    EXPECT_TRUE(clientsEnabled);
    EXPECT_TRUE(testersEnabled);
    EXPECT_EQ(Scalar("SELECT FirstName || ' ' || LastName || ' ' || Sex FROM tblPatients"), "Ann Lee 1");
    EXPECT_EQ(Scalar("SELECT FirstName || '|' || LastName FROM tblTesters"), "Max|Roe");
    const long clientId = std::stol(Scalar("SELECT PatientID FROM tblPatients"));
    EXPECT_EQ(session.m_PatientID, clientId);
    EXPECT_EQ(Model().m_nClientID, clientId);
    EXPECT_EQ(session.m_TesterID, std::stol(Scalar("SELECT TesterID FROM tblTesters")));
}

TEST_F(SaveDialogTest, DontSaveEndsWith7AndCancelOrClosingWith2LeavingTheTexts) {
    OpenModel();
    const struct {
        std::function<void(QWidget*)> end;
        int result;
    } cases[] = {
        {[](QWidget* dlg) { ClickButton(dlg, CSessionSaveDialog::IDC_DONT_SAVE); }, IDNO},
        {[](QWidget* dlg) { ClickButton(dlg, IDCANCEL); }, IDCANCEL},
        {[](QWidget* dlg) { dlg->close(); }, IDCANCEL},
    };
    for (const auto& c : cases) {
        CTestSession session;
        session.m_PatientID = 1;
        session.m_Notes = "kept";
        CSessionSaveDialog dialog(Model(), session);
        WhenModal([&](QWidget* dlg) {
            SetDlgItemText(dlg, CSessionSaveDialog::IDC_NOTES, "typed");
            c.end(dlg);
        });
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(session.m_Notes, "kept");
    }
}

// An empty clipboard (mime data without formats, as X11 hands it over when nothing
// was copied) pastes nothing into the notes, by every way a user pastes.
TEST_F(SaveDialogTest, AnEmptyClipboardPastesNothingIntoTheNotes) {
    OpenModel();
    CTestSession session;
    session.m_PatientID = 1;
    CSessionSaveDialog dialog(Model(), session);
    std::string notes;
    WhenModal([&](QWidget* dlg) {
        auto* box = GetDlgItem<QPlainTextEdit>(dlg, CSessionSaveDialog::IDC_NOTES);
        box->setPlainText("typed");
        box->moveCursor(QTextCursor::End);
        tovtest::PasteNothing(box);
        notes = box->toPlainText().toStdString();
        ClickButton(dlg, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(notes, "typed");
}

TEST_F(SaveDialogTest, TheClientDialogShowsAStoredClient) {
    OpenModel("UPDATE tblPatients SET Sex = 1, Birthdate = " + std::to_string(double(COleDateTime(1980, 5, 17, 0, 0, 0))) +
              " WHERE PatientID = 2;");
    CClientNameDialog dialog(Model(), 2);
    WhenModal([](QWidget* dlg) {
        EXPECT_EQ(GetDlgItemText(dlg, CClientNameDialog::IDC_FIRST_NAME), "John");
        EXPECT_EQ(GetDlgItemText(dlg, CClientNameDialog::IDC_LAST_NAME), "Smith");
        EXPECT_EQ(Current(dlg, CClientNameDialog::IDC_SEX), "Female");
        ClickButton(dlg, IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_dtBirthdate, COleDateTime(1980, 5, 17, 0, 0, 0));
    EXPECT_EQ(dialog.m_nSex, 1);
}

}  // namespace
