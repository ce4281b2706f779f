// CAttributeTreeNode: a node of the item model's attribute tree (ItemModel.h). The
// root stands for the top attribute; every other node is a state of an attribute,
// and the states of the attribute that a state leads to (its LinkChar) hang below
// it. The model creates and deletes the nodes, and an attribute tree holds nothing
// but CAttributeTreeNodes (the typed links below rely on it); a node's identifier is
// unique for the model's life and is also the key of the node's search condition.
//
// A node may lead to an attribute whose states the model has not hung below it yet
// (m_bPending): they are built when the node is opened (CItemModel::
// ExpandAttributeNode), so that an attribute reached by many paths costs nodes only
// where someone looks.
#pragma once

#include "store/item/SECTreeNode.h"

#include <string>

class CAttributeTreeNode : public SECTreeNode {
public:
    CAttributeTreeNode() = default;
    ~CAttributeTreeNode() override = default;

    CAttributeTreeNode* GetParentNode() const { return static_cast<CAttributeTreeNode*>(GetParent()); }
    CAttributeTreeNode* GetFirstChildNode() const { return static_cast<CAttributeTreeNode*>(GetFirstChild()); }
    CAttributeTreeNode* GetNextSiblingNode() const { return static_cast<CAttributeTreeNode*>(GetNextSibling()); }
    CAttributeTreeNode* GetNextNode(const SECTreeNode* top) const {
        return static_cast<CAttributeTreeNode*>(GetNextInBranch(top));
    }
    // Whether the node has states below it: built, or to be built when it is opened.
    bool HasChildNodes() const { return HasChildren() || m_bPending; }

    long m_CID = 0;        // the attribute of the node
    long m_CSID = 0;       // the state; 0 for the root
    long m_LinkChar = 0;   // the attribute this state leads to; the root: its own CID
    long m_ParentCID = 0;  // the attribute whose state leads here; 0 below the root
    long m_nNodeId = 0;
    std::string m_strText; // the state's name; the root: the attribute's name
    bool m_bPending = false; // the states of m_LinkChar are not built below it yet
};
