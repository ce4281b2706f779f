// The mouse as the window system hands it over: every event enters at the widget's
// window and Qt routes it as it routes a real mouse's - to the widget under the
// pointer, or to the one that holds the mouse - with the enter, leave and hover
// moves that come with it, and the buttons held during a move.
#pragma once

#include <QPoint>

class QWidget;

namespace tovtest {

// `at` is in `widget`'s coordinates; the event goes wherever Qt sends it from there.
void MouseMove(QWidget* widget, QPoint at);
void MousePress(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton);
void MouseRelease(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton);
// The pointer comes to `at`, then the button goes down and up there.
void MouseClick(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton);

}  // namespace tovtest
