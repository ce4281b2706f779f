// CRegKey: the owning key-handle wrapper declared in Registry.h, with the typed
// value accessors that check a value's type before handing out its bytes.
#include "platform/profile/Registry.h"

#include <cstring>

// Detach empties other and Attach closes this object's previous key first; moving onto itself does
// nothing, so a key is never closed and then kept.
CRegKey& CRegKey::operator=(CRegKey&& other) noexcept {
    if (this != &other)
        Attach(other.Detach());
    return *this;
}

// The wrapper owns its key and closes it on destruction.
CRegKey::~CRegKey() { Close(); }

// The new key is attached only on success; on failure the wrapper keeps the key it held.
long CRegKey::Create(HKEY parent, const char* keyName, char* cls, DWORD options, REGSAM sam,
                     void* security, DWORD* disposition) {
    HKEY key = nullptr;
    long err = RegCreateKeyEx(parent, keyName, 0, cls, options, sam, security, &key, disposition);
    if (err == ERROR_SUCCESS)
        Attach(key);
    return err;
}

long CRegKey::Open(HKEY parent, const char* keyName, REGSAM sam) {
    HKEY key = nullptr;
    long err = RegOpenKeyEx(parent, keyName, 0, sam, &key);
    if (err == ERROR_SUCCESS)
        Attach(key);
    return err;
}

// m_hKey is cleared even when RegCloseKey fails, so a second Close returns success without calling
// it again.
long CRegKey::Close() noexcept {
    long err = ERROR_SUCCESS;
    if (m_hKey) {
        err = RegCloseKey(m_hKey);
        m_hKey = nullptr;
    }
    return err;
}

// Attaching the key already held does nothing; any other key replaces it and the held one is
// closed first.
void CRegKey::Attach(HKEY key) noexcept {
    if (key != m_hKey)
        Close();
    m_hKey = key;
}

HKEY CRegKey::Detach() noexcept {
    HKEY key = m_hKey;
    m_hKey = nullptr;
    return key;
}

long CRegKey::QueryValue(const char* name, DWORD* type, void* data, DWORD* bytes) {
    return RegQueryValueEx(m_hKey, name, nullptr, type, data, bytes);
}

long CRegKey::SetValue(const char* name, DWORD type, const void* data, DWORD bytes) {
    return RegSetValueEx(m_hKey, name, 0, type, data, bytes);
}

// Counts are characters including the terminating zero: "abc" needs 4. With value null only the
// needed count comes back; a buffer too small gets the needed count and ERROR_MORE_DATA with
// nothing copied.
long CRegKey::QueryStringValue(const char* name, char* value, DWORD* chars) {
    if (!chars)
        return ERROR_INVALID_PARAMETER;
    std::string text;
    long err = QueryStringValue(name, text);
    if (err != ERROR_SUCCESS)
        return err;
    DWORD needed = static_cast<DWORD>(text.size() + 1);
    if (!value) {
        *chars = needed;
        return ERROR_SUCCESS;
    }
    if (*chars < needed) {
        *chars = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(value, text.c_str(), needed);
    *chars = needed;
    return ERROR_SUCCESS;
}

// Asks for the size with no buffer, checks the type, then reads; the loop resizes to the size each
// failed read reports until the value fits. The type is checked again because the value may be
// rewritten with another type between the reads.
long CRegKey::QueryStringValue(const char* name, std::string& value) {
    DWORD type = 0, size = 0;
    long err = QueryValue(name, &type, nullptr, &size);
    if (err != ERROR_SUCCESS)
        return err;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return ERROR_INVALID_DATA;
    std::string data(size, '\0');
    // The value may grow between the two reads when another process writes it.
    while ((err = QueryValue(name, &type, data.data(), &size)) == ERROR_MORE_DATA)
        data.resize(size);
    if (err != ERROR_SUCCESS)
        return err;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return ERROR_INVALID_DATA;
    data.resize(size);
    // A string is stored with its terminating zero, or without one by careless
    // writers; either way the text ends at the first zero.
    std::size_t zero = data.find('\0');
    if (zero != std::string::npos)
        data.resize(zero);
    value = std::move(data);
    return ERROR_SUCCESS;
}

long CRegKey::SetStringValue(const char* name, const char* value, DWORD type) {
    if (!value)
        return ERROR_INVALID_PARAMETER;
    return SetValue(name, type, value, static_cast<DWORD>(std::strlen(value) + 1));
}

// The buffer holds exactly four bytes, so a longer value's ERROR_MORE_DATA becomes
// ERROR_INVALID_DATA and a shorter one fails the size check. Bytes are assembled little-endian
// whatever the host order: 01 00 00 00 gives 1.
long CRegKey::QueryDWORDValue(const char* name, DWORD& value) {
    DWORD type = 0, size = sizeof(DWORD);
    unsigned char bytes[sizeof(DWORD)] = {};
    long err = QueryValue(name, &type, bytes, &size);
    if (err == ERROR_MORE_DATA)
        return ERROR_INVALID_DATA;
    if (err != ERROR_SUCCESS)
        return err;
    if (type != REG_DWORD || size != sizeof(DWORD))
        return ERROR_INVALID_DATA;
    value = static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 |
            static_cast<DWORD>(bytes[2]) << 16 | static_cast<DWORD>(bytes[3]) << 24;
    return ERROR_SUCCESS;
}

// Stores the value little-endian, as QueryDWORDValue reads it: 0x12345678 becomes the bytes 78 56
// 34 12.
long CRegKey::SetDWORDValue(const char* name, DWORD value) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 24)};
    return SetValue(name, REG_DWORD, bytes, sizeof bytes);
}

