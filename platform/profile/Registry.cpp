/*
 * Emulates the Win32 registry on per-user store files. HKEY_CURRENT_USER and HKEY_CLASSES_ROOT
 * each map to one store file in the user's configuration folder, and every other HKEY is a number
 * in a process-wide handle table standing for a KeyRef: file, root and path of stored names. Reads
 * take a Snapshot of the store's tree and walk the handle's path in it; changes go through Modify
 * with a callback that walks the path again in the tree it receives and reports whether anything
 * changed. Access masks recorded at open are checked before the store is touched.
 */
#include "platform/profile/Registry.h"

#include "platform/profile/RegistryStore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <unordered_map>

using tovprofile::CRegistryStore;
using tovprofile::RegNode;
using tovprofile::RegValue;

namespace {

// What a handle stands for: a key path below one root of one store file. The path
// holds the names as stored, so a key deleted and made again under the same name
// is the same key to an open handle.
struct KeyRef {
    // The store file from RegistryStoreFile for the root.
    std::string file;
    std::string rootName;
    // Names from the root down, spelled as stored; empty for a root key itself.
    std::vector<std::string> path;
    // The mask granted at open; a root key resolved directly gets this default, KEY_ALL_ACCESS.
    REGSAM access = KEY_ALL_ACCESS;
};

// The mutex guards both the map and the counter. Each new handle takes a fresh number, starting at
// 0x1000 and stepping by 4, so a closed handle's number later gives ERROR_INVALID_HANDLE rather
// than another key.
struct HandleTable {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, KeyRef> keys;
    std::uintptr_t next = 0x1000;
};

HandleTable& Handles() {
    // Built on first use.
    static HandleTable table;
    return table;
}

// Only these two predefined keys are roots; any other HKEY is looked up as an opened handle.
const char* RootName(HKEY key) {
    if (key == HKEY_CURRENT_USER)
        return "HKEY_CURRENT_USER";
    if (key == HKEY_CLASSES_ROOT)
        return "HKEY_CLASSES_ROOT";
    return nullptr;
}

// XDG_CONFIG_HOME counts only when it is absolute; otherwise the folder lies below HOME, or below
// the home directory from the password database when HOME is unset or empty.
std::string StoreFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return std::string(config) + "/Quillmar";
    const char* home = std::getenv("HOME");
    std::string base;
    if (home && *home) {
        base = home;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        base = pw->pw_dir;
    }
    return base + "/.config/Quillmar";
}

// The KeyRef is copied under the table lock, so the caller works on its own copy after the lock is
// released; an unknown or closed handle gives ERROR_INVALID_HANDLE.
long Resolve(HKEY key, KeyRef& ref) {
    if (const char* root = RootName(key)) {
        ref = KeyRef{};
        ref.rootName = root;
        ref.file = RegistryStoreFile(key);
        return ERROR_SUCCESS;
    }
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.keys.find(reinterpret_cast<std::uintptr_t>(key));
    if (it == table.keys.end())
        return ERROR_INVALID_HANDLE;
    ref = it->second;
    return ERROR_SUCCESS;
}

HKEY NewHandle(KeyRef ref) {
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    std::uintptr_t id = table.next;
    table.next += 4;
    table.keys.emplace(id, std::move(ref));
    return reinterpret_cast<HKEY>(id);
}

CRegistryStore& StoreOf(const KeyRef& ref) { return CRegistryStore::ForFile(ref.file, ref.rootName); }

// Splits "a\b\c" into its names. A single trailing '\' is allowed; a leading one
// or an empty name in the middle is not.
long SplitPath(const char* subKey, std::vector<std::string>& names) {
    names.clear();
    if (!subKey || !*subKey)
        return ERROR_SUCCESS;
    std::string_view text(subKey);
    if (text.front() == '\\')
        return ERROR_BAD_PATHNAME;
    if (text.back() == '\\')
        text.remove_suffix(1);
    std::size_t start = 0;
    for (;;) {
        std::size_t sep = text.find('\\', start);
        std::string_view name = text.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
        if (name.empty())
            return ERROR_BAD_PATHNAME;
        if (name.size() > MAX_KEY_NAME_LENGTH)
            return ERROR_INVALID_PARAMETER;
        names.emplace_back(name);
        if (sep == std::string_view::npos)
            return ERROR_SUCCESS;
        start = sep + 1;
    }
}

