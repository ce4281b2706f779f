// String resources: texts keyed by numeric string ID, written as C++ tables. Each
// module registers its table once, usually with a static registrar object:
//
//     static const StringResource kStrings[] = {{57344, "Tovric"}, {101, "..."}};
//     static const StringTableRegistrar kRegistrar(kStrings, std::size(kStrings));
//
// Registration and lookup are thread-safe and work during static initialisation of
// any shared library. When two tables carry the same ID, the later registration wins
// (a program's own table, registered after the libraries it links, overrides theirs);
// destroying the registrar withdraws its table, so a library that is unloaded leaves
// no dangling texts. The tables themselves must outlive their registrars.
#pragma once

#include "platform/base/Types.h"

#include <cstddef>
#include <string>

struct StringResource {
    UINT id;
    const char* text;  // UTF-8
};

// The string holding a program's title, the caption of its message boxes.
constexpr UINT AFX_IDS_APP_TITLE = 0xE000;

void RegisterStringTable(const StringResource* table, std::size_t count);
void UnregisterStringTable(const StringResource* table);

class StringTableRegistrar {
public:
    StringTableRegistrar(const StringResource* table, std::size_t count);
    ~StringTableRegistrar();
    StringTableRegistrar(const StringTableRegistrar&) = delete;
    StringTableRegistrar& operator=(const StringTableRegistrar&) = delete;

private:
    const StringResource* m_table;
};

// The text of `id`, or an empty string when no table has it.
std::string LoadString(UINT id);
// Sets `out` to the text of `id` and returns true; leaves `out` empty and returns
// false when no table has it.
bool LoadString(UINT id, std::string& out);
