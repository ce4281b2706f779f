#include "app/items/AttributeTreeItems.h"

#include "store/item/AttributeTreeNode.h"
#include "store/item/ItemModel.h"

#include <QTreeWidgetItem>
#include <QVariant>

#include <vector>

namespace {

// Beside the roles the owners keep their own values in.
constexpr int kNodeRole = Qt::UserRole + 0x100;

}  // namespace

CAttributeTreeNode* NodeOfItem(const QTreeWidgetItem* item) {
    return item != nullptr ? reinterpret_cast<CAttributeTreeNode*>(item->data(0, kNodeRole).value<quintptr>())
                           : nullptr;
}

void SetItemNode(QTreeWidgetItem* item, CAttributeTreeNode* node) {
    item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
}

void AddNodeItems(QTreeWidgetItem* parent, CAttributeTreeNode* node, const MakeNodeItem& make) {
    // In the model's pre-order, on a stack of its own: a long chain of attributes
    // must not exhaust the thread's. Each level holds the next node to make an item
    // for and the item it goes below.
    struct Level {
        CAttributeTreeNode* next;
        QTreeWidgetItem* parent;
    };
    std::vector<Level> levels{{node->GetFirstChildNode(), parent}};
    while (!levels.empty()) {
        CAttributeTreeNode* const child = levels.back().next;
        if (child == nullptr) {
            levels.pop_back();
            continue;
        }
        levels.back().next = child->GetNextSiblingNode();
        QTreeWidgetItem* item = make(levels.back().parent, child);
        if (item == nullptr)
            continue;
        SetItemNode(item, child);
        if (child->m_bPending)
            item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        else if (child->HasChildren())
            levels.push_back({child->GetFirstChildNode(), item});
    }
}

void FillOpenedItem(CItemModel& model, QTreeWidgetItem* item, const MakeNodeItem& make) {
    CAttributeTreeNode* node = NodeOfItem(item);
    if (node == nullptr || item->childCount() > 0 || !node->HasChildNodes())
        return;
    model.ExpandAttributeNode(node);
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    AddNodeItems(item, node, make);
}
