// The registry: hierarchical keys holding named, typed values, with the Win32
// registry API that the programs and the COM layer are written against.
//
// Two root keys exist, HKEY_CURRENT_USER and HKEY_CLASSES_ROOT, each kept in its own
// store file "<root name>.reg" in "$XDG_CONFIG_HOME/Quillmar/" (when that variable
// is not set: "$HOME/.config/Quillmar/"); the folder is made on the first write.
// Key names are case-insensitive and case-preserving, separated by '\' in sub-key
// paths; a value is named ("" or null is the key's default value) and holds REG_SZ
// (a string: the bytes given, normally with their terminating zero), REG_DWORD
// (4 bytes, little-endian), REG_BINARY or any other type's bytes as given.
//
// Every function returns a Win32 error number: ERROR_SUCCESS; ERROR_FILE_NOT_FOUND
// for a missing key or value; ERROR_KEY_DELETED when the key behind an open handle
// has been deleted (by this or another process); ERROR_MORE_DATA when a buffer is
// too small (the needed size is reported where Win32 reports it); ERROR_NO_MORE_ITEMS
// at the end of an enumeration; ERROR_INVALID_HANDLE for a closed or unknown handle;
// ERROR_ACCESS_DENIED for a write through a handle opened without write access or
// for deleting a key that still has sub-keys; ERROR_BAD_PATHNAME for a malformed
// sub-key path. Each change is written through to the store file at once, atomically
// and under a file lock, so other processes see it at their next read.
// Handles may be used from any thread.
#pragma once

#include "platform/base/Result.h"
#include "platform/base/Types.h"

#include <cstdint>
#include <string>
#include <vector>

struct HKEY__;
using HKEY = HKEY__*;
using REGSAM = DWORD;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000u});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001u});

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Key creation options and dispositions.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Access rights of a key handle.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
constexpr REGSAM MAXIMUM_ALLOWED = 0x02000000;

// Longest key name (one path element) in characters.
constexpr DWORD MAX_KEY_NAME_LENGTH = 255;

// Opens or creates subKey (with any missing keys above it) below key. reserved,
// cls, options and security are accepted for compatibility and ignored. Creating a
// key needs KEY_CREATE_SUB_KEY on key; disposition receives REG_CREATED_NEW_KEY or
// REG_OPENED_EXISTING_KEY. A null or empty subKey opens key itself again.
// The store file of a root key ("<folder>/<root name>.reg"); empty for any other key.
std::string RegistryStoreFile(HKEY root);

long RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, char* cls, DWORD options,
                    REGSAM sam, void* security, HKEY* result, DWORD* disposition);
long RegCreateKey(HKEY key, const char* subKey, HKEY* result);   // all access

// Opens an existing key. ERROR_FILE_NOT_FOUND when it does not exist.
long RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM sam, HKEY* result);
long RegOpenKeyEx(HKEY key, const char* subKey, HKEY* result);   // all access
long RegOpenKey(HKEY key, const char* subKey, HKEY* result);     // all access

// Closing a predefined root key is allowed and does nothing.
long RegCloseKey(HKEY key);
// Every change is already on disk; kept for code that asks for it.
long RegFlushKey(HKEY key);

// Stores size bytes of data (a REG_SZ should include its terminating zero).
long RegSetValueEx(HKEY key, const char* name, DWORD reserved, DWORD type, const void* data,
                   DWORD size);
long RegSetValueEx(HKEY key, const char* name, DWORD type, const void* data, DWORD size);

// Reads a value. type (may be null) receives its type. With data null, *size (when
// size is not null) receives the byte count. With data given, size must be given:
// when *size is smaller than the value, *size receives the byte count and the result
// is ERROR_MORE_DATA; else the bytes are copied and *size is set to their count.
long RegQueryValueEx(HKEY key, const char* name, DWORD* reserved, DWORD* type, void* data,
                     DWORD* size);
long RegQueryValueEx(HKEY key, const char* name, DWORD* type, void* data, DWORD* size);

long RegDeleteValue(HKEY key, const char* name);
// Deletes subKey, which must have no sub-keys (ERROR_ACCESS_DENIED otherwise); an
// empty subKey deletes key itself. Root keys cannot be deleted.
long RegDeleteKey(HKEY key, const char* subKey);
// Deletes subKey with everything below it; with subKey null, deletes every value and
// sub-key of key but keeps key.
long RegDeleteTree(HKEY key, const char* subKey);

