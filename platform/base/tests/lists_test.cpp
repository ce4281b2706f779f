// Typed pointer lists and record lists: order, position stability, the null answers
// at the edges, and above all who deletes a record.
#include "platform/base/RecordList.h"
#include "platform/base/StableSort.h"

#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// A record that reports its destruction, so tests can see who deleted what.
struct CRec {
    // m_deleted may be null; then the destructor records nothing, and the fixture's records are
    // made this way.
    CRec(long id, std::set<long>* deleted) : m_id(id), m_deleted(deleted) {}
    ~CRec() {
        // Each destroyed record adds its id to the shared set, so a test compares the set to see
        // which records a list deleted and which it left alone.
        if (m_deleted)
            m_deleted->insert(m_id);
    }
    long GetId() const { return m_id; }
    long m_id;
    std::set<long>* m_deleted;
};

// A record that keeps its identifier under another name.
struct CPoint {
    // CPoint has no GetId member, so a list can reach its id only through the RecordIdTraits
    // specialization below.
    long PID;
};

}  // namespace

// Specializes the traits so that id lookups in record lists read PID; IdComesThroughTheTraits
// relies on this.
template<>
struct RecordIdTraits<CPoint> {
    static long GetId(const CPoint& point) { return point.PID; }
};

namespace {

// GetNext returns the element at pos and moves pos on, so the loop ends once pos has passed the
// last element and become null.
template<class List>
std::vector<long> Ids(const List& list) {
    std::vector<long> ids;
    POSITION pos = list.GetHeadPosition();
    while (pos)
        ids.push_back(list.GetNext(pos)->GetId());
    return ids;
}

// Mirror of Ids: it starts at the tail and steps back with GetPrev until the position goes null
// past the head.
template<class List>
std::vector<long> IdsBackwards(const List& list) {
    std::vector<long> ids;
    POSITION pos = list.GetTailPosition();
    while (pos)
        ids.push_back(list.GetPrev(pos)->GetId());
    return ids;
}

using Ids_ = std::vector<long>;

// Owns six records with ids 0 to 5 and no deletion set. The lists in these tests only borrow the
// pointers, and the unique_ptrs free them after each test.
class TypedPtrListTest : public ::testing::Test {
protected:
    TypedPtrListTest() {
        for (long i = 0; i < 6; ++i)
            recs.push_back(std::make_unique<CRec>(i, nullptr));
    }
    // Lets the expectations compare list elements against the exact fixture pointers.
    CRec* r(int i) { return recs[static_cast<std::size_t>(i)].get(); }
    std::vector<std::unique_ptr<CRec>> recs;
};

// AddHead after two AddTail calls puts r(0) in front, giving 0, 1, 2; GetCount and GetSize must
// agree.
TEST_F(TypedPtrListTest, AddsAndRemovesAtBothEnds) {
    CTypedPtrList<CRec> list;
    EXPECT_TRUE(list.IsEmpty());
    list.AddTail(r(1));
    list.AddTail(r(2));
    list.AddHead(r(0));
    EXPECT_EQ(Ids(list), (Ids_{0, 1, 2}));
    EXPECT_EQ(IdsBackwards(list), (Ids_{2, 1, 0}));
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetSize(), 3);
    EXPECT_EQ(list.GetHead(), r(0));
    EXPECT_EQ(list.GetTail(), r(2));

    EXPECT_EQ(list.RemoveHead(), r(0));
    EXPECT_EQ(list.RemoveTail(), r(2));
    EXPECT_EQ(list.RemoveTail(), r(1));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    EXPECT_EQ(list.GetTailPosition(), nullptr);
}

// Every accessor and remover answers null on an empty list or a null position. RemoveAt and SetAt
// with a null position leave the list unchanged rather than failing.
TEST_F(TypedPtrListTest, EmptyListAndNullPositionsAnswerNull) {
    CTypedPtrList<CRec> list;
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTail(), nullptr);
    EXPECT_EQ(list.RemoveHead(), nullptr);
    EXPECT_EQ(list.RemoveTail(), nullptr);
    POSITION pos = nullptr;
    EXPECT_EQ(list.GetNext(pos), nullptr);
    EXPECT_EQ(list.GetPrev(pos), nullptr);
    EXPECT_EQ(pos, nullptr);
    EXPECT_EQ(list.GetAt(nullptr), nullptr);
    list.RemoveAt(nullptr);
    list.SetAt(nullptr, r(0));
    EXPECT_TRUE(list.IsEmpty());
}

