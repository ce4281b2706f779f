// CMainListForm: the master item grid, the left column of the item editor. A record
// grid (control 1526) over every row of tblITEM in name order, with the search for
// names starting with a text (edit 1539, button 1540), keeps the item model's items
// in step with what the grid writes and fills the item pages (IItemPages) with the
// item of the current row. It carries the database and item commands.
//
// Contract:
//  - The grid's events: a new row begins with the importance 5.0 and the pages
//    cleared; a written new row joins the model's items (LoadNewItemFromRecordset,
//    read through a clone at the row's key); a changed existing row is copied into
//    the model's item (UpdateItem); a deleted row, after "Delete <name>? ..."
//    (naming its links), goes from the model (DeleteItem) with the links the
//    question named, in one transaction (ItemRows.h).
//    Rows are written with their names claimed (ItemRows.h). Write failures map
//    to the messages of OnGridError; a new row with nothing typed in it goes
//    without a word when it is left, an empty name on any other row is refused
//    with its message and the row stays for correction.
//  - The pages show the item of the row under the grid's cursor - after a move, a
//    delete, a requery, a new row written, a discarded edit, a new file - and
//    nothing on the new-row line; what is typed on them goes into that row.
//  - The search binds the typed text as a case-insensitive prefix ('%' and '_'
//    match themselves) and moves to the first name in the grid's order that starts
//    with it; without one it says "No item names found." and stays on its row.
//  - OnSaveCurRecMsg writes the current row and returns its identifier at once,
//    without running other messages; 0 when the row cannot be written.
//  - Notes held unstored on the notes page (too long to store) are asked about
//    before the row is left, the file shown anew or the program closed; a No
//    stays with them. Commit says they are not in what it writes.
//  - SavePrompt asks "Do you want to save your changes?" when the pages or the grid
//    row hold an edit: Yes writes the row, No drops the grid row's edit, Cancel
//    keeps everything as it is; the answer is returned.
//  - Open Database and New Database reopen the grid on the new file; a file that
//    cannot be opened leaves the current database, the grid and its rows in place.
//    Open reads and checks the chosen file whole first (CheckChosenFile): one box
//    refuses a file any of whose items or links could not be read.
#pragma once

#include "item_editor/ItemPages.h"
#include "item_editor/ItemRows.h"
#include "platform/ui/WindowMessages.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

class CEditorGridPrint;

class CItemModel;
class CKeysetRecordset;
class CRecordGrid;
class QLabel;
class QLineEdit;
class QPushButton;

// The no-database message of the item and attribute commands.
inline constexpr const char* kNoDatabaseText =
    "There is no open and/or valid item database. Please open an Tovric item database.";

// An item row deleted from tblITEM (with its links, DeleteItemRow, or by another
// program): the model forgets the item.
void ForgetDeletedItem(CItemModel& model, long iid);

class CMainListForm : public CMessageTarget<QWidget> {
    Q_OBJECT
public:
    CMainListForm(CItemModel& model, QWidget* parent = nullptr);
    ~CMainListForm() override;

    void OnInitialUpdate();
    // 1 when the rows of the model's database are open in the grid, 0 without one.
    int OpenRecordset();
    void LoadCurrentItem(long iid);
    long GetItemId() const;
    void UpdateItem();

    // The page writers: each sets a column of the current row, which then stays
    // changed until it is written.
    void WriteItemName(const std::string& text) { WriteColumn("ItemName", text); }
    void WriteNotes(const std::string& text) { WriteColumn("Notes", text); }
    void WriteAlternateName(const std::string& text) { WriteColumn("AlternateName", text); }
    void WriteReferences(const std::string& text) { WriteColumn("References", text); }
    void WriteRelevance(float relevance);
    void WriteAudioRef(const std::string& text) { WriteColumn("AudioRef", text); }
    void WriteHelpUrl(const std::string& text) { WriteColumn("HelpURL", text); }

    // 1 when edits were written, 0 when there were none.
    int Commit();
    // IDYES, IDNO or IDCANCEL (see the contract).
    int SavePrompt();
    // False when the notes page holds notes too long to store and the user, asked,
    // stays with them; every road that would show another item or the file anew
    // asks first (the grid's row change, the search, the commands that reload).
    bool MayLeaveNotes();
    bool IsModified() const;

    // Commands.
    void OnSearch();
    void OnNewDatabase();
    void OnOpenDatabase();
    void OnViewDataSheet();
    void OnEditMultipleItems();
    void OnLookupItems();
    void OnNewItemWizard();
    // Print and Print Preview ask for the range first; only with a valid database.
    void OnFilePrint();
    void OnFilePrintPreview();
    void OnPageSetup();
    void OnItemList();
    void OnEditAttributes();
    void OnAttributeList();
    void OnRecordFirst();
    void OnRecordPrevious();
    void OnRecordNext();
    void OnRecordLast();

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnEscMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnNewSourceMsg();
    LRESULT OnSaveCurRecMsg();

    // Another program deleted item `iid` since the grid showed it, as a page found
    // (and said): the model forgets it and the grid shows the rows the file holds.
    void ShowItemDeletedMeanwhile(long iid);

    void SetPages(IItemPages* pages) { m_pPages = pages; }
    // An open attribute or item-list dialog, which Escape and a new source reach.
    void SetOpenDialog(QObject* dialog) { m_pOpenDialog = dialog; }
    CItemModel* Model() const { return &m_model; }
    CRecordGrid* Grid() const { return m_pGrid; }
    const std::shared_ptr<CKeysetRecordset>& Recordset() const { return m_pRecordset; }
    long CurrentItemId() const { return m_lCurrentItem; }
    QLineEdit* SearchEdit() const { return m_pSearchEdit; }

private:
    bool Guard();
    // Opens the file in the model and the grid; on failure the database in use
    // stays open and valid as it was.
    bool OpenDatabaseAt(const std::string& path);
    // The grid and the pages on the model's open database, from its first row.
    void ShowOpenDatabase();
    void WriteColumn(const char* field, const std::string& text);
    void OnRowColChange();
    // Whether a new row holds something the user typed beside its (empty) name.
    bool NewRowHoldsTyping() const;
    void OnChange();
    void OnAddNew();
    void OnBeforeDelete(bool* cancel);
    void OnGridError(int dataError, int* response);
    void OnPostEvent(int message);
    // The new row written: the model takes it as an item.
    void TakeInsertedRow();
    void ClearPages();
    void ResetState();
    // Moves the grid to the row with that key; false when none has it.
    bool MoveToKey(long long key);
    // After a dialog that changed items or attributes: the model and the grid read again.
    void AfterItemDialog(bool changed);
    template <class Dialog>
    void RunAttributeDialog();
    void AfterAttributeDialog(bool changed);

    CItemModel& m_model;
    std::shared_ptr<CKeysetRecordset> m_pRecordset;
    CRecordGrid* m_pGrid;
    QLabel* m_pLabel;
    QLineEdit* m_pSearchEdit;
    QPushButton* m_pSearchButton;
    IItemPages* m_pPages = nullptr;
    std::unique_ptr<CEditorGridPrint> m_pPrint;
    QPointer<QObject> m_pOpenDialog;
    bool m_bInitialized = false;
    int m_bSkipNextLoad = 0;
    long m_lCurrentItem = 0;
    long m_lPendingDelete = 0;
    ItemDeleteAsked m_deleteAsked;   // what the question before the delete named
    int m_bInserting = 0;
};
