// The items of a tree widget that shows the item model's attribute tree, or a
// branch of it (the item tree bar, the favourites' folder chooser). Items are made
// for the nodes as far as the model has built them; an item whose node is pending
// (CAttributeTreeNode::m_bPending) shows that it opens, and when the user opens it
// the model builds the node's states and their items are made then. So a tree
// widget holds as many items as the model holds nodes, and the model builds nodes
// only where someone looks, however many paths lead to an attribute.
//
// Contract:
//  - Every item made here keeps its node (NodeOfItem); the widget's owner lets go
//    of the items before the model frees the nodes (a rebuild of the tree).
//  - `make` makes one item for a node below `parent` (null: at the widget's top
//    level) and returns it; it sets the item's text, picture and check box.
#pragma once

#include <functional>

class CAttributeTreeNode;
class CItemModel;
class QTreeWidgetItem;

using MakeNodeItem = std::function<QTreeWidgetItem*(QTreeWidgetItem* parent, CAttributeTreeNode* node)>;

// The node the item shows; null for none.
CAttributeTreeNode* NodeOfItem(const QTreeWidgetItem* item);
void SetItemNode(QTreeWidgetItem* item, CAttributeTreeNode* node);

// Items for the children of `node` below `parent` (null: at the top level), and
// below each the items of its own children, as far as the model has built them.
void AddNodeItems(QTreeWidgetItem* parent, CAttributeTreeNode* node, const MakeNodeItem& make);

// The user opens `item`: when it has no items below it yet and its node has states,
// builds them when pending and makes their items. Connected to the widget's
// itemExpanded.
void FillOpenedItem(CItemModel& model, QTreeWidgetItem* item, const MakeNodeItem& make);
