// The stable in-place insertion sort of the sortable lists, whole and by range, and
// the item list's name comparisons.
#include "store/item/Item.h"
#include "store/item/SortableObList.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Elements are held by pointer and compared by key. Fill sets tag to the element's index in the
// key list, so Tags shows whether equal keys kept their input order.
struct Elem {
    int key;
    int tag;   // tells equal keys apart
};

// Callbacks are plain functions, so what they saw is kept here.
std::vector<std::pair<const Elem*, const Elem*>> g_calls;

// Logs each (a, b) pair in g_calls, then returns the key difference: negative puts a first, zero
// means equal, positive puts b first. The test keys are small, so the subtraction cannot overflow.
int ByKey(Elem* a, Elem* b) {
    g_calls.emplace_back(a, b);
    return a->key - b->key;
}

// CSortableObList's callback takes void pointers. This casts them back and goes through ByKey, so
// its calls are logged the same way.
int ByKeyUntyped(void* a, void* b) {
    return ByKey(static_cast<Elem*>(a), static_cast<Elem*>(b));
}

using ElemList = CTypedSortableObList<Elem*>;

class SortableListTest : public ::testing::Test {
protected:
    // Each test starts with an empty call log. The table-driven tests also clear it per case.
    void SetUp() override { g_calls.clear(); }

    // A list over m_elems, made from the keys (tags count up from 0).
    void Fill(ElemList& list, const std::vector<int>& keys) {
        // Clearing destroys the elements an earlier list pointed to, so any earlier list must be
        // out of use before the next Fill.
        m_elems.clear();
        m_elems.reserve(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i)
            m_elems.push_back({keys[i], static_cast<int>(i)});
        // Pointers are taken only after every push_back, so vector growth cannot move an element
        // the list already holds.
        for (Elem& e : m_elems)
            list.AddTail(&e);
    }

    // GetNext returns the element at pos and advances pos, which becomes nullptr after the tail.
    static std::vector<int> Keys(const ElemList& list) {
        std::vector<int> keys;
        for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
            keys.push_back(list.GetNext(pos)->key);
        return keys;
    }

    static std::vector<int> Tags(const ElemList& list) {
        std::vector<int> tags;
        for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
            tags.push_back(list.GetNext(pos)->tag);
        return tags;
    }

    std::vector<Elem> m_elems;
};

// Example {2, 2, 1, 1}, 6 calls: the second 2 stops at the equal first 2 (1 call). The first 1
// passes both 2s to the head (2 calls). The second 1 passes both 2s and stops at the equal 1 (3
// calls).
TEST_F(SortableListTest, WholeListSortsAscendingWithinTheBoundOnCalls) {
    struct Case {
        std::vector<int> keys;
        std::vector<int> sorted;
        std::size_t calls;   // exact number of callback calls
    } const cases[] = {
        {{}, {}, 0},
        {{7}, {7}, 0},
        {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 4},      // in order: n-1
        {{5, 4, 3, 2, 1}, {1, 2, 3, 4, 5}, 10},     // reversed: n(n-1)/2
        {{3, 1, 2}, {1, 2, 3}, 3},
        {{2, 2, 1, 1}, {1, 1, 2, 2}, 6},
        {{-4, 9, 0, 9, -4}, {-4, -4, 0, 9, 9}, 8},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        ElemList list;
        Fill(list, c.keys);
        list.Sort(&ByKey);
        EXPECT_EQ(Keys(list), c.sorted) << testing::PrintToString(c.keys);
        EXPECT_EQ(g_calls.size(), c.calls) << testing::PrintToString(c.keys);
        // The bound is n(n-1)/2. Subtracting 0 for an empty list keeps the unsigned size()-1 from
        // wrapping.
        EXPECT_LE(g_calls.size(), c.keys.size() * (c.keys.size() - (c.keys.empty() ? 0 : 1)) / 2);
    }
}

TEST_F(SortableListTest, EqualElementsKeepTheirOrder) {
    ElemList list;
    Fill(list, {2, 1, 2, 1, 2, 1});
    list.Sort(&ByKey);
    EXPECT_EQ(Keys(list), (std::vector<int>{1, 1, 1, 2, 2, 2}));
    // The 1s carry tags 1, 3, 5 and the 2s tags 0, 2, 4, exactly as they stood before the sort.
    EXPECT_EQ(Tags(list), (std::vector<int>{1, 3, 5, 0, 2, 4}));
}

// In sorted input each element is compared once, with its predecessor, and the predecessor is
// passed first.
TEST_F(SortableListTest, CallbackGetsTheEarlierElementFirst) {
    ElemList list;
    Fill(list, {1, 2, 3});
    list.Sort(&ByKey);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].first, &m_elems[0]);
    EXPECT_EQ(g_calls[0].second, &m_elems[1]);
    EXPECT_EQ(g_calls[1].first, &m_elems[1]);
    EXPECT_EQ(g_calls[1].second, &m_elems[2]);
}

TEST_F(SortableListTest, PositionsKeepNamingTheSameNodes) {
    ElemList list;
    Fill(list, {3, 1, 2});
    std::vector<POSITION> before;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr; list.GetNext(pos))
        before.push_back(pos);
    list.Sort(&ByKey);
    std::vector<POSITION> after;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr; list.GetNext(pos))
        after.push_back(pos);
    // The node positions are unchanged, yet the head node now holds key 1, so Sort moves the
    // element pointers between nodes rather than relinking the nodes.
    EXPECT_EQ(before, after);
    EXPECT_EQ(list.GetAt(before[0])->key, 1);
    EXPECT_EQ(list.GetCount(), 3);
}

