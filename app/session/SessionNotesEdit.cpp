#include "app/session/SessionNotesEdit.h"

#include "app/core/Accelerators.h"
#include "app/session/SessionModel.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/Prompter.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>

namespace {

// The units [from, to) of the document as plain text ('\n' between lines).
QString Units(QTextDocument& document, int from, int to) {
    if (to <= from)
        return {};
    QTextCursor cursor(&document);
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    return CNotesText::Lines(cursor.selectedText());
}

// What a paste or a drop offers, as plain text: its text, else a markdown or HTML
// source's text (never its tables, frames or formats, which would make a window's
// document hold other units than the session's text).
QString PlainTextOf(const QMimeData* source) {
    if (!HasPasteData(source))
        return {};
    if (source->hasText())
        return source->text();
    if (source->hasFormat(QStringLiteral("text/markdown")))
        return QString::fromUtf8(source->data(QStringLiteral("text/markdown")));
    if (source->hasHtml()) {
        // A picture of the HTML has no text: the stand-in Qt's text puts for it goes.
        QString text = QTextDocumentFragment::fromHtml(source->html()).toPlainText();
        text.remove(QChar::ObjectReplacementCharacter);
        return text;
    }
    return {};
}

bool OffersPlainText(const QMimeData* source) {
    return HasPasteData(source) && (source->hasText() || source->hasFormat(QStringLiteral("text/markdown")) ||
                                    source->hasHtml());
}

}  // namespace

std::string NotesCutToFitText(bool typed) {
    return "Session notes hold at most " + std::to_string(CNotesText::kWidth) + " characters; what was " +
           (typed ? "typed" : "pasted") + " has been cut to fit.";
}

CSessionNotesEdit::CSessionNotesEdit(QWidget* parent) : CPlainTextEdit(parent) {
    // The history is the text's (CNotesText), for every window alike.
    document()->setUndoRedoEnabled(false);
    m_own.AddView(this);
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int removed, int added) { OnContentsChange(position, removed, added); });
    new CEditHistoryKeys(this, [this] { Undo(); }, [this] { Redo(); });
}

CSessionNotesEdit::~CSessionNotesEdit() {
    disconnect(document(), nullptr, this, nullptr);
    m_pNotes->RemoveView(this);
    if (m_pNotes != &m_own && m_pNotesModel)
        m_pNotesModel->ReleaseSessionNotes(m_pNotes);
}

void CSessionNotesEdit::ShowNotes(CSessionModel* model, long sessionId, const std::string& listed) {
    // The next text is counted before the last is let go, so that showing the same
    // session again keeps its text and history.
    CNotesText* notes = model ? model->ShowSessionNotes(sessionId, listed) : &m_own;
    CSessionModel* before = m_pNotesModel;
    CNotesText* shown = m_pNotes;
    m_pNotesModel = model;
    if (notes != shown) {
        shown->RemoveView(this);
        notes->AddView(this);
        m_pNotes = notes;
    }
    if (!model)
        m_own.Load({});   // shown here
    else if (notes != shown)
        ShowText(notes->Text());
    if (before && shown != &m_own && shown != notes)
        before->ReleaseSessionNotes(shown);
}

void CSessionNotesEdit::ShowOwnText(const std::string& text) {
    ShowNotes(nullptr, 0);
    m_own.Load(QString::fromStdString(text));
}

void CSessionNotesEdit::ForgetNotes() {
    if (m_pNotes != &m_own) {
        m_pNotes->RemoveView(this);
        m_own.AddView(this);
        m_pNotes = &m_own;
    }
    m_pNotesModel = nullptr;
    m_own.Load({});
}

void CSessionNotesEdit::ShowText(const QString& text) {
    QScopedValueRollback<bool> showing(m_bShowing, true);
    m_nCheckFrom = m_nCheckTo = -1;   // the document is the text
    // The tab stops are the document's options: set again for the new text.
    const qreal tabs = tabStopDistance();
    setPlainText(text);
    setTabStopDistance(tabs);
}

