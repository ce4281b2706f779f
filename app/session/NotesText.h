// One session's notes: their text and their one Undo history, whichever windows
// show them. Each window (CSessionNotesEdit) keeps a document of its own for its
// layout - its wrap width, tab stops and what it paints - and no history of its
// own; this holder keeps every window's document in step with the text.
//
// Contract:
//  - Change is the one road by which a window's edit reaches the text: it holds the
//    edit to the row's width (kWidth characters, a surrogate pair counted once),
//    cutting what does not fit before a letter that does not fit whole, and passes
//    what fits to every other window showing the text. So nothing past the width
//    ever enters the text or another window, and Undo and Redo only reach texts
//    that were shown.
//  - A step of the history is one window's change: a run of typing (a selection
//    typed over starts one), a run of deletions, a paste or any other change whole.
//    A step ends when another window changes the text, at EndStep (the focus moved,
//    the text was written), at Undo and Redo, and after a paste (the typing after
//    it is a step of its own).
//  - Undo and Redo take back and bring back the latest step, and every window shows
//    the result.
//  - Load puts a text in place with no history (as read from the row): not modified.
//    Every other change makes the text modified until SetModified(false), and ends
//    its being kept (Keep).
//  - The text's lines end in '\n', as a window's document shows them (Lines): a
//    line end of Windows ("\r\n") is one, not two.
#pragma once

#include "store/core/TextWidths.h"

#include <QString>
#include <QUndoStack>

#include <cstddef>
#include <functional>
#include <vector>

class CSessionNotesEdit;

class CNotesText {
public:
    // How a window changed the text, for the joining of steps.
    enum class Kind { Typing, Replacing, Deleting, Whole };

    // The row's width of the notes, in characters.
    static constexpr std::size_t kWidth = widths::tblSessions::Notes;

    explicit CNotesText(std::function<void(CNotesText&)> changed = {});
    ~CNotesText();
    CNotesText(const CNotesText&) = delete;
    CNotesText& operator=(const CNotesText&) = delete;

    const QString& Text() const { return m_text; }
    bool IsModified() const { return m_bModified; }
    void SetModified(bool modified) {
        m_bModified = modified;
        m_bKept = m_bKept && modified;
    }
    // The user kept the stored notes over this text (No to replacing them): the
    // text stays unsaved while a window shows it. Any change of it, a Load and
    // SetModified(false) end that.
    bool IsKept() const { return m_bKept; }
    void Keep() { m_bKept = m_bModified; }

    void Load(const QString& text);
    // The window's edit: `removed` at `position` gave way to `added`. Answers what
    // of `added` the text took (the rest the window is to take back).
    QString Change(CSessionNotesEdit* window, int position, const QString& removed, const QString& added, Kind kind);
    // The whole text replaced, as one step of no window (cut to the width).
    void Replace(const QString& text);
    void EndStep() { m_bOpen = false; }
    // `window`: the one where Undo or Redo was given, whose cursor goes to the change.
    void Undo(CSessionNotesEdit* window = nullptr);
    void Redo(CSessionNotesEdit* window = nullptr);
    bool CanUndo() const { return m_history.canUndo(); }
    bool CanRedo() const { return m_history.canRedo(); }

    void AddView(CSessionNotesEdit* window);
    void RemoveView(CSessionNotesEdit* window);
    std::size_t Views() const { return m_views.size(); }

    // Of `text`, what fits in place of `removed` characters in `whole`.
    static QString Fitting(const QString& whole, std::size_t removed, const QString& text);
    // Characters (code points), as the row counts them.
    static std::size_t Chars(QStringView text);
    // `text` with its lines as a window's document holds them: every line end
    // ("\r\n", '\r', a paragraph or line separator, a frame's edge) one '\n',
    // unit for unit with the document but for a "\r\n".
    static QString Lines(QString text);

private:
    class Step;
    friend class Step;
    // `removed` UTF-16 units at `position` give way to `added`, in the text and in
    // every window but `except`; `at` gets its cursor after the change.
    void Apply(int position, int removed, const QString& added, const CSessionNotesEdit* except,
               CSessionNotesEdit* at = nullptr);

    QString m_text;
    QUndoStack m_history;
    std::vector<CSessionNotesEdit*> m_views;
    std::function<void(CNotesText&)> m_changed;
    bool m_bModified = false;
    bool m_bKept = false;
    bool m_bOpen = false;   // the latest step may take the next edit of its window
};
