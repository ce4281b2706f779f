// The text box of every notes window (the main window's Notes tab, a session
// viewer's, the save dialog's): a view of a session's notes, which the session model
// holds as one document with one Undo history (CSessionModel::ShowSessionNotes).
//
// Contract:
//  - What is typed here is the session's text at once, in every window showing it;
//    each window keeps its own cursor, selection and scroll position.
//  - Undo and Redo (Ctrl+Z; Ctrl+Shift+Z, Ctrl+Y; Alt+Backspace; the context menu)
//    take back and bring back the document's latest step, whichever window made it.
//    Their keys go to the notes, never to the main window's Edit menu (the
//    session's traces).
//  - The box holds what the session's row keeps (kSessionTextWidth characters): a
//    key past it is refused with the beep, a paste or drop is cut to fit before a
//    letter that does not fit whole, with one box (NotesCutToFitText). Nothing past
//    the width ever enters the document, so no text Undo or Redo reaches is one to
//    cut.
//  - Without a session (ShowNotes with no model) the box is empty and its own.
#pragma once

#include "platform/ui/TextEdit.h"

#include <string>

class CSessionModel;
class QTextDocument;

// The words of the box of a paste cut to fit.
std::string NotesCutToFitText();

class CSessionNotesEdit : public CPlainTextEdit {
public:
    explicit CSessionNotesEdit(QWidget* parent = nullptr);
    ~CSessionNotesEdit() override;

    // Shows the notes of the session (`listed`: its text as a list read it, for a
    // row that cannot be read); without a model, none.
    void ShowNotes(CSessionModel* model, long sessionId, const std::string& listed = {});
    // The model's documents go (the model ends): shows none, without telling it.
    void ForgetNotes();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // Of `text`, what fits in place of the selection.
    QString Fitting(const QString& text) const;
    void ShowDocument(QTextDocument* notes);

    CSessionModel* m_pNotesModel = nullptr;
    QTextDocument* m_pNotes = nullptr;   // the model's document shown; null: none
};
