// CNotesDialog: the "Description" page of the item tab form - the item's notes as
// rich text, with the format tool bar, a font and a size box, the Open and Save of
// notes files and the character count.
//
// Contract:
//  - SetItem shows the notes (RTF when they begin with "{\rtf1" in any case, plain
//    text otherwise).
//  - Every change the user makes goes at once, as RTF, into the grid row's Notes
//    and marks the page modified - when its RTF fits the column (12286 characters,
//    formatting included); a change that would pass it is taken back whole, with
//    the beep for a key and a box for a paste, and so are the notes of a file
//    opened.
//  - The count is always the number of characters of the notes as plain text, the
//    same while they are edited as when they are loaded again (not the length of
//    their RTF, which the formatting alone changes).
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
    // The count of the notes the control shows.
    void ShowCount();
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
    std::string m_strNotes;
    int m_nCharCount = 0;
    long m_nShownLength = 0;   // the control's text length when last counted
    bool m_bModified = false;
};
