/*
 * Loads the server's tuning values from the registry into an immutable snapshot and publishes it
 * as the process's current one. LoadZRTSettings starts a fresh CZRTSettings at its defaults and
 * lets ReadNumber, ReadText and ReadFudgeFactor overwrite each value that is present and valid. It
 * then swaps the snapshot into the pointer held by Current, under CurrentLock. GetZRTSettings
 * copies that pointer under the same lock, so a reader keeps its snapshot unchanged through any
 * later load. A separate process-wide atomic flag lives here too.
 */
#include "encoder_server/core/ZRTSettings.h"

#include "encoder_server/core/ZRTLiveCtrl.h"
#include "platform/com/Bstr.h"
#include "platform/profile/Registry.h"

#include <bit>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

// Texts are measured after conversion to UTF-16, so a multibyte character counts by its wide
// length.
constexpr std::size_t kMaxTextUnits = 259;   // a buffer of 260 wide characters

bool QueryDword(CRegKey& key, const char* name, DWORD& value) {
    DWORD type = 0;
    DWORD size = sizeof value;
    // A value of another type, or whose data is not exactly four bytes, is rejected and the
    // default stays.
    return RegQueryValueEx(key, name, &type, &value, &size) == ERROR_SUCCESS && type == REG_DWORD &&
           size == sizeof value;
}

void ReadNumber(CRegKey& key, const char* name, LONG& value) {
    DWORD data = 0;
    // The DWORD is reinterpreted as signed, so 0xFFFFFFFF becomes -1.
    if (QueryDword(key, name, data))
        value = static_cast<LONG>(data);
}

void ReadText(CRegKey& key, const char* name, std::string& value) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueEx(key, name, &type, nullptr, &size) != ERROR_SUCCESS)
        return;
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ)
        return;
    // The first call only asked for the size. If the value grows between the calls, the second
    // read fails and the value is ignored.
    std::vector<char> data(size);
    if (size == 0 || RegQueryValueEx(key, name, &type, data.data(), &size) != ERROR_SUCCESS)
        return;
    // Trims to the size the second read reported, which may be smaller.
    data.resize(size);
    // A complete string ends with its zero, a multi-string with two.
    const std::size_t zeros = type == REG_MULTI_SZ ? 2 : 1;
    // Example: a REG_SZ "abc" stored as 4 bytes passes; stored as 3 bytes without its zero it is
    // refused.
    if (data.size() < zeros || std::string_view(data.data() + data.size() - zeros, zeros) != std::string(zeros, '\0'))
        return;
    // Construction stops at the first zero, so a multi-string keeps only its first entry.
    std::string text(data.data());   // the (first) string
    if (Utf16FromUtf8(text).size() > kMaxTextUnits)
        return;
    value = std::move(text);
}

void ReadFudgeFactor(CRegKey& key, double& value) {
    DWORD high = 0, low = 0;
    if (!QueryDword(key, "SAE_FudgeFactorHighPart", high) || !QueryDword(key, "SAE_FudgeFactorLowPart", low))
        return;
    // The high DWORD fills bits 63 to 32 and the low one bits 31 to 0; high 0x3FF00000 with low 0
    // gives 1.0.
    const double factor = std::bit_cast<double>(static_cast<std::uint64_t>(high) << 32 | low);
    if (std::isfinite(factor))   // a NaN or infinite factor would poison every sample age
        value = factor;
}

// Function-local statics are built on first use, so these work even when called during another
// file's static initialisation.
std::mutex& CurrentLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<const CZRTSettings>& Current() {
    // Starts as a snapshot of pure defaults, so GetZRTSettings never returns null.
    static std::shared_ptr<const CZRTSettings> current = std::make_shared<const CZRTSettings>();
    return current;
}

}  // namespace

std::string ZRTSettingsKey() {
    return "CLSID\\" + GuidToString(CLSID_ZRTLive) + "\\Settings";
}

std::shared_ptr<const CZRTSettings> LoadZRTSettings() {
    auto settings = std::make_shared<CZRTSettings>();
    CRegKey key;
    // If the key cannot be opened, every read is skipped, but the all-default snapshot is still
    // published and returned.
    if (key.Open(HKEY_CLASSES_ROOT, ZRTSettingsKey().c_str(), KEY_READ) == ERROR_SUCCESS) {
        CZRTSettings& s = *settings;
        ReadNumber(key, "DetectTime19200", s.DetectTime19200);
        ReadNumber(key, "DetectTime38400", s.DetectTime38400);
        ReadNumber(key, "DetectTime9600", s.DetectTime9600);
        ReadNumber(key, "DetectTimeSolvarysFlex", s.DetectTimeSolvarysFlex);
        ReadNumber(key, "DetectTimeSolvarysPro", s.DetectTimeSolvarysPro);
        ReadNumber(key, "DetectTimeTCP", s.DetectTimeTCP);
        ReadNumber(key, "DetectTimeUDP", s.DetectTimeUDP);
        ReadNumber(key, "DetectTimeSolvarisPelvorn", s.DetectTimeSolvarisPelvorn);
        ReadNumber(key, "DefaultUDPPort", s.DefaultUDPPort);
        ReadNumber(key, "DefaultTCPPort", s.DefaultTCPPort);
        ReadNumber(key, "PortScanCount", s.PortScanCount);
        ReadText(key, "DefaultConnectionHostname", s.DefaultConnectionHostname);
        ReadNumber(key, "LatencyTimer", s.LatencyTimer);
        ReadNumber(key, "WTSI", s.WTSI);
        ReadNumber(key, "WTP", s.WTP);
        ReadNumber(key, "ShowTrayIcon", s.ShowTrayIcon);
        ReadText(key, "DumpOnDetectFailureFN", s.DumpOnDetectFailureFN);
        ReadFudgeFactor(key, s.SAE_FudgeFactor);
        ReadNumber(key, "DefaultEncoderTimeoutPeriod", s.DefaultEncoderTimeoutPeriod);
        ReadNumber(key, "SequencialCOMPortsScan", s.SequencialCOMPortsScan);
        ReadText(key, "SDAFilterBankFile", s.SDAFilterBankFile);
    }
    // The registry is read outside the lock; only the pointer swap is guarded, and the previous
    // snapshot lives on while any reader holds it.
    std::shared_ptr<const CZRTSettings> snapshot = std::move(settings);
    std::lock_guard lock(CurrentLock());
    Current() = snapshot;
    return snapshot;
}

std::shared_ptr<const CZRTSettings> GetZRTSettings() {
    std::lock_guard lock(CurrentLock());
    return Current();
}

std::atomic<bool>& ZRTInitSDAFiltersWithFirstSample() {
    // Kept outside the snapshot because it changes at run time; it is read without a lock.
    static std::atomic<bool> on{true};
    return on;
}
