// Accelerator table 401: the keys of the main window, which the single-item window
// loads too (there only the clipboard and undo keys have a command to reach).
#pragma once

#include <QEvent>
#include <QKeyCombination>
#include <QKeyEvent>
#include <QKeySequence>
#include <QObject>

#include <functional>
#include <utility>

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

inline constexpr unsigned kUndoCommand = 57643;
inline constexpr unsigned kRedoCommand = 57644;

// Whether the key gives the command in the table (Ctrl+Y: redo), or is the
// platform's own key for it (Ctrl+Shift+Z: redo too): an editor with its own history
// takes these keys before the window's shortcuts do.
inline bool IsCommandKey(const QKeyEvent* key, unsigned id) {
    if ((id == kUndoCommand && key->matches(QKeySequence::Undo)) ||
        (id == kRedoCommand && key->matches(QKeySequence::Redo)))
        return true;
    for (const AcceleratorKey& accelerator : kAcceleratorTable401)
        if (accelerator.id == id && accelerator.keys == key->keyCombination())
            return true;
    return false;
}

// Gives an editor's undo and redo keys (IsCommandKey) to its own history: installed
// as the editor's event filter, it takes them before the window's shortcuts (the
// session's Undo and Redo) and runs `undo` or `redo`. Read-only editors keep their
// keys to themselves.
class CEditHistoryKeys : public QObject {
public:
    CEditHistoryKeys(QObject* editor, std::function<void()> undo, std::function<void()> redo)
        : QObject(editor), m_undo(std::move(undo)), m_redo(std::move(redo)) {
        editor->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        if (watched->property("readOnly").toBool())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const bool undo = IsCommandKey(key, kUndoCommand);
        if (!undo && !IsCommandKey(key, kRedoCommand))
            return false;
        if (event->type() == QEvent::KeyPress)
            (undo ? m_undo : m_redo)();
        event->accept();
        return true;
    }

private:
    std::function<void()> m_undo;
    std::function<void()> m_redo;
};
