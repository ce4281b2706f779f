// CWizardSheet: "Tovric New Item Wizard" - five pages that collect a new item
// (name and alternate name, rich-text notes, attribute states, literature
// reference, web link and audio file) into the caller's CItem and, on Finish,
// insert it with one tblDESCR row per chosen state. CItemDatabase::NewItemWizard
// runs it (through CItemStoreDialogs) and tells the user the outcome.
//
// Contract:
//  - The pages read the item on every activation and write their fields into it
//    when left with Back or Next; the item stays with the caller.
//  - Page 1 lets no one past with an empty name or a name another item holds in
//    any letter case (the name is bound as a parameter).
//  - Finish never cuts notes: notes longer than kMaxNotes characters (as RTF) are
//    refused with a message, the notes page is shown again and nothing is
//    written. Otherwise the item row is inserted (m_bItemAdded), then one link
//    per chosen state other than the root's CSID 0, only while the state is in
//    the file (ReferringRows.h): a state another program deleted since the tree
//    showed it is said in words and left out (m_bStatesGone) (m_bStatesAdded when all
//    went in), and the wizard ends with ID_WIZFINISH even after a failure
//    (shown).
//  - A text file opened into the notes has its line ends made "\r\n" whatever
//    they were ("\n", "\r\n" or "\r").
#pragma once

#include "platform/ui/Dialog.h"
#include "platform/ui/WindowMessages.h"
#include "store/itemdlg/NotesTools.h"

#include <QWidget>

#include <array>
#include <string>

class CAutoRichEditCtrl;
class CFontCombo;
class CItem;
class CItemDatabase;
class CItemStateTree;
class CWizardSheet;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

constexpr int ID_WIZBACK = 0x3023;
constexpr int ID_WIZNEXT = 0x3024;
constexpr int ID_WIZFINISH = 0x3025;
constexpr DWORD PSWIZB_BACK = 1;
constexpr DWORD PSWIZB_NEXT = 2;
constexpr DWORD PSWIZB_FINISH = 4;

// One page of the wizard: the common heading, step text and picture, and the
// wizard's hooks. OnWizardNext and OnWizardBack answer whether to move on.
class CWizardPage : public CMessageTarget<QWidget> {
    Q_OBJECT
public:
    enum { IDC_PICTURE = 4018, IDC_HEADING = 4017, IDC_PROCEED = 4020, IDC_STEP = 4021 };

    CWizardPage(UINT templateId, CWizardSheet* sheet, CItemDatabase* db, const char* step, const char* proceed);

    UINT GetTemplateId() const { return m_templateId; }
    virtual void OnInitPage() {}
    virtual void OnSetActive() = 0;
    virtual bool OnWizardNext() { return true; }
    virtual bool OnWizardBack() { return true; }
    LRESULT OnWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }

    bool m_bInitialized = false;

protected:
    // The sheet's title "Tovric New Item Wizard -- <part>", its buttons and the
    // heading, as each page's activation sets them.
    void Activate(const char* part, DWORD buttons, const std::string& heading);
    CItem& Item() const;
    // The column of controls under the heading and step text.
    QWidget* Body() const { return m_body; }

    CWizardSheet* m_pSheet;
    CItemDatabase* m_pDatabase;
    QLabel* m_heading;

private:
    UINT m_templateId;
    QWidget* m_body;
};

class CIntroPage : public CWizardPage {
    Q_OBJECT
public:
    enum { IDD = 1402, IDC_NAME = 4045, IDC_ALTERNATE = 4046, IDC_DATABASE = 4027 };
    CIntroPage(CWizardSheet* sheet, CItemDatabase* db);
    void OnInitPage() override;
    void OnSetActive() override;
    bool OnWizardNext() override;

private:
    QLineEdit* m_name;
    QLineEdit* m_alternate;
    QLineEdit* m_database;
};

