// The second half of the road, run in a process of its own: the session model on
// the application folder's session database, a viewer model on one stored session
// (as the session viewer selects it), the session report written, and the page
// printed to PDF through the viewer's print command. What it found goes
// out as lines of text that the first process reads back (FormatReview,
// ParseReview).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace road {

struct ReviewedTrace {
    std::string point;
    long peak = 0;
    long hold = 0;
    long drop = 0;
    std::vector<std::int32_t> samples;
    bool operator==(const ReviewedTrace&) const = default;
};

// A picture of a trace row of the report page.
struct ReviewedImage {
    std::string path;
    bool png = false;   // it decodes as PNG
};

struct Review {
    bool ok = false;
    std::string error;
    std::vector<ReviewedTrace> traces;   // in the viewer's order (TraceID)
    std::string page;                    // a copy of the report page written
    // The pictures of the page's trace rows, one per row, read before the
    // session model deletes the report pictures of its run.
    std::vector<ReviewedImage> images;
    std::string pdf;                     // the PDF printed
};

// Needs a QApplication. `pdf` empty: no printing.
Review ReviewSession(long clientId, long sessionId, const std::string& pdf);

// The pictures of the page's trace rows (rows holding a picture), in order.
std::vector<std::string> PictureRows(const std::string& page);

std::string FormatReview(const Review& review);
Review ParseReview(const std::string& text);

}  // namespace road
