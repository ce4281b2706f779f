/*
 * Reads and writes a program's settings in the registry under HKEY_CURRENT_USER\Software\<registry
 * key>\<profile name>\<section>, with one mutex guarding the two names and the last error. Each
 * read or write builds its key path through SectionPath and GetAppKeyPath, then opens the key
 * (reads) or creates it (writes) with CRegKey. Every registry result it reaches goes through
 * Record, so GetLastError reports that result. The mutex is held only inside each getter, setter
 * and Record, never across a registry call.
 */
#include "platform/profile/AppProfile.h"

#include "platform/profile/Registry.h"

void CAppProfile::SetRegistryKey(const std::string& registryKey) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_registryKey = registryKey;
}

void CAppProfile::SetProfileName(const std::string& profileName) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_profileName = profileName;
}

std::string CAppProfile::GetRegistryKey() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_registryKey;
}

std::string CAppProfile::GetProfileName() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_profileName;
}

std::string CAppProfile::GetAppKeyPath() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // An unset key or name leaves every read returning its default and every write returning false
    // with ERROR_INVALID_PARAMETER.
    if (m_registryKey.empty() || m_profileName.empty())
        return std::string();
    // For example, registry key "A\\B" and profile "P" give "Software\A\B\P", so the registry key
    // may itself span several levels.
    return "Software\\" + m_registryKey + "\\" + m_profileName;
}

std::string CAppProfile::SectionPath(const char* section) const {
    // GetAppKeyPath locks m_mutex itself, and std::mutex is not recursive, so SectionPath must
    // never be called while the lock is held.
    std::string app = GetAppKeyPath();
    if (app.empty() || !section)
        return std::string();
    return app + "\\" + section;
}

bool CAppProfile::Record(long error) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_lastError is mutable so that const reads can record their outcome too.
    m_lastError = error;
    return error == ERROR_SUCCESS;
}

long CAppProfile::GetLastError() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastError;
}

UINT CAppProfile::GetProfileInt(const char* section, const char* entry, int def) const {
    std::string path = SectionPath(section);
    CRegKey key;
    DWORD value = 0;
    // The checks short-circuit. An empty path or a null entry returns def without calling Record,
    // so GetLastError still shows the previous call's error. A failed Open stops before the query.
    if (path.empty() || !entry || !Record(key.Open(HKEY_CURRENT_USER, path.c_str(), KEY_READ)) ||
        !Record(key.QueryDWORDValue(entry, value)))
        return static_cast<UINT>(def);
    return value;
}

std::string CAppProfile::GetProfileString(const char* section, const char* entry, const char* def) const {
    std::string path = SectionPath(section);
    CRegKey key;
    std::string value;
    if (path.empty() || !entry || !Record(key.Open(HKEY_CURRENT_USER, path.c_str(), KEY_READ)) ||
        !Record(key.QueryStringValue(entry, value)))
        return def ? std::string(def) : std::string();
    return value;
}

bool CAppProfile::GetProfileBinary(const char* section, const char* entry,
                                   std::vector<std::uint8_t>& data) const {
    // The vector is cleared first, so every failure path leaves it empty.
    data.clear();
    std::string path = SectionPath(section);
    CRegKey key;
    if (path.empty() || !entry)
        return Record(ERROR_INVALID_PARAMETER);
    return Record(key.Open(HKEY_CURRENT_USER, path.c_str(), KEY_READ)) &&
           Record(key.QueryBinaryValue(entry, data));
}

bool CAppProfile::WriteProfileInt(const char* section, const char* entry, int value) {
    std::string path = SectionPath(section);
    CRegKey key;
    if (path.empty() || !entry)
        return Record(ERROR_INVALID_PARAMETER);
    // Create opens the key or makes it along with any missing parents, while reads only Open with
    // KEY_READ and so never create keys.
    return Record(key.Create(HKEY_CURRENT_USER, path.c_str())) &&
           Record(key.SetDWORDValue(entry, static_cast<DWORD>(value)));
}

bool CAppProfile::WriteProfileString(const char* section, const char* entry, const char* value) {
    std::string path = SectionPath(section);
    if (path.empty())
        return Record(ERROR_INVALID_PARAMETER);
    if (!entry)
        return Record(RegDeleteTree(HKEY_CURRENT_USER, path.c_str()));
    // A null value deletes only the entry. The key is opened rather than created, so a missing
    // section is not made just to delete from it.
    if (!value) {
        CRegKey key;
        return Record(key.Open(HKEY_CURRENT_USER, path.c_str(), KEY_WRITE)) &&
               Record(key.DeleteValue(entry));
    }
    CRegKey key;
    return Record(key.Create(HKEY_CURRENT_USER, path.c_str())) && Record(key.SetStringValue(entry, value));
}

bool CAppProfile::WriteProfileBinary(const char* section, const char* entry, const void* data, UINT bytes) {
    std::string path = SectionPath(section);
    CRegKey key;
    // Null data is accepted only with zero bytes, which writes an empty binary value.
    if (path.empty() || !entry || (!data && bytes))
        return Record(ERROR_INVALID_PARAMETER);
    return Record(key.Create(HKEY_CURRENT_USER, path.c_str())) && Record(key.SetBinaryValue(entry, data, bytes));
}

bool CAppProfile::WriteProfileBinary(const char* section, const char* entry,
                                     const std::vector<std::uint8_t>& data) {
    return WriteProfileBinary(section, entry, data.data(), static_cast<UINT>(data.size()));
}

CAppProfile& AfxGetProfile() {
    // A function-local static is built on the first call, and C++11 makes that first construction
    // thread-safe.
    static CAppProfile profile;
    return profile;
}
