#include "platform/profile/IniText.h"

namespace tovprofile {

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

CIniText::CIniText(const std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        Line line;
        if (nl == std::string::npos) {
            line.text = text.substr(pos);
            pos = text.size();
        } else {
            std::size_t end = nl;
            if (end > pos && text[end - 1] == '\r') {
                --end;
                line.eol = "\r\n";
            } else {
                line.eol = "\n";
            }
            line.text = text.substr(pos, end - pos);
            pos = nl + 1;
        }
        std::string_view content = line.text;
        // An editor's byte-order mark is part of the first line's bytes, not its name.
        if (m_lines.empty() && content.substr(0, kUtf8Bom.size()) == kUtf8Bom)
            content.remove_prefix(kUtf8Bom.size());
        Classify(line, content);
        m_lines.push_back(std::move(line));
    }
}

void CIniText::Classify(Line& line, std::string_view content) {
    std::string_view trimmed = TrimBlanks(content);
    if (trimmed.empty() || trimmed.front() == ';')
        return;
    if (trimmed.front() == '[') {
        std::string_view inner = trimmed.substr(1);
        std::size_t close = inner.find(']');
        if (close != std::string_view::npos)
            inner = inner.substr(0, close);
        line.kind = Kind::Section;
        line.name = std::string(TrimBlanks(inner));
        return;
    }
    std::size_t eq = trimmed.find('=');
    if (eq == std::string_view::npos)
        return;
    std::string_view name = TrimBlanks(trimmed.substr(0, eq));
    if (name.empty())
        return;
    line.kind = Kind::Key;
    line.name = std::string(name);
    line.value = std::string(TrimBlanks(trimmed.substr(eq + 1)));
}

std::vector<std::pair<std::size_t, std::size_t>> CIniText::SectionRanges(std::string_view section) const {
    section = TrimBlanks(section);
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind != Kind::Section || !EqualNoCase(m_lines[i].name, section))
            continue;
        std::size_t end = i + 1;
        while (end < m_lines.size() && m_lines[end].kind != Kind::Section)
            ++end;
        ranges.emplace_back(i, end);
        i = end - 1;
    }
    return ranges;
}

bool CIniText::FindValue(std::string_view section, std::string_view key, std::string& value) const {
    key = TrimBlanks(key);
    for (auto [begin, end] : SectionRanges(section))
        for (std::size_t i = begin + 1; i < end; ++i)
            if (m_lines[i].kind == Kind::Key && EqualNoCase(m_lines[i].name, key)) {
                value = m_lines[i].value;
                return true;
            }
    return false;
}

std::vector<std::string> CIniText::SectionNames() const {
    std::vector<std::string> names;
    for (const Line& line : m_lines) {
        if (line.kind != Kind::Section)
            continue;
        bool seen = false;
        for (const std::string& name : names)
            seen = seen || EqualNoCase(name, line.name);
        if (!seen)
            names.push_back(line.name);
    }
    return names;
}

std::vector<std::string> CIniText::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    for (auto [begin, end] : SectionRanges(section))
        for (std::size_t i = begin + 1; i < end; ++i) {
            if (m_lines[i].kind != Kind::Key)
                continue;
            bool seen = false;
            for (const std::string& name : names)
                seen = seen || EqualNoCase(name, m_lines[i].name);
            if (!seen)
                names.push_back(m_lines[i].name);
        }
    return names;
}

std::string CIniText::LineEnding() const {
    for (const Line& line : m_lines)
        if (!line.eol.empty())
            return line.eol;
    return "\n";
}

bool CIniText::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    key = TrimBlanks(key);
    auto ranges = SectionRanges(section);
    for (auto [begin, end] : ranges)
        for (std::size_t i = begin + 1; i < end; ++i) {
            Line& line = m_lines[i];
            if (line.kind != Kind::Key || !EqualNoCase(line.name, key))
                continue;
            std::string text = line.name + "=" + std::string(value);
            if (text == line.text)
                return false;
            line.text = std::move(text);
            line.value = std::string(TrimBlanks(value));
            return true;
        }

    const std::string eol = LineEnding();
    Line added;
    added.kind = Kind::Key;
    added.name = std::string(key);
    added.value = std::string(TrimBlanks(value));
    added.text = added.name + "=" + std::string(value);
    added.eol = eol;

    if (!ranges.empty()) {
        auto [begin, end] = ranges.front();
        std::size_t after = begin;
        for (std::size_t i = begin + 1; i < end; ++i)
            if (m_lines[i].kind == Kind::Key)
                after = i;
        // The section may be the file's last line without a line ending.
        if (m_lines[after].eol.empty())
            m_lines[after].eol = eol;
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(after + 1), std::move(added));
        return true;
    }

    if (!m_lines.empty() && m_lines.back().eol.empty())
        m_lines.back().eol = eol;
    Line header;
    header.kind = Kind::Section;
    header.name = std::string(TrimBlanks(section));
    header.text = "[" + header.name + "]";
    header.eol = eol;
    m_lines.push_back(std::move(header));
    m_lines.push_back(std::move(added));
    return true;
}

bool CIniText::DeleteKey(std::string_view section, std::string_view key) {
    key = TrimBlanks(key);
    bool changed = false;
    auto ranges = SectionRanges(section);
    // From the back so earlier indexes stay valid while lines go.
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
        for (std::size_t i = it->second; i-- > it->first + 1;)
            if (m_lines[i].kind == Kind::Key && EqualNoCase(m_lines[i].name, key)) {
                m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
            }
    return changed;
}

bool CIniText::DeleteSection(std::string_view section) {
    auto ranges = SectionRanges(section);
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(it->first),
                      m_lines.begin() + static_cast<std::ptrdiff_t>(it->second));
    return !ranges.empty();
}

std::string CIniText::Text() const {
    std::string text;
    for (const Line& line : m_lines) {
        text += line.text;
        text += line.eol;
    }
    return text;
}

}  // namespace tovprofile
