#include "app/session/SessionNotesEdit.h"

#include "app/core/Accelerators.h"
#include "app/session/SessionModel.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/Prompter.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

constexpr std::size_t kWidth = CSessionModel::kSessionTextWidth;

// Characters (code points), as the row counts them: a surrogate pair is one.
std::size_t Chars(QStringView text) {
    return static_cast<std::size_t>(text.size() - std::count_if(text.begin(), text.end(),
                                                                [](QChar c) { return c.isLowSurrogate(); }));
}

}  // namespace

std::string NotesCutToFitText() {
    return "Session notes hold at most " + std::to_string(kWidth) +
           " characters; what was pasted has been cut to fit.";
}

CSessionNotesEdit::CSessionNotesEdit(QWidget* parent) : CPlainTextEdit(parent) {
    new CEditHistoryKeys(this, [this] { undo(); }, [this] { redo(); });
}

CSessionNotesEdit::~CSessionNotesEdit() {
    CSessionModel* model = m_pNotesModel;
    QTextDocument* shown = m_pNotes;
    ForgetNotes();
    if (model && shown)
        model->ReleaseSessionNotes(shown);
}

void CSessionNotesEdit::ShowNotes(CSessionModel* model, long sessionId, const std::string& listed) {
    // The next document is counted before the last is let go, so that showing the
    // same session again keeps its text and history.
    QTextDocument* notes = model ? model->ShowSessionNotes(sessionId, listed) : nullptr;
    CSessionModel* before = m_pNotesModel;
    QTextDocument* shown = m_pNotes;
    ShowDocument(notes);
    m_pNotesModel = model;
    if (before && shown)
        before->ReleaseSessionNotes(shown);
}

void CSessionNotesEdit::ForgetNotes() {
    m_pNotesModel = nullptr;
    if (m_pNotes)
        ShowDocument(nullptr);
}

void CSessionNotesEdit::ShowDocument(QTextDocument* notes) {
    m_pNotes = notes;
    // The tab stops belong to the document's options; each view sets the same.
    const qreal tabs = tabStopDistance();
    setDocument(notes);   // null: an empty document of the box's own
    setTabStopDistance(tabs);
}

QString CSessionNotesEdit::Fitting(const QString& text) const {
    const QTextCursor cursor = textCursor();
    const qsizetype selected = cursor.selectionEnd() - cursor.selectionStart();
    // UTF-16 units are never fewer than characters: mostly nothing to count.
    if (static_cast<std::size_t>(document()->characterCount() - 1 - selected + text.size()) <= kWidth)
        return text;
    const std::size_t others = Chars(toPlainText()) - Chars(cursor.selectedText());
    std::size_t room = kWidth > others ? kWidth - others : 0;
    // Cut between letters, never inside one: a letter with its combining marks, a
    // pair of surrogates.
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    for (qsizetype next = letters.toNextBoundary(); next > 0; next = letters.toNextBoundary()) {
        const std::size_t chars = Chars(QStringView(text).sliced(kept, next - kept));
        if (chars > room)
            break;
        room -= chars;
        kept = next;
    }
    return text.left(kept);
}

void CSessionNotesEdit::keyPressEvent(QKeyEvent* event) {
    // The keys that insert text, as the text control takes them.
    const bool newLine = event->matches(QKeySequence::InsertParagraphSeparator) ||
                         event->matches(QKeySequence::InsertLineSeparator);
    const QString typed = newLine ? QStringLiteral("\n") : event->text();
    const bool inserts =
        !isReadOnly() && !typed.isEmpty() && (newLine || typed.front().isPrint() || typed.front() == u'\t');
    if (inserts && Fitting(typed) != typed) {
        MessageBeep(MB_OK);
        event->accept();
        return;
    }
    CPlainTextEdit::keyPressEvent(event);
}

void CSessionNotesEdit::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    const QString fits = isReadOnly() ? commit : Fitting(commit);
    if (fits == commit)
        return CPlainTextEdit::inputMethodEvent(event);
    MessageBeep(MB_OK);
    QInputMethodEvent cut(event->preeditString(), event->attributes());
    cut.setCommitString(fits, event->replacementStart(), event->replacementLength());
    CPlainTextEdit::inputMethodEvent(&cut);
}

void CSessionNotesEdit::insertFromMimeData(const QMimeData* source) {
    if (!HasPasteData(source) || !source->hasText())
        return CPlainTextEdit::insertFromMimeData(source);
    const QString text = source->text();
    const QString fits = Fitting(text);
    if (fits == text)
        return CPlainTextEdit::insertFromMimeData(source);
    if (!fits.isEmpty()) {
        QMimeData cut;
        cut.setText(fits);
        CPlainTextEdit::insertFromMimeData(&cut);
    }
    // A key is refused with the beep; more than one character cut is said in words.
    if (Chars(text) <= 1)
        MessageBeep(MB_OK);
    else
        AfxMessageBox(NotesCutToFitText(), MB_OK | MB_ICONINFORMATION);
}
