/*
 * Implements the private-profile calls on top of CIniText. Reads load the whole file, parse it
 * once and copy a value or a zero-separated name list into the caller's buffer. Writes resolve the
 * path with ResolveWritePath, take a CFileLock on it, read and edit the text in memory, and hand
 * it to ReplaceFile only when the edit changed it. Every public call leaves its outcome in a
 * per-thread error number, and helpers that set that number are ordered so the reason the caller
 * should see is the last one set.
 */
#include "platform/profile/PrivateProfile.h"

#include "platform/base/Result.h"
#include "platform/profile/AtomicFile.h"
#include "platform/profile/IniText.h"

#include <cstring>
#include <string_view>
#include <vector>

using tovprofile::CIniText;

namespace {

// thread_local gives each thread its own last error, so calls on other threads never overwrite it;
// it starts at 0 in each thread.
thread_local DWORD t_lastError = 0;

// Removes one layer of quotes, only when the value has at least two characters and starts and ends
// with the same quote: "\"a\"" gives a, while "'a\"" and a lone quote stay as they are.
std::string_view StripQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Only trailing spaces and tabs go; leading blanks of a default are kept, unlike file values,
// which are trimmed on both ends.
std::string DefaultText(const char* def) {
    std::string_view text = def ? def : "";
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return std::string(text);
}

// Copies one string with the cut-to-buffer rule of a single value.
DWORD CopyValue(std::string_view value, char* buf, DWORD size) {
    std::size_t n = value.size();
    bool cut = false;
    if (n > size - 1) {
        n = size - 1;
        cut = true;
    }
    std::memcpy(buf, value.data(), n);
    buf[n] = '\0';
    SetLastProfileError(cut ? static_cast<DWORD>(ERROR_MORE_DATA) : ERROR_SUCCESS);
    return static_cast<DWORD>(n);
}

// Copies a double-zero-terminated list of names with the cut rule of lists.
DWORD CopyList(const std::vector<std::string>& names, char* buf, DWORD size) {
    std::string list;
    for (const std::string& name : names) {
        list += name;
        list += '\0';
    }
    if (list.size() + 1 <= size) {
        std::memcpy(buf, list.data(), list.size());
        buf[list.size()] = '\0';
        // An empty list gets a second zero when there is room, so the buffer reads as an empty
        // double-zero list, and 0 is returned.
        if (list.empty() && size >= 2)
            buf[1] = '\0';
        SetLastProfileError(ERROR_SUCCESS);
        return static_cast<DWORD>(list.empty() ? 0 : list.size());
    }
    SetLastProfileError(static_cast<DWORD>(ERROR_MORE_DATA));
    // A one-byte buffer can hold only a single zero.
    if (size < 2) {
        buf[0] = '\0';
        return 0;
    }
    std::memcpy(buf, list.data(), size - 2);
    buf[size - 2] = '\0';
    buf[size - 1] = '\0';
    return size - 2;
}

// Reads the file for a lookup; false when there is nothing to look in.
bool LoadIni(const char* file, std::string& text) {
    // A null or empty name fails with ERROR_FILE_NOT_FOUND before any file access.
    if (!file || !*file) {
        SetLastProfileError(static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        return false;
    }
    long err = tovprofile::ReadWholeFile(file, text);
    if (err != ERROR_SUCCESS) {
        SetLastProfileError(static_cast<DWORD>(err));
        return false;
    }
    return true;
}

// A missing section or key reports ERROR_FILE_NOT_FOUND; a found key clears the error, so a key
// with an empty value counts as found and does not fall back to the default.
bool LookUp(const char* section, const char* key, const char* file, std::string& value) {
    std::string text;
    if (!LoadIni(file, text))
        return false;
    CIniText ini(std::move(text));
    std::string raw;
    if (!ini.FindValue(section, key, raw)) {
        SetLastProfileError(static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        return false;
    }
    value = std::string(StripQuotes(raw));
    SetLastProfileError(ERROR_SUCCESS);
    return true;
}

// Whether the names and the value read back as they are written.
bool Storable(const char* section, const char* key, const char* value) {
    return CIniText::IsStorableSection(section) && (!key || CIniText::IsStorableKey(key)) &&
           (!value || CIniText::IsStorableValue(value));
}

}  // namespace

DWORD GetLastProfileError() { return t_lastError; }
void SetLastProfileError(DWORD error) { t_lastError = error; }

DWORD GetPrivateProfileString(const char* section, const char* key, const char* def, char* buf,
                              DWORD size, const char* file) {
    if (!buf || size == 0) {
        SetLastProfileError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        return 0;
    }
    // Either name null means a listing, and a null section lists sections even when a key is
    // given.
    if (!section || !key) {
        std::string text;
        if (!LoadIni(file, text)) {
            // An empty list, and the reason there is nothing to list.
            DWORD error = GetLastProfileError();
            DWORD n = CopyList({}, buf, size);
            SetLastProfileError(error);
            return n;
        }
        CIniText ini(std::move(text));
        return CopyList(section ? ini.KeyNames(section) : ini.SectionNames(), buf, size);
    }
    std::string value;
    if (!LookUp(section, key, file, value)) {
        // CopyValue sets ERROR_SUCCESS or ERROR_MORE_DATA; the lookup's reason is put back only
        // when the default fitted, so a cut default reports ERROR_MORE_DATA instead.
        DWORD error = GetLastProfileError();
        DWORD n = CopyValue(DefaultText(def), buf, size);
        if (GetLastProfileError() == ERROR_SUCCESS)
            SetLastProfileError(error);
        return n;
    }
    return CopyValue(value, buf, size);
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& file) {
    std::string value;
    if (!LookUp(section.c_str(), key.c_str(), file.c_str(), value))
        return DefaultText(def.c_str());
    return value;
}

// A null section or key returns the default without touching the error number. Parsing stops at
// the first non-digit: "12abc" gives 12, "-" or "x" gives 0.
UINT GetPrivateProfileInt(const char* section, const char* key, int def, const char* file) {
    std::string value;
    if (!section || !key || !LookUp(section, key, file, value) || value.empty())
        return static_cast<UINT>(def);
    std::size_t i = 0;
    bool negative = false;
    if (value[i] == '+' || value[i] == '-')
        negative = value[i++] == '-';
    // Unsigned arithmetic wraps like the 32-bit original instead of overflowing.
    UINT result = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        result = result * 10u + static_cast<UINT>(value[i] - '0');
    // Negation in UINT yields the bit pattern of the negative int: "-5" returns the UINT whose int
    // value is -5.
    return negative ? 0u - result : result;
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file) {
    if (!file || !*file) {
        SetLastProfileError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        return false;
    }
    if (!section) {
        // All null is the old "flush the cache" request; there is no cache here.
        bool flush = !key && !value;
        SetLastProfileError(flush ? ERROR_SUCCESS : static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        return flush;
    }
    if (!Storable(section, key, value)) {
        SetLastProfileError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        return false;
    }

    // Reading, editing and replacing all happen after Lock succeeds, so the text edited is the
    // file's text as it stands under the lock; the path comes from ResolveWritePath, not from the
    // name as passed.
    const std::string path = tovprofile::ResolveWritePath(file);
    tovprofile::CFileLock lock;
    long err = lock.Lock(path);
    if (err != ERROR_SUCCESS) {
        SetLastProfileError(static_cast<DWORD>(err));
        return false;
    }
    std::string text;
    err = tovprofile::ReadWholeFile(path, text);
    // A missing file is edited as empty text, so the first write creates it; any other read
    // failure stops before anything is written.
    bool exists = err == ERROR_SUCCESS;
    if (!exists && err != ERROR_FILE_NOT_FOUND) {
        SetLastProfileError(static_cast<DWORD>(err));
        return false;
    }

    CIniText ini(std::move(text));
    bool changed;
    // A null key deletes the section, a null value the key; deleting a missing section or key
    // changes nothing and still succeeds.
    if (!key)
        changed = ini.DeleteSection(section);
    else if (!value)
        changed = ini.DeleteKey(section, key);
    else
        changed = ini.SetValue(section, key, value);

    // When the edit left the text as it was, no file is written and the call reports success.
    if (changed) {
        err = tovprofile::ReplaceFile(path, ini.Text());
        if (err != ERROR_SUCCESS) {
            SetLastProfileError(static_cast<DWORD>(err));
            return false;
        }
    }
    SetLastProfileError(ERROR_SUCCESS);
    return true;
}