// ERROR_MORE_DATA passes through for a binary value, with *bytes as RegQueryValueEx reported it;
// any other type gives ERROR_INVALID_DATA even when the buffer was too small.
long CRegKey::QueryBinaryValue(const char* name, void* value, DWORD* bytes) {
    DWORD type = 0;
    long err = QueryValue(name, &type, value, bytes);
    if (err != ERROR_SUCCESS && err != ERROR_MORE_DATA)
        return err;
    return type == REG_BINARY ? err : ERROR_INVALID_DATA;
}

long CRegKey::QueryBinaryValue(const char* name, std::vector<std::uint8_t>& value) {
    DWORD type = 0, size = 0;
    long err = QueryValue(name, &type, nullptr, &size);
    if (err != ERROR_SUCCESS)
        return err;
    if (type != REG_BINARY)
        return ERROR_INVALID_DATA;
    // At least one byte is allocated so a real buffer goes to the read even for an empty value,
    // which a null buffer would turn into a size-only query; the read then reports size 0 and the
    // final resize empties the vector.
    std::vector<std::uint8_t> data(size ? size : 1);
    size = static_cast<DWORD>(data.size());
    while ((err = QueryValue(name, &type, data.data(), &size)) == ERROR_MORE_DATA)
        data.resize(size);
    if (err != ERROR_SUCCESS)
        return err;
    if (type != REG_BINARY)
        return ERROR_INVALID_DATA;
    data.resize(size);
    value = std::move(data);
    return ERROR_SUCCESS;
}

long CRegKey::SetBinaryValue(const char* name, const void* value, DWORD bytes) {
    return SetValue(name, REG_BINARY, value, bytes);
}

// Creates or opens the subkey with Create's default arguments and writes the string there; key
// closes it when it leaves scope.
long CRegKey::SetKeyValue(const char* keyName, const char* value, const char* valueName) {
    CRegKey key;
    long err = key.Create(m_hKey, keyName);
    if (err != ERROR_SUCCESS)
        return err;
    return key.SetStringValue(valueName, value);
}

long CRegKey::DeleteValue(const char* name) { return RegDeleteValue(m_hKey, name); }

long CRegKey::DeleteSubKey(const char* subKey) { return RegDeleteKey(m_hKey, subKey); }

// A null or empty subkey is refused here, so this call never empties this key itself, as
// RegDeleteTree does when given no subkey.
long CRegKey::RecurseDeleteKey(const char* subKey) {
    if (!subKey || !*subKey)
        return ERROR_INVALID_PARAMETER;
    return RegDeleteTree(m_hKey, subKey);
}

long CRegKey::EnumKey(DWORD index, char* name, DWORD* nameChars) {
    return RegEnumKeyEx(m_hKey, index, name, nameChars);
}

long CRegKey::EnumKey(DWORD index, std::string& name) { return RegEnumKey(m_hKey, index, name); }
