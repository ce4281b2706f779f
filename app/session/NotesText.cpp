/*
 * Keeps one notes text, its QUndoStack and the windows showing it in step. A window's edit enters
 * through Change, which cuts it to kWidth characters and writes it into the text and the other
 * windows through Apply. Change then pushes a Step, which QUndoStack merges into the latest one
 * when Joins allowed it and m_bOpen was set. Undo and Redo run Steps, which call Apply for every
 * window; each Apply marks the text modified and calls the callback.
 */
#include "app/session/NotesText.h"

#include "app/session/SessionNotesEdit.h"

#include <QTextBoundaryFinder>

#include <algorithm>

// One step of the history: `removed` at `position` gave way to `added`, in
// `window` (null: no window's).
class CNotesText::Step : public QUndoCommand {
public:
    Step(CNotesText& notes, const CSessionNotesEdit* window, int position, QString removed, QString added, Kind kind,
         bool joins)
        : m_notes(notes), m_pWindow(window), m_nPosition(position), m_removed(std::move(removed)),
          m_added(std::move(added)), m_kind(kind), m_bJoins(joins) {}

    // The change is in the text already when the step is pushed.
    void redo() override {
        // QUndoStack::push calls redo at once, but Change or Replace has already applied the
        // change, so the first call only clears m_bDone; later calls, after an Undo, apply it to
        // the text and the windows.
        if (m_bDone)
            m_bDone = false;
        else
            m_notes.Apply(m_nPosition, static_cast<int>(m_removed.size()), m_added, nullptr, m_pAt);
    }
    void undo() override {
        // Every window gets the undone change, and the one given by SetAt gets its cursor there.
        m_notes.Apply(m_nPosition, static_cast<int>(m_added.size()), m_removed, nullptr, m_pAt);
    }
    int id() const override { return 1; }
    // The holder decided whether the next edit joins (Joins): it does when it says so.
    bool mergeWith(const QUndoCommand* command) override {
        const auto* next = static_cast<const Step*>(command);
        if (!next->m_bJoins)
            return false;
        // Backspace from 12: "c" at 11, then "b" at 10, give one step removing "bc" at 10, which a
        // single undo puts back.
        if (next->m_kind == Kind::Deleting && next->m_nPosition < m_nPosition) {   // Backspace
            m_removed.prepend(next->m_removed);
            m_nPosition = next->m_nPosition;
        } else {
            // Typing "a" at 10, then "b" at 11, gives "ab" at 10; two forward Deletes at 10 remove
            // both units there.
            m_removed.append(next->m_removed);
            m_added.append(next->m_added);
        }
        return true;
    }
    // Whether the next edit of `window` continues this step.
    bool Joins(const CSessionNotesEdit* window, int position, const QString& removed, Kind kind) const {
        if (window != m_pWindow || !window)
            return false;
        switch (kind) {
        case Kind::Typing:
            // Typing goes on right after the step's added text; a selection typed over (Replacing)
            // starts a step that typing then grows.
            return (m_kind == Kind::Typing || m_kind == Kind::Replacing) &&
                   position == m_nPosition + static_cast<int>(m_added.size());
        case Kind::Deleting:
            // Forward Delete keeps the position; Backspace ends where the step begins.
            return m_kind == Kind::Deleting && m_added.isEmpty() &&
                   (position == m_nPosition || position + static_cast<int>(removed.size()) == m_nPosition);
        default:
            return false;
        }
    }
    void SetAt(CSessionNotesEdit* at) { m_pAt = at; }

private:
    CNotesText& m_notes;
    const CSessionNotesEdit* m_pWindow;
    int m_nPosition;
    QString m_removed;
    QString m_added;
    Kind m_kind;
    bool m_bJoins;
    bool m_bDone = true;
    CSessionNotesEdit* m_pAt = nullptr;
};

CNotesText::CNotesText(std::function<void(CNotesText&)> changed) : m_changed(std::move(changed)) {}

CNotesText::~CNotesText() {
    // The windows still showing the text show none from now on.
    const std::vector<CSessionNotesEdit*> views = std::move(m_views);
    // The loop walks the moved-out vector, whatever ForgetNotes does to m_views.
    for (CSessionNotesEdit* view : views)
        view->ForgetNotes();
}

std::size_t CNotesText::Chars(QStringView text) {
    // One low surrogate per pair: "a" followed by an emoji is 3 units, 2 characters.
    return static_cast<std::size_t>(text.size() - std::count_if(text.begin(), text.end(),
                                                                [](QChar c) { return c.isLowSurrogate(); }));
}

QString CNotesText::Lines(QString text) {
    // "\r\n" goes first, else its '\r' and '\n' would give two line ends; every other end is one
    // unit replaced in place.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (QChar& c : text)
        switch (c.unicode()) {
        case u'\r':
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case 0xfdd0:   // the start of a frame (a table pasted as markdown, say)
        case 0xfdd1:   // its end
            c = u'\n';
            break;
        default:
            break;
        }
    return text;
}

