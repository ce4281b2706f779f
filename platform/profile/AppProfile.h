// The application profile: a program's own settings in the registry, kept the way
// the application framework keeps them.
//
// After SetRegistryKey("Quillmar\\Tovric 4.0") (any path of keys) and with the
// profile name (the application key; each program has its own), a value lives at
// HKEY_CURRENT_USER\Software\<registry key>\<profile name>\<section>\<entry>:
// integers as REG_DWORD, strings as REG_SZ, binary as REG_BINARY. Reads never
// create keys. A read of a missing value, or of a value of another type, gives the
// default (GetProfileBinary: false and an emptied vector). WriteProfileString with
// a null value deletes the entry, with a null entry the whole section; writes return
// false when the registry refuses them (the reason is the registry's error number,
// kept for GetLastError). Without a registry key or profile name nothing is read or
// written. Safe to use from several threads.
#pragma once

#include "platform/base/Types.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CAppProfile {
public:
    CAppProfile() = default;
    CAppProfile(const CAppProfile&) = delete;
    CAppProfile& operator=(const CAppProfile&) = delete;

    void SetRegistryKey(const std::string& registryKey);
    void SetProfileName(const std::string& profileName);
    std::string GetRegistryKey() const;
    std::string GetProfileName() const;
    // "Software\<registry key>\<profile name>", or "" when either is unset.
    std::string GetAppKeyPath() const;

    UINT GetProfileInt(const char* section, const char* entry, int def) const;
    std::string GetProfileString(const char* section, const char* entry, const char* def = nullptr) const;
    bool GetProfileBinary(const char* section, const char* entry, std::vector<std::uint8_t>& data) const;

    bool WriteProfileInt(const char* section, const char* entry, int value);
    bool WriteProfileString(const char* section, const char* entry, const char* value);
    bool WriteProfileBinary(const char* section, const char* entry, const void* data, UINT bytes);
    bool WriteProfileBinary(const char* section, const char* entry, const std::vector<std::uint8_t>& data);

    // The registry's error number of this object's last call (ERROR_SUCCESS after one that worked).
    long GetLastError() const;

private:
    std::string SectionPath(const char* section) const;
    // Keeps the error for GetLastError; true when it is ERROR_SUCCESS.
    bool Record(long error) const;

    mutable std::mutex m_mutex;
    std::string m_registryKey;
    std::string m_profileName;
    mutable long m_lastError = 0;
};

// The profile of this process.
CAppProfile& AfxGetProfile();
