// Pastes into a text box every way a user can: Ctrl+V, Shift+Insert, the context
// menu's Paste (when it is offered), a middle click and a drop. PasteNothing hands
// over what an X11 clipboard holds when nothing was copied since the desktop session
// began: mime data without a single format.
#pragma once

#include "testing/MouseInput.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <memory>

namespace tovtest {

inline void PasteKey(QWidget* box, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(box, &release);
}

// The box's own context menu, as the right button would open it.
inline std::unique_ptr<QMenu> ContextMenu(QAbstractScrollArea* box) {
    if (auto* plain = qobject_cast<QPlainTextEdit*>(box))
        return std::unique_ptr<QMenu>(plain->createStandardContextMenu());
    if (auto* rich = qobject_cast<QTextEdit*>(box))
        return std::unique_ptr<QMenu>(rich->createStandardContextMenu());
    return nullptr;
}

// Drops `dropped` into the middle of the box, as a drag from another program ends.
inline void DropInto(QAbstractScrollArea* box, const QMimeData& dropped) {
    const QPoint at = box->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box->viewport(), &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box->viewport(), &drop);
}

// Pastes what the clipboard (and the selection) holds into the box.
inline void PasteEveryWay(QAbstractScrollArea* box, const QMimeData& dropped) {
    box->setFocus();
    PasteKey(box, Qt::Key_V, Qt::ControlModifier);
    PasteKey(box, Qt::Key_Insert, Qt::ShiftModifier);
    if (auto menu = ContextMenu(box))
        for (QAction* action : menu->actions())
            if (action->objectName() == QLatin1String("edit-paste") && action->isEnabled())
                action->trigger();
    MouseClick(box->viewport(), box->viewport()->rect().center(), Qt::MiddleButton);
    DropInto(box, dropped);
}

inline void PasteNothing(QAbstractScrollArea* box) {
    QApplication::clipboard()->setMimeData(new QMimeData, QClipboard::Clipboard);
    if (QApplication::clipboard()->supportsSelection())
        QApplication::clipboard()->setMimeData(new QMimeData, QClipboard::Selection);
    const QMimeData nothing;
    PasteEveryWay(box, nothing);
}

}  // namespace tovtest
