// The preference pages that edit lists of the session database: dosages, potencies,
// test filters and hold trays in an ordered list box, and the testers.
//
// Contract of the four ordered-list pages:
//  - A page shows its list as the session holds it in memory (nothing is read again
//    on opening) and changes nothing until OK or Apply; then it writes every change
//    of the page in one pass - deletions, then each row from the top: a stored row
//    whose name or position differs, a new row with a text. Names are cut to 50
//    characters, never inside a character, and reach SQL only as bound values.
//  - Dosages and potencies are written with statements of their own, then the
//    session's list is loaded again and announced (0x2059, 0x2058). Their Cancel
//    loads the session's list again, so the lists are as stored.
//  - Filters and trays are written through the preference commands. After the
//    filters the session's filter list is loaded again, keeping the filters' marks,
//    and announced (0x3110); after the trays, when a command ran, 0x4073. Cancel
//    changes nothing: the session's trays, the items held in them and the current
//    tray stay as they are, and so do the filters and their marks.
//  - The writes are worked out before the first of them runs, against the
//    positions as stored: deleting or adding a tray renumbers the trays in memory
//    only, so a comparison made afterwards would miss trays whose stored position
//    is still the old one.
//  - Deleting a tray that holds items, in the session in progress or in a stored
//    session (read from the file at that moment), asks first, naming them; No
//    keeps the row. Stored sessions keep their items in a deleted tray
//    (CDeleteHoldTrayCmd).
//  - A dosage, potency or filter that the session in progress (its traces and tray
//    items, stored or not) or stored rows name is not deleted: the page says why
//    in words when it is deleted in the list (the button or the Delete key), and
//    again at OK when that came about meanwhile; the row stays.
//  - A standard tray (IsBuiltIn not 0) cannot be deleted; one whose IsBuiltIn is 1
//    cannot be renamed either. Both are refused with a message and the row stays as
//    stored.
//
// The tester page adds and renames testers at once through the tester name dialog
// and reads the session's tester list again on OK, Apply and Cancel.
#pragma once

#include "platform/base/Types.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/WindowMessages.h"
#include "store/core/TextWidths.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class CHoldTray;
class CPrefsOrderedListbox;
class CSessionModel;
class QListWidget;

// One entry of a list as the session holds it.
struct CStoredListEntry {
    long id;
    std::string name;
    long order;
};

// One write of a save.
struct CListChange {
    enum Kind { Delete, Rename, Move, Insert };
    Kind kind;
    long id;            // 0 for Insert
    std::string name;   // Rename and Insert; for Move the name it keeps
    long order;         // Rename, Move and Insert
    bool operator==(const CListChange&) const = default;
};

// A row of the page: its item data (the stored identifier, 0 for a new row) and
// its text cut to the name width.
struct CListRow {
    long id;
    std::string text;
};

// The writes for the rows against the stored entries, top to bottom: a stored row
// renamed (new name and position) or moved (position only; the name is the row's),
// a new row with a text inserted.
std::vector<CListChange> PlanListSave(const std::vector<CListRow>& rows, const std::vector<CStoredListEntry>& stored);

class CPrefsOrderedListPage : public CMessageTarget<CPropertyPage> {
    Q_OBJECT
public:
    static constexpr int IDC_LABEL = 3107;
    static constexpr int IDC_INSERT = 3300;
    static constexpr std::size_t kNameWidth = widths::tblHoldTrays::DisplayName;

    bool OnInitDialog() override;
    bool OnApply() override;
    void OnOK() override;
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Button 3300: the new-entry text at the selected row (the top without one),
    // edited in place.
    void OnInsert();
    CPrefsOrderedListbox* GetListBox() const { return m_pList; }
    // The deletions recorded and the writes the rows ask for now, against the
    // positions the entries have in the database.
    std::vector<CListChange> GetPendingChanges() const;
    bool IsChanged() const { return m_bChanged != 0; }

protected:
    struct Texts {
        const char* label;
        const char* editorCaption;
        const char* newEntry;
    };
    CPrefsOrderedListPage(UINT templateId, const std::string& caption, CSessionModel& model, int listId,
                          const Texts& texts, QWidget* parent);

    // The session's list in display order.
    virtual std::vector<CStoredListEntry> StoredEntries() const = 0;
    // Writes one change; true when a command ran for it.
    virtual bool Execute(const CListChange& change) = 0;
    // After the changes; `ran` when a command ran.
    virtual void Saved(bool ran) = 0;
    // After changes the file did not take (none of them stored): the session's
    // list and the page show what is stored. By default the list is read again.
    virtual void ShowStored() { Saved(true); }
    // 0x433: the default records a stored row's identifier; 0 allows.
    virtual LRESULT OnDeleteRequest(int index);
    // 0x435.
    virtual void OnRenamed(int index);

