// Every kind of multi-line text box lives through a paste of an empty clipboard
// (mime data without formats, as X11 hands it over when nothing was copied) by every
// way a user pastes, and keeps what it held; a clipboard with text still pastes.
#include "platform/ui/TextEdit.h"

#include "testing/PasteInput.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>

#include <functional>
#include <memory>

namespace {

struct TextBoxKind {
    const char* name;
    std::function<QAbstractScrollArea*()> make;
    std::function<QString(QAbstractScrollArea*)> text;
};

QString PlainText(QAbstractScrollArea* box) {
    if (auto* plain = qobject_cast<QPlainTextEdit*>(box))
        return plain->toPlainText();
    return qobject_cast<QTextEdit*>(box)->toPlainText();
}

const TextBoxKind kKinds[] = {
    {"PlainTextEdit", [] { return new CPlainTextEdit(QStringLiteral("kept")); }, PlainText},
    {"TextEdit", [] { return new CTextEdit(QStringLiteral("kept")); }, PlainText},
    {"TextBrowser",
     [] {
         auto* browser = new CTextBrowser;
         browser->setPlainText(QStringLiteral("kept"));
         browser->setReadOnly(false);   // editable, as a paste can reach it
         return browser;
     },
     PlainText},
};

class TextEditPaste : public ::testing::TestWithParam<TextBoxKind> {
protected:
    void SetUp() override {
        m_box.reset(GetParam().make());
        m_box->resize(300, 200);
        m_box->show();
        QApplication::setActiveWindow(m_box.get());
        if (auto* plain = qobject_cast<QPlainTextEdit*>(m_box.get()))
            plain->moveCursor(QTextCursor::End);
        else
            qobject_cast<QTextEdit*>(m_box.get())->moveCursor(QTextCursor::End);
    }
    void TearDown() override { QApplication::clipboard()->clear(); }
    std::unique_ptr<QAbstractScrollArea> m_box;
};

TEST_P(TextEditPaste, AnEmptyClipboardPastesNothing) {
    tovtest::PasteNothing(m_box.get());
    EXPECT_EQ(GetParam().text(m_box.get()), QStringLiteral("kept"));
}

TEST_P(TextEditPaste, TextOnTheClipboardIsPasted) {
    QApplication::clipboard()->setText(QStringLiteral(" and pasted"));
    m_box->setFocus();
    tovtest::PasteKey(m_box.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(GetParam().text(m_box.get()), QStringLiteral("kept and pasted"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, TextEditPaste, ::testing::ValuesIn(kKinds),
                         [](const auto& kind) { return std::string(kind.param.name); });

}  // namespace
