#include "testing/MouseInput.h"

// Through the window: without it QTest hands the event to the widget itself, which
// no real mouse does.
#define QTEST_QPA_MOUSE_HANDLING
#include <QtTest/qtestmouse.h>

#include <QWidget>

namespace tovtest {

void MouseMove(QWidget* widget, QPoint at) { QTest::mouseMove(widget, at); }

void MousePress(QWidget* widget, QPoint at, Qt::MouseButton button) {
    QTest::mousePress(widget, button, Qt::NoModifier, at);
}

void MouseRelease(QWidget* widget, QPoint at, Qt::MouseButton button) {
    QTest::mouseRelease(widget, button, Qt::NoModifier, at);
}

void MouseClick(QWidget* widget, QPoint at, Qt::MouseButton button) {
    MouseMove(widget, at);
    MousePress(widget, at, button);
    MouseRelease(widget, at, button);
}

}  // namespace tovtest
