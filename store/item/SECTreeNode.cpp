#include "store/item/SECTreeNode.h"

SECTreeNode::~SECTreeNode() {
    DeleteAllDescendants();
    DetachFromParent();
}

int SECTreeNode::GetChildCount() const {
    int count = 0;
    for (const SECTreeNode* child = m_pFirstChild; child != nullptr; child = child->m_pNextSibling)
        ++count;
    return count;
}

int SECTreeNode::GetDistanceFromRoot() const {
    int distance = 0;
    for (const SECTreeNode* node = m_pParent; node != nullptr; node = node->m_pParent)
        ++distance;
    return distance;
}

bool SECTreeNode::IsAncestorOf(const SECTreeNode* node) const {
    for (; node != nullptr; node = node->m_pParent)
        if (node == this)
            return true;
    return false;
}

bool SECTreeNode::AddChild(SECTreeNode* child) {
    // A node without children is nobody's ancestor: only a subtree needs the walk
    // up, so a new node costs the same at any depth.
    if (child == nullptr || child->m_pParent != nullptr || child == this ||
        (child->m_pFirstChild != nullptr && child->IsAncestorOf(this)))
        return false;
    child->m_pParent = this;
    child->m_pPrevSibling = m_pLastChild;
    child->m_pNextSibling = nullptr;
    if (m_pLastChild != nullptr)
        m_pLastChild->m_pNextSibling = child;
    else
        m_pFirstChild = child;
    m_pLastChild = child;
    return true;
}

void SECTreeNode::DetachFromParent() {
    if (m_pParent == nullptr)
        return;
    if (m_pPrevSibling != nullptr)
        m_pPrevSibling->m_pNextSibling = m_pNextSibling;
    else
        m_pParent->m_pFirstChild = m_pNextSibling;
    if (m_pNextSibling != nullptr)
        m_pNextSibling->m_pPrevSibling = m_pPrevSibling;
    else
        m_pParent->m_pLastChild = m_pPrevSibling;
    m_pParent = nullptr;
    m_pPrevSibling = nullptr;
    m_pNextSibling = nullptr;
}

void SECTreeNode::DeleteAllDescendants() {
    // Deepest first, so that every node deleted is a leaf by then: deleting a node
    // that still had children would delete them from within its destructor, one
    // call deeper per level, and a long chain of attributes would run the thread
    // off its stack. Each node detaches itself from its parent as it goes.
    SECTreeNode* at = this;
    while (at != this || m_pLastChild != nullptr) {
        if (at->m_pLastChild != nullptr) {
            at = at->m_pLastChild;
            continue;
        }
        SECTreeNode* const parent = at->m_pParent;
        delete at;
        at = parent;
    }
}

SECTreeNode* SECTreeNode::GetNextInBranch(const SECTreeNode* top) const {
    if (m_pFirstChild != nullptr)
        return m_pFirstChild;
    for (const SECTreeNode* node = this; node != nullptr && node != top; node = node->m_pParent)
        if (node->m_pNextSibling != nullptr)
            return node->m_pNextSibling;
    return nullptr;
}
