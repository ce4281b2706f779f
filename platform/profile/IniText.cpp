/*
 * Parses and edits ini text held as one string by walking it line by line. NextLine classifies the
 * line at an offset as a section header, a key line or other, giving offsets and views into
 * m_text. Every lookup, listing and edit is a loop that feeds line.next back into NextLine and
 * tracks whether the last header matched the asked-for section. Edits either splice bytes into
 * m_text (SetValue) or rebuild it from the lines a predicate keeps (DropLines). Line views point
 * into m_text, so each edit changes the text only after its loop is done or just before returning.
 */
#include "platform/profile/IniText.h"

#include "platform/base/Strings.h"

#include <set>

namespace tovprofile {

namespace {

// Blanks exclude '\n', which ends a line in NextLine, so '\n' never occurs inside a line's
// content; a stray '\r' at a line's edge is trimmed like any blank.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The byte-order mark is skipped only at offset 0, in NextLine, and kept in the output by
// DropLines.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// True when the text holds a CR or an LF anywhere; the IsStorable checks refuse such names and
// values.
bool BreaksLine(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Adds the name to the list unless a name equal but for case is there already.
// A sorted set of folded names keeps a listing of many names from turning quadratic
// (a hash set would let a crafted file do that again).
void AddOnce(std::vector<std::string>& names, std::set<std::string>& seen, std::string_view name) {
    // insert's second member is false when the folded name is already in the set, so the first
    // spelling in file order wins: "Ports" then "PORTS" lists only "Ports".
    if (seen.insert(ToLower(name)).second)
        names.emplace_back(name);
}

}  // namespace

// Narrows the view from both ends without copying, so the result points into the caller's buffer
// and lives only as long as it does; an all-blank input gives an empty view.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

CIniText::CIniText(std::string text) : m_text(std::move(text)) {}

// Blanks and an empty name pass: SetValue trims the section, and an empty one is written as "[]",
// which NextLine reads back as a section named "".
bool CIniText::IsStorableSection(std::string_view section) {
    return !BreaksLine(section) && section.find(']') == std::string_view::npos;
}

// The break test looks at the untrimmed key, so a '\r' at either end is refused even though
// trimming would remove it; the other tests look at the key as SetValue writes it, after
// TrimBlanks.
bool CIniText::IsStorableKey(std::string_view key) {
    const std::string_view trimmed = TrimBlanks(key);
    return !BreaksLine(key) && !trimmed.empty() && trimmed.find('=') == std::string_view::npos &&
           trimmed.front() != ';' && trimmed.front() != '[';
}

bool CIniText::IsStorableValue(std::string_view value) { return !BreaksLine(value); }

// Returns false only when pos is at or past the end, so text ending in '\n' has no empty last line
// to visit. The Line is reset first so comments, blank lines and lines without '=' come back as
// Kind::Other with empty name and value. Example: "a = 1\r\n" at 0 gives end 5, next 7, name "a",
// value "1".
bool CIniText::NextLine(std::size_t pos, Line& line) const {
    if (pos >= m_text.size())
        return false;
    line = Line{};
    line.begin = pos;
    const std::size_t nl = m_text.find('\n', pos);
    if (nl == std::string::npos) {
        line.end = line.next = m_text.size();
    } else {
        line.next = nl + 1;
        // A '\r' right before the '\n' belongs to the line ending; the nl > pos test keeps an
        // empty line "\n" from reading the byte before pos.
        line.end = (nl > pos && m_text[nl - 1] == '\r') ? nl - 1 : nl;
    }
    // An editor's byte-order mark is part of the first line's bytes, not its name.
    if (pos == 0 && line.end >= kUtf8Bom.size() && m_text.compare(0, kUtf8Bom.size(), kUtf8Bom) == 0)
        line.begin = kUtf8Bom.size();

    const std::string_view trimmed =
        TrimBlanks(std::string_view(m_text).substr(line.begin, line.end - line.begin));
    if (trimmed.empty() || trimmed.front() == ';')
        return true;
    // Anything after the first ']' is ignored, and a header without ']' still counts: "[Ports"
    // names the section "Ports".
    if (trimmed.front() == '[') {
        std::string_view inner = trimmed.substr(1);
        inner = inner.substr(0, inner.find(']'));
        line.kind = Kind::Section;
        line.name = TrimBlanks(inner);
        return true;
    }
    // The name ends at the first '=', so a value may itself hold '='; a line whose name trims to
    // empty, such as "=x", stays Kind::Other.
    const std::size_t eq = trimmed.find('=');
    if (eq == std::string_view::npos)
        return true;
    const std::string_view name = TrimBlanks(trimmed.substr(0, eq));
    if (name.empty())
        return true;
    line.kind = Kind::Key;
    line.name = name;
    line.value = TrimBlanks(trimmed.substr(eq + 1));
    return true;
}

// Scans in file order and returns at the first matching key; because in is recomputed at every
// header, a later "[S]" is searched too when the first held no such key. Key lines above the first
// header never match, as in starts false.
bool CIniText::FindValue(std::string_view section, std::string_view key, std::string& value) const {
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    bool in = false;
    Line line;
    for (std::size_t pos = 0; NextLine(pos, line); pos = line.next) {
        if (line.kind == Kind::Section)
            in = EqualsNoCase(line.name, section);
        else if (in && line.kind == Kind::Key && EqualsNoCase(line.name, key)) {
            value = std::string(line.value);
            return true;
        }
    }
    return false;
}

std::vector<std::string> CIniText::SectionNames() const {
    std::vector<std::string> names;
    std::set<std::string> seen;
    Line line;
    for (std::size_t pos = 0; NextLine(pos, line); pos = line.next)
        if (line.kind == Kind::Section)
            AddOnce(names, seen, line.name);
    return names;
}

// Keys from every occurrence of the section are merged into one list, each folded name once.
std::vector<std::string> CIniText::KeyNames(std::string_view section) const {
    section = TrimBlanks(section);
    std::vector<std::string> names;
    std::set<std::string> seen;
    bool in = false;
    Line line;
    for (std::size_t pos = 0; NextLine(pos, line); pos = line.next) {
        if (line.kind == Kind::Section)
            in = EqualsNoCase(line.name, section);
        else if (in && line.kind == Kind::Key)
            AddOnce(names, seen, line.name);
    }
    return names;
}

// Takes the ending of the first line that has one, "\r\n" or "\n", from the bytes between end and
// next; text with no line break at all gets "\n".
std::string CIniText::LineEnding() const {
    Line line;
    for (std::size_t pos = 0; NextLine(pos, line); pos = line.next)
        if (line.next > line.end)
            return m_text.substr(line.end, line.next - line.end);
    return "\n";
}

// Only key lines inside the section's first occurrence move after, so a new key lands after the
// last key line there, or right after its header when it has none; a matching key in a later
// occurrence is still replaced in place.
bool CIniText::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    bool in = false;
    bool inFirst = false;   // inside the section's first occurrence
    bool found = false;     // the section occurs at all
    Line after;             // the line a new key goes after
    Line line;
    for (std::size_t pos = 0; NextLine(pos, line); pos = line.next) {
        if (line.kind == Kind::Section) {
            in = EqualsNoCase(line.name, section);
            inFirst = in && !found;
            if (inFirst) {
                found = true;
                after = line;
            }
        } else if (in && line.kind == Kind::Key) {
            if (EqualsNoCase(line.name, key)) {
                // The file's spelling of the name is kept, while the blanks around '=' and any
                // indentation go: "  Port = 1" set to 2 becomes "Port=2". Comparing first lets an
                // identical line report no change, so nothing is written.
                std::string text = std::string(line.name) + "=" + std::string(value);
                if (m_text.compare(line.begin, line.end - line.begin, text) == 0)
                    return false;
                // Only the content bytes are replaced; the line's own ending stays as it was.
                m_text.replace(line.begin, line.end - line.begin, text);
                return true;
            }
            if (inFirst)
                after = line;
        }
    }

