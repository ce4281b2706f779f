// The node list behind CPtrList.
#include "platform/base/PtrList.h"

#include <cstddef>
#include <new>
#include <utility>

// A block's header; its nodes follow it in the same allocation.
struct CPtrList::CBlock {
    // Chains every block of the list, so FreeBlocks can release them all without walking any
    // nodes.
    CBlock* pNext;
    // The nodes start right after the header; the static_assert in AddBlock keeps that address
    // aligned for CNode.
    CNode* Nodes() { return reinterpret_cast<CNode*>(this + 1); }
};

// A block size of zero or below becomes 1, so every AddBlock adds at least one node.
CPtrList::CPtrList(int nBlockSize) : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 1) {}

CPtrList::~CPtrList() {
    RemoveAll();
}

// The source keeps its block size but owns no blocks, so it is left empty and can still be used.
CPtrList::CPtrList(CPtrList&& other) noexcept
    : m_pNodeHead(std::exchange(other.m_pNodeHead, nullptr)),
      m_pNodeTail(std::exchange(other.m_pNodeTail, nullptr)),
      m_nCount(std::exchange(other.m_nCount, 0)),
      m_pNodeFree(std::exchange(other.m_pNodeFree, nullptr)),
      m_pBlocks(std::exchange(other.m_pBlocks, nullptr)),
      m_nBlockSize(other.m_nBlockSize) {}

// RemoveAll frees this list's own blocks first, so every position it handed out becomes invalid
// before the other list's nodes are taken over.
CPtrList& CPtrList::operator=(CPtrList&& other) noexcept {
    if (this != &other) {
        RemoveAll();
        m_pNodeHead = std::exchange(other.m_pNodeHead, nullptr);
        m_pNodeTail = std::exchange(other.m_pNodeTail, nullptr);
        m_nCount = std::exchange(other.m_nCount, 0);
        m_pNodeFree = std::exchange(other.m_pNodeFree, nullptr);
        m_pBlocks = std::exchange(other.m_pBlocks, nullptr);
        m_nBlockSize = other.m_nBlockSize;
    }
    return *this;
}

// One allocation holds the header and m_nBlockSize nodes. Linking from the last node down leaves
// nodes[0] at the front: with a size of 3 the free list reads nodes[0], nodes[1], nodes[2], then
// whatever was free before.
void CPtrList::AddBlock() {
    static_assert(sizeof(CBlock) % alignof(CNode) == 0, "nodes follow the header aligned");
    auto* block =
        static_cast<CBlock*>(::operator new(sizeof(CBlock) + sizeof(CNode) * static_cast<std::size_t>(m_nBlockSize)));
    block->pNext = m_pBlocks;
    m_pBlocks = block;
    CNode* nodes = block->Nodes();
    for (int i = m_nBlockSize - 1; i >= 0; --i) {
        nodes[i].pNext = m_pNodeFree;
        m_pNodeFree = &nodes[i];
    }
}

// The nodes are raw storage, so they are released without touching any element. The free list is
// cleared because its nodes lived in those blocks; head and tail are left for the caller to reset.
void CPtrList::FreeBlocks() {
    while (m_pBlocks) {
        CBlock* next = m_pBlocks->pNext;
        ::operator delete(m_pBlocks);
        m_pBlocks = next;
    }
    m_pNodeFree = nullptr;
}

void* CPtrList::GetHead() const {
    return m_pNodeHead ? m_pNodeHead->data : nullptr;
}

void* CPtrList::GetTail() const {
    return m_pNodeTail ? m_pNodeTail->data : nullptr;
}

POSITION CPtrList::AddHead(void* newElement) {
    CNode* node = NewNode(m_pNodeHead, nullptr, newElement);
    if (m_pNodeHead)
        m_pNodeHead->pPrev = node;
    else
        m_pNodeTail = node;
    m_pNodeHead = node;
    ++m_nCount;
    return PositionOf(node);
}

void CPtrList::AddHead(const CPtrList& newList) {
    // Walking backwards from the tail keeps the order; the count taken first makes
    // adding a list to itself copy only the original elements.
    CNode* node = newList.m_pNodeTail;
    for (int n = newList.m_nCount; n > 0; --n, node = node->pPrev)
        AddHead(node->data);
}

