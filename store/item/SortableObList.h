// CSortableObList: the pointer list with an in-place, stable insertion sort, and
// CTypedSortableObList<TYPE>, its typed face (TYPE is a pointer type) that the item
// list and the main program's component lists derive from.
//
// Sorting moves element pointers between the existing nodes: no node is allocated,
// freed or relinked, so every POSITION a caller holds stays valid and keeps naming
// the same node, which afterwards may hold another element.
//
// Compare callback: compare(a, b) is called with `a` an element that stands earlier
// and `b` the element being placed. A result above 0 means `a` must come after `b`;
// 0 or less keeps the two in their order. So equal elements keep their relative
// order, a list already in order costs n-1 calls, and no sort calls the callback
// more than n(n-1)/2 times.
//
// Sort(start, count, compare) sorts the `count` consecutive nodes that begin at
// `start` and never reads or writes a node outside them; it stops at the end of the
// list when fewer nodes follow. count <= 0, a null start or an empty list change
// nothing. The list never owns its elements: destroying it only frees its nodes.
#pragma once

#include "platform/base/PtrList.h"
#include "platform/base/Types.h"

class CSortableObList : public CPtrList {
public:
    using CompareFn = int (*)(void*, void*);

    explicit CSortableObList(int nBlockSize = 10);
    ~CSortableObList() override;
    CSortableObList(CSortableObList&&) noexcept = default;
    CSortableObList& operator=(CSortableObList&&) noexcept = default;

    void Sort(CompareFn compare);
    void Sort(POSITION start, int count, CompareFn compare);

protected:
    // The sort itself, with the comparison reached through `context`; the typed
    // face passes its own callback this way, so no function is ever called through
    // a pointer of another type.
    using Comparator = int (*)(const void* context, void* a, void* b);
    void SortWith(POSITION start, int count, Comparator comparator, const void* context);
};

template<class TYPE>
class CTypedSortableObList : public CSortableObList {
public:
    using CompareFn = int (*)(TYPE, TYPE);

    explicit CTypedSortableObList(int nBlockSize = 10) : CSortableObList(nBlockSize) {}
    ~CTypedSortableObList() override = default;
    CTypedSortableObList(CTypedSortableObList&&) noexcept = default;
    CTypedSortableObList& operator=(CTypedSortableObList&&) noexcept = default;

    POSITION AddHead(TYPE newElement) { return CPtrList::AddHead(Erase(newElement)); }
    POSITION AddTail(TYPE newElement) { return CPtrList::AddTail(Erase(newElement)); }
    TYPE GetHead() const { return Cast(CPtrList::GetHead()); }
    TYPE GetTail() const { return Cast(CPtrList::GetTail()); }
    TYPE GetAt(POSITION position) const { return Cast(CPtrList::GetAt(position)); }
    void SetAt(POSITION position, TYPE newElement) { CPtrList::SetAt(position, Erase(newElement)); }
    TYPE GetNext(POSITION& rPosition) const { return Cast(CPtrList::GetNext(rPosition)); }
    TYPE GetPrev(POSITION& rPosition) const { return Cast(CPtrList::GetPrev(rPosition)); }
    TYPE RemoveHead() { return Cast(CPtrList::RemoveHead()); }
    TYPE RemoveTail() { return Cast(CPtrList::RemoveTail()); }
    POSITION Find(TYPE searchValue, POSITION startAfter = nullptr) const {
        return CPtrList::Find(Erase(searchValue), startAfter);
    }

    void Sort(CompareFn compare) { SortWith(GetHeadPosition(), GetCount(), &Call, &compare); }
    void Sort(POSITION start, int count, CompareFn compare) { SortWith(start, count, &Call, &compare); }

private:
    static TYPE Cast(void* p) { return static_cast<TYPE>(p); }
    static void* Erase(TYPE p) { return const_cast<void*>(static_cast<const void*>(p)); }
    static int Call(const void* context, void* a, void* b) {
        return (*static_cast<const CompareFn*>(context))(Cast(a), Cast(b));
    }
};
