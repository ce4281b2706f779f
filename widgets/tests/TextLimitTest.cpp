// A text box held to its column's width: every kind of box (a line edit, a
// multi-line box, one whose line ends are stored as CR LF, an editable combo box,
// the in-place editor of a list) refuses a key past the width with the beep and cuts
// a paste to fit with one box, between two letters as the reader sees them; the
// signals of a line edit never carry more than fits.
#include "widgets/TextLimit.h"

#include "platform/ui/Feedback.h"
#include "testing/EventWaits.h"
#include "testing/KeyInput.h"
#include "testing/ScriptedPrompter.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// "e" and a combining acute accent: one letter of two characters.
const QString kAcute = QStringLiteral("e") + QChar(0x0301);
// A letter outside the 16-bit plane: one character of two UTF-16 units.
const QString kSmile = QString::fromUtf8("\xF0\x9F\x98\x80");

class Beeps {
public:
    Beeps() {
        SetBeepHandler([this](UINT) { ++count; });
    }
    ~Beeps() { SetBeepHandler({}); }
    int count = 0;
};

void Paste(QWidget* box, const QString& text) {
    QApplication::clipboard()->setText(text);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(box, &release);
}

// A box of one kind: made with its limit, the widget keys go to, and its text.
struct Box {
    std::shared_ptr<QWidget> owner;
    QWidget* input = nullptr;
    std::function<QString()> text;
    bool boxLater = false;   // the box comes once the paste has been handled
};

using MakeBox = std::function<Box(std::size_t width)>;

Box LineEdit(std::size_t width) {
    auto edit = std::make_shared<QLineEdit>();
    LimitTextBox(edit.get(), width, "The name");
    return {edit, edit.get(), [e = edit.get()] { return e->text(); }};
}

Box PlainText(std::size_t width) {
    auto edit = std::make_shared<QPlainTextEdit>();
    LimitTextBox(edit.get(), width, "The name");
    return {edit, edit.get(), [e = edit.get()] { return e->toPlainText(); }};
}

Box Combo(std::size_t width) {
    auto combo = std::make_shared<QComboBox>();
    combo->setEditable(true);
    LimitTextBox(combo.get(), width, "The name");
    return {combo, combo->lineEdit(), [c = combo.get()] { return c->currentText(); }};
}

Box ListEditor(std::size_t width) {
    auto list = std::make_shared<QListWidget>();
    list->resize(200, 100);
    list->show();
    auto* item = new QListWidgetItem(QString(), list.get());
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    LimitItemEditors(list.get(), width, "The name");
    list->editItem(item);
    QLineEdit* editor = list->findChild<QLineEdit*>();
    return {list, editor, [editor] { return editor->text(); }, true};
}

struct Kind {
    const char* name;
    MakeBox make;
};

const Kind kKinds[] = {
    {"line edit", LineEdit},
    {"multi-line box", PlainText},
    {"editable combo box", Combo},
    {"list's in-place editor", ListEditor},
};

void ExpectCutBox(const Box& box, tovtest::ScriptedPrompter& prompts) {
    if (box.boxLater) {
        ASSERT_TRUE(tovtest::WaitUntil([&] { return prompts.Pending() == 0; }));
    }
    EXPECT_EQ(prompts.Pending(), 0u);
}

TEST(TextLimitTest, AKeyPastTheWidthIsRefusedWithTheBeep) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const Box box = kind.make(4);
        ASSERT_NE(box.input, nullptr);
        box.input->setFocus();
        tovtest::ScriptedPrompter prompts;   // no box for a key
        Beeps beeps;
        tovtest::KeyClicks(box.input, QStringLiteral("Cafe"));
        EXPECT_EQ(box.text(), QStringLiteral("Cafe"));
        EXPECT_EQ(beeps.count, 0);
        tovtest::KeyClicks(box.input, QStringLiteral("s"));
        EXPECT_EQ(box.text(), QStringLiteral("Cafe"));
        EXPECT_EQ(beeps.count, 1);
        ASSERT_TRUE(tovtest::PassPostedEvents());
    }
}

