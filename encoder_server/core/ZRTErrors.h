// Errors of the encoder access server. Inside the server a failure travels as a
// CZRTAPI_Exception (thrown by value, caught by reference) or as a bare code; at
// the COM boundary every member turns it into its result code and sets the
// thread's error object with the description built here. The server's own codes
// run from 0x800400DB to 0x8004010B, each with a fixed text.
//
// The description of an exception with result R:
//  - R outside the server's range, or 0x80040102 (whose text is never shown):
//    "ZRTAPI unknown error 0x%08X in class %s." with R and the class name;
//  - 0x800400E5: "ZRTAPI Internal error 0x%08X.\n%s" with the internal code and the
//    class name;
//  - 0x800400ED: "File system error : 0x%08X.\n%s" with the system error and the
//    system's message text for it;
//  - 0x800400F0: its text without a class name, else "Error allocating memory in
//    %s." with the class, or "Error allocating memory in %s::%s." with class and
//    method;
//  - any other code of the range: its text.
// Names and texts are kept to the lengths the type library's buffers had (class and
// method 63 characters, text 127, description 1023, counted in UTF-16 units).
#pragma once

#include "platform/base/Guid.h"
#include "platform/base/Result.h"
#include "platform/com/ErrorInfo.h"

#include <string>
#include <string_view>

// The server's codes (the type _T_ZRTAPIErrors is thrown bare inside AddChannel).
enum _T_ZRTAPIErrors : HRESULT {
    ZRTAPI_E_OBJECT_GONE = MakeHResult(0x800400DBu),
    ZRTAPI_E_SLV_PELVORN_CONTROL = MakeHResult(0x800400DCu),
    ZRTAPI_E_ILLEGAL_ENCODER_HND = MakeHResult(0x800400DDu),
    ZRTAPI_E_ILLEGAL_CHANNEL_HND = MakeHResult(0x800400DEu),
    ZRTAPI_E_MAX_CHANNELS = MakeHResult(0x800400DFu),
    ZRTAPI_E_MAX_ENCODERS = MakeHResult(0x800400E0u),
    ZRTAPI_E_INVALID_PROPERTY_VALUE = MakeHResult(0x800400E1u),
    ZRTAPI_E_UNKNOWN_SERIAL_NUMBER = MakeHResult(0x800400E2u),
    ZRTAPI_E_INVALID_UNIT_TYPE = MakeHResult(0x800400E3u),
    ZRTAPI_E_NULL_POINTER = MakeHResult(0x800400E4u),
    ZRTAPI_E_INTERNAL = MakeHResult(0x800400E5u),
    ZRTAPI_E_OVERLAPPING_CHANNEL_HND = MakeHResult(0x800400E6u),
    ZRTAPI_E_UNKNOWN_CONNECTION = MakeHResult(0x800400E7u),
    ZRTAPI_E_OPEN_CONNECTION = MakeHResult(0x800400E8u),
    ZRTAPI_E_PORT_IN_USE = MakeHResult(0x800400E9u),
    ZRTAPI_E_ALREADY_OPEN = MakeHResult(0x800400EAu),
    ZRTAPI_E_INVALID_CHANNEL_INDEX = MakeHResult(0x800400EBu),
    ZRTAPI_E_INDEX_OUT_OF_RANGE = MakeHResult(0x800400ECu),
    ZRTAPI_E_FILE_SYSTEM = MakeHResult(0x800400EDu),
    ZRTAPI_E_INVALID_ROOT = MakeHResult(0x800400EEu),
    ZRTAPI_E_MASTER_SESSION_FILE = MakeHResult(0x800400EFu),
    ZRTAPI_E_OUT_OF_MEMORY = MakeHResult(0x800400F0u),
    ZRTAPI_E_ALLOC_CHANNEL = MakeHResult(0x800400F1u),
    ZRTAPI_E_ALLOC_DEVICE = MakeHResult(0x800400F2u),
    ZRTAPI_E_ALLOC_ENCODER = MakeHResult(0x800400F3u),
    ZRTAPI_E_NO_ROOT = MakeHResult(0x800400F4u),
    ZRTAPI_E_NO_SESSION = MakeHResult(0x800400F5u),
    ZRTAPI_E_NOT_IMPLEMENTED = MakeHResult(0x800400F6u),
    ZRTAPI_E_DATA_NOT_AVAILABLE = MakeHResult(0x800400F7u),
    ZRTAPI_E_INVALID_TUPLE_TYPE = MakeHResult(0x800400F8u),
    ZRTAPI_E_UNKNOWN_TUPLE = MakeHResult(0x800400F9u),
    ZRTAPI_E_NOT_SUPPORTED = MakeHResult(0x800400FAu),
    ZRTAPI_E_INVALID_PARAMETER = MakeHResult(0x800400FBu),
    ZRTAPI_E_SINGLE_SESSION_FILE = MakeHResult(0x800400FCu),
    ZRTAPI_E_INVALID_POSITION = MakeHResult(0x800400FDu),
    ZRTAPI_E_INVALID_POINTER = MakeHResult(0x800400FEu),
    ZRTAPI_E_INVALID_RTC = MakeHResult(0x800400FFu),
    ZRTAPI_E_BLUETOOTH_INIT = MakeHResult(0x80040100u),
    ZRTAPI_E_NO_VERSION_INFO = MakeHResult(0x80040101u),
    ZRTAPI_E_FTD2XX_INIT = MakeHResult(0x80040102u),
    ZRTAPI_E_NO_FILTER_BANK = MakeHResult(0x80040103u),
    ZRTAPI_E_FILTER_BANK_NOT_FOUND = MakeHResult(0x80040104u),
    ZRTAPI_E_FILTER_BANK_TOO_LARGE = MakeHResult(0x80040105u),
    ZRTAPI_E_FILTER_BANK_LOCKED = MakeHResult(0x80040106u),
    ZRTAPI_E_FILTER_BANK_MISSING = MakeHResult(0x80040107u),
    ZRTAPI_E_INVALID_PROTOCOL = MakeHResult(0x80040108u),
    ZRTAPI_E_INVALID_ENCODER = MakeHResult(0x80040109u),
    ZRTAPI_E_INVALID_PHYSICAL_CHANNEL = MakeHResult(0x8004010Au),
    ZRTAPI_E_ZRCMD_LOAD = MakeHResult(0x8004010Bu),
};

