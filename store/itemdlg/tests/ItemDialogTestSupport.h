// Shared by the item dialogs' tests: finding tree nodes by their texts, checking
// them the way a user does (a click on the check box, the space key), clicking a
// list's row, and a parent window that answers TovricSaveCurRecMsg and keeps what
// it was asked.
#pragma once

#include "platform/ui/WindowMessages.h"
#include "store/item/ItemModel.h"
#include "store/itemdlg/ItemStateTree.h"
#include "testing/EventWaits.h"
#include "widgets/ListCtrl.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace itemdlgtest {

// The node reached from the root through children with these texts (the first
// text is the root's); null when there is none.
inline HTREEITEM FindNode(CTreeCtrl& tree, std::initializer_list<std::string> path) {
    HTREEITEM at = nullptr;
    HTREEITEM candidate = tree.GetRootItem();
    for (const std::string& text : path) {
        while (candidate != nullptr && tree.GetItemText(candidate) != text)
            candidate = tree.GetNextSiblingItem(candidate);
        if (candidate == nullptr)
            return nullptr;
        at = candidate;
        candidate = tree.GetChildItem(at);
    }
    return at;
}

// The nodes from `first` on, each followed by its subtree: pre-order.
inline void CollectNodes(CTreeCtrl& tree, HTREEITEM first, std::vector<HTREEITEM>& nodes) {
    for (HTREEITEM item = first; item != nullptr; item = tree.GetNextSiblingItem(item)) {
        nodes.push_back(item);
        CollectNodes(tree, tree.GetChildItem(item), nodes);
    }
}

inline std::vector<HTREEITEM> AllNodes(CTreeCtrl& tree) {
    std::vector<HTREEITEM> nodes;
    CollectNodes(tree, tree.GetRootItem(), nodes);
    return nodes;
}

inline const tagTREEDATA& Record(CTreeCtrl& tree, HTREEITEM item) {
    static const tagTREEDATA none{0, 0, 0, 0, 0};
    const auto* record = reinterpret_cast<const tagTREEDATA*>(tree.GetItemData(item));
    return record != nullptr ? *record : none;
}

// A left click on the node's check box, as the user gives it.
inline void ClickCheckBox(CTreeCtrl& tree, HTREEITEM item) {
    ASSERT_NE(item, nullptr);
    if (!tree.isVisible()) {
        tree.resize(400, 600);
        tree.show();
    }
    tree.EnsureVisible(item);
    ASSERT_TRUE(tovtest::PassPostedEvents());
    RECT rect;
    ASSERT_TRUE(tree.GetItemRect(item, &rect, false));
    const int y = (rect.top + rect.bottom) / 2;
    int x = -1;
    for (int probe = 0; probe < 400 && x < 0; ++probe) {
        UINT flags = 0;
        POINT p;
        p.x = probe;
        p.y = y;
        if (tree.HitTest(p, &flags) == item && flags == TVHT_ONITEMSTATEICON)
            x = probe;
    }
    ASSERT_GE(x, 0) << "no check box found for " << tree.GetItemText(item);
    const QPointF at(x, y);
    QMouseEvent press(QEvent::MouseButtonPress, at, tree.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, tree.viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &press);
    QApplication::sendEvent(tree.viewport(), &release);
}

// The space key on the node, which the tree selects first.
inline void PressSpace(CTreeCtrl& tree, HTREEITEM item) {
    ASSERT_TRUE(tree.SelectItem(item));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(&tree, &press);
}

// The view of the list that is shown.
inline QAbstractItemView* ShownView(CListCtrl& list) {
    for (QAbstractItemView* view : list.findChildren<QAbstractItemView*>())
        if (view->isVisible())
            return view;
    return nullptr;
}

inline void SendMouse(QWidget* target, QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A left click on the row, as the user gives it; a double click with `twice`.
inline void ClickRow(CListCtrl& list, int row, bool twice = false) {
    ASSERT_GE(row, 0);
    list.EnsureVisible(row, false);
    ASSERT_TRUE(tovtest::PassPostedEvents());
    QAbstractItemView* view = ShownView(list);
    ASSERT_NE(view, nullptr);
    const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
    SendMouse(view->viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton);
    SendMouse(view->viewport(), QEvent::MouseButtonRelease, at, Qt::NoButton);
    if (twice)
        SendMouse(view->viewport(), QEvent::MouseButtonDblClick, at, Qt::LeftButton);
}

// The first row whose text in `column` is `text`; -1 when none.
inline int RowOf(const CListCtrl& list, int column, const std::string& text) {
    for (int row = 0; row < list.GetItemCount(); ++row)
        if (list.GetItemText(row, column) == text)
            return row;
    return -1;
}

// A parent window for the tree: answers TovricSaveCurRecMsg with `answer` and
// keeps every question (wParam and a copy of the node's record).
class SaveCurRecParent {
public:
    struct Question {
        WPARAM checked;
        tagTREEDATA record;
    };

    explicit SaveCurRecParent(long answer) : m_answer(answer) {}

    QObject* Window() { return &m_receiver; }
    const std::vector<Question>& Questions() const { return m_questions; }
    void Forget() { m_questions.clear(); }

private:
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
        if (message != TovricSaveCurRecMsg)
            return 0;
        const auto* record = reinterpret_cast<const tagTREEDATA*>(lParam);
        m_questions.push_back({wParam, record != nullptr ? *record : tagTREEDATA{0, 0, 0, 0, 0}});
        return m_answer;
    }

    long m_answer;
    std::vector<Question> m_questions;
    CMessageReceiver m_receiver{[this](UINT m, WPARAM w, LPARAM l) { return Handle(m, w, l); }};
};

}  // namespace itemdlgtest

// Records compare field by field and print as {CID, CSID, LinkChar, ParentCID, Spare}.
inline bool operator==(const tagTREEDATA& a, const tagTREEDATA& b) {
    return a.CID == b.CID && a.CSID == b.CSID && a.LinkChar == b.LinkChar && a.ParentCID == b.ParentCID &&
           a.Spare == b.Spare;
}

inline std::ostream& operator<<(std::ostream& out, const tagTREEDATA& r) {
    return out << "{" << r.CID << ", " << r.CSID << ", " << r.LinkChar << ", " << r.ParentCID << ", " << r.Spare
               << "}";
}

