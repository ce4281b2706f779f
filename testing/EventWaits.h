// Waiting for events in widget and model tests. A test never runs the event loop
// for a fixed time and then asserts: on a loaded machine (sanitizers, a parallel
// ctest, a build beside it) what a quiet machine does in 100 ms can take seconds.
// It waits for the state it needs, bounded by kHang, which only a hang reaches.
//
//     ASSERT_TRUE(tovtest::WaitUntil([&] { return view.RowCount() == 3; }));
//
// To show that something does NOT happen, first let everything already posted be
// handled (PassPostedEvents), then assert: an event posted before the marker is
// delivered before it.
#pragma once

#include "testing/Waits.h"

#include <functional>

namespace tovtest {

// Runs this thread's event loop until done() holds; false when kHang passed first.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = kHang);

// Runs the event loop until every event posted to this thread before the call
// (queued signals, update requests, other posted events) has been delivered: a
// marker event is posted behind them and waited for.
bool PassPostedEvents();

}  // namespace tovtest
