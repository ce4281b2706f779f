// What the benchmark programs build their work from: a database of a kind made from
// the schema the programs ship with, a protocol database's points spread over a
// picture, a body-like anatomy picture, and a stored trace.
#pragma once

#include <memory>
#include <string>

class CDib;
class CMeasurementTrace;

namespace bench {

// A new database at `path` from the shipped schema "resources/<kind>.sql"
// ("protocol", "session"), with `rows` run after it; false when it was not made.
bool MakeDatabase(const std::string& path, const char* kind, const std::string& rows = {});

// The rows that stored sessions, traces and tray items refer to, parents first, as
// the program writes them: client 1 ("Doe, Jane"), tester 1 ("Eva Zeller"), hold
// tray 1 ("Tray A"), and sessions 1 to `sessions` of that client and tester. SQL for
// MakeDatabase(..., "session", ...).
std::string SessionRows(int sessions);

// The meridian "LU" (MID 1) and `count` points on image `imageId`, numbered from
// PID 1 and spread over a picture of width x height pixels.
std::string PointRows(int imageId, int count, int width, int height);

// An 8-bit picture of width x height pixels with a grey colour table: a white
// ground, a shaded body within `bodyRadius` of the centre (half as wide as high),
// and fine lines over both.
void MakeBodyPicture(CDib& picture, int width, int height, int bodyRadius);

// Trace `t` of a run, with `samples` samples: "Item <t> of the test run" at point
// "LI <t % 20 + 1>", peak 800 + t, hold 500, drop 30, created at tick 1000 + t.
// No item, point or other id is set.
std::unique_ptr<CMeasurementTrace> MakeTrace(int t, int samples);

}  // namespace bench
