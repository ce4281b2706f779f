// Accelerator table 401: the keys of the main window, which the single-item window
// loads too (there only the clipboard and undo keys have a command to reach).
#pragma once

#include <QKeyCombination>

struct AcceleratorKey {
    QKeyCombination keys;
    unsigned id;
};

inline constexpr AcceleratorKey kAcceleratorTable401[] = {
    {Qt::CTRL | Qt::Key_N, 40011},          // new session
    {Qt::CTRL | Qt::Key_O, 40042},          // open archive
    {Qt::CTRL | Qt::Key_S, 40013},          // save session
    {Qt::CTRL | Qt::Key_P, 57607},          // print
    {Qt::CTRL | Qt::Key_Z, 57643},          // undo
    {Qt::ALT | Qt::Key_Backspace, 57643},   // undo
    {Qt::CTRL | Qt::Key_Y, 57644},          // redo
    {Qt::CTRL | Qt::Key_C, 57634},          // copy
    {Qt::CTRL | Qt::Key_Insert, 57634},     // copy
    {Qt::CTRL | Qt::Key_V, 57637},          // paste
    {Qt::SHIFT | Qt::Key_Insert, 57637},    // paste
    {Qt::CTRL | Qt::Key_X, 57635},          // cut
    {Qt::SHIFT | Qt::Key_Delete, 57635},    // cut
    {QKeyCombination(Qt::Key_F6), 57680},   // next pane
    {Qt::SHIFT | Qt::Key_F6, 57681},        // previous pane
};
