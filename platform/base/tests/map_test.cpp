// The hash map's enumeration order is a contract (statements are written in it), so
// these tests pin the exact order for known keys, not just membership.
#include "platform/base/Map.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

template<class Map>
std::vector<typename Map::key_type> Keys(const Map& map) {
    std::vector<typename Map::key_type> keys;
    typename Map::key_type key{};
    typename Map::value_type value{};
    POSITION pos = map.GetStartPosition();
    while (pos) {
        map.GetNextAssoc(pos, key, value);
        keys.push_back(key);
    }
    return keys;
}

using IntKeys = std::vector<int>;

TEST(MapTest, HashesAreTheFrameworksOwn) {
    EXPECT_EQ(HashKey(0), 0u);
    EXPECT_EQ(HashKey(15), 0u);
    EXPECT_EQ(HashKey(16), 1u);
    EXPECT_EQ(HashKey(17 * 16), 17u);
    EXPECT_EQ(HashKey(-1), 0x0FFFFFFFu);    // the 32-bit pattern, shifted
    EXPECT_EQ(HashKey(-16L), 0x0FFFFFFFu);  // a 64-bit long is cut to 32 bits first
    EXPECT_EQ(HashKey(std::string()), 0u);
    EXPECT_EQ(HashKey(std::string("a")), 97u);
    EXPECT_EQ(HashKey(std::string("ab")), 97u * 33 + 98);
    // Bytes above 127 count as negative chars.
    EXPECT_EQ(HashKey(std::string("\xC3")), static_cast<UINT>(-61));
    EXPECT_EQ(HashKey(std::string("\xC3" "a")), static_cast<UINT>(-61) * 33u + 97u);
}