    // Taken from the text as loaded, before anything is inserted.
    const std::string eol = LineEnding();
    std::string added = std::string(key) + "=" + std::string(value) + eol;
    if (found) {
        // The line may be the file's last, without a line ending.
        if (after.next == after.end)
            added.insert(0, eol);
        // Example: "[S]\na=1" with key b and value v: after is the "a=1" line with end == next ==
        // 7, so "\nb=v\n" goes in at 7, giving "[S]\na=1\nb=v\n".
        m_text.insert(after.next, added);
        return true;
    }
    // A last line without a break is closed first so the new header starts a line of its own;
    // empty text gets just the header and the key line.
    if (!m_text.empty() && m_text.back() != '\n')
        m_text += eol;
    m_text += "[" + std::string(section) + "]" + eol + added;
    return true;
}

// Builds the kept text in one pass rather than erasing in place, and the predicate sees every line
// in order, so it can carry state such as the current section. m_text is replaced only when a line
// went, which keeps the Line views valid throughout the loop.
template <class Drop>
bool CIniText::DropLines(Drop drop) {
    std::string kept;
    bool dropped = false;
    Line line;
    for (std::size_t pos = 0; NextLine(pos, line); pos = line.next) {
        if (drop(line)) {
            dropped = true;
            continue;
        }
        // Lines keep their own bytes; the first one its byte-order mark.
        const std::size_t from = pos == 0 ? 0 : line.begin;
        kept.append(m_text, from, line.next - from);
    }
    if (dropped)
        m_text = std::move(kept);
    return dropped;
}

// Removes every matching key line in every occurrence of the section, not just the first.
bool CIniText::DeleteKey(std::string_view section, std::string_view key) {
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    bool in = false;
    return DropLines([&](const Line& line) {
        if (line.kind == Kind::Section)
            in = EqualsNoCase(line.name, section);
        return in && line.kind == Kind::Key && EqualsNoCase(line.name, key);
    });
}

// in is set by the header line itself, so the header and every following line up to a header of
// another section go, comments and blank lines included.
bool CIniText::DeleteSection(std::string_view section) {
    section = TrimBlanks(section);
    bool in = false;
    return DropLines([&](const Line& line) {
        if (line.kind == Kind::Section)
            in = EqualsNoCase(line.name, section);
        return in;
    });
}

}  // namespace tovprofile
