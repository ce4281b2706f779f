// Keys as the user types them, delivered to a widget at once (no event loop needed).
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace tovtest {

inline void KeyClick(QWidget* widget, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

// Each character as its key with its text.
inline void KeyClicks(QWidget* widget, const QString& text) {
    for (QChar c : text)
        KeyClick(widget, c.toUpper().unicode(), QString(c));
}

}  // namespace tovtest
