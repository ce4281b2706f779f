// The clock seam: the manual clock moves only when told, the tick count wraps at 32
// bits, the process-wide slot installs and restores, and the system clock is sane.
#include "platform/base/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Advance takes milliseconds and AdvanceNs nanoseconds. Both move the monotonic and the wall clock
// together, starting from 0 and from the fixed wall time checked below.
TEST(ManualClockTest, MovesOnlyWhenTold) {
    ManualClock clock;
    EXPECT_EQ(clock.MonotonicNs(), 0);
    EXPECT_EQ(clock.WallTimeMs(), 946684800000);   // 2000-01-01 00:00:00 UTC
    clock.Advance(1500);
    EXPECT_EQ(clock.MonotonicMs(), 1500);
    EXPECT_EQ(clock.WallTimeMs(), 946684801500);
    clock.Advance(-100);   // time does not run backwards
    EXPECT_EQ(clock.MonotonicMs(), 1500);
    clock.AdvanceNs(600000);   // 0.6 ms: the wall clock has not crossed a millisecond
    EXPECT_EQ(clock.WallTimeMs(), 946684801500);
    clock.AdvanceNs(600000);
    // 1500 ms plus two steps of 0.6 ms is 1501.2 ms, so the nanosecond count is exact while the
    // wall clock drops the fraction.
    EXPECT_EQ(clock.MonotonicNs(), 1501200000);
    EXPECT_EQ(clock.WallTimeMs(), 946684801501);

    // Sleep blocks nothing here: it advances the clock and adds to SleptMs, so 1501 + 250 + 50
    // gives 1801.
    clock.Sleep(250);
    clock.Sleep(50);
    EXPECT_EQ(clock.SleptMs(), 300);
    EXPECT_EQ(clock.MonotonicMs(), 1801);

    // Setting the wall clock leaves the monotonic clock alone.
    clock.SetWallTimeMs(0);
    EXPECT_EQ(clock.Now(), 0);
    EXPECT_EQ(clock.MonotonicMs(), 1801);
    clock.SetWallTimeMs(-1);   // whole seconds round down also before 1970
    // Now reports whole seconds, so -1 ms floors to -1 rather than truncating to 0.
    EXPECT_EQ(clock.Now(), -1);
}

// GetTickCount keeps only the low 32 bits of the monotonic milliseconds.
TEST(ManualClockTest, TickCountWrapsAt32Bits) {
    ManualClock clock;
    // 0xFFFFFFFF - 9 is 0xFFFFFFF6; 20 more milliseconds pass 2^32 and leave 10.
    clock.Advance(0xFFFFFFFFll - 9);
    const std::uint32_t before = clock.GetTickCount();
    EXPECT_EQ(before, 0xFFFFFFF6u);
    clock.Advance(20);
    const std::uint32_t after = clock.GetTickCount();
    EXPECT_EQ(after, 10u);
    EXPECT_EQ(after - before, 20u);   // elapsed ticks by unsigned subtraction
}

TEST(ManualClockTest, LocalTimeUsesTheFixedZone) {
    ManualClock clock;
    // A fixed offset of minus five hours, with no daylight-saving changes.
    clock.SetUtcOffset(-5 * 3600);
    clock.SetLocalTime(2024, 2, 29, 23, 30, 0);
    EXPECT_EQ(clock.Now(), 1709267400);   // 2024-03-01 04:30:00 UTC
    const std::tm local = clock.LocalTime();
    // tm counts years from 1900, months from 0 and weekdays from Sunday as 0, so 124, 1 and 4 mean
    // 2024, February and Thursday.
    EXPECT_EQ(local.tm_year, 124);
    EXPECT_EQ(local.tm_mon, 1);
    EXPECT_EQ(local.tm_mday, 29);
    EXPECT_EQ(local.tm_hour, 23);
    EXPECT_EQ(local.tm_min, 30);
    EXPECT_EQ(local.tm_wday, 4);

    // FromLocalTime inverts LocalTime and normalizes fields that are out of range, as the next
    // case shows.
    EXPECT_EQ(clock.FromLocalTime(local), clock.Now());
    std::tm overflow = local;
    overflow.tm_mday = 30;   // 30 February is 1 March
    EXPECT_EQ(clock.FromLocalTime(overflow), clock.Now() + 86400);
}

// GetClock falls back to a SystemClock. Each ScopedClock installs its clock and puts back the
// previous one when it ends, so scopes nest.
TEST(ClockSlotTest, InstallsAndRestores) {
    EXPECT_NE(dynamic_cast<SystemClock*>(&GetClock()), nullptr);
    ManualClock outer;
    ManualClock inner;
    {
        ScopedClock a(outer);
        EXPECT_EQ(&GetClock(), &outer);
        {
            ScopedClock b(inner);
            EXPECT_EQ(&GetClock(), &inner);
        }
        EXPECT_EQ(&GetClock(), &outer);
    }
    EXPECT_NE(dynamic_cast<SystemClock*>(&GetClock()), nullptr);
    // SetClock installs without any restore, and nullptr returns the slot to the system clock.
    SetClock(&outer);
    EXPECT_EQ(&GetClock(), &outer);
    SetClock(nullptr);
    EXPECT_NE(dynamic_cast<SystemClock*>(&GetClock()), nullptr);
}

// Three threads poll the installed clock while the main thread advances it 20000 times by 1 µs;
// any reading lower than the previous one counts as backwards.
TEST(ClockSlotTest, ReadersSeeAMonotonicClockWhileItMoves) {
    ManualClock clock;
    ScopedClock scoped(clock);
    std::atomic<bool> stop{false};
    std::atomic<int> backwards{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            std::int64_t last = 0;
            while (!stop.load()) {
                const std::int64_t now = GetClock().MonotonicNs();
                if (now < last)
                    ++backwards;
                last = now;
            }
        });
    }
    for (int i = 0; i < 20000; ++i)
        clock.AdvanceNs(1000);
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(backwards.load(), 0);
    // 20000 steps of 1000 ns make 20,000,000 ns.
    EXPECT_EQ(clock.MonotonicNs(), 20000000);
}

TEST(SystemClockTest, BehavesLikeTheSystem) {
    SystemClock clock;
    const std::int64_t start = clock.MonotonicNs();
    clock.Sleep(20);
    EXPECT_GE(clock.MonotonicNs() - start, 20000000);
    // The wall clock is compared with std::time to within two seconds, which leaves room for a
    // second boundary falling between the two calls.
    EXPECT_NEAR(double(clock.WallTimeMs()) / 1000.0, double(std::time(nullptr)), 2.0);
    const std::time_t now = clock.Now();
    EXPECT_EQ(clock.FromLocalTime(clock.ToLocalTime(now)), now);
}

}  // namespace
