// Waiting for events in widget and model tests. A test never runs the event loop
// for a fixed time and then asserts: on a loaded machine (sanitizers, a parallel
// ctest, a build beside it) what a quiet machine does in 100 ms can take seconds.
// It waits for the state it needs, bounded by kHang, which only a hang reaches.
//
//     ASSERT_TRUE(tovtest::WaitUntil([&] { return view.RowCount() == 3; }));
//
// To show that something does NOT happen, first let everything already posted be
// handled (PassPostedEvents), then assert: an event posted before the marker is
// delivered before it. What a widget shows is read at its paint: WaitForPaint
// waits for the paint that follows a change.
#pragma once

#include "testing/Waits.h"

#include <functional>

class QWidget;

namespace tovtest {

// Runs this thread's event loop until done() holds; false when kHang passed first.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = kHang);

// Runs the event loop until every event posted to this thread before the call
// (queued signals, update requests, other posted events) has been delivered, and
// the window system's events queued by then with what they posted (a resize and
// its layout): a marker event is posted behind them and waited for, twice. An
// event posted by a posted event's handler may come later: wait for its state.
bool PassPostedEvents();

// Runs cause() (an update(), a show(), a change the widget draws), then the event
// loop until `widget` has been painted after it and what the paint posted has been
// handled; false when kHang passed first (a hidden widget is never painted).
bool WaitForPaint(QWidget* widget, const std::function<void()>& cause);

// For a test whose input is a time (keys typed some time after a click): runs the
// event loop while `span` passes. A timer of this thread due well within the span
// has run by the return, since a timer started now for the span runs after it (a
// coarse timer may run up to 5% of its interval late); what else happened
// meanwhile is no ground for an assertion.
bool PassTime(std::chrono::milliseconds span);

}  // namespace tovtest
