/*
 * Collects the leaf panes of a splitter tree and moves the keyboard focus among them. CollectPanes
 * flattens nested splitters depth-first in widget order, so a nested splitter's panes take its
 * place, and it skips hidden widgets. ActivateNextPane rebuilds that list on every call, finds the
 * pane holding the focus widget, and steps one pane forward or back modulo the count. FocusTarget
 * then picks the widget inside that pane that receives the focus.
 */
#include "widgets/SplitterPanes.h"

#include <QApplication>
#include <QSplitter>
#include <QWidget>

#include <algorithm>

namespace {

void CollectPanes(const QSplitter* splitter, std::vector<QWidget*>& panes) {
    for (int i = 0; i < splitter->count(); ++i) {
        QWidget* widget = splitter->widget(i);
        if (widget == nullptr || widget->isHidden())
            continue;
        if (auto* nested = qobject_cast<const QSplitter*>(widget))
            CollectPanes(nested, panes);
        else
            panes.push_back(widget);
    }
}

// A widget qualifies when tabbing can reach it, it would be visible within its own window and it
// is enabled.
bool TakesFocus(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isVisibleTo(widget->window()) &&
           widget->isEnabled();
}

// Where the focus goes in a pane: where it was last, as a form view remembers its
// control, else the first control that takes it, else the pane.
QWidget* FocusTarget(QWidget* pane) {
    QWidget* last = pane->focusWidget();
    if (last != nullptr && last != pane && pane->isAncestorOf(last) && TakesFocus(last))
        return last;
    if (TakesFocus(pane))
        return pane;
    // Walks the focus chain from the pane until it wraps back to the pane, so each widget after it
    // is tried once.
    for (QWidget* next = pane->nextInFocusChain(); next != nullptr && next != pane; next = next->nextInFocusChain())
        if (pane->isAncestorOf(next) && TakesFocus(next))
            return next;
    return pane;
}

}  // namespace

std::vector<QWidget*> SplitterPanes(const QSplitter* root) {
    std::vector<QWidget*> panes;
    if (root != nullptr)
        CollectPanes(root, panes);
    return panes;
}

bool CanActivateNextPane(const QSplitter* root) { return SplitterPanes(root).size() >= 2; }

bool ActivateNextPane(const QSplitter* root, bool previous) {
    const std::vector<QWidget*> panes = SplitterPanes(root);
    const int count = static_cast<int>(panes.size());
    if (count < 2)
        return false;
    const QWidget* focus = QApplication::focusWidget();
    const auto holding = std::find_if(panes.begin(), panes.end(), [focus](const QWidget* pane) {
        return focus != nullptr && (focus == pane || pane->isAncestorOf(focus));
    });
    int next = 0;
    if (holding == panes.end())
        next = previous ? count - 1 : 0;
    else
        next = (static_cast<int>(holding - panes.begin()) + (previous ? count - 1 : 1)) % count;
    FocusTarget(panes[static_cast<std::size_t>(next)])->setFocus(Qt::OtherFocusReason);
    return true;
}
