// The text box of every notes window (the main window's Notes tab, a session
// viewer's, the save dialog's): a window on a session's notes, whose text and one
// Undo history the session model holds (CSessionModel::ShowSessionNotes,
// CNotesText).
//
// Contract:
//  - The box lays the text out in a document of its own: at its own width, with its
//    own tab stops, painted afresh when it shows another session. Its document
//    keeps no history.
//  - What is typed here is the session's text at once, in every window showing it;
//    each window keeps its own cursor, selection and scroll position.
//  - Undo and Redo (Ctrl+Z; Ctrl+Shift+Z, Ctrl+Y; Alt+Backspace; the context menu)
//    take back and bring back the text's latest step (CNotesText: a step is one
//    window's). Their keys go to the notes, never to the main window's Edit menu
//    (the session's traces). The focus leaving the box ends its step.
//  - What is pasted or dropped enters as plain text (a markdown or HTML source's
//    text, never its tables or formats), and after every change the box's
//    document holds exactly the session's text.
//  - Every edit - a key of any plane, an input method, a paste of any format, a
//    drop - reaches the text through its one width check (CNotesText::Change): what
//    does not fit is taken back out of the box before it is shown, a key with the
//    beep, more than one character with one box (NotesCutToFitText: what was typed
//    at once by an input method, or what was pasted).
//  - Without a session (ShowNotes with no model) the box holds a text of its own,
//    with the same width and history.
#pragma once

#include "app/session/NotesText.h"
#include "platform/ui/TextEdit.h"

#include <string>

class CSessionModel;

// The words of the box of a paste, or of letters typed at once (an input method's
// commit), cut to fit.
std::string NotesCutToFitText(bool typed = false);

class CSessionNotesEdit : public CPlainTextEdit {
public:
    explicit CSessionNotesEdit(QWidget* parent = nullptr);
    ~CSessionNotesEdit() override;

    // Shows the notes of the session (`listed`: its text as a list read it, for a
    // row that cannot be read); without a model, none.
    void ShowNotes(CSessionModel* model, long sessionId, const std::string& listed = {});
    // Without a session: shows `text`, a text of the box's own.
    void ShowOwnText(const std::string& text);
    // The model's text goes (the model ends): shows none, without telling it.
    void ForgetNotes();

    void Undo();
    void Redo();

    // From the text shown (CNotesText): another window's change, or Undo and Redo
    // (`here`: given in this window, whose cursor goes to the change); the text
    // loaded afresh.
    void ShowChange(int position, int removed, const QString& added, bool here);
    void ShowText(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The box's document changed (contentsChange): the edit goes to the text.
    void OnContentsChange(int position, int removed, int added);
    // After an edit of the box: what the text did not take leaves the box, and the
    // cut is said; with `check`, the box is made to hold the text (KeepToText).
    void FinishEdit(bool check = true);
    // A key or an input method's text is about to be given to the box.
    void StartInput();
    // After a change: the box's document holds exactly the text shown, or is loaded
    // with it afresh.
    void KeepToText();
    // The document changed at `position`: `removed` units gave way to `added`.
    // KeepToText compares what the changes since it last ran touched.
    void Touched(int position, int removed, int added);

    CSessionModel* m_pNotesModel = nullptr;
    CNotesText m_own;                    // the box's text without a session
    CNotesText* m_pNotes = &m_own;       // the text shown
    CNotesText::Kind m_input = CNotesText::Kind::Whole;   // what the edit under way is
    int m_nSelected = 0;                 // the units selected when it began
    bool m_bShowing = false;             // the box's document is being set from the text
    int m_nCheckFrom = -1;               // the span the changes since KeepToText touched,
    int m_nCheckTo = -1;                 // in the document's units (-1: none)
    // What the text did not take of the latest edit: where, how many units, and of
    // how many characters the edit was.
    int m_nCutAt = -1;
    int m_nCutUnits = 0;
    std::size_t m_nEditChars = 0;
    bool m_bCutTyped = false;   // the edit cut was typed (a key, an input method), not pasted
};
