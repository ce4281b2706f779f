/*
 * Builds the session save dialog and the two small dialogs it opens to add a client or a tester.
 * The save dialog fills its client and tester lists from the model's lists, and each line stores
 * its record's identifier as item data. The add buttons run the matching name dialog, store the
 * new record, refill the list and select the new line by that identifier. OnInitDialog loads the
 * session's current values, and only OnOK writes the chosen client, tester, description and notes
 * back into the session record. The notes box is bound to the model when the session is the
 * model's session in progress.
 */
#include "app/session/SessionSaveDialog.h"

#include "app/session/SessionModel.h"
#include "app/session/SessionNotesEdit.h"
#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/ui/Prompter.h"
#include "store/core/TextWidths.h"
#include "store/session/TestSession.h"
#include "widgets/TextLimit.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// fromStdString reads the bytes as UTF-8, so stored names come back as UTF-8 text.
QString Q(const std::string& text) { return QString::fromStdString(text); }

void ShowInformation(const char* text) { AfxMessageBox(text, MB_OK | MB_ICONINFORMATION); }

// Selects the line carrying `id`; false when there is none.
bool SelectLineOfId(QComboBox* list, long id) {
    // The identifier is wrapped as qlonglong, the same way FillClientList and FillTesterList store
    // it with addItem.
    const int index = list->findData(QVariant::fromValue<qlonglong>(id));
    if (index < 0)
        return false;
    list->setCurrentIndex(index);
    return true;
}

}  // namespace

// --- the save dialog --------------------------------------------------------------------

CSessionSaveDialog::CSessionSaveDialog(CSessionModel& model, CTestSession& session, QWidget* parent)
    : CDialog(IDD, parent), m_model(model), m_session(session), m_clients(new QComboBox(this)),
      m_testers(new QComboBox(this)), m_description(new QLineEdit(this)), m_notes(new CSessionNotesEdit(this)) {
    setWindowTitle(QStringLiteral("Session Save Dialog"));
    SetControlId(m_clients, IDC_CLIENT);
    SetControlId(m_testers, IDC_TESTER);
    SetControlId(m_description, IDC_DESCRIPTION);
    SetControlId(m_notes, IDC_NOTES);

    QFont clientFont(QStringLiteral("Arial"));
    clientFont.setPixelSize(18);
    clientFont.setWeight(QFont::ExtraBold);
    m_clients->setFont(clientFont);

    auto* addClient = new QPushButton(QStringLiteral("Add New Client..."), this);
    SetControlId(addClient, IDC_ADD_CLIENT);
    auto* addTester = new QPushButton(QStringLiteral("Add New Tester..."), this);
    SetControlId(addTester, IDC_ADD_TESTER);
    connect(addClient, &QPushButton::clicked, this, [this] { OnAddNewClient(); });
    connect(addTester, &QPushButton::clicked, this, [this] { OnAddNewTester(); });

    auto* buttons = CreateOkCancelButtons();
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Save"));
    // This button ends the dialog with IDNO, so the caller can tell "Don't Save" apart from
    // Cancel, which ends with IDCANCEL.
    auto* dontSave = buttons->addButton(QStringLiteral("Don't Save"), QDialogButtonBox::DestructiveRole);
    SetControlId(dontSave, IDC_DONT_SAVE);
    connect(dontSave, &QPushButton::clicked, this, [this] { EndDialog(IDNO); });

    auto* layout = new QGridLayout(this);
    // The row counter only advances once a full row is laid out, so each list shares its row with
    // its add button in column 1 and every label spans both columns.
    int row = 0;
    layout->addWidget(
        new QLabel(QStringLiteral(
                       "1. Select a client name from the list of available names or create a new client."),
                   this),
        row++, 0, 1, 2);
    layout->addWidget(m_clients, row, 0);
    layout->addWidget(addClient, row++, 1);
    layout->addWidget(
        new QLabel(QStringLiteral(
                       "2. Select a tester name from the list of available names or create a new tester."),
                   this),
        row++, 0, 1, 2);
    layout->addWidget(m_testers, row, 0);
    layout->addWidget(addTester, row++, 1);
    layout->addWidget(new QLabel(QStringLiteral("3. Provide additional session information."), this), row++, 0, 1,
                      2);
    layout->addWidget(new QLabel(QStringLiteral("Session description:"), this), row++, 0, 1, 2);
    layout->addWidget(m_description, row++, 0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Session Notes:"), this), row++, 0, 1, 2);
    layout->addWidget(m_notes, row++, 0, 1, 2);
    layout->addWidget(buttons, row, 0, 1, 2);
    m_clients->setMinimumWidth(320);
    // The boxes hold what the session's columns keep, and no more.
    LimitTextBox(m_description, CSessionModel::kSessionTextWidth, "The session description");
}

long CSessionSaveDialog::SelectedId(const QComboBox* list) {
    // With nothing selected this returns 0, and OnOK rejects any identifier at or below 0, so 0
    // works as "none".
    return list->currentIndex() < 0 ? 0 : static_cast<long>(list->currentData().toLongLong());
}

void CSessionSaveDialog::FillClientList(long selectId) {
    // The blocker keeps clear() and the refill from sending currentIndexChanged signals for the
    // client list while it is rebuilt.
    const QSignalBlocker quiet(m_clients);
    m_clients->clear();
    // Null entries are skipped, and each line shows "Last, First" with the client's m_PatientID as
    // its data.
    for (const CClient* client : *m_model.m_pClientList)
        if (client)
            m_clients->addItem(Q(client->m_LastName + ", " + client->m_FirstName),
                               QVariant::fromValue<qlonglong>(client->m_PatientID));
    // Enabling follows the count, so an empty list that an add has just filled becomes usable
    // again.
    m_clients->setEnabled(m_clients->count() > 0);
    if (m_clients->count() == 0) {
        ShowInformation(
            "There are no clients in the database. Use the Add New Client button to create a new client.");
        return;
    }
    // If the identifier is missing, for example 0 for a new session or a client no longer listed,
    // the first line is selected instead.
    if (!SelectLineOfId(m_clients, selectId))
        m_clients->setCurrentIndex(0);
}

void CSessionSaveDialog::FillTesterList(long selectId) {
    m_testers->clear();
    for (const CTester* tester : *m_model.m_pTesterList)
        if (tester)
            m_testers->addItem(Q(tester->m_FirstName + " " + tester->m_LastName),
                               QVariant::fromValue<qlonglong>(tester->m_TesterID));
    m_testers->setEnabled(m_testers->count() > 0);
    if (m_testers->count() == 0) {
        ShowInformation(
            "There are no testers in the database. Use the Add New Tester button to create a new tester.");
        return;
    }
    if (!SelectLineOfId(m_testers, selectId))
        m_testers->setCurrentIndex(0);
}

bool CSessionSaveDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    m_description->setText(Q(m_session.m_Description));
    // The notes of the session in progress are one more view of its one text.
    if (&m_session == &m_model.m_TestSession)
        m_notes->ShowNotes(&m_model, m_session.m_SessionID);
    else
        m_notes->ShowOwnText(m_session.m_Notes);
    const long client = m_model.m_pClientList->GetItemFromId(m_session.m_PatientID) ? m_session.m_PatientID
                                                                                      : m_model.m_nClientID;
    FillClientList(client);
    FillTesterList(m_session.m_TesterID);
    return true;
}