void CSessionNotesEdit::ShowChange(int position, int removed, const QString& added, bool here) {
    QScopedValueRollback<bool> showing(m_bShowing, true);
    QTextCursor change(document());
    change.setPosition(position);
    change.setPosition(position + removed, QTextCursor::KeepAnchor);
    change.insertText(added);
    if (here) {
        setTextCursor(change);
        ensureCursorVisible();
    }
    Touched(position, removed, static_cast<int>(added.size()));
    KeepToText();
}

void CSessionNotesEdit::Touched(int position, int removed, int added) {
    if (m_nCheckFrom < 0) {
        m_nCheckFrom = position;
        m_nCheckTo = position + added;
        return;
    }
    // The span checked so far moves with what follows the change; it may grow,
    // never lose a unit it held.
    m_nCheckFrom = std::min(m_nCheckFrom, position);
    m_nCheckTo = std::max(m_nCheckTo + std::max(0, added - removed), position + added);
}

void CSessionNotesEdit::KeepToText() {
    // The document holds exactly the text; were it ever to hold other units (a
    // frame, a table), it is loaded afresh, the cursor kept where it was. Every
    // edit enters as plain text, so what an edit left untouched is as it was: only
    // the length and the span the edits touched are compared, which keeps a key's
    // cost the same at any length of the text.
    const QString& text = m_pNotes->Text();
    const int length = document()->characterCount() - 1;
    const int from = m_nCheckFrom;
    const int to = std::min(m_nCheckTo, length);
    m_nCheckFrom = m_nCheckTo = -1;
    if (length == text.size() &&
        (from < 0 || from >= to || Units(*document(), from, to) == QStringView(text).sliced(from, to - from)))
        return;
    const int at = std::min(textCursor().position(), static_cast<int>(text.size()));
    ShowText(text);
    QTextCursor cursor(document());
    cursor.setPosition(std::min(at, document()->characterCount() - 1));
    setTextCursor(cursor);
}

void CSessionNotesEdit::Undo() { m_pNotes->Undo(this); }

void CSessionNotesEdit::Redo() { m_pNotes->Redo(this); }

void CSessionNotesEdit::OnContentsChange(int position, int removed, int added) {
    if (m_bShowing)
        return;
    // The document may say more than changed (the block's end, its formats): the
    // change is what differs within the span it names.
    const QString& before = m_pNotes->Text();
    const int length = document()->characterCount() - 1;
    position = std::clamp(position, 0, static_cast<int>(std::min<qsizetype>(before.size(), length)));
    int removedEnd = std::min(position + removed, static_cast<int>(before.size()));
    int addedEnd = std::min(position + added, length);
    if (before.size() - (removedEnd - position) != length - (addedEnd - position)) {
        position = 0;   // not what it said: the whole text is compared
        removedEnd = static_cast<int>(before.size());
        addedEnd = length;
    }
    Touched(position, removedEnd - position, addedEnd - position);
    QString now = Units(*document(), position, addedEnd);
    QStringView was = QStringView(before).sliced(position, removedEnd - position);
    qsizetype same = 0;
    while (same < was.size() && same < now.size() && was[same] == now[same])
        ++same;
    qsizetype tail = 0;
    while (tail < was.size() - same && tail < now.size() - same &&
           was[was.size() - 1 - tail] == now[now.size() - 1 - tail])
        ++tail;
    // Never between the units of a surrogate pair.
    if (same > 0 && QChar::isHighSurrogate(was[same - 1].unicode()))
        --same;
    if (tail > 0 && QChar::isLowSurrogate(was[was.size() - tail].unicode()))
        --tail;
    const int at = position + static_cast<int>(same);
    const QString gone = was.sliced(same, was.size() - same - tail).toString();
    const QString put = now.sliced(same, now.size() - same - tail);
    if (gone.isEmpty() && put.isEmpty())
        return;

    CNotesText::Kind kind = CNotesText::Kind::Whole;
    if (m_input == CNotesText::Kind::Typing)
        kind = gone.isEmpty()  ? CNotesText::Kind::Typing
               : put.isEmpty() ? CNotesText::Kind::Deleting
                               : CNotesText::Kind::Replacing;
    else if (m_input == CNotesText::Kind::Replacing)   // a key over a selection
        // A letter typed over it starts a run of typing, even where the selection
        // began with that letter (which is then no change); a selection deleted is a
        // change whole.
        kind = length > before.size() - m_nSelected ? CNotesText::Kind::Replacing : CNotesText::Kind::Whole;
    const QString taken = m_pNotes->Change(this, at, gone, put, kind);
    if (taken.size() != put.size()) {
        m_nCutAt = at + static_cast<int>(taken.size());
        m_nCutUnits = static_cast<int>(put.size() - taken.size());
        m_nEditChars = CNotesText::Chars(put);
        m_bCutTyped = m_input != CNotesText::Kind::Whole;   // a key or an input method
        // Taken out of the box before it is painted, when the edit is over.
        QMetaObject::invokeMethod(this, [this] { FinishEdit(); }, Qt::QueuedConnection);
    }
}

