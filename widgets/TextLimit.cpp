#include "widgets/TextLimit.h"

#include "platform/base/Result.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/Prompter.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

namespace {

// Characters (code points) in UTF-16 text: a surrogate pair is one.
std::size_t Chars(QStringView text) {
    std::size_t pairs = 0;
    for (qsizetype i = 1; i < text.size(); ++i)
        if (text[i].isLowSurrogate() && text[i - 1].isHighSurrogate())
            ++pairs;
    return static_cast<std::size_t>(text.size()) - pairs;
}

// What of a change that passes the width is cut: the change inserted `inserted`
// UTF-16 units at `at`, of which the first `keep` fit.
struct Excess {
    qsizetype at = 0;
    qsizetype inserted = 0;
    qsizetype keep = 0;
    std::size_t insertedChars = 0;
};

std::optional<Excess> Over(const QString& before, const QString& after, std::size_t maxChars) {
    const std::size_t chars = Chars(after);
    if (chars <= maxChars)
        return std::nullopt;
    // The inserted text lies between what the two have in common at the beginning
    // and at the end; a text already too long counts as inserted whole.
    qsizetype head = 0;
    qsizetype tail = 0;
    if (Chars(before) <= maxChars) {
        const qsizetype common = std::min(before.size(), after.size());
        while (head < common && before[head] == after[head])
            ++head;
        while (tail < common - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
            ++tail;
        // Never between the halves of a pair.
        if (head > 0 && after[head].isLowSurrogate())
            --head;
        if (tail > 0 && after[after.size() - tail].isLowSurrogate())
            --tail;
    }
    Excess excess;
    excess.at = head;
    excess.inserted = after.size() - head - tail;
    const QStringView inserted = QStringView(after).mid(head, excess.inserted);
    excess.insertedChars = Chars(inserted);
    const std::size_t others = chars - excess.insertedChars;
    std::size_t room = maxChars > others ? maxChars - others : 0;
    while (room > 0 && excess.keep < inserted.size()) {
        const bool pair = inserted[excess.keep].isHighSurrogate() && excess.keep + 1 < inserted.size() &&
                          inserted[excess.keep + 1].isLowSurrogate();
        excess.keep += pair ? 2 : 1;
        --room;
    }
    return excess;
}

// A key is refused with the beep; more than one character cut is said in words.
void Tell(const Excess& excess, const std::string& what, std::size_t maxChars) {
    if (excess.insertedChars <= 1)
        MessageBeep(MB_OK);
    else
        AfxMessageBox(TextCutToFitText(what, maxChars), MB_OK | MB_ICONINFORMATION);
}

}  // namespace

std::string TextCutToFitText(const std::string& what, std::size_t maxChars) {
    return what + " keeps at most " + std::to_string(maxChars) +
           " characters; what was pasted has been cut to fit.";
}

void LimitTextBox(QLineEdit* edit, std::size_t maxChars, const std::string& what) {
    // The edit's own bound (UTF-16 units, 32767 by default) cuts without a word:
    // it stays beyond any text of maxChars characters.
    const std::size_t units = std::min<std::size_t>(2 * maxChars, std::numeric_limits<int>::max());
    if (static_cast<std::size_t>(edit->maxLength()) < units)
        edit->setMaxLength(static_cast<int>(units));
    auto last = std::make_shared<QString>(edit->text());
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, last, maxChars, what](const QString& now) {
        const std::optional<Excess> excess = Over(*last, now, maxChars);
        if (!excess) {
            *last = now;
            return;
        }
        QString kept = now;
        kept.remove(excess->at + excess->keep, excess->inserted - excess->keep);
        *last = kept;
        edit->setText(kept);
        edit->setCursorPosition(static_cast<int>(excess->at + excess->keep));
        Tell(*excess, what, maxChars);
    });
}

void LimitTextBox(QPlainTextEdit* edit, std::size_t maxChars, const std::string& what) {
    auto last = std::make_shared<QString>(edit->toPlainText());
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, last, maxChars, what] {
        const QString now = edit->toPlainText();
        const std::optional<Excess> excess = Over(*last, now, maxChars);
        if (!excess) {
            *last = now;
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
