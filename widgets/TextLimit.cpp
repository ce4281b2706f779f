#include "widgets/TextLimit.h"

#include "platform/base/Result.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/Prompter.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QStyledItemDelegate>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QValidator>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace {

// Characters (code points) in UTF-16 text as its column counts them: a surrogate
// pair is one, a line end two when it is stored as CR LF.
std::size_t Chars(QStringView text, LineEnds stored) {
    std::size_t chars = static_cast<std::size_t>(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i > 0 && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate())
            --chars;
        else if (stored == LineEnds::Windows && text[i] == QLatin1Char('\n'))
            ++chars;
    }
    return chars;
}

// Where a change put its text: `inserted` UTF-16 units at `at` of the text after it.
struct Change {
    qsizetype at = 0;
    qsizetype inserted = 0;
};

// A change that ended at `end` of the text after it (the cursor's place once a key,
// a paste or the program's text went in): it began where the two texts part.
Change ChangeEndingAt(const QString& before, const QString& after, qsizetype end) {
    end = std::clamp<qsizetype>(end, 0, after.size());
    qsizetype head = 0;
    const qsizetype common = std::min(before.size(), end);
    while (head < common && before[head] == after[head])
        ++head;
    // Never between the halves of a pair.
    if (head > 0 && head < after.size() && after[head].isLowSurrogate())
        --head;
    return {head, end - head};
}

// What of a change that passes the width is cut: of the text the change inserted,
// the first `keep` units fit and end between two letters.
struct Excess {
    qsizetype at = 0;
    qsizetype inserted = 0;
    qsizetype keep = 0;
    std::size_t insertedLetters = 0;   // as the box shows them: one key is one
};

// `before` is the text before the change; one that was too long already counts
// as inserted whole.
std::optional<Excess> Over(const QString& before, const QString& after, Change change, std::size_t maxChars,
                           LineEnds stored) {
    const std::size_t chars = Chars(after, stored);
    if (chars <= maxChars)
        return std::nullopt;
    if (Chars(before, stored) > maxChars)
        change = {0, after.size()};
    change.at = std::clamp<qsizetype>(change.at, 0, after.size());
    change.inserted = std::clamp<qsizetype>(change.inserted, 0, after.size() - change.at);
    Excess excess;
    excess.at = change.at;
    excess.inserted = change.inserted;
    const QStringView inserted = QStringView(after).mid(excess.at, excess.inserted);
    excess.insertedLetters = Chars(inserted, LineEnds::AsShown);
    const std::size_t others = chars - Chars(inserted, stored);
    const std::size_t room = maxChars > others ? maxChars - others : 0;
    // Whole letters as the reader sees them (a base and its combining marks, a
    // surrogate pair), as many as fit. The boundaries are those of the whole text,
    // so marks typed after a letter already there go with that letter.
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, after);
    letters.setPosition(excess.at);
    const qsizetype end = excess.at + excess.inserted;
    std::size_t used = 0;
    for (qsizetype at = excess.at, next = letters.toNextBoundary(); next != -1 && next <= end;
         at = next, next = letters.toNextBoundary()) {
        used += Chars(QStringView(after).mid(at, next - at), stored);
        if (used > room)
            break;
        excess.keep = next - excess.at;
    }
    return excess;
}

