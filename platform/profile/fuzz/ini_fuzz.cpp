// Fuzz entry for the ini text reader and editor. The input is an ini file's text,
// optionally followed by a zero byte and the parts of an edit, each after a zero
// byte: a section (delete it), a section and a key (delete the key), or a section,
// a key and a value (set it).
//
// Any text must come back byte for byte, list each section and key once whatever
// their case, and find every key it lists. An edit of storable names and values
// must read back as made (a set value is found trimmed, a deleted key or section is
// gone) and leave every other section and key as it was.
#include "platform/base/Strings.h"
#include "platform/profile/IniText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using tovprofile::CIniText;
using tovprofile::TrimBlanks;

namespace {

// Enough names to reach every kind of line without making a run quadratic in time.
constexpr std::size_t kMaxNames = 32;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "ini fuzz: %s\n", what);
    std::abort();
}

// (section, key) -> value, names folded to lower case, of the first names listed.
using Entries = std::map<std::pair<std::string, std::string>, std::string>;

Entries Check(const CIniText& ini) {
    Entries entries;
    std::vector<std::string> sections = ini.SectionNames();
    std::set<std::string> folded;
    for (const std::string& s : sections)
        if (!folded.insert(ToLower(s)).second)
            Fail("a section listed twice");
    if (sections.size() > kMaxNames)
        sections.resize(kMaxNames);
    for (const std::string& section : sections) {
        std::vector<std::string> keys = ini.KeyNames(section);
        std::set<std::string> foldedKeys;
        for (const std::string& k : keys)
            if (!foldedKeys.insert(ToLower(k)).second)
                Fail("a key listed twice");
        if (keys.size() > kMaxNames)
            keys.resize(kMaxNames);
        for (const std::string& key : keys) {
            std::string value;
            if (!ini.FindValue(section, key, value))
                Fail("a listed key is not found");
            entries[{ToLower(section), ToLower(key)}] = value;
        }
    }
    return entries;
}

// Every entry of `before` outside the edited section (or the edited key) is the same
// after the edit.
void CheckOthersKept(const Entries& before, const CIniText& after, const std::string& section,
                     const std::string* key) {
    for (const auto& [names, value] : before) {
        if (names.first == section && (!key || names.second == *key))
            continue;
        std::string now;
        if (!after.FindValue(names.first, names.second, now) || now != value)
            Fail("an edit changed another key");
    }
}

bool Listed(const std::vector<std::string>& names, std::string_view name) {
    for (const std::string& n : names)
        if (EqualsNoCase(n, name))
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    for (std::size_t pos = 0; parts.size() < 4;) {
        const std::size_t zero = input.find('\0', pos);
        parts.emplace_back(input.substr(pos, zero == std::string_view::npos ? zero : zero - pos));
        if (zero == std::string_view::npos)
            break;
        pos = zero + 1;
    }
    const std::string& text = parts[0];

    const CIniText ini(text);
    if (ini.Text() != text)
        Fail("the text did not come back byte for byte");
    const Entries before = Check(ini);
    if (parts.size() < 2 || !CIniText::IsStorableSection(parts[1]))
        return 0;
    const std::string section(TrimBlanks(parts[1]));
    const std::string foldedSection = ToLower(section);

    CIniText edited(text);
    if (parts.size() == 2) {
        edited.DeleteSection(section);
        const CIniText after(edited.Text());
        if (Listed(after.SectionNames(), section))
            Fail("a deleted section is still there");
        CheckOthersKept(before, after, foldedSection, nullptr);
        return 0;
    }
    if (!CIniText::IsStorableKey(parts[2]))
        return 0;
    const std::string key(TrimBlanks(parts[2]));
    const std::string foldedKey = ToLower(key);
    std::string value;
    if (parts.size() == 3) {
        edited.DeleteKey(section, key);
        const CIniText after(edited.Text());
        if (after.FindValue(section, key, value))
            Fail("a deleted key is still there");
        CheckOthersKept(before, after, foldedSection, &foldedKey);
        return 0;
    }
    if (!CIniText::IsStorableValue(parts[3]))
        return 0;
    const bool changed = edited.SetValue(section, key, parts[3]);
    if (!changed && edited.Text() != text)
        Fail("an edit said it changed nothing but did");
    const CIniText after(edited.Text());
    if (!after.FindValue(section, key, value) || value != TrimBlanks(parts[3]))
        Fail("a value did not read back as set");
    CheckOthersKept(before, after, foldedSection, &foldedKey);
    Check(after);
    return 0;
}
