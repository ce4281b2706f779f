// The text of one ini file: what the private-profile reader looks up and what its
// writer edits.
//
// A line is a section header ("[name]"), a key line ("name=value"), or anything
// else (comments starting with ';', blank lines, lines without '='); the last kind
// is never interpreted and never changed. Names compare case-insensitively (ASCII)
// after trimming blanks, both in the file and in the names asked for; values are
// trimmed. A key belongs to the nearest section header above it; key lines above
// the first header belong to no section. When a section or key appears twice,
// lookups take the first. Edits touch only the lines they must and keep every other
// byte, line endings included.
//
// Every operation is one pass over the text without a copy per line, so a look-up
// or a listing costs time in proportion to the file, however many sections and keys
// it holds (the file itself is capped where it is read).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tovprofile {

class CIniText {
public:
    explicit CIniText(std::string text);

    // The trimmed value of the key (quotes kept); false when the key is missing.
    bool FindValue(std::string_view section, std::string_view key, std::string& value) const;
    // Section names in file order, each once (first spelling).
    std::vector<std::string> SectionNames() const;
    // Key names of a section in file order, each once; empty when it is missing.
    std::vector<std::string> KeyNames(std::string_view section) const;

    // Whether a name or value reads back as SetValue wrote it (blanks around it
    // aside). A line break would end the line early and could add lines of its own
    // ("x\r\n[SerialPorts]..."); ']' ends a section's name; '=' ends a key's name,
    // and a key starting with ';' or '[' (after its blanks) reads as a comment or a
    // section header, a blank key as no key at all.
    static bool IsStorableSection(std::string_view section);
    static bool IsStorableKey(std::string_view key);
    static bool IsStorableValue(std::string_view value);

    // Each edit returns whether the text changed.
    // Replaces the key's first line ("<name as spelled in the file>=value") or adds
    // "key=value" after the last key line of the section's first occurrence, or adds
    // the section at the end.
    bool SetValue(std::string_view section, std::string_view key, std::string_view value);
    bool DeleteKey(std::string_view section, std::string_view key);
    // Removes every occurrence of the section: its header and all lines up to the
    // next header.
    bool DeleteSection(std::string_view section);

    const std::string& Text() const { return m_text; }

private:
    enum class Kind { Other, Section, Key };
    // One line as offsets into m_text; names and values point into it.
    struct Line {
        std::size_t begin = 0;    // the line's first byte (after a leading byte-order mark)
        std::size_t end = 0;      // end of its content, before the line ending
        std::size_t next = 0;     // the next line's first byte
        Kind kind = Kind::Other;
        std::string_view name;    // section or key name, trimmed
        std::string_view value;   // key value, trimmed
    };

    // Reads the line starting at `pos`; false at the end of the text.
    bool NextLine(std::size_t pos, Line& line) const;
    std::string LineEnding() const;
    // Drops the lines `drop` says to drop; whether any went.
    template <class Drop>
    bool DropLines(Drop drop);

    std::string m_text;
};

std::string_view TrimBlanks(std::string_view text);

}  // namespace tovprofile