// Follows the first count names and yields null at the first missing one; templated so it serves
// both const snapshots and the mutable tree inside Modify.
template <typename Node>
Node* Walk(Node* node, const std::vector<std::string>& path, std::size_t count) {
    for (std::size_t i = 0; node && i < count; ++i)
        node = node->FindChild(path[i]);
    return node;
}

// The handle's own key in a tree, or ERROR_KEY_DELETED.
template <typename Node>
long KeyNode(Node* root, const KeyRef& ref, Node*& node) {
    node = Walk(root, ref.path, ref.path.size());
    return node ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// tree is an out parameter because node points into it and stays valid only while the caller holds
// tree.
long ReadKey(HKEY key, REGSAM needed, KeyRef& ref, std::shared_ptr<const RegNode>& tree, const RegNode*& node) {
    long err = Resolve(key, ref);
    if (err != ERROR_SUCCESS)
        return err;
    if ((ref.access & needed) != needed)
        return ERROR_ACCESS_DENIED;
    err = StoreOf(ref).Snapshot(tree);
    if (err != ERROR_SUCCESS)
        return err;
    return KeyNode(tree.get(), ref, node);
}

// Runs a change on the handle's key in a fresh tree under the store's lock.
long ChangeKey(HKEY key, REGSAM needed, const std::function<long(RegNode& node, bool& changed)>& fn) {
    KeyRef ref;
    long err = Resolve(key, ref);
    if (err != ERROR_SUCCESS)
        return err;
    if ((ref.access & needed) != needed)
        return ERROR_ACCESS_DENIED;
    return StoreOf(ref).Modify([&](RegNode& root, bool& changed) {
        RegNode* node = nullptr;
        long result = KeyNode(&root, ref, node);
        return result == ERROR_SUCCESS ? fn(*node, changed) : result;
    });
}

// Copies a name with the enumeration size protocol.
long CopyName(const std::string& source, char* name, DWORD* nameChars) {
    if (!name || !nameChars)
        return ERROR_INVALID_PARAMETER;
    if (source.size() + 1 > *nameChars)
        return ERROR_MORE_DATA;
    std::memcpy(name, source.c_str(), source.size() + 1);
    *nameChars = static_cast<DWORD>(source.size());
    return ERROR_SUCCESS;
}

// Copies value bytes with the query size protocol.
long CopyData(const RegValue& value, DWORD* type, void* data, DWORD* size) {
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    if (type)
        *type = value.type;
    DWORD needed = static_cast<DWORD>(value.data.size());
    if (data) {
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        if (needed)
            std::memcpy(data, value.data.data(), needed);
    }
    if (size)
        *size = needed;
    return ERROR_SUCCESS;
}

// A null name and "" refer to the same value.
const char* ValueName(const char* name) { return name ? name : ""; }

}  // namespace

