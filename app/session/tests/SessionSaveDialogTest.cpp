// The save dialog and the new-client and new-tester dialogs, offscreen with
// scripted answers.
#include "app/session/tests/SessionSaveFixture.h"

#include "app/session/SessionSaveDialog.h"
#include "testing/DatabaseFixture.h"
#include "testing/KeyInput.h"
#include "testing/PasteInput.h"
#include "testing/ScriptedPrompter.h"
#include "testing/WhenModal.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

using tovtest::ClickButton;
using tovtest::WhenModal;

// Notice shown when the dialog opens on a database without client rows; tests script it with
// ScriptedPrompter before DoModal.
constexpr const char* kNoClients =
    "There are no clients in the database. Use the Add New Client button to create a new client.";
constexpr const char* kNoTesters =
    "There are no testers in the database. Use the Add New Tester button to create a new tester.";

// Reads every entry of the combo box in display order, so a test can compare both the full list
// and its sorting.
std::vector<std::string> Lines(QWidget* dialog, int id) {
    std::vector<std::string> lines;
    auto* list = GetDlgItem<QComboBox>(dialog, id);
    for (int i = 0; i < list->count(); ++i)
        lines.push_back(list->itemText(i).toStdString());
    return lines;
}

// A missing control counts as disabled instead of being dereferenced.
bool Enabled(QWidget* dialog, int id) {
    const QWidget* control = FindControl(dialog, id);
    return control && control->isEnabled();
}

// Text of the combo box's current entry, which is empty when no entry is current.
std::string Current(QWidget* dialog, int id) {
    return GetDlgItem<QComboBox>(dialog, id)->currentText().toStdString();
}

using SaveDialogTest = apptest::SaveSessionTest;