void CSessionSaveDialog::OnAddNewClient() {
    // A client identifier of 0 opens the dialog with empty fields, today's date and "Male".
    CClientNameDialog dialog(m_model, 0, this);
    if (dialog.DoModal() != IDOK)
        return;
    // The model's AddClient stores the client and notifies observers with a null sender, so every
    // view hears of the new client.
    const CClient* client = m_model.AddClient(nullptr, dialog.m_strFirstName, dialog.m_strLastName, dialog.m_nSex,
                                              dialog.m_dtBirthdate);
    // A null result leaves the list and its current selection as they were.
    if (!client)   // shown
        return;
    // Selecting by the new identifier, not by name, makes sure a client with the same name cannot
    // be picked instead.
    FillClientList(client->m_PatientID);
}

void CSessionSaveDialog::OnAddNewTester() {
    CTesterNameDlg dialog(this);
    if (dialog.DoModal() != IDOK)
        return;
    const CTester* tester =
        m_model.m_pTesterList->AddTester(&m_model, dialog.m_strFirstName.c_str(), dialog.m_strLastName.c_str());
    if (!tester)   // shown
        return;
    FillTesterList(tester->m_TesterID);
}

void CSessionSaveDialog::OnOK() {
    // Each check returns before CDialog::OnOK, so the dialog stays open after the message.
    if (m_clients->currentIndex() < 0)
        return ShowInformation("Please select a client.");
    if (m_testers->currentIndex() < 0)
        return ShowInformation("Please select a tester.");
    const long client = SelectedId(m_clients);
    const long tester = SelectedId(m_testers);
    if (client <= 0)
        return ShowInformation("Invalid client selection.");
    if (tester <= 0)
        return ShowInformation("Invalid tester selection.");
    // These assignments are the only place the dialog writes to the session record.
    m_session.m_PatientID = client;
    m_session.m_TesterID = tester;
    m_session.m_Description = m_description->text().toStdString();
    // For the session in progress the notes box already shares its text with the model, so copying
    // it back here leaves that text unchanged.
    m_session.m_Notes = m_notes->toPlainText().toStdString();
    CDialog::OnOK();
}

