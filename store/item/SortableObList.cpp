/*
 * Sorts a run of the pointer list in place by insertion. Both Sort overloads hand their compare
 * function, through CallUntyped, to SortWith, which copies element pointers back along the
 * existing nodes.
 */
#include "store/item/SortableObList.h"

namespace {

// `context` is the address of the Sort call's own `compare` parameter, so it stays valid only
// while SortWith runs.
int CallUntyped(const void* context, void* a, void* b) {
    return (*static_cast<const CSortableObList::CompareFn*>(context))(a, b);
}

}  // namespace

CSortableObList::CSortableObList(int nBlockSize) : CPtrList(nBlockSize) {}

CSortableObList::~CSortableObList() = default;

void CSortableObList::Sort(CompareFn compare) {
    SortWith(GetHeadPosition(), GetCount(), &CallUntyped, &compare);
}

void CSortableObList::Sort(POSITION start, int count, CompareFn compare) {
    SortWith(start, count, &CallUntyped, &compare);
}

void CSortableObList::SortWith(POSITION start, int count, Comparator comparator, const void* context) {
    if (IsEmpty() || start == nullptr || count <= 0)
        return;
    // The first node of the range simply stays; each later one is placed among the
    // nodes before it, walking back no further than `start`.
    POSITION next = start;
    GetNext(next);
    // `taken` counts the nodes of the range already in order. With count 3, the start node stays
    // where it is and two more nodes are placed.
    for (int taken = 1; next != nullptr && taken < count; ++taken) {
        const POSITION node = next;
        void* element = GetNext(next);
        POSITION hole = node;
        // The element being placed waits in a local while larger earlier ones shift one node
        // forward. For 3,1: 3 moves into the second node, then 1 goes into `start`.
        while (hole != start) {
            POSITION before = hole;
            GetPrev(before);
            void* earlier = GetAt(before);
            // Stopping on 0 keeps equal elements in their order.
            if (comparator(context, earlier, element) <= 0)
                break;
            SetAt(hole, earlier);
            hole = before;
        }
        // An element that moved nothing is not written back.
        if (hole != node)
            SetAt(hole, element);
    }
}