// From the head, GetNext moves pos to the second node and, after the second, to null. GetPrev from
// the head gives null at once.
TEST_F(TypedPtrListTest, NextPastTheLastGivesNullPosition) {
    CTypedPtrList<CRec> list;
    list.AddTail(r(0));
    list.AddTail(r(1));
    POSITION pos = list.GetHeadPosition();
    EXPECT_EQ(list.GetNext(pos), r(0));
    EXPECT_NE(pos, nullptr);
    EXPECT_EQ(list.GetNext(pos), r(1));
    EXPECT_EQ(pos, nullptr);
    pos = list.GetHeadPosition();
    EXPECT_EQ(list.GetPrev(pos), r(0));
    EXPECT_EQ(pos, nullptr);
}

// Positions returned by AddTail stay bound to their elements. After the middle, head and tail are
// removed, at[1] and at[3] still read r(1) and r(3) and are now neighbours.
TEST_F(TypedPtrListTest, PositionsSurviveRemovalOfOtherElements) {
    CTypedPtrList<CRec> list;
    std::vector<POSITION> at;
    for (int i = 0; i < 5; ++i)
        at.push_back(list.AddTail(r(i)));
    list.RemoveAt(at[2]);   // middle
    list.RemoveAt(at[0]);   // head
    list.RemoveAt(at[4]);   // tail
    EXPECT_EQ(Ids(list), (Ids_{1, 3}));
    EXPECT_EQ(IdsBackwards(list), (Ids_{3, 1}));
    EXPECT_EQ(list.GetAt(at[1]), r(1));
    EXPECT_EQ(list.GetAt(at[3]), r(3));
    POSITION pos = at[1];
    list.GetNext(pos);
    EXPECT_EQ(pos, at[3]);
    // Removing during a walk: take the next position first, then remove.
    pos = list.GetHeadPosition();
    while (pos) {
        // here holds the node to remove while pos has already moved on, so the walk never steps
        // from a removed node.
        POSITION here = pos;
        list.GetNext(pos);
        list.RemoveAt(here);
    }
    EXPECT_TRUE(list.IsEmpty());
}

// Nodes come in blocks and removed ones are reused: whatever the block size, a
// churn of inserts and removals keeps the order a plain list keeps, every held
// position stays on its element, and an emptied list starts afresh.
TEST(PtrListBlocks, ChurnKeepsOrderAndPositionsForEveryBlockSize) {
    // All 200 records live for the whole test; the lists only hold their pointers.
    std::vector<std::unique_ptr<CRec>> recs;
    for (long i = 0; i < 200; ++i)
        recs.push_back(std::make_unique<CRec>(i, nullptr));
    // Block size 0 goes through the same churn, and the test expects the same behaviour from it as
    // from the other sizes.
    for (int blockSize : {0, 1, 3, 10, 64}) {
        SCOPED_TRACE(blockSize);
        CTypedPtrList<CRec> list(blockSize);
        // The model keeps, in expected list order, each POSITION the list returned beside the id
        // stored at it.
        std::list<std::pair<POSITION, long>> held;   // the model, in list order
        for (int round = 0; round < 3; ++round) {
            for (long i = 0; i < 200; ++i) {
                CRec* rec = recs[static_cast<std::size_t>(i)].get();
                // i % 3 picks the step: 0 adds at the head and 1 at the tail. 2 inserts before the
                // middle and removes that middle element, so the count stays unchanged; an empty
                // model falls back to the tail. For example, at i = 2 the model is 0, 1, the
                // middle index is 2 / 2 = 1, so 2 goes before 1 and 1 is removed, leaving 0, 2.
                if (i % 3 == 0) {
                    held.emplace_front(list.AddHead(rec), i);
                } else if (i % 3 == 1 || held.empty()) {
                    held.emplace_back(list.AddTail(rec), i);
                } else {
                    // Before the middle element, then remove that element.
                    const auto middle = std::next(held.begin(), static_cast<std::ptrdiff_t>(held.size() / 2));
                    // The new position joins the model in the same spot. middle stays valid for
                    // the RemoveAt and erase, because inserting into a std::list invalidates no
                    // iterators.
                    held.emplace(middle, list.InsertBefore(middle->first, rec), i);
                    list.RemoveAt(middle->first);
                    held.erase(middle);
                }
            }
            Ids_ expected;
            // Every held position must still read its own id, which checks that a reused node
            // never shifts under a position taken earlier.
            for (const auto& [pos, id] : held) {
                const CRec* rec = list.GetAt(pos);
                ASSERT_NE(rec, nullptr);
                EXPECT_EQ(rec->GetId(), id);
                expected.push_back(id);
            }
            EXPECT_EQ(Ids(list), expected);
            EXPECT_EQ(list.GetCount(), static_cast<int>(held.size()));
            // Emptied one by one from both ends, then filled again next round.
            while (!held.empty()) {
                // Removals alternate between head and tail, and an odd count ends on a head
                // removal, which is why the tail step is guarded.
                EXPECT_EQ(list.RemoveHead()->GetId(), held.front().second);
                held.pop_front();
                if (!held.empty()) {
                    EXPECT_EQ(list.RemoveTail()->GetId(), held.back().second);
                    held.pop_back();
                }
            }
            EXPECT_TRUE(list.IsEmpty());
            EXPECT_EQ(list.GetHeadPosition(), nullptr);
        }
        // Moving hands over the nodes: a held position is the target's.
        const POSITION first = list.AddTail(recs[7].get());
        list.AddTail(recs[8].get());
        // Move construction, with the node blocks left behind after three rounds of churn; later
        // adds must link after the moved nodes.
        CTypedPtrList<CRec> moved(std::move(list));
        EXPECT_EQ(moved.GetAt(first)->GetId(), 7);
        moved.AddTail(recs[9].get());
        EXPECT_EQ(Ids(moved), (Ids_{7, 8, 9}));
    }
}

