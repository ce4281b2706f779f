/*
 * Converts a registry key tree to and from the text of a store file, and keeps one store object
 * per file that caches the parsed tree. SerializeStore writes a header line, then a "[path]"
 * section for each key followed by its value lines; ParseStore reverses this and rejects any line
 * it does not expect. Snapshot hands out the cached tree unless the file's identity has changed
 * since it was read. Modify takes the file lock, rereads the file, lets the caller edit the tree,
 * writes the whole file back and refreshes the cache. Children stay sorted by CompareKeyNames,
 * which the binary searches in FindChild and ObtainChild need.
 */
#include "platform/profile/RegistryStore.h"
#include "platform/base/Strings.h"

#include "platform/base/Result.h"
#include "platform/profile/AtomicFile.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sys/stat.h>

namespace tovprofile {

namespace {

// ParseStore rejects any file whose first line is not exactly this text.
constexpr std::string_view kHeader = "Tovric Registry Store 1";
constexpr DWORD kTypeString = 1;  // REG_SZ
constexpr DWORD kTypeBinary = 3;  // REG_BINARY
constexpr DWORD kTypeDword = 4;   // REG_DWORD

// Only ASCII letters are folded; bytes 0x80 and above compare as they are.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The length test is a shortcut, since CompareKeyNames already returns nonzero for names of
// different lengths.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareKeyNames(a, b) == 0;
}

const char kHexDigits[] = "0123456789abcdef";

// Writes two lowercase digits, high nibble first: 0x1F gives "1f".
void AppendHexByte(std::string& out, unsigned char byte) {
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 15];
}

// ---- writing --------------------------------------------------------------

void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (ch) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Other control bytes and DEL become \xNN, for example 0x01 gives \x01. Bytes 0x80 and
            // above are copied unchanged because c is unsigned.
            if (c < 0x20 || c == 0x7f) {
                out += "\\x";
                AppendHexByte(out, c);
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

void AppendKeyName(std::string& out, std::string_view name) {
    for (char ch : name) {
        unsigned char c = static_cast<unsigned char>(ch);
        // '%' is escaped too, so ParseKeyPath can decode without ambiguity: "50%" is written as
        // "50%25".
        if (c < 0x20 || c == 0x7f || ch == '%') {
            out += '%';
            AppendHexByte(out, c);
        } else {
            out += ch;
        }
    }
}

void AppendValue(std::string& out, const RegValue& value) {
    // The default value (empty name) is written as @. ParseValueLine takes only @ for it and
    // rejects a quoted empty name.
    if (value.name.empty())
        out += '@';
    else
        AppendQuoted(out, value.name);
    out += '=';
    const std::string& data = value.data;
    // Only a string that ends in a zero byte gets the quoted form; the zero is dropped here and
    // added back by ParseValueLine. A REG_SZ without its zero falls through to "hex(1):", so its
    // bytes survive exactly.
    if (value.type == kTypeString && !data.empty() && data.back() == '\0') {
        AppendQuoted(out, std::string_view(data).substr(0, data.size() - 1));
    } else if (value.type == kTypeDword && data.size() == 4) {
        DWORD number = 0;
        for (int i = 3; i >= 0; --i)
            number = (number << 8) | static_cast<unsigned char>(data[static_cast<std::size_t>(i)]);
        char text[32];
        std::snprintf(text, sizeof text, "dword:%08x", number);
        out += text;
    } else {
        // Other types carry their type number in hex, so REG_QWORD (11) is written "hex(b):".
        // Empty data leaves nothing after the colon, which ParseHexList accepts as zero bytes.
        if (value.type == kTypeBinary) {
            out += "hex:";
        } else {
            char text[32];
            std::snprintf(text, sizeof text, "hex(%x):", value.type);
            out += text;
        }
        for (std::size_t i = 0; i < data.size(); ++i) {
            if (i)
                out += ',';
            AppendHexByte(out, static_cast<unsigned char>(data[i]));
        }
    }
    out += '\n';
}

void AppendKey(std::string& out, const RegNode& node, const std::string& path, bool isRoot) {
    // The root's section is left out when it has no values. Every other key gets a section even
    // when empty, so keys without values survive a round trip.
    if (!isRoot || !node.values.empty()) {
        out += "\n[";
        out += path;
        out += "]\n";
        for (const RegValue& value : node.values)
            AppendValue(out, value);
    }
    // Children are already sorted, so the file lists keys depth-first in the registry's order,
    // each under its full escaped path.
    for (const RegNode& child : node.children) {
        std::string childPath = path;
        childPath += '\\';
        AppendKeyName(childPath, child.name);
        AppendKey(out, child, childPath, false);
    }
}

// ---- reading --------------------------------------------------------------

// Parses a quoted text starting at pos (on the opening quote); pos ends after the
// closing quote.
bool ParseQuoted(std::string_view line, std::size_t& pos, std::string& out) {
    // Fails unless pos is on an opening quote. Characters other than a backslash or a quote are
    // copied as they are.
    if (pos >= line.size() || line[pos] != '"')
        return false;
    ++pos;
    while (pos < line.size()) {
        char ch = line[pos++];
        if (ch == '"')
            return true;
        if (ch != '\\') {
            out += ch;
            continue;
        }
        if (pos >= line.size())
            return false;
        char esc = line[pos++];
        switch (esc) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            // \x needs exactly two hex digits after it.
            if (pos + 2 > line.size())
                return false;
            int hi = HexDigitValue(line[pos]), lo = HexDigitValue(line[pos + 1]);
            if (hi < 0 || lo < 0)
                return false;
            out += static_cast<char>(hi * 16 + lo);
            pos += 2;
            break;
        }
        // An unknown escape makes the whole line invalid.
        default: return false;
        }
    }
    // Reaching the end of the line with no closing quote is an error.
    return false;
}

