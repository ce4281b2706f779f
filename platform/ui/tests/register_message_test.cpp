// Registered window messages: one number per name in the registered range, the same
// in every process whatever else it registered, different for different names.
#include "platform/ui/WindowMessages.h"

#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

// Each name is registered three times, once through the std::string overload, and every call must
// return the first number. The set then holds one entry per distinct number, so its size equals
// the eight names only if no two names share a number, including "ab" and "ba", which use the same
// letters.
TEST(RegisterWindowMessage, StablePerNameDistinctAcrossNames) {
    const char* names[] = {"TovricSelectProtocolMsg", "TaskbarCreated", "WM_ON_CHANNEL_DATA",
                           "ZRTLiveCtrl.Event", "a", "b", "ab", "ba"};
    std::set<UINT> numbers;
    for (const char* name : names) {
        const UINT n = RegisterWindowMessage(name);
        // 0xC000 to 0xFFFF is the range every registered number must fall in; a failure prints the
        // name.
        EXPECT_GE(n, 0xC000u) << name;
        EXPECT_LE(n, 0xFFFFu) << name;
        EXPECT_EQ(RegisterWindowMessage(name), n) << name;
        EXPECT_EQ(RegisterWindowMessage(std::string(name)), n) << name;
        numbers.insert(n);
    }
    EXPECT_EQ(numbers.size(), std::size(names));
}

// Names that differ only in letter case must get one number.
TEST(RegisterWindowMessage, NamesCompareWithoutCase) {
    EXPECT_EQ(RegisterWindowMessage("TovricMixedCaseMsg"), RegisterWindowMessage("TOVRICMIXEDCASEMSG"));
}

// Both give 0, the failure value; the cast selects the const char* overload rather than the
// std::string one.
TEST(RegisterWindowMessage, EmptyOrNullNameFails) {
    EXPECT_EQ(RegisterWindowMessage(static_cast<const char*>(nullptr)), 0u);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST(RegisterWindowMessage, CollidingNamesAreToldApart) {
    // Find two names that share a home number.
    std::string first, second;
    std::map<UINT, std::string> seen;
    // The map is keyed by home number, so emplace reports fresh as false on the first name whose
    // home number is already taken, which records both names and ends the loop. If home numbers
    // lie in the 16384 numbers checked above, a repeat must turn up within 16385 names, well under
    // the 200000 cap.
    for (int i = 0; second.empty() && i < 200000; ++i) {
        const std::string name = "collide-" + std::to_string(i);
        auto [it, fresh] = seen.emplace(WindowMessageHomeNumber(name.c_str()), name);
        if (!fresh) {
            first = it->second;
            second = name;
        }
    }
    ASSERT_FALSE(second.empty());
    // first is registered before second, so first takes its home number and second must get a
    // different one in the range; repeat calls return the same numbers.
    const UINT a = RegisterWindowMessage(first);
    const UINT b = RegisterWindowMessage(second);
    EXPECT_EQ(a, WindowMessageHomeNumber(first.c_str()));
    EXPECT_NE(a, b);
    EXPECT_GE(b, 0xC000u);
    EXPECT_EQ(RegisterWindowMessage(first), a);
    EXPECT_EQ(RegisterWindowMessage(second), b);
}

// The child registers 50 names the parent never does before asking for the shared name, so equal
// answers show the number depends on the name and not on what a process registered earlier.
TEST(RegisterWindowMessage, SameNumberInAnotherProcess) {
    tovtest::TempDir dir;
    const std::string file = dir.File("number");
    const pid_t child = tovtest::ForkChild([&] {
        // A different history of registrations must not change the answer.
        for (int i = 0; i < 50; ++i)
            RegisterWindowMessage("child-only-" + std::to_string(i));
        tovtest::WriteFile(file, std::to_string(RegisterWindowMessage("TovricCrossProcessMsg")));
        return 0;
    });
    ASSERT_EQ(tovtest::WaitChild(child), 0);
    EXPECT_EQ(tovtest::ReadFile(file), std::to_string(RegisterWindowMessage("TovricCrossProcessMsg")));
}

}  // namespace