// Three sessions run against one database, and the selection falls back from the session's client
// to the model's client to the first line. In the last case, session client 9 matches no row and
// model client 0 is unset, so the first line is selected.
TEST_F(SaveDialogTest, ClientLinesReadLastFirstTesterLinesFirstLastAndTheRightClientIsSelected) {
    // Adds a tester with id 2 beside the fixture's own, so the tester list has two entries to sort
    // and the session's tester 2 exists.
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
        // Starts at -1 so the last check fails if the modal callback never ran.
        long recordAtOpen = -1;
        // WhenModal registers the callback before DoModal shows the dialog. The callback ends the
        // dialog with Cancel so that DoModal returns.
        WhenModal([&](QWidget* dlg) {
            clients = Lines(dlg, CSessionSaveDialog::IDC_CLIENT);
            testers = Lines(dlg, CSessionSaveDialog::IDC_TESTER);
            selectedClient = Current(dlg, CSessionSaveDialog::IDC_CLIENT);
            selectedTester = Current(dlg, CSessionSaveDialog::IDC_TESTER);
            // Read while the dialog is still open, to show the session's client is not written
            // before Save.
            recordAtOpen = session.m_PatientID;
            ClickButton(dlg, IDCANCEL);
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(clients, (std::vector<std::string>{"Doe, Jane", "Smith, John"}));
        EXPECT_EQ(testers, (std::vector<std::string>{"Al Berg", "Eva Zeller"}));
        EXPECT_EQ(selectedClient, c.selected) << c.sessionClient;
        EXPECT_EQ(selectedTester, "Al Berg");
        EXPECT_EQ(recordAtOpen, c.sessionClient) << "the record waits for Save";
    }
}

// Changes every field and checks that Save copies each one into the session. It also checks the
// font the client list uses.
TEST_F(SaveDialogTest, SaveStoresTheChosenClientTesterDescriptionAndNotes) {
    OpenModel("INSERT INTO tblTesters (TesterID, FirstName, LastName) VALUES (2, 'Al', 'Berg');");
    CTestSession session;
    session.m_PatientID = 1;
    session.m_TesterID = 1;
    session.m_Description = "before";
    CSessionSaveDialog dialog(Model(), session);
    long clientWhileOpen = 0;
    // Copied out of the callback so the font checks can run after DoModal.
    QFont font;
    WhenModal([&](QWidget* dlg) {
        auto* clients = GetDlgItem<QComboBox>(dlg, CSessionSaveDialog::IDC_CLIENT);
        font = clients->font();
        // Index 1 is the second line in last-name order, which is client 2, as the m_PatientID
        // check after Save confirms.
        clients->setCurrentIndex(1);
        // Index 0 is the inserted tester with id 2, which sorts first, so the session's tester
        // changes from 1 to 2.
        GetDlgItem<QComboBox>(dlg, CSessionSaveDialog::IDC_TESTER)->setCurrentIndex(0);
        clientWhileOpen = session.m_PatientID;
        EXPECT_EQ(GetDlgItemText(dlg, CSessionSaveDialog::IDC_DESCRIPTION), "before");
        SetDlgItemText(dlg, CSessionSaveDialog::IDC_DESCRIPTION, "after");
        SetDlgItemText(dlg, CSessionSaveDialog::IDC_NOTES, "line 1\nline 2");
        ClickButton(dlg, IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(clientWhileOpen, 1) << "the record waits for Save";
    EXPECT_EQ(session.m_PatientID, 2);
    EXPECT_EQ(session.m_TesterID, 2);
    EXPECT_EQ(session.m_Description, "after");
    EXPECT_EQ(session.m_Notes, "line 1\nline 2");
    EXPECT_EQ(font.family(), "Arial");
    EXPECT_EQ(font.pixelSize(), 18);
    EXPECT_EQ(font.weight(), QFont::ExtraBold);
}

// The dialog edits a draft: whatever was chosen, added or typed there (but for the
// notes, the session's one text) is gone with Cancel, Escape or the close button,
// and the session keeps its client, tester and description.
TEST_F(SaveDialogTest, LeavingWithoutSaveKeepsClientTesterAndDescription) {
    // Answers a nested add dialog. Its handler must be registered before the add button is
    // clicked, because that click opens the second modal dialog.
    const auto addNew = [](QWidget* dlg, int button, int firstId, int lastId, const char* last) {
        WhenModal([=](QWidget* add) {
            SetDlgItemText(add, firstId, "New");
            SetDlgItemText(add, lastId, last);
            ClickButton(add, IDOK);
        });
        ClickButton(dlg, button);
    };
    const struct {
        const char* field;
        std::function<void(QWidget*)> edit;
    } edits[] = {
        {"another client", [](QWidget* dlg) { GetDlgItem<QComboBox>(dlg, CSessionSaveDialog::IDC_CLIENT)->setCurrentIndex(1); }},
        {"a new client",
         [&](QWidget* dlg) {
             addNew(dlg, CSessionSaveDialog::IDC_ADD_CLIENT, CClientNameDialog::IDC_FIRST_NAME,
                    CClientNameDialog::IDC_LAST_NAME, "Client");
         }},
        {"another tester", [](QWidget* dlg) { GetDlgItem<QComboBox>(dlg, CSessionSaveDialog::IDC_TESTER)->setCurrentIndex(0); }},
        {"a new tester",
         [&](QWidget* dlg) {
             addNew(dlg, CSessionSaveDialog::IDC_ADD_TESTER, CTesterNameDlg::IDC_FIRST_NAME,
                    CTesterNameDlg::IDC_LAST_NAME, "Tester");
         }},
        {"the description", [](QWidget* dlg) { SetDlgItemText(dlg, CSessionSaveDialog::IDC_DESCRIPTION, "typed"); }},
    };
    const struct {
        const char* way;
        std::function<void(QWidget*)> leave;
    } ways[] = {
        {"Cancel", [](QWidget* dlg) { ClickButton(dlg, IDCANCEL); }},
        {"Escape",
         [](QWidget* dlg) { tovtest::KeyClick(FindControl(dlg, CSessionSaveDialog::IDC_DESCRIPTION), Qt::Key_Escape); }},
        {"the close button", [](QWidget* dlg) { dlg->close(); }},
    };
    // The database is opened once. Each of the 5 × 3 combinations of edit and way of leaving then
    // builds a fresh session and dialog.
    OpenModel("INSERT INTO tblTesters (TesterID, FirstName, LastName) VALUES (2, 'Al', 'Berg');");
    for (const auto& edit : edits)
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(edit.field) + ", then " + way.way);
            // The model's client is reset every round so the final check covers only the current
            // combination.
            Model().m_nClientID = 1;
            CTestSession session;
            session.m_PatientID = 1;
            session.m_TesterID = 1;
            session.m_Description = "kept";
            CSessionSaveDialog dialog(Model(), session);
            WhenModal([&](QWidget* dlg) {
                edit.edit(dlg);
                way.leave(dlg);
            });
            // All three ways of leaving report IDCANCEL.
            EXPECT_EQ(dialog.DoModal(), IDCANCEL);
            EXPECT_EQ(session.m_PatientID, 1);
            EXPECT_EQ(session.m_TesterID, 1);
            EXPECT_EQ(session.m_Description, "kept");
            EXPECT_EQ(Model().m_nClientID, 1);
        }
}

// The description and the notes hold what the session's row keeps, 65534
// characters (not UTF-16 units): a key past them is refused with the beep, a
// longer paste is cut to fit and said so, and Save stores what the boxes show.
TEST_F(SaveDialogTest, DescriptionAndNotesHoldNoMoreThanTheRowKeeps) {
    OpenModel();
    // A text of exactly the row's limit, so any further key must be refused.
    const QString full = QString::fromStdString(tovtest::MixedText(65534));
    // Three copies of one multibyte character. Pasted after 65532 characters, only two of them
    // fit.
    const QString smiles = QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80");
    // Expected result of 65532 + 2 = 65534 characters: the cut counts whole characters, not bytes
    // or UTF-16 units.
    const std::string kept = std::string(65532, 'a') + "\xF0\x9F\x98\x80\xF0\x9F\x98\x80";
    for (const int id : {int(CSessionSaveDialog::IDC_DESCRIPTION), int(CSessionSaveDialog::IDC_NOTES)}) {
        SCOPED_TRACE(id);
        CTestSession session;
        session.m_PatientID = 1;
        CSessionSaveDialog dialog(Model(), session);
        std::size_t beeped = 0;
        std::string afterKey;
        tovtest::ScriptedPrompter prompts;
        // The cut raises one message box whose text depends on which box was pasted into.
        // ScriptedPrompter answers it with OK, and Pending() below checks that it was shown.
        prompts.ExpectMessageBox(
            IDOK, id == CSessionSaveDialog::IDC_NOTES
                      ? "Session notes hold at most 65534 characters; what was pasted has been cut to fit."
                      : "The session description keeps at most 65534 characters; what was pasted has been cut to "
                        "fit.");
        WhenModal([&](QWidget* dlg) {
            QWidget* box = FindControl(dlg, id);
            SetDlgItemText(dlg, id, full.toStdString());
            {
                apptest::BeepCounter beeps;
                tovtest::KeyClick(box, Qt::Key_X, QStringLiteral("x"));
                beeped = beeps.beeps.size();
            }
            afterKey = GetDlgItemText(dlg, id);
            // Refills the box to two characters short of the limit, so the three-character paste
            // overflows by one.
            SetDlgItemText(dlg, id, std::string(65532, 'a'));
            // The notes box needs Ctrl+End to put the cursor at its end, while the description
            // takes a plain End, before the paste.
            QKeyEvent toEnd(QEvent::KeyPress, Qt::Key_End,
                            id == CSessionSaveDialog::IDC_NOTES ? Qt::ControlModifier : Qt::NoModifier);
            QApplication::sendEvent(box, &toEnd);
            QApplication::clipboard()->setText(smiles);
            // Sent as a Ctrl+V key event rather than a paste() call, so the paste goes through the
            // same handling as a user's keystroke, including the cut and its message.
            QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
            QApplication::sendEvent(box, &paste);
            ClickButton(dlg, IDOK);
        });
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(beeped, 1u);
        // EXPECT_TRUE with == keeps a failure from printing two texts of 65534 characters.
        EXPECT_TRUE(afterKey == full.toStdString()) << "the key was refused";
        EXPECT_EQ(prompts.Pending(), 0u);
        const std::string& saved = id == CSessionSaveDialog::IDC_NOTES ? session.m_Notes : session.m_Description;
        EXPECT_TRUE(saved == kept) << "what the box showed: " << saved.size() << " bytes";
    }
    // However the notes come, the session holds what its row keeps.
    Model().SetSessionNotes(Model().m_TestSession.m_SessionID, tovtest::MixedText(65535));
    // The write just above stores one character past the limit, and the read gives back the
    // 65534-character text, so the model cuts the same way the dialog does.
    EXPECT_TRUE(Model().GetSessionNotes(Model().m_TestSession.m_SessionID) == tovtest::MixedText(65534));
}

// On an empty database both notices appear at open and both lists are disabled. OK without a
// client then keeps the dialog open and shows a third notice, and every notice uses the
// information icon.
TEST_F(SaveDialogTest, WithoutClientsAndTestersTheListsAreDisabledAndSaveAsksForAClient) {
    OpenEmptyModel();
    tovtest::ScriptedPrompter prompts;
    // Two notices are expected at open and the third after the OK click.
    prompts.ExpectMessageBox(IDOK, kNoClients).ExpectMessageBox(IDOK, kNoTesters).ExpectMessageBox(
        IDOK, "Please select a client.");
    CTestSession session;
    CSessionSaveDialog dialog(Model(), session);
    bool clientsEnabled = true, testersEnabled = true, openAfterSave = false;
    WhenModal([&](QWidget* dlg) {
        clientsEnabled = Enabled(dlg, CSessionSaveDialog::IDC_CLIENT);
        testersEnabled = Enabled(dlg, CSessionSaveDialog::IDC_TESTER);
        ClickButton(dlg, IDOK);
        // Checked right after the OK click: the dialog is still visible because the missing client
        // stopped Save.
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
    // Only the tester list is cleared, so only the tester notice and the request for a tester are
    // scripted.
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

// Each add click opens a nested dialog, answered by the handler registered just before the click.
// The new entry then becomes current and its list is enabled.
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
            // The client dialog opens with Male selected. Choosing index 1 stores Sex 1, as the
            // tblPatients query below checks.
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
            // The padded names check that the tester dialog trims whitespace: both the list line
            // and the stored columns come out trimmed.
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
    // Scalar reads the single value of a query on the test database. The concatenation checks
    // every stored column in one comparison.
    EXPECT_EQ(Scalar("SELECT FirstName || ' ' || LastName || ' ' || Sex FROM tblPatients"), "Ann Lee 1");
    EXPECT_EQ(Scalar("SELECT FirstName || '|' || LastName FROM tblTesters"), "Max|Roe");
    const long clientId = std::stol(Scalar("SELECT PatientID FROM tblPatients"));
    EXPECT_EQ(session.m_PatientID, clientId);
    EXPECT_EQ(Model().m_nClientID, 0) << "the model's client once the session is saved for them";
    EXPECT_EQ(session.m_TesterID, std::stol(Scalar("SELECT TesterID FROM tblTesters")));
}

// Don't Save ends the dialog with IDNO, while Cancel and the close button end it with IDCANCEL. In
// none of the three cases do the typed notes reach the session.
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
        // The cursor goes to the end so any pasted text would be appended and would show in the
        // comparison.
        box->moveCursor(QTextCursor::End);
        tovtest::PasteNothing(box);
        notes = box->toPlainText().toStdString();
        ClickButton(dlg, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(notes, "typed");
}

TEST_F(SaveDialogTest, TheClientDialogShowsAStoredClient) {
    // The birthdate column holds a COleDateTime converted to double, so the SQL literal is that
    // number written out.
    OpenModel("UPDATE tblPatients SET Sex = 1, Birthdate = " + std::to_string(double(COleDateTime(1980, 5, 17, 0, 0, 0))) +
              " WHERE PatientID = 2;");
    // Opened for client 2, the dialog loads that row's names and sex.
    CClientNameDialog dialog(Model(), 2);
    WhenModal([](QWidget* dlg) {
        EXPECT_EQ(GetDlgItemText(dlg, CClientNameDialog::IDC_FIRST_NAME), "John");
        EXPECT_EQ(GetDlgItemText(dlg, CClientNameDialog::IDC_LAST_NAME), "Smith");
        EXPECT_EQ(Current(dlg, CClientNameDialog::IDC_SEX), "Female");
        ClickButton(dlg, IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // OK leaves the birthdate and sex in the dialog's members, which are read here after DoModal.
    EXPECT_EQ(dialog.m_dtBirthdate, COleDateTime(1980, 5, 17, 0, 0, 0));
    EXPECT_EQ(dialog.m_nSex, 1);
}

}  // namespace