// Expects two hex digits per byte, separated by single commas, with no trailing comma. "01,ff"
// gives two bytes; "01," fails on the next pass because pos 3 plus 2 exceeds size 3.
bool ParseHexList(std::string_view text, std::string& out) {
    if (text.empty())
        return true;
    for (std::size_t pos = 0;; pos += 3) {
        if (pos + 2 > text.size())
            return false;
        int hi = HexDigitValue(text[pos]), lo = HexDigitValue(text[pos + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
        if (pos + 2 == text.size())
            return true;
        if (text[pos + 2] != ',')
            return false;
    }
}

bool ParseHexNumber(std::string_view text, DWORD& number, std::size_t maxDigits) {
    // Limiting the text to maxDigits (8 at both call sites) keeps the value within a 32-bit DWORD.
    if (text.empty() || text.size() > maxDigits)
        return false;
    number = 0;
    for (char ch : text) {
        int digit = HexDigitValue(ch);
        if (digit < 0)
            return false;
        number = number * 16 + static_cast<DWORD>(digit);
    }
    return true;
}

bool ParseValueLine(std::string_view line, RegValue& value) {
    std::size_t pos = 0;
    if (!line.empty() && line[0] == '@') {
        pos = 1;
    } else if (!ParseQuoted(line, pos, value.name) || value.name.empty()) {
        return false;  // the default value is always written as @
    }
    if (pos >= line.size() || line[pos] != '=')
        return false;
    std::string_view rest = line.substr(pos + 1);
    if (!rest.empty() && rest[0] == '"') {
        std::size_t p = 0;
        // Text after the closing quote makes the line invalid.
        if (!ParseQuoted(rest, p, value.data) || p != rest.size())
            return false;
        value.data += '\0';
        value.type = kTypeString;
        return true;
    }
    if (rest.substr(0, 6) == "dword:") {
        DWORD number = 0;
        // A size of 14 means "dword:" followed by exactly 8 hex digits.
        if (rest.size() != 14 || !ParseHexNumber(rest.substr(6), number, 8))
            return false;
        for (int i = 0; i < 4; ++i)
            value.data += static_cast<char>((number >> (8 * i)) & 0xFF);
        value.type = kTypeDword;
        return true;
    }
    if (rest.substr(0, 4) == "hex:") {
        value.type = kTypeBinary;
        return ParseHexList(rest.substr(4), value.data);
    }
    if (rest.substr(0, 4) == "hex(") {
        // Positions 0 to 3 hold "hex(", so the first "):" found is at 4 or later and close - 4
        // cannot underflow.
        std::size_t close = rest.find("):");
        if (close == std::string_view::npos || !ParseHexNumber(rest.substr(4, close - 4), value.type, 8))
            return false;
        return ParseHexList(rest.substr(close + 2), value.data);
    }
    return false;
}

// Splits on '\' and decodes %NN escapes. An empty element, as from a doubled or trailing
// backslash, rejects the path. The first element must match rootName case-insensitively; only the
// elements after it are returned.
bool ParseKeyPath(std::string_view inner, std::string_view rootName, std::vector<std::string>& path) {
    std::vector<std::string> parts;
    std::string part;
    for (std::size_t pos = 0; pos <= inner.size(); ++pos) {
        if (pos == inner.size() || inner[pos] == '\\') {
            if (part.empty())
                return false;
            parts.push_back(std::move(part));
            part.clear();
            continue;
        }
        if (inner[pos] == '%') {
            // The escape needs both digits inside the text: "%4" at the end fails.
            if (pos + 2 >= inner.size())
                return false;
            int hi = HexDigitValue(inner[pos + 1]), lo = HexDigitValue(inner[pos + 2]);
            if (hi < 0 || lo < 0)
                return false;
            part += static_cast<char>(hi * 16 + lo);
            pos += 2;
            continue;
        }
        part += inner[pos];
    }
    if (parts.empty() || !SameName(parts.front(), rootName))
        return false;
    path.assign(parts.begin() + 1, parts.end());
    return true;
}

}  // namespace

// Compares byte by byte after ASCII upper-casing, and a shorter prefix sorts first. "abc" vs "ABD"
// gives -1, and "ab" vs "ABC" gives -1. Because letters compare upper-cased, '_' (0x5F) sorts
// after every letter.
int CompareKeyNames(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(UpperAscii(a[i]));
        unsigned char y = static_cast<unsigned char>(UpperAscii(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

RegNode* RegNode::FindChild(std::string_view childName) {
    // The binary search is only correct while children are sorted by CompareKeyNames, which
    // ObtainChild's positioned insert keeps true.
    auto it = std::lower_bound(children.begin(), children.end(), childName,
                               [](const RegNode& node, std::string_view wanted) {
                                   return CompareKeyNames(node.name, wanted) < 0;
                               });
    return (it != children.end() && SameName(it->name, childName)) ? &*it : nullptr;
}

const RegNode* RegNode::FindChild(std::string_view childName) const {
    return const_cast<RegNode*>(this)->FindChild(childName);
}

// When the name is new, it is inserted at its lower_bound position with the caller's spelling. An
// existing child keeps the case it was stored with.
RegNode& RegNode::ObtainChild(std::string_view childName, bool* created) {
    auto it = std::lower_bound(children.begin(), children.end(), childName,
                               [](const RegNode& node, std::string_view wanted) {
                                   return CompareKeyNames(node.name, wanted) < 0;
                               });
    if (it != children.end() && SameName(it->name, childName)) {
        if (created)
            *created = false;
        return *it;
    }
    RegNode node;
    node.name = std::string(childName);
    if (created)
        *created = true;
    return *children.insert(it, std::move(node));
}

bool RegNode::RemoveChild(std::string_view childName) {
    RegNode* child = FindChild(childName);
    if (!child)
        return false;
    // Turns the pointer from FindChild into an iterator through its offset from data().
    children.erase(children.begin() + (child - children.data()));
    return true;
}

// Linear search: values stay in the order they were first added, not sorted. Matching is
// case-insensitive, and an empty name finds the default value.
RegValue* RegNode::FindValue(std::string_view valueName) {
    for (RegValue& value : values)
        if (SameName(value.name, valueName))
            return &value;
    return nullptr;
}

const RegValue* RegNode::FindValue(std::string_view valueName) const {
    return const_cast<RegNode*>(this)->FindValue(valueName);
}

bool RegNode::RemoveValue(std::string_view valueName) {
    RegValue* value = FindValue(valueName);
    if (!value)
        return false;
    values.erase(values.begin() + (value - values.data()));
    return true;
}

std::string SerializeStore(const RegNode& root, std::string_view rootName) {
    std::string out(kHeader);
    out += '\n';
    std::string rootPath;
    AppendKeyName(rootPath, rootName);
    AppendKey(out, root, rootPath, true);
    return out;
}

bool ParseStore(const std::string& text, std::string_view rootName, RegNode& root) {
    // Root is cleared first and receives the parsed tree only on success. A file that fails to
    // parse therefore leaves root empty, and empty text is an empty tree.
    root = RegNode{};
    if (text.empty())
        return true;
    RegNode parsed;
    RegNode* current = nullptr;
    bool first = true;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        // The last line must end in a line feed, or the text is rejected.
        if (nl == std::string::npos)
            return false;  // every line we write ends in a line feed: this file was cut
        std::string_view line(text.data() + pos, nl - pos);
        pos = nl + 1;
        // CRLF line endings are accepted.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (first) {
            if (line != kHeader)
                return false;
            first = false;
            continue;
        }
        // Blank lines and lines starting with ';' are skipped.
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            std::vector<std::string> path;
            if (line.back() != ']' || line.size() < 2 ||
                !ParseKeyPath(line.substr(1, line.size() - 2), rootName, path))
                return false;
            // Each section is resolved from the root, so sections may appear in any order and a
            // repeated section adds to the same key.
            current = &parsed;
            for (const std::string& part : path)
                current = &current->ObtainChild(part);
            continue;
        }
        RegValue value;
        // A value line before the first section is an error.
        if (!current || !ParseValueLine(line, value))
            return false;
        // When a name repeats within a key, the later line wins but keeps the first one's
        // position.
        if (RegValue* existing = current->FindValue(value.name))
            *existing = std::move(value);
        else
            current->values.push_back(std::move(value));
    }
    root = std::move(parsed);
    return true;
}

// ---- the store file ---------------------------------------------------------

CRegistryStore::CRegistryStore(std::string path, std::string rootName)
    : m_path(std::move(path)), m_rootName(std::move(rootName)) {}

// One store per path, kept for the life of the process, so all callers share its cache and mutex.
// Only the rootName given on a path's first call is kept.
CRegistryStore& CRegistryStore::ForFile(const std::string& path, const std::string& rootName) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<CRegistryStore>> stores;
    std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<CRegistryStore>& store = stores[path];
    if (!store)
        store = std::make_unique<CRegistryStore>(path, rootName);
    return *store;
}

