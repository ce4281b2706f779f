// File-dialog filters and default extensions. The system writes filters in the
// framework's form, pairs of label and pattern list separated by '|' and ended by
// "||": "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||". Qt wants one entry per
// filter whose patterns stand in parentheses at the end of the label, separated by
// spaces: "Text Files (*.txt)". Qt reads the patterns from that trailing group, so a
// label whose group differs from its pattern list gets the list put in its place.
#pragma once

#include <string>
#include <vector>

struct FileFilter {
    std::string label;                  // "Text Files (*.txt)"
    std::vector<std::string> patterns;  // {"*.txt"}
};

// The pairs of a framework filter string; a trailing label without patterns is dropped.
std::vector<FileFilter> ParseFileFilter(const std::string& filter);
// One Qt name filter per entry, in order.
std::vector<std::string> ToQtNameFilters(const std::vector<FileFilter>& filters);
// The whole filter in Qt's ";;"-joined form.
std::string ToQtFilterString(const std::string& filter);

// `path` with ".ext" appended when its file name has no extension; `ext` may be given
// with or without the dot; an empty `ext` or `path` leaves the path as it is.
std::string ApplyDefaultExtension(const std::string& path, const std::string& ext);