long RegCreateKeyEx(HKEY key, const char* subKey, DWORD /*reserved*/, char* /*cls*/, DWORD /*options*/,
                    REGSAM sam, void* /*security*/, HKEY* result, DWORD* disposition) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    KeyRef ref;
    long err = Resolve(key, ref);
    if (err != ERROR_SUCCESS)
        return err;
    std::vector<std::string> names;
    err = SplitPath(subKey, names);
    if (err != ERROR_SUCCESS)
        return err;

    // Most calls open a key that is there already: answer those without a write.
    std::shared_ptr<const RegNode> tree;
    err = StoreOf(ref).Snapshot(tree);
    if (err != ERROR_SUCCESS)
        return err;
    const RegNode* base = nullptr;
    err = KeyNode(tree.get(), ref, base);
    if (err != ERROR_SUCCESS)
        return err;
    std::vector<std::string> fullPath = ref.path;
    bool created = false;
    const RegNode* node = base;
    // Walks as far as the snapshot goes, collecting the stored spelling of each name found; node
    // ends null if any name is missing.
    for (std::size_t i = 0; node && i < names.size(); ++i) {
        node = node->FindChild(names[i]);
        if (node)
            fullPath.push_back(node->name);
    }
    if (!node) {
        // Creating needs KEY_CREATE_SUB_KEY on the parent handle. The walk is redone inside Modify
        // because the tree may have changed since the snapshot, and fullPath is rebuilt from
        // scratch there.
        if ((ref.access & KEY_CREATE_SUB_KEY) != KEY_CREATE_SUB_KEY)
            return ERROR_ACCESS_DENIED;
        err = StoreOf(ref).Modify([&](RegNode& root, bool& changed) {
            RegNode* at = nullptr;
            long status = KeyNode(&root, ref, at);
            if (status != ERROR_SUCCESS)
                return status;
            fullPath = ref.path;
            for (const std::string& name : names) {
                bool made = false;
                at = &at->ObtainChild(name, &made);
                fullPath.push_back(at->name);
                changed = changed || made;
            }
            // created takes the final changed flag, so a key another caller made between snapshot
            // and Modify reports REG_OPENED_EXISTING_KEY.
            created = changed;
            return ERROR_SUCCESS;
        });
        if (err != ERROR_SUCCESS)
            return err;
    }
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    ref.path = std::move(fullPath);
    // MAXIMUM_ALLOWED grants everything; otherwise the new handle gets exactly sam, whatever the
    // parent's mask was.
    ref.access = (sam & MAXIMUM_ALLOWED) ? KEY_ALL_ACCESS : sam;
    *result = NewHandle(std::move(ref));
    return ERROR_SUCCESS;
}

long RegCreateKey(HKEY key, const char* subKey, HKEY* result) {
    return RegCreateKeyEx(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                          result, nullptr);
}

std::string RegistryStoreFile(HKEY root) {
    const char* name = RootName(root);
    // Empty for any HKEY other than the two roots, opened handles included.
    return name != nullptr ? StoreFolder() + "/" + name + ".reg" : std::string();
}

// Every name must exist, else ERROR_FILE_NOT_FOUND with nothing written; the parent's access mask
// is not consulted.
long RegOpenKeyEx(HKEY key, const char* subKey, DWORD /*options*/, REGSAM sam, HKEY* result) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    KeyRef ref;
    long err = Resolve(key, ref);
    if (err != ERROR_SUCCESS)
        return err;
    std::vector<std::string> names;
    err = SplitPath(subKey, names);
    if (err != ERROR_SUCCESS)
        return err;
    std::shared_ptr<const RegNode> tree;
    err = StoreOf(ref).Snapshot(tree);
    if (err != ERROR_SUCCESS)
        return err;
    const RegNode* node = nullptr;
    err = KeyNode(tree.get(), ref, node);
    if (err != ERROR_SUCCESS)
        return err;
    for (const std::string& name : names) {
        node = node->FindChild(name);
        if (!node)
            return ERROR_FILE_NOT_FOUND;
        ref.path.push_back(node->name);
    }
    ref.access = (sam & MAXIMUM_ALLOWED) ? KEY_ALL_ACCESS : sam;
    *result = NewHandle(std::move(ref));
    return ERROR_SUCCESS;
}

long RegOpenKeyEx(HKEY key, const char* subKey, HKEY* result) {
    return RegOpenKeyEx(key, subKey, 0, KEY_ALL_ACCESS, result);
}

long RegOpenKey(HKEY key, const char* subKey, HKEY* result) {
    return RegOpenKeyEx(key, subKey, 0, KEY_ALL_ACCESS, result);
}