// A rewrite that changes size or modification time (to the nanosecond), or a file replaced by a
// new inode, gives a different identity. A default Identity stands for a missing file.
CRegistryStore::Identity CRegistryStore::IdentityOf(const struct stat& st) {
    Identity id;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = static_cast<unsigned long long>(st.st_size);
    id.mtimeSec = st.st_mtim.tv_sec;
    id.mtimeNsec = st.st_mtim.tv_nsec;
    return id;
}

long CRegistryStore::Load(std::shared_ptr<RegNode>& tree, Identity& id, bool& corrupt, std::string& raw) {
    struct stat st {};
    tree = std::make_shared<RegNode>();
    corrupt = false;
    id = Identity{};
    long err = ReadWholeFile(m_path, raw, &st);
    // A missing file or folder loads as an empty tree with the default identity.
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)
        return ERROR_SUCCESS;
    if (err != ERROR_SUCCESS)
        return err;
    id = IdentityOf(st);
    // An unreadable file is reported through corrupt rather than an error; its tree is empty and
    // raw keeps the bytes.
    corrupt = !ParseStore(raw, m_rootName, *tree);
    return ERROR_SUCCESS;
}

long CRegistryStore::Snapshot(std::shared_ptr<const RegNode>& tree) {
    Identity now;
    struct stat st {};
    long err = StatFile(m_path, st);
    if (err == ERROR_SUCCESS) {
        now = IdentityOf(st);
    } else if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND) {
        return err;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A missing file matches the cache only if the cache was also loaded while the file was
        // missing. Callers share the cached tree; Modify installs a new tree instead of editing
        // the cached one, so a tree already handed out does not change.
        if (m_cached && m_cachedId == now) {
            tree = m_tree;
            return ERROR_SUCCESS;
        }
    }
    // The file may change again between the stat above and the read; the identity
    // kept is the one of the bytes actually read.
    std::shared_ptr<RegNode> fresh;
    Identity id;
    bool corrupt = false;
    std::string raw;
    // The load runs without m_mutex held, so two threads may both reload; the one that assigns
    // last sets the cache.
    err = Load(fresh, id, corrupt, raw);
    if (err != ERROR_SUCCESS)
        return err;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cached = true;
    m_cachedId = id;
    m_tree = fresh;
    tree = m_tree;
    return ERROR_SUCCESS;
}