// A key is refused with the beep; more than one character cut is said in words.
// `later`: the box comes once the event being handled is done.
void Tell(const Excess& excess, const std::string& what, std::size_t maxChars, bool later = false) {
    if (excess.insertedLetters <= 1) {
        MessageBeep(MB_OK);
        return;
    }
    const std::string text = TextCutToFitText(what, maxChars);
    if (later)
        QMetaObject::invokeMethod(QCoreApplication::instance(),
                                  [text] { AfxMessageBox(text, MB_OK | MB_ICONINFORMATION); }, Qt::QueuedConnection);
    else
        AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

// A line edit's text is cut before the edit shows it or tells of it: as its
// validator, which takes away what does not fit, so that textEdited and
// textChanged carry only the text that fits. What was cut is told once the line
// edit has taken the text.
class CTextLimitValidator : public QValidator {
public:
    CTextLimitValidator(QLineEdit* edit, std::size_t maxChars, std::string what, bool tellLater)
        : QValidator(edit), m_maxChars(maxChars), m_what(std::move(what)), m_tellLater(tellLater),
          m_last(edit->text()) {
        connect(edit, &QLineEdit::textChanged, this, [this, edit](const QString& now) {
            m_last = now;
            if (const std::optional<Excess> cut = std::exchange(m_cut, std::nullopt)) {
                // Taking the text anew makes the edit forget its undo steps and
                // that it was changed; it was: by the user, or for the program.
                edit->setModified(true);
                Tell(*cut, m_what, m_maxChars, m_tellLater);
            }
        });
    }

    State validate(QString& input, int& pos) const override {
        // The edit's cursor stands at the end of what went in.
        const std::optional<Excess> excess =
            Over(m_last, input, ChangeEndingAt(m_last, input, pos), m_maxChars, LineEnds::AsShown);
        if (!excess)
            return Acceptable;
        input.remove(excess->at + excess->keep, excess->inserted - excess->keep);
        pos = static_cast<int>(excess->at + excess->keep);
        m_cut = excess;
        return Acceptable;
    }

private:
    std::size_t m_maxChars;
    std::string m_what;
    bool m_tellLater;
    QString m_last;                        // the text as the edit last took it
    mutable std::optional<Excess> m_cut;   // cut by validate, not told yet
};

void LimitLineEdit(QLineEdit* edit, std::size_t maxChars, const std::string& what, bool tellLater) {
    if (maxChars == 0)
        return;
    // The edit's own bound (UTF-16 units, 32767 by default) cuts without a word:
    // it stays beyond any text of maxChars characters.
    const std::size_t units = std::min<std::size_t>(2 * maxChars, std::numeric_limits<int>::max());
    if (static_cast<std::size_t>(edit->maxLength()) < units)
        edit->setMaxLength(static_cast<int>(units));
    edit->setValidator(new CTextLimitValidator(edit, maxChars, what, tellLater));
    // A text already there is held to the width too.
    if (const std::optional<Excess> excess =
            Over(QString(), edit->text(), {0, edit->text().size()}, maxChars, LineEnds::AsShown)) {
        QString kept = edit->text();
        kept.truncate(excess->keep);
        edit->setText(kept);
        Tell(*excess, what, maxChars, tellLater);
    }
}

}  // namespace

std::string TextCutToFitText(const std::string& what, std::size_t maxChars) {
    return what + " keeps at most " + std::to_string(maxChars) +
           " characters; what was pasted has been cut to fit.";
}

void LimitTextBox(QLineEdit* edit, std::size_t maxChars, const std::string& what) {
    LimitLineEdit(edit, maxChars, what, false);
}

void LimitCellEditor(QLineEdit* editor, std::size_t maxChars, const std::string& what) {
    LimitLineEdit(editor, maxChars, what, true);
}

void LimitTextBox(QPlainTextEdit* edit, std::size_t maxChars, const std::string& what, LineEnds stored) {
    if (maxChars == 0)
        return;
    struct State {
        QString last;    // the text before the change
        Change change;   // where the document says the change put its text
    };
    auto state = std::make_shared<State>(State{edit->toPlainText(), {}});
    QObject::connect(edit->document(), &QTextDocument::contentsChange, edit,
                     [state](int position, int /*removed*/, int added) { state->change = {position, added}; });
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, state, maxChars, what, stored] {
        const QString now = edit->toPlainText();
        const std::optional<Excess> excess = Over(state->last, now, state->change, maxChars, stored);
        if (!excess) {
            state->last = now;
            return;
        }
        // Only the part that does not fit goes: the rest of the text, its undo
        // history and the view stay as they are.
        QTextCursor cursor(edit->document());
        cursor.setPosition(static_cast<int>(excess->at + excess->keep));
        cursor.setPosition(static_cast<int>(excess->at + excess->inserted), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        edit->setTextCursor(cursor);
        Tell(*excess, what, maxChars);
    });
}

void LimitTextBox(QComboBox* combo, std::size_t maxChars, const std::string& what) {
    if (QLineEdit* edit = combo->lineEdit())
        LimitTextBox(edit, maxChars, what);
}

namespace {

// Opens the view's editors as the default delegate does, each held to the width.
class CTextLimitDelegate : public QStyledItemDelegate {
public:
    CTextLimitDelegate(QObject* parent, std::size_t maxChars, std::string what)
        : QStyledItemDelegate(parent), m_maxChars(maxChars), m_what(std::move(what)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            LimitCellEditor(edit, m_maxChars, m_what);
        return editor;
    }

private:
    std::size_t m_maxChars;
    std::string m_what;
};

}  // namespace

void LimitItemEditors(QAbstractItemView* view, std::size_t maxChars, const std::string& what) {
    if (maxChars == 0)
        return;
    view->setItemDelegate(new CTextLimitDelegate(view, maxChars, what));
}