// --- new client -----------------------------------------------------------------------

CClientNameDialog::CClientNameDialog(CSessionModel& model, long clientId, QWidget* parent)
    : CDialog(IDD, parent), m_nClientId(clientId), m_model(model), m_firstName(new QLineEdit(this)),
      m_lastName(new QLineEdit(this)), m_birthdate(new QDateEdit(QDate::currentDate(), this)),
      m_sex(new QComboBox(this)) {
    setWindowTitle(QStringLiteral("New Client:"));
    SetControlId(m_firstName, IDC_FIRST_NAME);
    SetControlId(m_lastName, IDC_LAST_NAME);
    SetControlId(m_birthdate, IDC_BIRTHDATE);
    SetControlId(m_sex, IDC_SEX);
    m_birthdate->setCalendarPopup(true);
    m_sex->addItems({QStringLiteral("Male"), QStringLiteral("Female")});
    m_sex->setCurrentIndex(0);
    // The lengths are capped at the widths of the tblPatients name columns.
    LimitTextBox(m_firstName, widths::tblPatients::FirstName, "The first name");
    LimitTextBox(m_lastName, widths::tblPatients::LastName, "The last name");

    auto* layout = new QGridLayout(this);
    // Each label and field pair takes one row, rows 0 to 3, and the buttons go below them on row
    // 4.
    const struct {
        const char* label;
        QWidget* field;
    } rows[] = {{"First name:", m_firstName}, {"Last name:", m_lastName}, {"Birth date:", m_birthdate}, {"Sex:", m_sex}};
    int row = 0;
    for (const auto& line : rows) {
        layout->addWidget(new QLabel(QString::fromUtf8(line.label), this), row, 0);
        layout->addWidget(line.field, row++, 1);
    }
    layout->addWidget(CreateOkCancelButtons(), row, 0, 1, 2);
}

bool CClientNameDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    if (m_nClientId != 0) {
        if (const CClient* client = m_model.m_pClientList->GetItemFromId(m_nClientId)) {
            m_firstName->setText(Q(client->m_FirstName));
            m_lastName->setText(Q(client->m_LastName));
            // The stored sex index is only used when it falls within the two entries, so an
            // out-of-range value leaves "Male".
            if (client->m_Sex >= 0 && client->m_Sex < m_sex->count())
                m_sex->setCurrentIndex(client->m_Sex);
            const COleDateTime& born = client->m_Birthdate;
            // An invalid stored birthdate leaves the field at today's date.
            if (born.GetStatus() == COleDateTime::valid)
                m_birthdate->setDate(QDate(born.GetYear(), born.GetMonth(), born.GetDay()));
        }
    }
    return true;
}

void CClientNameDialog::OnOK() {
    m_strFirstName = m_firstName->text().toStdString();
    m_strLastName = m_lastName->text().toStdString();
    // The index is the code itself: 0 for "Male", 1 for "Female".
    m_nSex = m_sex->currentIndex();
    const QDate born = m_birthdate->date();
    // The birthdate is stored at midnight, with no time of day.
    m_dtBirthdate = COleDateTime(born.year(), born.month(), born.day(), 0, 0, 0);
    CDialog::OnOK();
}

// --- new tester -------------------------------------------------------------------------

CTesterNameDlg::CTesterNameDlg(QWidget* parent)
    : CDialog(IDD, parent), m_firstName(new QLineEdit(this)), m_lastName(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("New Tester:"));
    SetControlId(m_firstName, IDC_FIRST_NAME);
    SetControlId(m_lastName, IDC_LAST_NAME);
    LimitTextBox(m_firstName, widths::tblTesters::FirstName, "The first name");
    LimitTextBox(m_lastName, widths::tblTesters::LastName, "The last name");
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("First name:"), this), 0, 0);
    layout->addWidget(m_firstName, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("Last name:"), this), 1, 0);
    layout->addWidget(m_lastName, 1, 1);
    layout->addWidget(CreateOkCancelButtons(), 2, 0, 1, 2);
}

bool CTesterNameDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The fields start with whatever names the caller set before DoModal; a fresh dialog starts
    // empty.
    m_firstName->setText(QString::fromStdString(m_strFirstName));
    m_lastName->setText(QString::fromStdString(m_strLastName));
    return true;
}

void CTesterNameDlg::OnOK() {
    // Tester names are trimmed of surrounding whitespace here, while the client dialog stores
    // names as typed.
    m_strFirstName = Trim(m_firstName->text().toStdString());
    m_strLastName = Trim(m_lastName->text().toStdString());
    CDialog::OnOK();
}
