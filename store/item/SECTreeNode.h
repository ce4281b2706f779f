// SECTreeNode: a node of an in-memory tree - a parent, an ordered list of children
// kept as first/last child and next/previous sibling links, and the depth-first
// walk. Classes that hang data on a tree derive from it (the attribute tree's
// CAttributeTreeNode).
//
// Contract:
//  - A node owns its children: deleting a node deletes its whole subtree, deepest
//    nodes first (no call recurses by the tree's depth), and a node that still has
//    a parent is first taken out of its parent's children, so no tree ever points
//    at a freed node.
//  - AddChild appends a node that has no parent yet as the last child; a null node,
//    one that has a parent, or this node or one of its ancestors is refused (false).
//  - The walk is pre-order: a node, then its children's subtrees in order, then its
//    next sibling. GetNextInBranch(top) gives the node after this one in that
//    order without leaving the subtree of `top` (null: the whole tree); null when
//    the walk ends.
//  - Not thread-safe; trees belong to the user-interface thread.
#pragma once

class SECTreeNode {
public:
    SECTreeNode() = default;
    virtual ~SECTreeNode();
    SECTreeNode(const SECTreeNode&) = delete;
    SECTreeNode& operator=(const SECTreeNode&) = delete;

    SECTreeNode* GetParent() const { return m_pParent; }
    SECTreeNode* GetFirstChild() const { return m_pFirstChild; }
    SECTreeNode* GetLastChild() const { return m_pLastChild; }
    SECTreeNode* GetNextSibling() const { return m_pNextSibling; }
    SECTreeNode* GetPrevSibling() const { return m_pPrevSibling; }
    bool HasChildren() const { return m_pFirstChild != nullptr; }
    int GetChildCount() const;
    // 0 for a root, 1 for its children, and so on.
    int GetDistanceFromRoot() const;
    // Whether `node` lies in this node's subtree (the node itself included).
    bool IsAncestorOf(const SECTreeNode* node) const;

    bool AddChild(SECTreeNode* child);
    // Takes the node out of its parent's children; it keeps its own subtree.
    void DetachFromParent();
    // Deletes every node below this one.
    void DeleteAllDescendants();

    SECTreeNode* GetNextInBranch(const SECTreeNode* top) const;

private:
    SECTreeNode* m_pParent = nullptr;
    SECTreeNode* m_pFirstChild = nullptr;
    SECTreeNode* m_pLastChild = nullptr;
    SECTreeNode* m_pNextSibling = nullptr;
    SECTreeNode* m_pPrevSibling = nullptr;
};