// The cut falls between letters: a letter whose combining marks do not fit goes
// whole ("Cafe" would be another word), one that fits stays with its marks, and a
// character of two UTF-16 units counts as one.
TEST(TextLimitTest, APasteIsCutToFitBetweenTwoLettersAndSaidSo) {
    const struct {
        const char* name;
        std::size_t width;
        QString pasted;
        QString kept;
        bool cut;
    } cases[] = {
        {"a mark that does not fit takes its letter", 4, QStringLiteral("Caf") + kAcute, QStringLiteral("Caf"), true},
        {"a letter with its mark fits", 5, QStringLiteral("Caf") + kAcute + QStringLiteral("s"),
         QStringLiteral("Caf") + kAcute, true},
        {"a letter and its two marks go together", 5,
         QStringLiteral("Cafe") + QChar(0x0301) + QChar(0x0323), QStringLiteral("Caf"), true},
        {"a pair of units is one character", 3, QStringLiteral("ab") + kSmile + QStringLiteral("x"),
         QStringLiteral("ab") + kSmile, true},
        {"a paste that fits is taken whole", 5, QStringLiteral("Caf") + kAcute, QStringLiteral("Caf") + kAcute, false},
    };
    for (const Kind& kind : kKinds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.name);
            const Box box = kind.make(c.width);
            ASSERT_NE(box.input, nullptr);
            box.input->setFocus();
            tovtest::ScriptedPrompter prompts;
            if (c.cut)
                prompts.ExpectMessageBox(
                    IDOK, "The name keeps at most " + std::to_string(c.width) +
                              " characters; what was pasted has been cut to fit.");
            Paste(box.input, c.pasted);
            EXPECT_EQ(box.text(), c.kept);
            ExpectCutBox(box, prompts);
            ASSERT_TRUE(tovtest::PassPostedEvents());
        }
    }
}

// What is pasted into a box that holds text already fills what is left of it,
// where the cursor is.
TEST(TextLimitTest, APasteBetweenLettersFillsWhatIsLeft) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const Box box = kind.make(5);
        box.input->setFocus();
        tovtest::KeyClicks(box.input, QStringLiteral("ab"));
        tovtest::KeyClick(box.input, Qt::Key_Left);
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "The name keeps at most 5 characters");
        Paste(box.input, QStringLiteral("xy") + kAcute + QStringLiteral("z"));
        EXPECT_EQ(box.text(), QStringLiteral("axyb"));
        ExpectCutBox(box, prompts);
        ASSERT_TRUE(tovtest::PassPostedEvents());
    }
}

// A paste in place of all the box holds keeps the start of what was pasted, even
// where its end happens to be the end of the text it replaced.
TEST(TextLimitTest, APasteInPlaceOfEverythingKeepsTheStartOfWhatWasPasted) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const Box box = kind.make(5);
        box.input->setFocus();
        tovtest::KeyClicks(box.input, QStringLiteral("daily"));
        QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        QApplication::sendEvent(box.input, &all);
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "The name keeps at most 5 characters");
        Paste(box.input, QStringLiteral("weekly"));
        EXPECT_EQ(box.text(), QStringLiteral("weekl"));
        ExpectCutBox(box, prompts);
        ASSERT_TRUE(tovtest::PassPostedEvents());
    }
}

// A line edit tells only of the text that fits: what its signals carry is what a
// window that stores the text on every change would store.
TEST(TextLimitTest, ALineEditsSignalsCarryOnlyWhatFits) {
    QLineEdit edit;
    LimitTextBox(&edit, 5, "The name");
    QStringList edited;
    QStringList changed;
    QObject::connect(&edit, &QLineEdit::textEdited, [&](const QString& text) { edited << text; });
    QObject::connect(&edit, &QLineEdit::textChanged, [&](const QString& text) { changed << text; });
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "The name keeps at most 5 characters");
    Paste(&edit, QStringLiteral("abcdefgh"));
    {
        Beeps beeps;
        tovtest::KeyClick(&edit, Qt::Key_Z, QStringLiteral("z"));
        EXPECT_EQ(beeps.count, 1);
    }
    EXPECT_EQ(edit.text(), QStringLiteral("abcde"));
    EXPECT_TRUE(edit.isModified());
    for (const QString& text : edited + changed)
        EXPECT_LE(text.size(), 5) << text.toStdString();
    ASSERT_FALSE(edited.isEmpty());
    EXPECT_EQ(edited.last(), QStringLiteral("abcde"));
}

// Line ends stored as CR LF count as two characters each.
TEST(TextLimitTest, LineEndsStoredAsTwoCharactersCountAsTwo) {
    QPlainTextEdit edit;
    LimitTextBox(&edit, 5, "The reference", LineEnds::Windows);
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "The reference keeps at most 5 characters");
    Paste(&edit, QStringLiteral("ab\ncd"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("ab\nc"));
    Beeps beeps;
    tovtest::KeyClick(&edit, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("ab\nc"));
    EXPECT_EQ(beeps.count, 1);
}

// A text the program gives a box is held to the width the same way.
TEST(TextLimitTest, TextSetByTheProgramIsHeldToTheWidth) {
    QLineEdit edit(QStringLiteral("Caf") + kAcute + QStringLiteral("s"));
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "The name keeps at most 4 characters");
        LimitTextBox(&edit, 4, "The name");
    }
    EXPECT_EQ(edit.text(), QStringLiteral("Caf"));
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "The name keeps at most 4 characters");
    edit.setText(QStringLiteral("abcdef"));
    EXPECT_EQ(edit.text(), QStringLiteral("abcd"));
}

}  // namespace
