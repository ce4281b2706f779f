// The placement text: ten integers out, exactly ten integers in.
#include "platform/profile/WindowPlacement.h"

#include <gtest/gtest.h>

namespace {

// Compares two placements by their formatted text, so only the ten numbers that
// FormatWindowPlacement writes take part; any member outside those ten is not compared.
bool Same(const WINDOWPLACEMENT& a, const WINDOWPLACEMENT& b) {
    return FormatWindowPlacement(a) == FormatWindowPlacement(b);
}

TEST(WindowPlacementTest, MaximisedWindowRoundTrips) {
    WINDOWPLACEMENT wp;
    wp.flags = WPF_RESTORETOMAXIMIZED;
    wp.showCmd = SW_SHOWMAXIMIZED;
    wp.ptMinPosition = {-1, -1};
    wp.ptMaxPosition = {-8, -8};
    wp.rcNormalPosition = {22, 33, 1046, 801};
    const std::string text = FormatWindowPlacement(wp);
    // The text runs flags, showCmd, the minimised point, the maximised point, then left, top,
    // right and bottom of the normal rectangle, joined by colons, with negative numbers kept as
    // written.
    EXPECT_EQ(text, "2:3:-1:-1:-8:-8:22:33:1046:801");

    WINDOWPLACEMENT back;
    ASSERT_TRUE(ParseWindowPlacement(text, back));
    EXPECT_EQ(back.flags, 2u);
    EXPECT_EQ(back.showCmd, 3u);
    EXPECT_EQ(back.ptMaxPosition.x, -8);
    EXPECT_EQ(back.rcNormalPosition.bottom, 801);
    EXPECT_TRUE(Same(back, wp));
}

TEST(WindowPlacementTest, AcceptsWhatScanfWouldRead) {
    struct Case {
        const char* text;
        const char* normalised;
    } cases[] = {
        {"0:1:0:0:0:0:0:0:500:180", "0:1:0:0:0:0:0:0:500:180"},
        {"+0:1: -2:3:4:5:6:7:8: 9 ", "0:1:-2:3:4:5:6:7:8:9"},
        {"0:1:2147483647:-2147483648:0:0:0:0:0:0", "0:1:2147483647:-2147483648:0:0:0:0:0:0"},
    };
    // Each case pairs accepted input with the text that formatting gives back: a leading plus sign
    // and blanks around a number are read and then dropped, and both 32-bit extremes survive the
    // round trip unchanged.
    for (const Case& c : cases) {
        WINDOWPLACEMENT wp;
        ASSERT_TRUE(ParseWindowPlacement(c.text, wp)) << c.text;
        EXPECT_EQ(FormatWindowPlacement(wp), c.normalised);
    }
}

TEST(WindowPlacementTest, RejectsMalformedTextAndLeavesThePlacementAlone) {
    const char* bad[] = {
        "",
        "0:1:0:0:0:0:0:0:500",              // nine numbers
        "0:1:0:0:0:0:0:0:500:180:7",        // eleven
        "0:1:0:0:0:0:0:0:500:abc",
        "a:1:0:0:0:0:0:0:500:180",
        "0:1:0:0:0:0:0:0:500:180x",         // trailing junk
        "0:1:0:0:0:0:0:0:500:180:",
        "0;1;0;0;0;0;0;0;500;180",
        "0:1:0:0:0:0:0::500:180",
        "0:1:0:0:0:0:0:0:500:-",
        "0:1:0:0:0:0:0:0:500:2147483648",   // beyond 32 bits
        "0:1:0:0:0:0:0:0:500:1 8",
    };
    // The placement is given known values before the loop, and every rejected text must leave it
    // exactly as it was, so the parser may write into it only after all ten numbers have been
    // read.
    WINDOWPLACEMENT wp;
    wp.flags = 2;
    wp.showCmd = 3;
    wp.rcNormalPosition = {1, 2, 3, 4};
    const std::string before = FormatWindowPlacement(wp);
    for (const char* text : bad) {
        EXPECT_FALSE(ParseWindowPlacement(text, wp)) << '"' << text << '"';
        EXPECT_EQ(FormatWindowPlacement(wp), before) << text;
    }
}

}  // namespace