void CSessionNotesEdit::FinishEdit(bool check) {
    m_input = CNotesText::Kind::Whole;
    if (m_nCutAt < 0) {
        if (check)
            KeepToText();
        return;
    }
    {
        QScopedValueRollback<bool> showing(m_bShowing, true);
        QTextCursor cut(document());
        cut.setPosition(m_nCutAt);
        cut.setPosition(m_nCutAt + m_nCutUnits, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
    }
    m_nCutAt = -1;
    KeepToText();
    // A key is refused with the beep; more than one character cut is said in words.
    if (m_nEditChars <= 1)
        MessageBeep(MB_OK);
    else
        AfxMessageBox(NotesCutToFitText(m_bCutTyped), MB_OK | MB_ICONINFORMATION);
}

void CSessionNotesEdit::StartInput() {
    const QTextCursor cursor = textCursor();
    m_nSelected = cursor.selectionEnd() - cursor.selectionStart();
    m_input = m_nSelected > 0 ? CNotesText::Kind::Replacing : CNotesText::Kind::Typing;
}

void CSessionNotesEdit::keyPressEvent(QKeyEvent* event) {
    StartInput();
    CPlainTextEdit::keyPressEvent(event);
    FinishEdit();
}

void CSessionNotesEdit::inputMethodEvent(QInputMethodEvent* event) {
    StartInput();
    CPlainTextEdit::inputMethodEvent(event);
    FinishEdit();
}

bool CSessionNotesEdit::canInsertFromMimeData(const QMimeData* source) const { return OffersPlainText(source); }

void CSessionNotesEdit::insertFromMimeData(const QMimeData* source) {
    // The notes are plain text: whatever is pasted or dropped enters as that.
    const QString text = PlainTextOf(source);
    m_input = CNotesText::Kind::Whole;
    if (!text.isEmpty()) {
        QMimeData plain;
        plain.setText(text);
        CPlainTextEdit::insertFromMimeData(&plain);
    }
    // A drop inserts within an edit block of its own, which tells the document's
    // change only when it ends: the box is checked against the text after that.
    FinishEdit(false);
    QMetaObject::invokeMethod(this, [this] { KeepToText(); }, Qt::QueuedConnection);
}

void CSessionNotesEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Undo and Redo are the text's.
    for (QAction* action : menu->actions()) {
        const bool undo = action->objectName() == QLatin1String("edit-undo");
        if (!undo && action->objectName() != QLatin1String("edit-redo"))
            continue;
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        action->setEnabled(!isReadOnly() && (undo ? m_pNotes->CanUndo() : m_pNotes->CanRedo()));
        connect(action, &QAction::triggered, this, [this, undo] { undo ? Undo() : Redo(); });
    }
    menu->popup(event->globalPos());
}

void CSessionNotesEdit::focusOutEvent(QFocusEvent* event) {
    // The focus moving to another box or window ends the step typed here.
    if (event->reason() != Qt::PopupFocusReason)
        m_pNotes->EndStep();
    CPlainTextEdit::focusOutEvent(event);
}
