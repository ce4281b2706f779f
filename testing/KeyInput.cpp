/*
 * Sends a numeric keypad key through QTest, with the keypad modifier set.
 */
#include "testing/KeyInput.h"

#include <QtTest/qtestkeyboard.h>

namespace tovtest {

void KeypadClick(QWidget* widget, Qt::Key key) { QTest::keyClick(widget, key, Qt::KeypadModifier); }

}  // namespace tovtest
