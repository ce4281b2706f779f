// What programs sent to a test's message listener, all of it: a line the test
// sends itself comes after every line sent before it. The listener takes one
// connection a pass of the event loop and reads it from the next pass on, so a
// connection made after another's lines were handed over is read after them.
#pragma once

#include "platform/ipc/LocalMessages.h"
#include "testing/EventWaits.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tovtest {

// Takes the lines the listener of `name` has put in `lines` (its handler appends
// each) up to now, once a marker line sent now has come behind them.
inline std::vector<std::string> TakeLinesSent(const std::string& name, std::vector<std::string>& lines) {
    const std::string marker = "end-of-test-lines";
    EXPECT_TRUE(SendMessageLines(name, {marker}));
    EXPECT_TRUE(WaitUntil([&] { return !lines.empty() && lines.back() == marker; }));
    std::vector<std::string> sent = std::exchange(lines, {});
    if (!sent.empty() && sent.back() == marker)
        sent.pop_back();
    return sent;
}

}  // namespace tovtest
