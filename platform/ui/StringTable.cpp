// The string registry: for every ID a stack of (table, text) entries, newest last.
// The map lives in a function-local static so that registrars running during any
// library's static initialisation find it constructed.
#include "platform/ui/StringTable.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

struct Entry {
    const StringResource* table;
    const char* text;
};

struct Registry {
    std::mutex mutex;
    std::unordered_map<UINT, std::vector<Entry>> byId;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;  // never destroyed: registrars may outlive it
    return *registry;
}

}  // namespace

void RegisterStringTable(const StringResource* table, std::size_t count) {
    if (table == nullptr)
        return;
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    for (std::size_t i = 0; i < count; ++i)
        r.byId[table[i].id].push_back({table, table[i].text ? table[i].text : ""});
}

void UnregisterStringTable(const StringResource* table) {
    if (table == nullptr)
        return;
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    for (auto it = r.byId.begin(); it != r.byId.end();) {
        auto& entries = it->second;
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [table](const Entry& e) { return e.table == table; }),
                      entries.end());
        it = entries.empty() ? r.byId.erase(it) : std::next(it);
    }
}

StringTableRegistrar::StringTableRegistrar(const StringResource* table, std::size_t count)
    : m_table(table) {
    RegisterStringTable(table, count);
}

StringTableRegistrar::~StringTableRegistrar() { UnregisterStringTable(m_table); }

bool LoadString(UINT id, std::string& out) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.byId.find(id);
    if (it == r.byId.end() || it->second.empty()) {
        out.clear();
        return false;
    }
    out = it->second.back().text;
    return true;
}

std::string LoadString(UINT id) {
    std::string text;
    LoadString(id, text);
    return text;
}