// The name of the index-th sub-key (in the registry's order: names compared
// upper-cased). *nameChars is the buffer's size in characters including the zero;
// on success it receives the name's length without the zero; ERROR_MORE_DATA when
// the name does not fit. The key's class and write time are not kept: cls receives
// "" and *clsChars 0, lastWriteTime is left alone.
long RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameChars, DWORD* reserved, char* cls,
                  DWORD* clsChars, void* lastWriteTime);
long RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameChars);
long RegEnumKey(HKEY key, DWORD index, std::string& name);

// The index-th value (in the order values were first set): name as for
// RegEnumKeyEx, type and data as for RegQueryValueEx.
long RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameChars, DWORD* reserved,
                  DWORD* type, void* data, DWORD* size);

// Counts and longest lengths of the key's sub-keys and values; any pointer may be
// null. Name lengths are in characters without the zero; value lengths in bytes.
long RegQueryInfoKey(HKEY key, DWORD* subKeys, DWORD* maxSubKeyLen, DWORD* values,
                     DWORD* maxValueNameLen, DWORD* maxValueLen);

// The store file that holds a root key ("" for anything but a predefined root).
std::string GetRegistryStoreFile(HKEY root);

// A key handle owned by a C++ object: closed when the object goes or is given
// another key. Results are the Win32 numbers of the functions above.
class CRegKey {
public:
    CRegKey() noexcept = default;
    explicit CRegKey(HKEY key) noexcept : m_hKey(key) {}
    CRegKey(CRegKey&& other) noexcept : m_hKey(other.Detach()) {}
    CRegKey& operator=(CRegKey&& other) noexcept;
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;
    ~CRegKey();

    operator HKEY() const noexcept { return m_hKey; }

    // Opens or creates keyName below parent; on success this object closes its
    // previous key and holds the new one.
    long Create(HKEY parent, const char* keyName, char* cls = nullptr,
                DWORD options = REG_OPTION_NON_VOLATILE, REGSAM sam = KEY_READ | KEY_WRITE,
                void* security = nullptr, DWORD* disposition = nullptr);
    long Open(HKEY parent, const char* keyName, REGSAM sam = KEY_READ | KEY_WRITE);
    long Close() noexcept;
    void Attach(HKEY key) noexcept;
    HKEY Detach() noexcept;

    // A REG_SZ or REG_EXPAND_SZ value (else ERROR_INVALID_DATA). *chars is the
    // buffer's size in characters including the zero and receives the size needed
    // (including the zero); with value null only the size is reported. The text is
    // always zero-terminated.
    long QueryStringValue(const char* name, char* value, DWORD* chars);
    long QueryStringValue(const char* name, std::string& value);
    long SetStringValue(const char* name, const char* value, DWORD type = REG_SZ);
    // A REG_DWORD value of 4 bytes (else ERROR_INVALID_DATA).
    long QueryDWORDValue(const char* name, DWORD& value);
    long SetDWORDValue(const char* name, DWORD value);
    // A REG_BINARY value (else ERROR_INVALID_DATA); the size protocol of
    // RegQueryValueEx.
    long QueryBinaryValue(const char* name, void* value, DWORD* bytes);
    long QueryBinaryValue(const char* name, std::vector<std::uint8_t>& value);
    long SetBinaryValue(const char* name, const void* value, DWORD bytes);
    long QueryValue(const char* name, DWORD* type, void* data, DWORD* bytes);
    long SetValue(const char* name, DWORD type, const void* data, DWORD bytes);
    // Creates keyName below this key and sets its value valueName (null: the default
    // value) to the string.
    long SetKeyValue(const char* keyName, const char* value, const char* valueName = nullptr);

    long DeleteValue(const char* name);
    long DeleteSubKey(const char* subKey);       // a sub-key without sub-keys
    long RecurseDeleteKey(const char* subKey);   // a sub-key with everything below
    long EnumKey(DWORD index, char* name, DWORD* nameChars);
    long EnumKey(DWORD index, std::string& name);

    HKEY m_hKey = nullptr;
};
