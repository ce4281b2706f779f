// CPtrList: the untyped doubly linked list of pointers under every typed list.
//
// Contract: each element lives in a node of its own, and a POSITION is that node's
// address. A position therefore stays valid until its own element is removed,
// whatever else is added or removed meanwhile. The list stores pointers only: it
// never deletes, copies or dereferences an element. Operations on an empty list or
// on a null position answer null (or do nothing) instead of failing.
// Not thread-safe: a list belongs to one thread at a time.
#pragma once

#include "platform/base/Types.h"

class CPtrList {
public:
    // Nodes are allocated nBlockSize at a time (at least 1) and kept for reuse until
    // the list is empty again: a list of thousands of elements costs a few hundred
    // allocations, not thousands.
    explicit CPtrList(int nBlockSize = 10);
    virtual ~CPtrList();
    CPtrList(const CPtrList&) = delete;
    CPtrList& operator=(const CPtrList&) = delete;
    // Moving takes over the nodes: positions of the source stay valid in the target.
    CPtrList(CPtrList&& other) noexcept;
    CPtrList& operator=(CPtrList&& other) noexcept;

    int GetCount() const { return m_nCount; }
    int GetSize() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }

    void* GetHead() const;   // null when empty
    void* GetTail() const;   // null when empty

    POSITION AddHead(void* newElement);
    POSITION AddTail(void* newElement) {
        CNode* node = NewNode(nullptr, m_pNodeTail, newElement);
        if (m_pNodeTail)
            m_pNodeTail->pNext = node;
        else
            m_pNodeHead = node;
        m_pNodeTail = node;
        ++m_nCount;
        return PositionOf(node);
    }
    // Adds every element of the list, keeping its order, before the head or after the
    // tail. A list may be added to itself: only its elements of before the call count.
    void AddHead(const CPtrList& newList);
    void AddTail(const CPtrList& newList);

    void* RemoveHead();   // the removed element; null when empty
    void* RemoveTail();   // the removed element; null when empty
    void RemoveAt(POSITION position);   // a null position does nothing
    void RemoveAll();

    POSITION GetHeadPosition() const;
    POSITION GetTailPosition() const;
    // The element at rPosition, moving rPosition to the next (previous) element, or to
    // null past the end. A null position answers null and stays null.
    void* GetNext(POSITION& rPosition) const {
        CNode* node = NodeOf(rPosition);
        if (!node)
            return nullptr;
        rPosition = PositionOf(node->pNext);
        return node->data;
    }
    void* GetPrev(POSITION& rPosition) const;
    void* GetAt(POSITION position) const {   // null for a null position
        CNode* node = NodeOf(position);
        return node ? node->data : nullptr;
    }
    void SetAt(POSITION position, void* newElement);

    // A null position inserts at the head (InsertBefore) or the tail (InsertAfter).
    POSITION InsertBefore(POSITION position, void* newElement);
    POSITION InsertAfter(POSITION position, void* newElement);

    // The first position holding the element, searching after startAfter when given.
    POSITION Find(const void* searchValue, POSITION startAfter = nullptr) const;
    // The position of the nIndex-th element (0-based); null when out of range.
    POSITION FindIndex(int nIndex) const;

private:
    // A POSITION is a CNode* in disguise; the casts between the two live in NodeOf
    // and PositionOf only. Adding, walking and reading are inline: every list of
    // the program runs through them, a load adds thousands of elements.
    struct CNode {
        CNode* pNext;
        CNode* pPrev;
        void* data;
    };
    struct CBlock;
    static CNode* NodeOf(POSITION position) { return reinterpret_cast<CNode*>(position); }
    static POSITION PositionOf(CNode* node) { return reinterpret_cast<POSITION>(node); }
    CNode* NewNode(CNode* next, CNode* prev, void* data) {
        if (!m_pNodeFree)
            AddBlock();
        CNode* node = m_pNodeFree;
        m_pNodeFree = node->pNext;
        *node = CNode{next, prev, data};
        return node;
    }
    void AddBlock();   // a block's nodes onto the free list
    void Unlink(CNode* node);
    void FreeBlocks();

    CNode* m_pNodeHead = nullptr;
    CNode* m_pNodeTail = nullptr;
    int m_nCount = 0;
    CNode* m_pNodeFree = nullptr;   // unused nodes of the blocks, linked by pNext
    CBlock* m_pBlocks = nullptr;    // every block, newest first
    int m_nBlockSize;
};
