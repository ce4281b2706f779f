// The dialogs of saving a session: the save dialog, where the tester picks the
// client and the tester and adds a description and notes, and the two small
// dialogs that add a new client or a new tester from there.
//
// Contract of CSessionSaveDialog:
//  - Client lines read "Last, First", tester lines "First Last"; each line carries
//    its record's identifier. On opening it selects the session's client, else the
//    model's ClientID, else the first line, and the session's tester; an empty list
//    is disabled and explained.
//  - The lists and the description are a draft: the session record (and with it
//    the report, the print options and the next save) changes only on Save.
//  - Add New Client / Add New Tester add the record to the database, refill the
//    list, enable it and select the new line (by identifier, so that a namesake
//    cannot be picked instead). The new client is the model's ClientID once the
//    session is saved for them (CSessionModel::SaveSession).
//  - Save checks the selections (the dialog stays open on a failed check) and stores
//    client, tester, description and notes in the session record; "Don't Save" ends
//    with 7 (IDNO), Cancel, Escape and closing with 2 (IDCANCEL). Only Save changes
//    the record - but for the notes of the session in progress, which are one
//    text with one Undo history with the main window's Notes tab and every viewer
//    showing the session (CSessionNotesEdit): each edit of them is that text at
//    once, so however the dialog ends, and when the save then fails, nothing typed
//    there is lost.
#pragma once

#include "platform/base/OleDateTime.h"
#include "platform/ui/Dialog.h"

#include <string>

class CSessionModel;
class CSessionNotesEdit;
class CTestSession;
class QComboBox;
class QDateEdit;
class QLineEdit;

class CSessionSaveDialog : public CDialog {
public:
    enum {
        IDD = 1006,
        IDC_CLIENT = 3016,
        IDC_ADD_CLIENT = 3062,
        IDC_TESTER = 3064,
        IDC_ADD_TESTER = 3067,
        IDC_NOTES = 3253,
        IDC_DESCRIPTION = 3255,
        IDC_DONT_SAVE = 7,
    };

    CSessionSaveDialog(CSessionModel& model, CTestSession& session, QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;

    void OnAddNewClient();
    void OnAddNewTester();

private:
    // Refills the list and selects the line carrying `selectId`, else the first;
    // disabled and explained when the database holds none.
    void FillClientList(long selectId);
    void FillTesterList(long selectId);
    static long SelectedId(const QComboBox* list);

    CSessionModel& m_model;
    CTestSession& m_session;
    QComboBox* m_clients;
    QComboBox* m_testers;
    QLineEdit* m_description;
    CSessionNotesEdit* m_notes;
};

class CClientNameDialog : public CDialog {
public:
    enum { IDD = 1026, IDC_FIRST_NAME = 3039, IDC_LAST_NAME = 3042, IDC_BIRTHDATE = 3081, IDC_SEX = 3083 };

    // clientId 0: a new client; else the fields show that client of the database.
    CClientNameDialog(CSessionModel& model, long clientId = 0, QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;

    long m_nClientId;
    std::string m_strFirstName;
    std::string m_strLastName;
    int m_nSex = 0;   // 0 "Male", 1 "Female"
    COleDateTime m_dtBirthdate;

private:
    CSessionModel& m_model;
    QLineEdit* m_firstName;
    QLineEdit* m_lastName;
    QDateEdit* m_birthdate;
    QComboBox* m_sex;
};

class CTesterNameDlg : public CDialog {
public:
    enum { IDD = 1037, IDC_FIRST_NAME = 3180, IDC_LAST_NAME = 3182 };

    explicit CTesterNameDlg(QWidget* parent = nullptr);

    // The edits start with the names set before DoModal.
    bool OnInitDialog() override;
    void OnOK() override;

    std::string m_strFirstName;   // trimmed
    std::string m_strLastName;

private:
    QLineEdit* m_firstName;
    QLineEdit* m_lastName;
};