long CRegistryStore::Modify(const Change& fn) {
    std::string folder = m_path.substr(0, m_path.rfind('/'));
    // Missing folders are created with mode 0700.
    long err = CreateFolders(folder, 0700);
    if (err != ERROR_SUCCESS)
        return err;
    CFileLock fileLock;
    // The lock is taken before reading, so the change applies to the current disk contents and
    // concurrent writers take turns.
    err = fileLock.Lock(m_path);
    if (err != ERROR_SUCCESS)
        return err;

    std::shared_ptr<RegNode> tree;
    Identity id;
    bool corrupt = false;
    std::string raw;
    // Rereads the disk instead of the cache so that changes from other processes are kept.
    err = Load(tree, id, corrupt, raw);
    if (err != ERROR_SUCCESS)
        return err;

    bool changed = false;
    long result = fn(*tree, changed);
    // Nothing is written when fn fails or reports no change.
    if (result != ERROR_SUCCESS || !changed)
        return result;

    // The tree fn edited started empty, so the unreadable bytes are first copied to
    // "<path>.corrupt".
    if (corrupt) {
        // Whatever was in the unreadable file stays available to a person.
        err = ReplaceFile(m_path + ".corrupt", raw);
        if (err != ERROR_SUCCESS)
            return err;
    }
    err = ReplaceFile(m_path, SerializeStore(*tree, m_rootName));
    if (err != ERROR_SUCCESS)
        return err == ERROR_WRITE_FAULT ? ERROR_CANTWRITE : err;

    struct stat st {};
    // Recording the written file's identity lets the next Snapshot reuse this tree without reading
    // it back. If stat fails, the cache is left alone and is reloaded later.
    if (StatFile(m_path, st) == ERROR_SUCCESS) {
        // Writable by its owner alone whatever the umask: the store names the
        // libraries that programs load, and they refuse a store others may change.
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && ::chmod(m_path.c_str(), st.st_mode & 07755) == 0)
            StatFile(m_path, st);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cached = true;
        m_cachedId = IdentityOf(st);
        m_tree = std::move(tree);
    }
    return ERROR_SUCCESS;
}

}  // namespace tovprofile
