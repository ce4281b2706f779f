// The registry store under the registry API: one tree of keys per root key, kept in
// one text file per root, shared by every process of the user.
//
// Tree: keys have case-insensitive, case-preserving names and are kept sorted the
// way the registry enumerates them (names compared upper-cased); values keep the
// order they were first set in. A value is a name ("" for the default value), a type
// number and the exact bytes it was given.
//
// File: a header line, then for each key a line "[<root>\<path>]" followed by its
// values, one per line: "name"="text" for a string ending in one zero byte,
// "name"=dword:0000002a for 4-byte 32-bit numbers, "name"=hex:01,ff for binary and
// "name"=hex(<type>):... for everything else; @ names the default value. Inside
// quotes \\ \" \n \r \t and \xHH escape bytes; in key names %HH escapes '%' and
// control bytes. Any byte sequence round-trips. A file that does not parse reads as
// an empty store and is copied to "<file>.corrupt" before the first write replaces
// it.
//
// Access: Snapshot() gives the current tree, parsed again only when the file's
// identity (device, inode, modification time, size) changed, so one process sees
// another's writes. Modify() takes the file lock, re-reads the file, lets the caller
// change the tree and, when it changed, writes a temporary file, syncs it and renames
// it over the store. Both report Win32 error numbers.
#pragma once

#include "platform/base/Types.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
#include <sys/stat.h>

namespace tovprofile {

struct RegValue {
    std::string name;
    DWORD type = 0;
    std::string data;
};

struct RegNode {
    std::string name;
    std::vector<RegValue> values;
    std::vector<RegNode> children;  // sorted by CompareKeyNames

    RegNode* FindChild(std::string_view childName);
    const RegNode* FindChild(std::string_view childName) const;
    // The existing child of that name, or a new one in its sorted place.
    RegNode& ObtainChild(std::string_view childName, bool* created = nullptr);
    bool RemoveChild(std::string_view childName);

    RegValue* FindValue(std::string_view valueName);
    const RegValue* FindValue(std::string_view valueName) const;
    bool RemoveValue(std::string_view valueName);
};

// <0, 0, >0 like strcmp, comparing ASCII letters upper-cased.
int CompareKeyNames(std::string_view a, std::string_view b);

std::string SerializeStore(const RegNode& root, std::string_view rootName);
// False when the text is not a store file; root is then left empty. An empty text
// is an empty store.
bool ParseStore(const std::string& text, std::string_view rootName, RegNode& root);

class CRegistryStore {
public:
    // The one store object of this process for the file (created on first use).
    static CRegistryStore& ForFile(const std::string& path, const std::string& rootName);

    long Snapshot(std::shared_ptr<const RegNode>& tree);

    // fn changes the fresh tree, sets `changed` when it did, and returns the
    // operation's result; the file is written only when it returns ERROR_SUCCESS
    // with `changed` set.
    using Change = std::function<long(RegNode& root, bool& changed)>;
    long Modify(const Change& fn);

    const std::string& Path() const { return m_path; }

    CRegistryStore(std::string path, std::string rootName);

private:
    struct Identity {
        bool exists = false;
        unsigned long long dev = 0, ino = 0, size = 0;
        long long mtimeSec = 0, mtimeNsec = 0;
        bool operator==(const Identity&) const = default;
    };
    static Identity IdentityOf(const struct stat& st);
    long Load(std::shared_ptr<RegNode>& tree, Identity& id, bool& corrupt, std::string& raw);

    std::string m_path;
    std::string m_rootName;
    std::mutex m_mutex;
    bool m_cached = false;
    Identity m_cachedId;
    std::shared_ptr<const RegNode> m_tree;
};

}  // namespace tovprofile
