// Typing and pasting into a text box past its width, as a user does, to show that
// a box that feeds a column stops at the column's width:
//
//     tovtest::TypeAndPastePastTheWidth(firstName, 30, "The first name");
//     ClickButton(dialog, IDOK);
//     EXPECT_EQ(stored, tovtest::Letters(30).toStdString());
//
// The box is a line edit or a multi-line box (for an editable combo box, its line
// edit); its text is what the column would store, so the caller compares the row
// written afterwards with Letters(width).
#pragma once

#include "platform/ui/Feedback.h"
#include "testing/DatabaseFixture.h"
#include "testing/EventWaits.h"
#include "testing/KeyInput.h"
#include "testing/ScriptedPrompter.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tovtest {

// `n` letters, one- and two-byte ones in turn ("aÄaÄ..."), so that a box or a
// column counting bytes or UTF-16 units instead of characters shows.
inline QString Letters(std::size_t n) {
    QString text;
    for (std::size_t i = 0; i < n; ++i)
        text += i % 2 == 0 ? QChar(u'a') : QChar(0x00C4);
    return text;
}

inline QString BoxText(const QWidget* box) {
    if (const auto* line = qobject_cast<const QLineEdit*>(box))
        return line->text();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(box))
        return plain->toPlainText();
    ADD_FAILURE() << "not a text box: " << box->metaObject()->className();
    return {};
}

inline void ShortcutKey(QWidget* box, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
    QApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
    QApplication::sendEvent(box, &release);
}

// Pastes `text` with Ctrl+V in place of all the box holds (Ctrl+A first).
inline void PasteOverAll(QWidget* box, const QString& text) {
    ShortcutKey(box, Qt::Key_A);
    QApplication::clipboard()->setText(text);
    ShortcutKey(box, Qt::Key_V);
}

// In the box, in place of what it holds:
//  - pastes width - 1 letters: they fit, no box;
//  - types two keys: the first fills the box, the second is refused with the beep;
//  - pastes width + 10 letters: cut to the width, with one box saying so.
// The box then holds Letters(width). A failure names the box by `what`, the words
// the box's cut starts with ("The first name"); `says` is the cut's words before "at
// most" where they are not `what` + " keeps" ("Session notes hold").
inline void TypeAndPastePastTheWidth(QWidget* box, std::size_t width, const std::string& what,
                                     const std::string& says = {}) {
    SCOPED_TRACE(what + ", " + std::to_string(width) + " characters");
    box->setFocus();
    int beeps = 0;
    SetBeepHandler([&beeps](UINT) { ++beeps; });
    {
        ScriptedPrompter prompts;   // a text that fits and a key are told nothing
        PasteOverAll(box, Letters(width - 1));
        EXPECT_TRUE(BoxText(box) == Letters(width - 1)) << "a text that fits is taken whole";
        KeyClicks(box, QStringLiteral("az"));
        EXPECT_TRUE(BoxText(box) == Letters(width - 1) + QStringLiteral("a"))
            << "the first key fills the box, the second goes nowhere: " << BoxText(box).size() << " characters";
        EXPECT_EQ(beeps, 1) << "the key past the width is refused with the beep";
        EXPECT_TRUE(PassPostedEvents());
    }
    SetBeepHandler({});
    ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, (says.empty() ? what + " keeps" : says) + " at most " + std::to_string(width) +
                                       " characters; what was pasted has been cut to fit.");
    PasteOverAll(box, Letters(width + 10));
    EXPECT_TRUE(BoxText(box) == Letters(width)) << "the paste is cut to the width: " << BoxText(box).size()
                                                << " characters";
    // An in-place editor tells once the paste has been handled.
    EXPECT_TRUE(WaitUntil([&] { return prompts.Pending() == 0; }));
}

// One row of a table over the text boxes of a window: the box's name in the
// words of the cut, the column it feeds, and how to reach it. `run` opens the box,
// hands it to the check, writes what it holds as the window does, and answers
// the tail of the query that reads the row back ("FROM tblITEM WHERE IID = 1").
struct TextBoxCase {
    const char* what;
    const char* table;
    const char* column;
    std::function<std::string(const std::function<void(QWidget* box)>& check)> run;
    const char* says = "";   // see TypeAndPastePastTheWidth
};

// For each case: the column's width as the file's own CHECK holds it, the box
// typed and pasted past it (TypeAndPastePastTheWidth), and the row the window
// wrote holding what the box showed, Letters(width).
inline void ExpectEveryBoxStopsAtItsColumnsWidth(const std::string& path, const std::vector<TextBoxCase>& cases) {
    for (const TextBoxCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " (" + c.table + "." + c.column + ")");
        const std::size_t width = StoredWidth(path, c.table, c.column);
        ASSERT_GT(width, 1u);
        ASSERT_LT(width, 100000u);
        bool checked = false;
        const std::string where = c.run([&](QWidget* box) {
            ASSERT_NE(box, nullptr);
            TypeAndPastePastTheWidth(box, width, c.what, c.says);
            checked = true;
        });
        EXPECT_TRUE(checked);
        const std::string stored = QueryScalar(path, std::string("SELECT \"") + c.column + "\" " + where);
        EXPECT_TRUE(stored == Letters(width).toStdString())
            << "the row holds what the box showed, not " << stored.substr(0, 80);
    }
}

}  // namespace tovtest