// The fixed text of a code of the server's range; null for any other code.
const char* ZRTErrorText(HRESULT code);

class CZRTAPI_Exception {
public:
    // Internal error with a text: 0x800400E5, internal code 59.
    CZRTAPI_Exception(std::string_view className, std::string_view methodName, std::string_view text);
    // A code; for 0x800400ED the system error given, or the thread's last one when
    // 0 is given.
    CZRTAPI_Exception(std::string_view className, std::string_view methodName, HRESULT code, DWORD win32Error);
    // Internal error with a value: 0x800400E5, internal code 59, the value kept.
    CZRTAPI_Exception(std::string_view className, std::string_view methodName, LONG value);
    // Internal error with its own internal code and text.
    CZRTAPI_Exception(std::string_view className, LONG internalCode, std::string_view text);
    // A bare code: class and method "Unspecified".
    explicit CZRTAPI_Exception(HRESULT code);
    virtual ~CZRTAPI_Exception() = default;

    std::string GetDescription() const;

    LONG m_liValue = 0;
    std::string m_szClassName;
    std::string m_szMethodName;
    std::string m_szText;
    DWORD m_dwWin32Error = 0;
    HRESULT m_hResult = 0;
    LONG m_liInternalCode = 0;
};

// Sets the thread's error object from the exception (source: the ProgID of
// `clsid`; interface: `iid`) and answers its result.
HRESULT ZRTReportError(const CLSID& clsid, const IID& iid, const CZRTAPI_Exception& e);
// The same for a bare code.
HRESULT ZRTReportCode(const CLSID& clsid, const IID& iid, HRESULT code);
// An internal error of the live object: class "CZRTLive", reported for ZRTLive and
// IZRTLive.
HRESULT ZRTReportInternalError(LONG internalCode, std::string_view text);
// The error of an outside component: its description and source, reported with
// the object's class identifier; answers `hr`.
HRESULT ZRTReportAutomationError(const CLSID& clsid, HRESULT hr, IErrorInfo* info);

// `text` cut to at most `units` UTF-16 units, never inside a character.
std::string ZRTTruncate(std::string_view text, std::size_t units);