    // Every pending change in one transaction, then Saved; after a failure none is
    // stored, one box says why, and ShowStored.
    void Save();
    void Fill();
    void MarkChanged(bool changed = true);
    std::vector<CListRow> Rows() const;
    long RowId(int index) const;

    CSessionModel& m_model;
    CPrefsOrderedListbox* m_pList;
    std::vector<long> m_deleted;
    int m_bChanged = 0;
    // Apply turns Cancel into Close even when the page had nothing to save.
    bool m_bCloseOnEveryApply = false;

private:
    std::string m_strNewEntry;
    // By stored identifier, the text each row showed when filled and the name it
    // was filled with.
    std::map<long, std::pair<std::string, std::string>> m_shown;
};

// The dosage and potency pages: one table each, written with statements.
class CPrefsNamedListPage : public CPrefsOrderedListPage {
    Q_OBJECT
public:
    struct Table {
        UINT templateId;
        const char* caption;
        int listId;
        Texts texts;
        const char* table;
        const char* keyColumn;
        const char* noun;   // "dosage", in what the page says
        // The session's list: its entries, loading it from the database again,
        // announcing it.
        std::vector<CStoredListEntry> (*entries)(const CSessionModel& model);
        void (*load)(CSessionModel& model);
        void (*announce)(CSessionModel& model);
    };

    void OnCancel() override;

protected:
    CPrefsNamedListPage(const Table& table, CSessionModel& model, QWidget* parent);
    std::vector<CStoredListEntry> StoredEntries() const override;
    bool Execute(const CListChange& change) override;
    void Saved(bool ran) override;
    // A row stored traces or tray items name is refused in words and stays.
    LRESULT OnDeleteRequest(int index) override;

private:
    // "The dosage '1 drop'".
    std::string RefusalSubject(long id) const;

    Table m_table;
};

class CPrefsDosagePage : public CPrefsNamedListPage {
    Q_OBJECT
public:
    enum { IDD = 1004, IDC_LIST = 3243 };
    explicit CPrefsDosagePage(CSessionModel& model, QWidget* parent = nullptr);
};

class CPrefsPotencyPage : public CPrefsNamedListPage {
    Q_OBJECT
public:
    enum { IDD = 1003, IDC_LIST = 3245 };
    explicit CPrefsPotencyPage(CSessionModel& model, QWidget* parent = nullptr);
};

class CPrefsFiltersPage : public CPrefsOrderedListPage {
    Q_OBJECT
public:
    enum { IDD = 1051, IDC_LIST = 3248 };
    explicit CPrefsFiltersPage(CSessionModel& model, QWidget* parent = nullptr);

protected:
    std::vector<CStoredListEntry> StoredEntries() const override;
    bool Execute(const CListChange& change) override;
    void Saved(bool ran) override;
    // A filter the session in progress or stored rows name is refused in words and
    // stays.
    LRESULT OnDeleteRequest(int index) override;
};

class CPrefsHoldTraysPage : public CPrefsOrderedListPage {
    Q_OBJECT
public:
    enum { IDD = 1039, IDC_LIST = 3251 };
    explicit CPrefsHoldTraysPage(CSessionModel& model, QWidget* parent = nullptr);

protected:
    std::vector<CStoredListEntry> StoredEntries() const override;
    bool Execute(const CListChange& change) override;
    void Saved(bool ran) override;
    void ShowStored() override;
    LRESULT OnDeleteRequest(int index) override;
    void OnRenamed(int index) override;

private:
    // Trays whose delete the file took in the save running: they leave the
    // session once the save is stored.
    std::vector<long> m_stored;
    // True when the tray holds nothing in the session in progress nor in a stored
    // session, or the user, told what it holds, answers Yes.
    bool ConfirmTrayDeletion(const CHoldTray& tray);
};

class CPrefsTestersPage : public CPropertyPage {
    Q_OBJECT
public:
    enum { IDD = 1043, IDC_LIST = 3265, IDC_ADD = 3067, IDC_EDIT = 3142, IDC_DELETE = 3266 };
    explicit CPrefsTestersPage(CSessionModel& model, QWidget* parent = nullptr);

    bool OnInitDialog() override;
    bool OnApply() override;
    void OnOK() override;
    void OnCancel() override;
    void OnAddTester();
    void OnEditTester();
    QListWidget* GetList() const { return m_pList; }
    int GetTesterCount() const { return m_nTesters; }

private:
    void Fill();
    void LoadList();

    CSessionModel& m_model;
    QListWidget* m_pList;
    int m_nTesters = 0;
};