struct OrderCase {
    const char* name;
    std::vector<int> inserted;
    std::vector<int> enumerated;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class MapOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(MapOrderTest, EnumeratesBucketsInOrderNewestFirst) {
    CMap<int, int, std::string, const std::string&> map;
    for (int key : GetParam().inserted)
        map[key] = std::to_string(key);
    EXPECT_EQ(Keys(map), GetParam().enumerated);
    EXPECT_EQ(map.GetCount(), static_cast<int>(GetParam().enumerated.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Orders, MapOrderTest,
    ::testing::Values(
        OrderCase{"SmallKeysShareBucket0", {0, 1, 2}, {2, 1, 0}},
        OrderCase{"Keys16To18InBucket1", {16, 17, 18}, {18, 17, 16}},
        OrderCase{"BucketsAscending", {16, 0, 32, 1}, {1, 0, 16, 32}},
        // 17 * 16 hashes to 17, which wraps to bucket 0 and goes before key 0.
        OrderCase{"WrapsToBucket0", {0, 17 * 16, 16}, {17 * 16, 0, 16}},
        // Bucket 16 (keys 256..271) comes last, after bucket 1.
        OrderCase{"LastBucket", {256, 16, 0}, {0, 16, 256}},
        // Re-setting a present key keeps its place.
        OrderCase{"ResetKeepsPlace", {0, 1, 2, 0, 1}, {2, 1, 0}},
        // -1 is 0xFFFFFFFF: hash 0x0FFFFFFF, bucket 268435455 % 17 = 15, as 240.
        OrderCase{"NegativeKey", {240, -1, 0}, {0, -1, 240}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(MapTest, RemovingKeepsTheOrderOfTheOthers) {
    CMap<int, int> map;
    for (int key : {0, 1, 2, 3, 16, 17})
        map.SetAt(key, key * 10);
    EXPECT_EQ(Keys(map), (IntKeys{3, 2, 1, 0, 17, 16}));
    EXPECT_TRUE(map.RemoveKey(2));
    EXPECT_TRUE(map.RemoveKey(17));
    EXPECT_FALSE(map.RemoveKey(2));
    EXPECT_FALSE(map.RemoveKey(99));
    EXPECT_EQ(Keys(map), (IntKeys{3, 1, 0, 16}));
    map[2] = 20;   // comes back at the front of its bucket
    EXPECT_EQ(Keys(map), (IntKeys{2, 3, 1, 0, 16}));
}

TEST(MapTest, LooksUpInsertsAndRemovesDuringEnumeration) {
    CMap<long, long, int*, int*> map;
    int a = 1;
    int* found = &a;
    EXPECT_FALSE(map.Lookup(5, found));
    EXPECT_EQ(found, &a);   // untouched on a miss
    EXPECT_EQ(map[5], nullptr);   // default value inserted
    EXPECT_EQ(map.GetCount(), 1);
    map.SetAt(5, &a);
    EXPECT_TRUE(map.Lookup(5, found));
    EXPECT_EQ(found, &a);

    for (long key = 0; key < 40; ++key)
        map[key] = &a;
    POSITION pos = map.GetStartPosition();
    long key = 0;
    int* value = nullptr;
    while (pos) {
        map.GetNextAssoc(pos, key, value);
        if (key % 2 == 0) {
            EXPECT_TRUE(map.RemoveKey(key));
        }
    }
    EXPECT_EQ(map.GetCount(), 20);
    EXPECT_FALSE(map.Lookup(4, found));
    EXPECT_TRUE(map.Lookup(5, found));
}

TEST(MapTest, TableSizeAndRemoveAll) {
    CMap<int, int> map;
    EXPECT_EQ(map.GetHashTableSize(), 17u);
    EXPECT_TRUE(map.GetStartPosition() == nullptr);
    EXPECT_TRUE(map.InitHashTable(257));
    EXPECT_EQ(map.GetHashTableSize(), 257u);
    for (int key : {0, 16, 17 * 16, 257 * 16})
        map[key] = 1;
    // With 257 buckets key 17*16 stays in bucket 17; 257*16 wraps to bucket 0.
    EXPECT_EQ(Keys(map), (IntKeys{257 * 16, 0, 16, 17 * 16}));
    EXPECT_FALSE(map.InitHashTable(17));   // not while holding keys
    EXPECT_EQ(map.GetHashTableSize(), 257u);
    map.RemoveAll();
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    EXPECT_EQ(map.GetHashTableSize(), 257u);
    EXPECT_FALSE(map.InitHashTable(0));
    EXPECT_TRUE(map.InitHashTable(3, false));
    map[1] = 1;
    map[16] = 1;   // bucket 1
    map[48] = 1;   // hash 3, bucket 0
    EXPECT_EQ(Keys(map), (IntKeys{48, 1, 16}));
}

struct IdentityHash {
    UINT operator()(int key) const { return static_cast<UINT>(key); }
};

TEST(MapTest, AMapOfItsOwnHashSpreadsItsKeysOverMoreBucketsWhenAsked) {
    CMap<int, int, int, int, IdentityHash> map;
    for (int key = 0; key < 6; ++key)
        map[key] = key * 10;
    EXPECT_EQ(Keys(map), (IntKeys{0, 1, 2, 3, 4, 5})) << "one bucket each";
    EXPECT_FALSE(map.RehashTable(0));
    EXPECT_EQ(map.GetHashTableSize(), 17u);
    // Taken in enumeration order, each to the front of its new bucket.
    ASSERT_TRUE(map.RehashTable(3));
    EXPECT_EQ(map.GetHashTableSize(), 3u);
    EXPECT_EQ(Keys(map), (IntKeys{3, 0, 4, 1, 5, 2}));
    EXPECT_EQ(map.GetCount(), 6);
    for (int key = 0; key < 6; ++key) {
        int value = -1;
        EXPECT_TRUE(map.Lookup(key, value));
        EXPECT_EQ(value, key * 10);
    }
    map[6] = 60;   // bucket 0, at its front
    EXPECT_EQ(Keys(map), (IntKeys{6, 3, 0, 4, 1, 5, 2}));
    EXPECT_TRUE(map.RemoveKey(3));
    EXPECT_EQ(Keys(map), (IntKeys{6, 0, 4, 1, 5, 2}));
}

TEST(MapTest, StringKeysFollowTheirHash) {
    CMap<std::string, int> map;
    // "a" = 97 % 17 = 12, "b" = 98 % 17 = 13, "r" = 114 % 17 = 12.
    map["b"] = 2;
    map["a"] = 1;
    map["r"] = 3;
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"r", "a", "b"}));
    int value = 0;
    EXPECT_TRUE(map.Lookup("a", value));
    EXPECT_EQ(value, 1);
}

}  // namespace
