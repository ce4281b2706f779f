/*
 * Converts the framework's '|'-separated filter strings into Qt name filters in two steps. It
 * first parses the string into label and pattern pairs, then rebuilds each label with its real
 * patterns in parentheses. It also appends a default extension to file names that have none.
 */
#include "platform/ui/FileFilter.h"

namespace {

// Keeps empty pieces and returns at least one: "a||b" split on '|' gives "a", "", "b", and ""
// gives one empty string.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    // Only spaces and tabs are trimmed, at both ends.
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string joined;
    for (const auto& p : parts) {
        if (!joined.empty())
            joined += separator;
        joined += p;
    }
    return joined;
}

}  // namespace

std::vector<FileFilter> ParseFileFilter(const std::string& filter) {
    // "||" ends the list; anything after it is not part of the filter.
    const auto end = filter.find("||");
    // Without "||", find gives npos and substr keeps the whole string, so an unterminated filter
    // still parses.
    const std::vector<std::string> parts = Split(filter.substr(0, end), '|');
    std::vector<FileFilter> filters;
    // Parts are read in pairs, and an odd last part (a label with no pattern list) is dropped:
    // "A|*.a|B" gives one filter.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        FileFilter f;
        f.label = parts[i];
        for (const auto& pattern : Split(parts[i + 1], ';')) {
            const std::string p = Trim(pattern);
            if (!p.empty())
                f.patterns.push_back(p);
        }
        // Only a pair empty on both sides is skipped; a label whose patterns are all blank is
        // kept, and ToQtNameFilters gives it "*".
        if (f.label.empty() && f.patterns.empty())
            continue;
        filters.push_back(std::move(f));
    }
    return filters;
}

std::vector<std::string> ToQtNameFilters(const std::vector<FileFilter>& filters) {
    std::vector<std::string> result;
    for (const auto& f : filters) {
        // "*.*" matched every file on Windows; here it would miss
        // names without a dot.
        std::vector<std::string> qtPatterns;
        // "*.*" becomes "*": "All Files (*.*)|*.*" turns into "All Files (*)".
        for (const auto& p : f.patterns)
            qtPatterns.push_back(p == "*.*" ? "*" : p);
        const std::string patterns = qtPatterns.empty() ? "*" : Join(qtPatterns, " ");
        std::string label = Trim(f.label);
        // Drop a trailing "(...)" group; the real patterns take its place.
        if (!label.empty() && label.back() == ')') {
            // Only a group that closes the label is dropped. "Text Files (*.txt)" with patterns
            // "*.txt;*.text" becomes "Text Files (*.txt *.text)", while "Files (old) list" keeps
            // its parentheses.
            const auto open = label.rfind('(');
            if (open != std::string::npos)
                label = Trim(label.substr(0, open));
        }
        // A label left empty becomes just the group, such as "(*.txt)".
        result.push_back(label.empty() ? "(" + patterns + ")" : label + " (" + patterns + ")");
    }
    return result;
}

std::string ToQtFilterString(const std::string& filter) {
    return Join(ToQtNameFilters(ParseFileFilter(filter)), ";;");
}

std::string ApplyDefaultExtension(const std::string& path, const std::string& ext) {
    // One leading dot is stripped, so ".mdb" and "mdb" both give "mdb".
    const std::string bare = (!ext.empty() && ext.front() == '.') ? ext.substr(1) : ext;
    // A path ending in '/' names a folder and gets no extension.
    if (bare.empty() || path.empty() || path.back() == '/')
        return path;
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Any dot in the last component counts, so "a/.hidden" and "report.v2" are left alone; a dot
    // in a folder name does not count, so "dir.d/notes" with ext "txt" becomes "dir.d/notes.txt".
    if (name.find('.') != std::string::npos)
        return path;
    return path + "." + bare;
}