// The order is built as 2; then 1, 2; then 1, 2, 4; then 0, 1, 2, 4. FindIndex(2) is r(2), so 3
// follows it, and the two null positions then add 5 at each end.
TEST_F(TypedPtrListTest, InsertsSetsAndFinds) {
    CTypedPtrList<CRec> list;
    POSITION p2 = list.AddTail(r(2));
    list.InsertBefore(p2, r(1));
    list.InsertAfter(p2, r(4));
    list.InsertBefore(list.GetHeadPosition(), r(0));
    list.InsertAfter(list.FindIndex(2), r(3));
    list.InsertBefore(nullptr, r(5));   // null: at the head
    EXPECT_EQ(Ids(list), (Ids_{5, 0, 1, 2, 3, 4}));
    list.InsertAfter(nullptr, r(5));    // null: at the tail
    EXPECT_EQ(Ids(list), (Ids_{5, 0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(IdsBackwards(list), (Ids_{5, 4, 3, 2, 1, 0, 5}));

    // Given a position, Find searches after it. The second search therefore skips the head's 5 and
    // finds the tail's, and a third search from the tail finds none.
    POSITION first5 = list.Find(r(5));
    EXPECT_EQ(first5, list.GetHeadPosition());
    POSITION second5 = list.Find(r(5), first5);
    EXPECT_EQ(second5, list.GetTailPosition());
    EXPECT_EQ(list.Find(r(5), second5), nullptr);

    list.SetAt(second5, r(0));
    EXPECT_EQ(list.GetTail(), r(0));

    // Indexes count from zero at the head, so index 3 of 5, 0, 1, 2, 3, 4, 5 is r(2). Index 7
    // equals the count and -1 is negative, and both give null.
    EXPECT_EQ(list.FindIndex(0), list.GetHeadPosition());
    EXPECT_EQ(list.GetAt(list.FindIndex(3)), r(2));
    const Ids_ inOrder = Ids(list);   // every index, whichever end it is reached from
    for (int i = 0; i < list.GetCount(); ++i) {
        const CRec* at = list.GetAt(list.FindIndex(i));
        ASSERT_NE(at, nullptr) << i;
        EXPECT_EQ(at->GetId(), inOrder[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_EQ(list.FindIndex(7), nullptr);
    EXPECT_EQ(list.FindIndex(-1), nullptr);
}

// Adding a list appends or prepends its pointers in their order. Adding b to itself must add only
// the elements present before the call: 0, 1 becomes 0, 1, 0, 1, then 8 elements after AddHead.
TEST_F(TypedPtrListTest, AddsWholeListsInOrderAndToItself) {
    CTypedPtrList<CRec> a;
    CTypedPtrList<CRec> b;
    a.AddTail(r(2));
    b.AddTail(r(0));
    b.AddTail(r(1));
    a.AddHead(b);
    EXPECT_EQ(Ids(a), (Ids_{0, 1, 2}));
    a.AddTail(b);
    EXPECT_EQ(Ids(a), (Ids_{0, 1, 2, 0, 1}));
    b.AddTail(b);
    EXPECT_EQ(Ids(b), (Ids_{0, 1, 0, 1}));
    b.AddHead(b);
    EXPECT_EQ(b.GetCount(), 8);
    EXPECT_EQ(IdsBackwards(b), (Ids_{1, 0, 1, 0, 1, 0, 1, 0}));
}

// The position taken before the move still reads r(1) in the target; the range-for visits elements
// head to tail.
TEST_F(TypedPtrListTest, RangeForAndMoveKeepOrder) {
    CTypedPtrList<CRec> list;
    for (int i = 0; i < 4; ++i)
        list.AddTail(r(i));
    POSITION p1 = list.FindIndex(1);
    CTypedPtrList<CRec> moved(std::move(list));
    EXPECT_TRUE(list.IsEmpty());   // NOLINT: a moved-from list is empty by contract
    std::vector<long> seen;
    for (CRec* rec : moved)
        seen.push_back(rec->GetId());
    EXPECT_EQ(seen, (Ids_{0, 1, 2, 3}));
    EXPECT_EQ(moved.GetAt(p1), r(1));
}

// ---- record lists ----

TEST(RecordListTest, OwningListDeletesOnClearAndDestruction) {
    // The owning list deletes its records on ClearList and stays usable afterwards; the records
    // added after the clear are deleted when it is destroyed.
    std::set<long> deleted;
    {
        CRecordList<CRec> list;
        for (long i = 1; i <= 3; ++i)
            list.AddToEnd(new CRec(i, &deleted));
        list.ClearList();
        EXPECT_EQ(deleted, (std::set<long>{1, 2, 3}));
        EXPECT_TRUE(list.IsEmpty());
        list.AddToEnd(new CRec(4, &deleted));
        list.AddToEnd(new CRec(5, &deleted));
    }
    EXPECT_EQ(deleted, (std::set<long>{1, 2, 3, 4, 5}));
}

// GetFromFront unlinks the head and returns it without deleting it, so the later ClearList deletes
// only id 2. On an empty list it returns null.
TEST(RecordListTest, GetFromFrontHandsOverTheHead) {
    std::set<long> deleted;
    CRecordList<CRec> list;
    EXPECT_EQ(list.GetFromFront(), nullptr);
    list.AddToEnd(new CRec(1, &deleted));
    list.AddToEnd(new CRec(2, &deleted));
    std::unique_ptr<CRec> front(list.GetFromFront());
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->GetId(), 1);
    EXPECT_EQ(Ids(list), (Ids_{2}));
    list.ClearList();
    EXPECT_EQ(deleted, (std::set<long>{2}));   // the caller owns the front record now
}

// Ids 7, 3, 9, 3 include a duplicate. Lookups return the first match from the head, and
// DeleteItemFromId deletes only that first match and reports whether it found one.
TEST(RecordListTest, FindsAndDeletesById) {
    std::set<long> deleted;
    CRecordList<CRec> list;
    for (long id : {7, 3, 9, 3})
        list.AddToEnd(new CRec(id, &deleted));
    CRec* first3 = list.GetAt(list.FindIndex(1));
    EXPECT_EQ(list.GetItemFromId(3), first3);   // the first of two
    EXPECT_EQ(list.GetItemFromId(9)->GetId(), 9);
    EXPECT_EQ(list.GetItemFromId(4), nullptr);
    EXPECT_EQ(list.FindItemFromId(7), list.GetHeadPosition());

    EXPECT_TRUE(list.DeleteItemFromId(3));
    EXPECT_EQ(Ids(list), (Ids_{7, 9, 3}));
    EXPECT_EQ(deleted, (std::set<long>{3}));
    EXPECT_FALSE(list.DeleteItemFromId(4));
    EXPECT_EQ(list.GetCount(), 3);
}

// The records are stack objects in a borrowing list. Lookup by 20 finds b through the traits, and
// 0 matches no PID.
TEST(RecordListTest, IdComesThroughTheTraits) {
    CBorrowedList<CPoint> list;
    CPoint a{10};
    CPoint b{20};
    list.AddToEnd(&a);
    list.AddToEnd(&b);
    EXPECT_EQ(list.GetItemFromId(20), &b);
    EXPECT_EQ(list.GetItemFromId(0), nullptr);
}

// Borrow drops the borrowed list's earlier pointer and takes the owner's three. GetFromFront,
// ClearList, AddTail of a whole list and destruction all leave the records alive and the owner's
// count unchanged.
TEST(RecordListTest, BorrowedListNeverDeletes) {
    std::set<long> deleted;
    CRecordList<CRec> owner;
    for (long i = 1; i <= 3; ++i)
        owner.AddToEnd(new CRec(i, &deleted));
    {
        CBorrowedList<CRec> borrowed;
        borrowed.AddToEnd(owner.GetTail());
        borrowed.Borrow(owner);   // replaces what it held
        EXPECT_EQ(Ids(borrowed), (Ids_{1, 2, 3}));
        EXPECT_EQ(borrowed.GetItemFromId(2), owner.GetAt(owner.FindIndex(1)));
        EXPECT_EQ(borrowed.GetFromFront(), owner.GetHead());
        borrowed.ClearList();
        EXPECT_TRUE(borrowed.IsEmpty());
        borrowed.AddTail(owner);
        EXPECT_EQ(borrowed.GetCount(), 3);
    }
    EXPECT_TRUE(deleted.empty());
    EXPECT_EQ(owner.GetCount(), 3);
}

// Move assignment deletes only a's record 1 and takes b's record 2 without deleting it; a now owns
// 2, and its ClearList deletes it.
TEST(RecordListTest, MoveAssignmentDeletesOnlyTheTargetsOldRecords) {
    std::set<long> deleted;
    CRecordList<CRec> a;
    CRecordList<CRec> b;
    a.AddToEnd(new CRec(1, &deleted));
    b.AddToEnd(new CRec(2, &deleted));
    a = std::move(b);
    EXPECT_EQ(deleted, (std::set<long>{1}));
    EXPECT_EQ(Ids(a), (Ids_{2}));
    a.ClearList();
    EXPECT_EQ(deleted, (std::set<long>{1, 2}));
}

// What the types allow is part of the contract.
static_assert(!std::is_copy_constructible_v<CRecordList<CRec>>);
// Neither list kind can be copied; contents pass between lists only by moving.
static_assert(!std::is_copy_constructible_v<CBorrowedList<CRec>>);
// A borrowed list is a typed pointer list, so every pointer-list operation works on it.
static_assert(std::is_base_of_v<CTypedPtrList<CRec>, CBorrowedList<CRec>>);
// These concepts test whether a call compiles, so the static_asserts below pin down which
// operations each list type offers.
template<class L>
concept CanRemoveAll = requires(L l) { l.RemoveAll(); };
template<class L>
concept CanAddList = requires(L l, const CTypedPtrList<CRec>& other) { l.AddTail(other); };
// The owning list exposes neither RemoveAll nor AddTail of a whole list, while the borrowed list
// accepts the latter.
static_assert(!CanRemoveAll<CRecordList<CRec>>);
static_assert(!CanAddList<CRecordList<CRec>>);
static_assert(CanAddList<CBorrowedList<CRec>>);
template<class L>
concept CanDeleteById = requires(L l) { l.DeleteItemFromId(1L); };
// The borrowed list has no DeleteItemFromId, so it cannot delete the records it holds.
static_assert(!CanDeleteById<CBorrowedList<CRec>>);

TEST(StableSortTest, SortsAndKeepsTheOrderOfEqualElementsMovingThemOnly) {
    struct Case {
        std::vector<int> keys;
        std::string order;   // the tags after sorting by key
    } cases[] = {
        {{}, ""},
        {{1}, "a"},
        {{2, 1, 2, 1, 0}, "ebdac"},
        {{3, 3, 3}, "abc"},
        {{5, 4, 3, 2, 1}, "edcba"},
    };
    // Each item is a unique_ptr, which can only be moved, so StableSort must work by moves alone.
    // The tags a, b, c and so on mark input order; for keys 2, 1, 2, 1, 0, key 0 gives e, the 1s
    // give b, d and the 2s give a, c, which makes ebdac.
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<std::pair<int, char>>> items;
        for (std::size_t i = 0; i < c.keys.size(); ++i)
            items.push_back(std::make_unique<std::pair<int, char>>(c.keys[i], static_cast<char>('a' + i)));
        StableSort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a->first < b->first; });
        std::string order;
        for (const auto& item : items)
            order += item->second;
        EXPECT_EQ(order, c.order);
    }
}

}  // namespace
