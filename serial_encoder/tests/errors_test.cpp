// Error texts and their display, Delay and the version.
#include "platform/base/Clock.h"
#include "serial_encoder/Ostlink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

namespace {

// The main text of kind 4, shared by the cases below, which append the code line and any sub-text
// to it.
constexpr const char* kOpenText = "Failed to open COM port. Check COM port settings.";
constexpr const char* kDeviceText = "Comm. device error detected.";

// Each case expects the kind's main text, then "\nError code = N", then either ":\n" and a
// sub-text for a known code or a closing period. Code 0 on kind 16 leaves the main text alone. The
// kind 21 case shows that the same code -2 gets no sub-text outside kinds 4 and 16.
TEST(CommErrorText, MainTextCodeAndSubText) {
    const struct { int kind; int code; std::string text; } cases[] = {
        {4, -2, std::string(kOpenText) + "\nError code = -2:\nComm. device already open."},
        {4, -12, std::string(kOpenText) + "\nError code = -12:\nDevice baudrate unsupported."},
        {4, 2, std::string(kOpenText) + "\nError code = 2."},
        {16, 24, std::string(kDeviceText) + "\nError code = 24:\nHardware break and framing errors detected."},
        {16, 256, std::string(kDeviceText) + "\nError code = 256:\nSend queue full; unable to transmit character."},
        {16, 3, std::string(kDeviceText) + "\nError code = 3."},
        {16, 0, kDeviceText},
        {21, -2, "Comm. packet is corrupt.\nError code = -2."},   // sub-texts belong to kinds 4 and 16
        {20, -1, "Transmit comm. character failure.\nError code = -1."},
        {1, 0, "Invalid comm. channel id."},
        {24, 0, "Encoder type auto-detect failure."},
        {27, 0, "Invalid comm. device id."},
    };
    // The 300-character buffer is larger than any expected text, so none of these cases is cut
    // short.
    for (const auto& c : cases) {
        char buffer[300];
        ASSERT_EQ(GetCommErrorText(buffer, sizeof(buffer), c.kind, c.code), 0) << c.kind << "/" << c.code;
        EXPECT_EQ(std::string(buffer), c.text) << c.kind << "/" << c.code;
    }
}

// The 'x' fill proves that an unknown kind still writes an empty string before the call returns
// -1.
TEST(CommErrorText, KindsOutsideTheTableAndSmallBuffers) {
    char buffer[64];
    for (int kind : {0, 28, -1}) {
        std::memset(buffer, 'x', sizeof(buffer));
        EXPECT_EQ(GetCommErrorText(buffer, sizeof(buffer), kind, 0), -1) << kind;
        EXPECT_EQ(buffer[0], '\0') << kind;
    }
    // A null buffer fails even with a non-zero size.
    EXPECT_EQ(GetCommErrorText(nullptr, 10, 1, 0), -1);
    std::memset(buffer, '~', sizeof(buffer));
    // With size 0 nothing is written: the '~' at index 0 survives.
    EXPECT_EQ(GetCommErrorText(buffer, 0, 1, 0), -1);
    EXPECT_EQ(buffer[0], '~');

    // The buffer gets size - 1 characters and a NUL, and nothing beyond.
    const struct { int size; std::string text; } cuts[] = {
        {10, "Failed to"},
        {1, ""},
        {2, "F"},
    };
    // For size 10 the text "Failed to" is 9 characters plus the NUL. The '~' left at buffer[size]
    // proves nothing is written past the size. A cut text still returns 0.
    for (const auto& c : cuts) {
        std::memset(buffer, '~', sizeof(buffer));
        ASSERT_EQ(GetCommErrorText(buffer, c.size, 4, -2), 0) << c.size;
        EXPECT_EQ(std::string(buffer), c.text) << c.size;
        EXPECT_EQ(buffer[c.size], '~') << c.size;
    }
}

// Collects what the error handler was given; calls shows whether the handler ran at all.
struct Shown {
    int calls = 0;
    std::string text;
    std::string caption;
};

// Matches the handler signature; context is the Shown passed to SetCommErrorHandler.
void Record(const char* text, const char* caption, void* context) {
    auto* shown = static_cast<Shown*>(context);
    ++shown->calls;
    shown->text = text;
    shown->caption = caption;
}

// Kind 0 has no text, so ShowCommError returns -1 without calling the handler, and calls stays at
// 1.
TEST(ShowCommError, GoesToTheProgramsHandlerOrToStandardError) {
    Shown shown;
    SetCommErrorHandler(Record, &shown);
    EXPECT_EQ(ShowCommError(4, -2), 0);
    EXPECT_EQ(shown.calls, 1);
    EXPECT_EQ(shown.text, std::string(kOpenText) + "\nError code = -2:\nComm. device already open.");
    EXPECT_EQ(shown.caption, "Ostrand Interface Library - Comm. Error");
    EXPECT_EQ(ShowCommError(0, 0), -1);
    EXPECT_EQ(shown.calls, 1);

    // Clearing the handler sends the next message to standard error. It also keeps later calls
    // from reaching this Shown after it goes out of scope.
    SetCommErrorHandler(nullptr, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowCommError(16, 0), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Ostrand Interface Library - Comm. Error"), std::string::npos);
    EXPECT_NE(err.find(kDeviceText), std::string::npos);
}

TEST(Delay, WaitsTheWholeTimeOnTheMonotonicClock) {
    {
        // While the ScopedClock lives, Delay's waits go to the manual clock, so the large cases
        // finish at once.
        ManualClock manual;
        ScopedClock scoped(manual);
        // 0xFFFFFFFF must come back as 4294967295 ms slept: the full unsigned range is kept,
        // neither truncated nor turned negative.
        const struct { unsigned ms; std::int64_t slept; } cases[] = {
            {0, 0}, {1, 1}, {50, 50}, {70000, 70000}, {0xFFFFFFFFu, 0xFFFFFFFFLL}};
        for (const auto& c : cases) {
            std::int64_t before = manual.SleptMs();
            EXPECT_EQ(Delay(c.ms), 0);
            EXPECT_EQ(manual.SleptMs() - before, c.slept) << c.ms;
        }
    }
    // Once the manual clock's scope has ended, Delay waits in real time; this is measured on
    // steady_clock.
    auto start = std::chrono::steady_clock::now();
    Delay(15);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
}

TEST(Version, IsThree) { EXPECT_EQ(GetOstlinkVersion(), 3); }

}  // namespace