// Example {2, 99}: from index 2 the range 5 1 0 7 becomes 0 1 5 7, and 9 8 stay ahead. A count of
// zero or less, or a single node, changes nothing.
TEST_F(SortableListTest, RangeSortTouchesOnlyItsRange) {
    struct Case {
        int start;   // index of the first node
        int count;
        std::vector<int> expected;
    } const cases[] = {
        {1, 3, {9, 1, 5, 8, 0, 7}},   // sorts 8 5 1, leaves 9 and 0 7
        {0, 0, {9, 8, 5, 1, 0, 7}},   // count 0: nothing
        {5, 4, {9, 8, 5, 1, 0, 7}},   // the last node alone: nothing
        {2, 99, {9, 8, 0, 1, 5, 7}},  // to the end of the list and no further
        {0, -3, {9, 8, 5, 1, 0, 7}},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        ElemList list;
        Fill(list, {9, 8, 5, 1, 0, 7});
        list.Sort(list.FindIndex(c.start), c.count, &ByKey);
        EXPECT_EQ(Keys(list), c.expected) << c.start << "/" << c.count;
        // This is the exclusive end of the indexes the callback may see. When count is not
        // positive it equals start, so any call at all fails the check.
        const int end = c.count > 0 ? std::min(c.start + c.count, 6) : c.start;
        for (const auto& [a, b] : g_calls) {
            for (const Elem* e : {a, b}) {
                // m_elems is in list order before sorting, so the pointer offset is the element's
                // starting index.
                const auto index = static_cast<int>(e - m_elems.data());
                EXPECT_TRUE(index >= c.start && index < end) << "compared element " << index << " outside "
                                                             << c.start << "/" << c.count;
            }
        }
    }
}

TEST_F(SortableListTest, NullStartAndEmptyListAreLeftAlone) {
    ElemList empty;
    empty.Sort(&ByKey);
    empty.Sort(empty.GetHeadPosition(), 5, &ByKey);
    ElemList list;
    Fill(list, {2, 1});
    list.Sort(nullptr, 2, &ByKey);
    EXPECT_EQ(Keys(list), (std::vector<int>{2, 1}));
    // No call at all is made for an empty list, a null start or an empty range.
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(SortableListTest, UntypedListSortsTheSameWay) {
    std::vector<Elem> elems = {{3, 0}, {1, 1}, {3, 2}, {2, 3}};
    CSortableObList list;
    for (Elem& e : elems)
        list.AddTail(&e);
    list.Sort(&ByKeyUntyped);
    std::vector<int> tags;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
        tags.push_back(static_cast<Elem*>(list.GetNext(pos))->tag);
    // Keys 3 1 3 2 sort to 1 2 3 3, and the two 3s keep tags 0 then 2.
    EXPECT_EQ(tags, (std::vector<int>{1, 3, 0, 2}));
}

TEST(ItemListOrder, NamesSortWithoutRegardToLetterCase) {
    const char* names[] = {"c", "Zebra", "b", "A", "\xC3\x84rger", "Asche", "a"};
    std::vector<CItem> items(std::size(names));
    CItemList list;
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i].m_IID = static_cast<long>(i + 1);
        items[i].m_ItemName = names[i];
        list.AddToEnd(&items[i]);
    }
    auto order = [&] {
        std::string text;
        for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
            text += list.GetNext(pos)->m_ItemName + "|";
        return text;
    };
    list.Sort(&CItemList::ItemForward);
    // "A" and "a" compare equal and keep their order; accents come after the letter.
    EXPECT_EQ(order(), "A|a|\xC3\x84rger|Asche|b|c|Zebra|");
    // "A" and "a" compare equal, so the descending sort leaves them in the order the first sort
    // gave them.
    list.Sort(&CItemList::ItemBackward);
    EXPECT_EQ(order(), "Zebra|c|b|Asche|\xC3\x84rger|A|a|");
}

TEST(ItemListLookup, FindsByIdAndNameAndTakesItemsOut) {
    CItem a, b, c;
    a.m_IID = 4;
    a.m_ItemName = "Arnica";
    b.m_IID = 9;
    b.m_ItemName = "Belladonna";
    c.m_IID = 12;
    c.m_ItemName = "ARNICA";   // only possible in memory: the table refuses it
    CItemList list;
    for (CItem* item : {&a, &b, &c})
        list.AddToEnd(item);

    EXPECT_EQ(list.GetItemFromId(9), &b);
    EXPECT_EQ(list.GetItemFromId(10), nullptr);
    // The name lookup ignores letter case and returns the first whole-name match in list order. A
    // prefix gives 0.
    EXPECT_EQ(list.GetIIDFromName("arnica"), 4) << "the first in list order";
    EXPECT_EQ(list.GetIIDFromName("BELLADONNA"), 9);
    EXPECT_EQ(list.GetIIDFromName("Bella"), 0);
    // FindIndex counts from 0 and gives nullptr at or past the count and for negative indexes.
    EXPECT_EQ(list.FindIndex(2), list.GetTailPosition());
    EXPECT_EQ(list.FindIndex(3), nullptr);
    EXPECT_EQ(list.FindIndex(-1), nullptr);

    list.DeleteItem(9);
    // An unknown ID leaves the list as it is, so the count drops only from 3 to 2.
    list.DeleteItem(77);
    EXPECT_EQ(list.GetCount(), 2);
    // Each call takes the head off the list, and the call after the last item gives nullptr.
    EXPECT_EQ(list.GetFromFront(), &a);
    EXPECT_EQ(list.GetFromFront(), &c);
    EXPECT_EQ(list.GetFromFront(), nullptr);
}

}  // namespace