void CPtrList::AddTail(const CPtrList& newList) {
    CNode* node = newList.m_pNodeHead;
    // The count bounds the walk: when a list is added to itself, following pNext alone would run
    // on into the nodes being appended.
    for (int n = newList.m_nCount; n > 0; --n, node = node->pNext)
        AddTail(node->data);
}

// Only the links of the neighbours change, so positions of the other elements stay valid; the
// freed node goes onto the free list for reuse.
void CPtrList::Unlink(CNode* node) {
    if (node->pPrev)
        node->pPrev->pNext = node->pNext;
    else
        m_pNodeHead = node->pNext;
    if (node->pNext)
        node->pNext->pPrev = node->pPrev;
    else
        m_pNodeTail = node->pPrev;
    --m_nCount;
    node->pNext = m_pNodeFree;
    m_pNodeFree = node;
    // An emptied list gives its blocks back, as a new one would have none.
    if (m_nCount == 0)
        FreeBlocks();
}

void* CPtrList::RemoveHead() {
    if (!m_pNodeHead)
        return nullptr;
    void* data = m_pNodeHead->data;
    Unlink(m_pNodeHead);
    return data;
}

void* CPtrList::RemoveTail() {
    if (!m_pNodeTail)
        return nullptr;
    void* data = m_pNodeTail->data;
    Unlink(m_pNodeTail);
    return data;
}

// A non-null position must belong to this list: Unlink works on its node directly and never checks
// it.
void CPtrList::RemoveAt(POSITION position) {
    if (position)
        Unlink(NodeOf(position));
}

// Releases whole blocks at once instead of unlinking each node; the elements are only forgotten,
// never deleted.
void CPtrList::RemoveAll() {
    FreeBlocks();
    m_pNodeHead = m_pNodeTail = nullptr;
    m_nCount = 0;
}

POSITION CPtrList::GetHeadPosition() const {
    return PositionOf(m_pNodeHead);
}

POSITION CPtrList::GetTailPosition() const {
    return PositionOf(m_pNodeTail);
}

void* CPtrList::GetPrev(POSITION& rPosition) const {
    CNode* node = NodeOf(rPosition);
    if (!node)
        return nullptr;
    rPosition = PositionOf(node->pPrev);
    return node->data;
}

void CPtrList::SetAt(POSITION position, void* newElement) {
    if (CNode* node = NodeOf(position))
        node->data = newElement;
}

POSITION CPtrList::InsertBefore(POSITION position, void* newElement) {
    CNode* old = NodeOf(position);
    // The head case goes to AddHead, so old->pPrev is never null below.
    if (!old || old == m_pNodeHead)
        return AddHead(newElement);
    CNode* node = NewNode(old, old->pPrev, newElement);
    old->pPrev->pNext = node;
    old->pPrev = node;
    ++m_nCount;
    return PositionOf(node);
}

POSITION CPtrList::InsertAfter(POSITION position, void* newElement) {
    CNode* old = NodeOf(position);
    // The tail case goes to AddTail, so old->pNext is never null below.
    if (!old || old == m_pNodeTail)
        return AddTail(newElement);
    CNode* node = NewNode(old->pNext, old, newElement);
    old->pNext->pPrev = node;
    old->pNext = node;
    ++m_nCount;
    return PositionOf(node);
}

// Compares pointers, not what they point to. A non-null startAfter must be a position of this
// list.
POSITION CPtrList::Find(const void* searchValue, POSITION startAfter) const {
    CNode* node = startAfter ? NodeOf(startAfter)->pNext : m_pNodeHead;
    for (; node; node = node->pNext) {
        if (node->data == searchValue)
            return PositionOf(node);
    }
    return nullptr;
}

POSITION CPtrList::FindIndex(int nIndex) const {
    if (nIndex < 0 || nIndex >= m_nCount)
        return nullptr;
    // From the nearer end: the lists are walked by index for their last rows too.
    CNode* node;
    // With 10 elements, index 3 takes 3 steps from the head, while index 7 starts at the tail and
    // takes 10 - 1 - 7 = 2 steps back.
    if (nIndex < m_nCount / 2) {
        node = m_pNodeHead;
        while (nIndex-- > 0)
            node = node->pNext;
    } else {
        node = m_pNodeTail;
        for (int back = m_nCount - 1 - nIndex; back > 0; --back)
            node = node->pPrev;
    }
    return PositionOf(node);
}
