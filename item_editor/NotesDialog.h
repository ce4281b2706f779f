// CNotesDialog: the "Description" page of the item tab form - the item's notes as
// rich text, with the format tool bar, a font and a size box, the Open and Save of
// notes files and the character count.
//
// Contract:
//  - SetItem shows the notes (RTF when they begin with "{\rtf1" in any case, plain
//    text otherwise).
//  - Every change the user makes goes at once into the grid row's Notes and marks
//    the page modified, in the form the page stores: RTF, or plain text while the
//    notes came as plain text (not empty) and hold nothing plain text would lose (with the
//    line ends they came with) - when that fits the column (12286 characters,
//    formatting included). A change that would make it pass the column and longer
//    than before is taken back whole, with the beep for a key and a box for a
//    paste, and so are the notes of a file opened. Notes another writer stored
//    more briefly than this page can may pass the column in this page's form: a
//    change that does not make them longer is taken all the same, and stored once
//    they fit. Changed notes that do not fit yet are held on the page, never left
//    in silence: MayLeave asks before a road leaves them (No stays with them, Yes
//    drops the change and shows the notes as stored), SayUnstored tells a save
//    that they are not in it, and notes replaced by another item without having
//    been asked (a road that cannot wait) are said to be lost.
//  - The count is the number of characters of the notes in the form the page
//    stores them, the measure the column's width is held by.
//  - The tools' check states follow the selection; the font box and the size box
//    show the selection's face and size. A size chosen from the list applies to the
//    selection; a size typed into the box does not.
//  - Open takes a file's text (RTF by its first characters, whatever the file's
//    extension); notes equal to the current ones mark nothing. Save writes RTF,
//    whatever the extension, whole through a temporary file and a rename.
#pragma once

#include "item_editor/ItemPage.h"
#include "store/itemdlg/NotesTools.h"

class CAutoRichEditCtrl;
class CFontCombo;
class QComboBox;
class QLineEdit;
class QToolBar;

class CNotesDialog : public CItemPage {
    Q_OBJECT
public:
    enum {
        IDD = 807,
        IDC_NOTES = 1510,
        IDC_COUNT = 1520,
        IDC_COUNT_LABEL = 1528,
        IDC_FONT = 1532,
        IDC_SIZE = 1533,
        ID_FIRST_TOOL = 22001,   // Open; the other tools follow up to 22010
    };

    CNotesDialog(CMainListForm* owner, QWidget* parent = nullptr);

    int SetItem(long iid, const std::string& name, const std::string& notes);

    bool IsModified() const { return m_bModified; }
    // Whether changed notes that do not fit the column are held unstored.
    bool HoldsUnstoredNotes() const { return m_bUnstored; }
    // True when nothing unstored is held, or the user drops it (the page then
    // shows the notes as stored); false when the user stays with the notes.
    bool MayLeave();
    // Says that the notes held unstored are not in the row being saved; they stay.
    void SayUnstored();
    void SetModified(bool modified) { m_bModified = modified; }
    int GetCharCount() const { return m_nCharCount; }
    const std::string& GetNotes() const { return m_strNotes; }
    CAutoRichEditCtrl* Edit() const { return m_pEdit; }
    QAction* Tool(NotesTool tool) const { return m_tools[static_cast<std::size_t>(tool)]; }

    void OnChangeNotes();
    void OnSelChangeNotes();
    void OnFileOpen();
    void OnFileSave();

protected:
    void OnSetUp() override;

private:
    // The notes the control shows in the form this page stores them.
    std::string StoredForm();
    // The form of notes given to the page (plain text or RTF, and their line end).
    void TakeForm(const std::string& notes);
    // Counts `stored`, the notes the control shows as StoredForm gives them.
    void ShowCount(const std::string& stored);
    // The words for notes held unstored, and what follows from it.
    std::string UnstoredText(const std::string& then) const;
    // Says that changed notes which never came to fit the column are gone (their
    // item was replaced without the page being asked).
    void SayUnstoredNotes();
    // A change whose RTF would pass the column's width is taken back whole (the beep
    // for a key, a box for more): the notes are stored as RTF, and formatting cannot
    // be cut in two.
    void TakeBackChange();

    QToolBar* m_pToolBar;
    CFontCombo* m_pFont;
    QComboBox* m_pSize;
    CAutoRichEditCtrl* m_pEdit;
    QLineEdit* m_pCount;
    NotesToolActions m_tools{};
    std::string m_strNotes;       // as the grid row holds them from this page
    std::string m_strTaken;       // the control's notes as last taken, stored or not
    bool m_bPlainForm = false;
    std::string m_strLineEnd = "\r\n";
    bool m_bUnstored = false;     // m_strTaken passes the column and is not stored
    CAutoRichEditCtrl* m_pPlainProbe = nullptr;   // made when first needed
    int m_nCharCount = 0;
    long m_nShownLength = 0;   // the control's text length when last counted
    bool m_bModified = false;
};
