// String tables: lookup by ID, later tables override earlier ones, a withdrawn table
// uncovers what it hid, and registration is safe from many threads at once.
#include "platform/ui/StringTable.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// 61003 has an empty text so that a found but empty entry can be told from a missing one.
const StringResource kLibrary[] = {
    {61001, "Internal database error occurred."},
    {61002, "Can't find the last database file: "},
    {61003, ""},
};
// Registered during static initialisation, as modules do.
const StringTableRegistrar kLibraryRegistrar(kLibrary, std::size(kLibrary));

TEST(StringTable, LoadsRegisteredTexts) {
    EXPECT_EQ(LoadString(61001), "Internal database error occurred.");
    // The out string starts as "stale" to show that LoadString overwrites it.
    std::string text = "stale";
    EXPECT_TRUE(LoadString(61002, text));
    EXPECT_EQ(text, "Can't find the last database file: ");
    // Present but empty is still present.
    EXPECT_TRUE(LoadString(61003, text));
    EXPECT_EQ(text, "");
}

// For a missing id the out string is cleared rather than left "stale", and the one-argument form
// returns empty, just as it does for the empty text at 61003.
TEST(StringTable, MissingIdIsEmptyAndFalse) {
    std::string text = "stale";
    EXPECT_FALSE(LoadString(61999, text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(LoadString(61999), "");
}

// While the scoped registrar lives, its 61001 wins over the library's and 61002 still comes from
// the library; once it is destroyed, 61001 reverts and 61004 is gone.
TEST(StringTable, LaterTableOverridesAndWithdrawingUncovers) {
    static const StringResource kProgram[] = {{61001, "Program's own text"}, {61004, "Only here"}};
    {
        StringTableRegistrar registrar(kProgram, std::size(kProgram));
        EXPECT_EQ(LoadString(61001), "Program's own text");
        EXPECT_EQ(LoadString(61004), "Only here");
        EXPECT_EQ(LoadString(61002), "Can't find the last database file: ");
    }
    EXPECT_EQ(LoadString(61001), "Internal database error occurred.");
    EXPECT_EQ(LoadString(61004), "");
}

// Each of eight threads registers its own 200 ids, 70000 + t * 200 + i, so thread 0 owns 70000 to
// 70199 and thread 7 owns 71400 to 71599 with no overlap. Each thread then looks up the next
// thread's ids, which may not be registered yet, so those results are not checked.
TEST(StringTable, ConcurrentRegistrationAndLookup) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 200;
    std::vector<std::vector<StringResource>> tables(kThreads);
    std::vector<std::vector<std::string>> texts(kThreads);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kPerThread; ++i)
            texts[t].push_back("text " + std::to_string(t) + "." + std::to_string(i));
    // All texts are built before any c_str is taken, so no later push_back can move the strings
    // the tables point to.
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kPerThread; ++i)
            tables[t].push_back({static_cast<UINT>(70000 + t * kPerThread + i), texts[t][i].c_str()});

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            RegisterStringTable(tables[t].data(), tables[t].size());
            for (int i = 0; i < kPerThread; ++i)
                LoadString(static_cast<UINT>(70000 + ((t + 1) % kThreads) * kPerThread + i));
        });
    for (auto& th : threads)
        th.join();
    // Steps of 37 sample rows 0, 37, 74, 111, 148 and 185 of each thread's table.
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kPerThread; i += 37)
            EXPECT_EQ(LoadString(static_cast<UINT>(70000 + t * kPerThread + i)), texts[t][i]);
    // Tables are withdrawn by the pointer they were registered with; afterwards 70000 finds
    // nothing.
    for (int t = 0; t < kThreads; ++t)
        UnregisterStringTable(tables[t].data());
    EXPECT_EQ(LoadString(70000), "");
}

}  // namespace
