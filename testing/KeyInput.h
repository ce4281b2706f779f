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

// A key of the numeric keypad (numpad *, +, -) as the window system hands it
// over, through QTest: with the keypad modifier and the key's text.
void KeypadClick(QWidget* widget, Qt::Key key);

// A key held down: the first press and `repeats` auto-repeated ones, then the release.
inline void KeyHeld(QWidget* widget, int key, int repeats, const QString& text = {}) {
    for (int i = 0; i <= repeats; ++i) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text, i > 0);
        QApplication::sendEvent(widget, &press);
    }
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

}  // namespace tovtest
