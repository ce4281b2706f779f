// The text of one ini file as lines: what the private-profile reader looks up and
// what its writer edits.
//
// A line is a section header ("[name]"), a key line ("name=value"), or anything
// else (comments starting with ';', blank lines, lines without '='); the last kind
// is never interpreted and never changed. Names compare case-insensitively (ASCII)
// after trimming blanks, both in the file and in the names asked for; values are
// trimmed. A key belongs to the nearest section header above it; key lines above
// the first header belong to no section. When a section or key appears twice,
// lookups take the first. Edits touch only the lines they must and keep every other
// line byte for byte with its own line ending.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovprofile {

class CIniText {
public:
    explicit CIniText(const std::string& text);

    // The trimmed value of the key (quotes kept); false when the key is missing.
    bool FindValue(std::string_view section, std::string_view key, std::string& value) const;
    // Section names in file order, each once (first spelling).
    std::vector<std::string> SectionNames() const;
    // Key names of a section in file order, each once; empty when it is missing.
    std::vector<std::string> KeyNames(std::string_view section) const;

    // Each edit returns whether the text changed.
    // Replaces the key's first line ("<name as spelled in the file>=value") or adds
    // "key=value" after the last key line of the section's first occurrence, or adds
    // the section at the end.
    bool SetValue(std::string_view section, std::string_view key, std::string_view value);
    bool DeleteKey(std::string_view section, std::string_view key);
    // Removes every occurrence of the section: its header and all lines up to the
    // next header.
    bool DeleteSection(std::string_view section);

    std::string Text() const;

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        std::string text;   // without its line ending
        std::string eol;    // "\r\n", "\n", or "" for a last line without one
        Kind kind = Kind::Other;
        std::string name;   // section or key name, trimmed
        std::string value;  // key value, trimmed
    };

    static void Classify(Line& line, std::string_view content);
    // Index range [begin, end) of the lines under each header of the section.
    std::vector<std::pair<std::size_t, std::size_t>> SectionRanges(std::string_view section) const;
    std::string LineEnding() const;

    std::vector<Line> m_lines;
};

bool EqualNoCase(std::string_view a, std::string_view b);
std::string_view TrimBlanks(std::string_view text);

}  // namespace tovprofile