QString CNotesText::Fitting(const QString& whole, std::size_t removed, const QString& text) {
    // UTF-16 units are never fewer than characters: mostly nothing to count.
    if (static_cast<std::size_t>(whole.size()) + static_cast<std::size_t>(text.size()) <= kWidth + removed)
        return text;
    const std::size_t wholeChars = Chars(whole);
    const std::size_t others = wholeChars > removed ? wholeChars - removed : 0;
    std::size_t room = kWidth > others ? kWidth - others : 0;
    // Cut between letters, never inside one: a letter with its combining marks, a
    // pair of surrogates.
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    // Takes whole grapheme clusters while they fit: with room 3, "ab", an emoji and "c" keep "ab"
    // and the emoji and drop "c". toNextBoundary answers -1 at the end, which ends the loop.
    for (qsizetype next = letters.toNextBoundary(); next > 0; next = letters.toNextBoundary()) {
        const std::size_t chars = Chars(QStringView(text).sliced(kept, next - kept));
        if (chars > room)
            break;
        room -= chars;
        kept = next;
    }
    return text.left(kept);
}

void CNotesText::Load(const QString& text) {
    m_history.clear();
    m_bOpen = false;
    m_bModified = false;
    m_bKept = false;
    m_text = Lines(text);
    for (CSessionNotesEdit* view : m_views)
        view->ShowText(m_text);
}

QString CNotesText::Change(CSessionNotesEdit* window, int position, const QString& removed, const QString& added,
                           Kind kind) {
    const QString fits = Fitting(m_text, Chars(removed), added);
    // Nothing removed and nothing fits: no step is made, and the window takes back all it typed.
    if (removed.isEmpty() && fits.isEmpty())
        return fits;
    // Typing that was cut becomes a step whole, so the next typing starts another.
    if (fits.size() != added.size() && kind == Kind::Typing)
        kind = Kind::Whole;
    // The step just below the index, the one Undo would take; undone steps above it go at the
    // push.
    const auto* latest = m_history.index() > 0 ? static_cast<const Step*>(m_history.command(m_history.index() - 1))
                                               : nullptr;
    const bool joins = m_bOpen && latest && latest->Joins(window, position, removed, kind);
    // The editing window already shows its edit, so it is left out.
    Apply(position, static_cast<int>(removed.size()), fits, window);
    m_history.push(new Step(*this, window, position, removed, fits, kind, joins));
    // A paste, or any change whole, is a step of its own: what follows starts another.
    m_bOpen = kind != Kind::Whole;
    return fits;
}

void CNotesText::Replace(const QString& text) {
    const QString fits = Fitting({}, 0, Lines(text));
    // An equal text makes no step and leaves the modified flag alone.
    if (fits == m_text)
        return;
    m_bOpen = false;
    const QString removed = m_text;
    Apply(0, static_cast<int>(removed.size()), fits, nullptr);
    m_history.push(new Step(*this, nullptr, 0, removed, fits, Kind::Whole, false));
}

void CNotesText::Undo(CSessionNotesEdit* window) {
    // Ends the open step, so typing after an Undo starts a new one.
    m_bOpen = false;
    if (!m_history.canUndo())
        return;
    // QUndoStack hands commands out const. SetAt is cleared afterwards, so later calls move no
    // cursor in this window.
    auto* step = const_cast<Step*>(static_cast<const Step*>(m_history.command(m_history.index() - 1)));
    step->SetAt(window);
    m_history.undo();
    step->SetAt(nullptr);
}

void CNotesText::Redo(CSessionNotesEdit* window) {
    m_bOpen = false;
    if (!m_history.canRedo())
        return;
    auto* step = const_cast<Step*>(static_cast<const Step*>(m_history.command(m_history.index())));
    step->SetAt(window);
    m_history.redo();
    step->SetAt(nullptr);
}

void CNotesText::Apply(int position, int removed, const QString& added, const CSessionNotesEdit* except,
                       CSessionNotesEdit* at) {
    m_text.replace(position, removed, added);
    for (CSessionNotesEdit* view : m_views)
        if (view != except)
            view->ShowChange(position, removed, added, view == at);
    // Every Apply, even an Undo back to the loaded text, leaves the text modified and not kept.
    m_bModified = true;
    m_bKept = false;
    if (m_changed)
        m_changed(*this);
}

void CNotesText::AddView(CSessionNotesEdit* window) {
    if (std::find(m_views.begin(), m_views.end(), window) == m_views.end())
        m_views.push_back(window);
}

void CNotesText::RemoveView(CSessionNotesEdit* window) {
    m_views.erase(std::remove(m_views.begin(), m_views.end(), window), m_views.end());
    m_bOpen = false;   // a window that goes ends its step
}
