// What a window says, for a test's or the smoke driver's report of it: a message
// box's text and informative text, or else the window's visible labels and read-only
// text boxes (where a dialog such as the encoder error shows its message), joined
// with " | ".
#pragma once

#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

namespace tovtest {

inline QString WindowText(const QWidget* window) {
    QStringList parts;
    if (const auto* box = qobject_cast<const QMessageBox*>(window)) {
        parts << box->text();
        if (!box->informativeText().isEmpty())
            parts << box->informativeText();
        return parts.join(QStringLiteral(" | "));
    }
    for (const QWidget* child : window->findChildren<QWidget*>()) {
        if (child->isHidden())
            continue;
        QString text;
        if (const auto* label = qobject_cast<const QLabel*>(child))
            text = label->text();
        else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(child); plain && plain->isReadOnly())
            text = plain->toPlainText();
        else if (const auto* rich = qobject_cast<const QTextEdit*>(child); rich && rich->isReadOnly())
            text = rich->toPlainText();
        if (!text.isEmpty())
            parts << text;
    }
    return parts.join(QStringLiteral(" | "));
}

}  // namespace tovtest