// Closing a root is accepted and does nothing; closing a handle a second time gives
// ERROR_INVALID_HANDLE.
long RegCloseKey(HKEY key) {
    if (RootName(key))
        return ERROR_SUCCESS;
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    return table.keys.erase(reinterpret_cast<std::uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Only validates the handle; the result is Resolve's.
long RegFlushKey(HKEY key) {
    KeyRef ref;
    return Resolve(key, ref);
}

// A null data pointer is allowed with size 0 and stores an empty value. changed is false when type
// and bytes already match.
long RegSetValueEx(HKEY key, const char* name, DWORD /*reserved*/, DWORD type, const void* data,
                   DWORD size) {
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    // Copied before Modify so the callback only moves the bytes in.
    std::string bytes(static_cast<const char*>(data), data ? size : 0);
    std::string valueName = ValueName(name);
    return ChangeKey(key, KEY_SET_VALUE, [&](RegNode& node, bool& changed) {
        if (RegValue* existing = node.FindValue(valueName)) {
            changed = existing->type != type || existing->data != bytes;
            existing->type = type;
            existing->data = std::move(bytes);
        } else {
            node.values.push_back(RegValue{valueName, type, std::move(bytes)});
            changed = true;
        }
        return ERROR_SUCCESS;
    });
}

long RegSetValueEx(HKEY key, const char* name, DWORD type, const void* data, DWORD size) {
    return RegSetValueEx(key, name, 0, type, data, size);
}

// Needs KEY_QUERY_VALUE; a missing value gives ERROR_FILE_NOT_FOUND before any output is touched.
long RegQueryValueEx(HKEY key, const char* name, DWORD* /*reserved*/, DWORD* type, void* data,
                     DWORD* size) {
    KeyRef ref;
    std::shared_ptr<const RegNode> tree;
    const RegNode* node = nullptr;
    long err = ReadKey(key, KEY_QUERY_VALUE, ref, tree, node);
    if (err != ERROR_SUCCESS)
        return err;
    const RegValue* value = node->FindValue(ValueName(name));
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    return CopyData(*value, type, data, size);
}

long RegQueryValueEx(HKEY key, const char* name, DWORD* type, void* data, DWORD* size) {
    return RegQueryValueEx(key, name, nullptr, type, data, size);
}

// A missing value gives ERROR_FILE_NOT_FOUND and leaves changed false.
long RegDeleteValue(HKEY key, const char* name) {
    std::string valueName = ValueName(name);
    return ChangeKey(key, KEY_SET_VALUE, [&](RegNode& node, bool& changed) {
        changed = node.RemoveValue(valueName);
        return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

namespace {

// Deletes the key at parent path + names (the last name is the victim); an empty
// names list means the handle's own key.
long DeleteKeyAt(HKEY key, const char* subKey, bool tree) {
    KeyRef ref;
    long err = Resolve(key, ref);
    if (err != ERROR_SUCCESS)
        return err;
    std::vector<std::string> names;
    err = SplitPath(subKey, names);
    if (err != ERROR_SUCCESS)
        return err;
    std::vector<std::string> victim = ref.path;
    victim.insert(victim.end(), names.begin(), names.end());
    if (victim.empty())
        return ERROR_ACCESS_DENIED;  // a root key stays
    return StoreOf(ref).Modify([&](RegNode& root, bool& changed) {
        RegNode* base = nullptr;
        // The handle's own key must still exist, though the victim is then found by walking from
        // the root along the full path.
        long result = KeyNode(&root, ref, base);
        if (result != ERROR_SUCCESS)
            return result;
        // Walks all names but the last to reach the parent that owns the victim.
        RegNode* parent = Walk(&root, victim, victim.size() - 1);
        RegNode* node = parent ? parent->FindChild(victim.back()) : nullptr;
        if (!node)
            return static_cast<long>(ERROR_FILE_NOT_FOUND);
        // Without tree, a key with subkeys is refused; its values do not matter.
        if (!tree && !node->children.empty())
            return static_cast<long>(ERROR_ACCESS_DENIED);
        parent->RemoveChild(victim.back());
        changed = true;
        return static_cast<long>(ERROR_SUCCESS);
    });
}

}  // namespace

// A null subkey is refused, while "" deletes the handle's own key, as the victim path is then the
// handle's path.
long RegDeleteKey(HKEY key, const char* subKey) {
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    return DeleteKeyAt(key, subKey, false);
}

// With no subkey the handle's key stays and is emptied of values and subkeys; neither branch
// checks an access bit.
long RegDeleteTree(HKEY key, const char* subKey) {
    if (subKey && *subKey)
        return DeleteKeyAt(key, subKey, true);
    return ChangeKey(key, 0, [](RegNode& node, bool& changed) {
        changed = !node.values.empty() || !node.children.empty();
        node.values.clear();
        node.children.clear();
        return ERROR_SUCCESS;
    });
}

// The index counts into the subkeys in stored order; past the end gives ERROR_NO_MORE_ITEMS. On
// success the class comes back as an empty string of length 0.
long RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameChars, DWORD* /*reserved*/, char* cls,
                  DWORD* clsChars, void* /*lastWriteTime*/) {
    KeyRef ref;
    std::shared_ptr<const RegNode> tree;
    const RegNode* node = nullptr;
    long err = ReadKey(key, KEY_ENUMERATE_SUB_KEYS, ref, tree, node);
    if (err != ERROR_SUCCESS)
        return err;
    if (index >= node->children.size())
        return ERROR_NO_MORE_ITEMS;
    err = CopyName(node->children[index].name, name, nameChars);
    if (err == ERROR_SUCCESS && cls && clsChars && *clsChars > 0)
        cls[0] = '\0';
    if (err == ERROR_SUCCESS && clsChars)
        *clsChars = 0;
    return err;
}

long RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameChars) {
    return RegEnumKeyEx(key, index, name, nameChars, nullptr, nullptr, nullptr, nullptr);
}

long RegEnumKey(HKEY key, DWORD index, std::string& name) {
    KeyRef ref;
    std::shared_ptr<const RegNode> tree;
    const RegNode* node = nullptr;
    long err = ReadKey(key, KEY_ENUMERATE_SUB_KEYS, ref, tree, node);
    if (err != ERROR_SUCCESS)
        return err;
    if (index >= node->children.size())
        return ERROR_NO_MORE_ITEMS;
    name = node->children[index].name;
    return ERROR_SUCCESS;
}

// A name that does not fit stops the call before type, data or size is touched.
long RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameChars, DWORD* /*reserved*/, DWORD* type,
                  void* data, DWORD* size) {
    KeyRef ref;
    std::shared_ptr<const RegNode> tree;
    const RegNode* node = nullptr;
    long err = ReadKey(key, KEY_QUERY_VALUE, ref, tree, node);
    if (err != ERROR_SUCCESS)
        return err;
    if (index >= node->values.size())
        return ERROR_NO_MORE_ITEMS;
    const RegValue& value = node->values[index];
    err = CopyName(value.name, name, nameChars);
    if (err != ERROR_SUCCESS)
        return err;
    return CopyData(value, type, data, size);
}

// Needs no access bit; lengths count characters or bytes without a terminating zero.
long RegQueryInfoKey(HKEY key, DWORD* subKeys, DWORD* maxSubKeyLen, DWORD* values,
                     DWORD* maxValueNameLen, DWORD* maxValueLen) {
    KeyRef ref;
    std::shared_ptr<const RegNode> tree;
    const RegNode* node = nullptr;
    long err = ReadKey(key, 0, ref, tree, node);
    if (err != ERROR_SUCCESS)
        return err;
    DWORD longestKey = 0, longestName = 0, longestData = 0;
    for (const RegNode& child : node->children)
        longestKey = std::max(longestKey, static_cast<DWORD>(child.name.size()));
    for (const RegValue& value : node->values) {
        longestName = std::max(longestName, static_cast<DWORD>(value.name.size()));
        longestData = std::max(longestData, static_cast<DWORD>(value.data.size()));
    }
    if (subKeys)
        *subKeys = static_cast<DWORD>(node->children.size());
    if (maxSubKeyLen)
        *maxSubKeyLen = longestKey;
    if (values)
        *values = static_cast<DWORD>(node->values.size());
    if (maxValueNameLen)
        *maxValueNameLen = longestName;
    if (maxValueLen)
        *maxValueLen = longestData;
    return ERROR_SUCCESS;
}

std::string GetRegistryStoreFile(HKEY root) {
    // Gives the same result as RegistryStoreFile.
    const char* name = RootName(root);
    return name ? StoreFolder() + "/" + name + ".reg" : std::string();
}