class CNotesPage : public CWizardPage {
    Q_OBJECT
public:
    enum { IDD = 1404, IDC_NOTES = 4014, IDC_COUNT = 4025, IDC_FONT = 4038, IDC_SIZE = 4039 };
    enum { ID_OPEN = 20000, ID_SAVE, ID_BOLD, ID_ITALIC, ID_UNDERLINE, ID_COLOR, ID_LEFT, ID_CENTER, ID_RIGHT,
           ID_BULLETS };
    CNotesPage(CWizardSheet* sheet, CItemDatabase* db);
    void OnInitPage() override;
    void OnSetActive() override;
    bool OnWizardNext() override;
    bool OnWizardBack() override;

    void OnChangeNotes();
    void OnSelChangeNotes();
    void OnOpen();
    void OnSave();
    void OnCommand(int id);

    CAutoRichEditCtrl* GetEdit() const { return m_edit; }
    const std::string& GetNotes() const { return m_strNotes; }

private:
    void ShowCount(std::size_t length);
    void LeavePage();

    CAutoRichEditCtrl* m_edit;
    CFontCombo* m_font;
    QComboBox* m_size;
    QLineEdit* m_count;
    NotesToolActions m_tools{};
    std::string m_strNotes;
};

class CDescrTreePage : public CWizardPage {
    Q_OBJECT
public:
    enum { IDD = 1411, IDC_TREE = 4000, IDC_MERIDIANS = 4049 };
    CDescrTreePage(CWizardSheet* sheet, CItemDatabase* db);
    void OnInitPage() override;
    void OnSetActive() override;
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    CItemStateTree* GetTree() const { return m_tree; }

private:
    CItemStateTree* m_tree;
};

class CLinksPage : public CWizardPage {
    Q_OBJECT
public:
    enum { IDD = 1410, IDC_REFERENCES = 4050, IDC_URL = 4051, IDC_BROWSE_URL = 4052, IDC_AUDIO = 4053,
           IDC_BROWSE_AUDIO = 4055 };
    CLinksPage(CWizardSheet* sheet, CItemDatabase* db);
    void OnInitPage() override;
    void OnSetActive() override;
    bool OnWizardNext() override;
    bool OnWizardBack() override;

private:
    void LeavePage();
    void Browse(QLineEdit* field, const char* title, const char* filter, DWORD flags);

    QPlainTextEdit* m_references;
    QLineEdit* m_url;
    QLineEdit* m_audio;
};

class CLastPage : public CWizardPage {
    Q_OBJECT
public:
    enum { IDD = 1405, IDC_PREVIEW = 4026 };
    CLastPage(CWizardSheet* sheet, CItemDatabase* db);
    void OnSetActive() override;
    void OnPreview();
};

class CWizardSheet : public CDialog {
    Q_OBJECT
public:
    static constexpr std::size_t kMaxNotes = 4095;
    static constexpr const char* kNotesTooLong =
        "The notes are longer than 4,095 characters and cannot be stored. Please shorten them.";

    CWizardSheet(CItemDatabase* db, CItem* item, UINT captionId, QWidget* parent = nullptr, UINT firstPage = 0);
    ~CWizardSheet() override;

    bool OnInitDialog() override;
    void SetWizardButtons(DWORD flags);
    void SetTitle(const std::string& title);
    // Shows page `index` (activating it); false for none.
    bool SetActivePage(int index);
    int GetActiveIndex() const;
    CWizardPage* GetPage(int index) const;

    void OnBack();
    void OnNext();
    // Writes the item; false (staying open) only when the notes are refused.
    bool OnWizardFinish();

    CItem* m_pItem;
    CItemDatabase* m_pDatabase;
    bool m_bItemAdded = false;
    bool m_bStatesAdded = false;
    // Chosen states another program deleted before Finish: the item went in
    // without them, and the wizard said so.
    bool m_bStatesGone = false;

protected:
    // A program started with arguments (run by another program) puts the wizard
    // on top at the screen's corner, where it is seen; its size stays.
    void showEvent(QShowEvent* event) override;

private:
    QStackedWidget* m_pages;
    QPushButton* m_back;
    QPushButton* m_next;
    QPushButton* m_finish;
    UINT m_firstPage;
};
