/*
 * Maps the server's error codes to fixed texts, builds each CZRTAPI_Exception's description and
 * reports it as the thread's COM error object. The constructors cut names and texts through
 * ZRTTruncate. GetDescription picks a text by code and fills in the internal or system error.
 * ZRTReportError passes code and description to ReportComError; ZRTReportCode and
 * ZRTReportInternalError first build the exception. ZRTReportAutomationError instead copies
 * another component's error object.
 */
#include "encoder_server/core/ZRTErrors.h"

#include "encoder_server/core/ZRTLiveCtrl.h"
#include "platform/base/Utf8.h"
#include "platform/com/ComPtr.h"

#include <cerrno>
#include <cstdio>
#include <iterator>

namespace {

// For example, 0x800400E5 is index 10, the internal-error format.
constexpr std::uint32_t kFirstCode = 0x800400DBu;

// Index: code minus 0x800400DB.
constexpr const char* kTexts[] = {
    "The refered object no longer exists.",
    "The Solvaris Pelvorn Control could not be created.",
    "Illegal encoder handle.",
    "Illegal channel handle.",
    "Maximum channel count reached.",
    "Maximum encoder count reached.",
    "Invalid property value.",
    "Unknown encoder serial number.",
    "Invalid unit type value.",
    "A required pointer argument was null.",
    "ZRTAPI Internal error 0x%08X.\n%s",
    "Overlapping channel HND",
    "Requested connection is unknown or unavailable.",
    "Error opening connection.",
    "Connection port is already in use.",
    "Connection already openned.",
    "Channel index invalid on specified encoder.",
    "A supplied index parameter is out of range.",
    "File system error : 0x%08X.\n%s",
    "Root location in not valid.",
    "Master session file is unknown or corrupted.",
    "Error allocating memory .",
    "Error allocating channel.",
    "Error allocating device.",
    "Error allocating encoder.",
    "No valid root location specified.",
    "No valid session is selected.",
    "Function not implemented..",
    "Data is not available.",
    "Invalid tuple type for used method.",
    "Requested tuple is unknown.",
    "Operation is not supported.",
    "A supplied parameter is not valid.",
    "Single session file is unknown or corrupted.",
    "Specified position is invalid.",
    "A required pointer argument was invalid.",
    "Encoder real time clock value is not valid.",
    "Error initializing Bluetooth driver.",
    "Could not retrieve file version info block.",
    "Could not initialize ftd2xx.dll.",
    "No filter bank file was loaded.",
    "The specified filter bank file could not be found.",
    "The filter bank file is larger than expected.",
    "The filter bank file is already open in a non-shared mode somewhere else.",
    "A required filter bank could not be found in the filter bank file.",
    "An invalid or unsupported protocol was specified.",
    "An invalid or unsupported encoder was specified.",
    "An invalid or unsupported physical channel index was specified.",
    "Failed to load the ZRCMD.DLL module.",
};
// The table must hold exactly one text for each code up to 0x8004010B, 49 entries, so a code added
// without its text fails the build.
static_assert(std::size(kTexts) == 0x8004010Bu - kFirstCode + 1);

// Internal errors built without an internal code of their own get this one.
constexpr LONG kDefaultInternalCode = 59;
constexpr std::size_t kNameUnits = 63;
constexpr std::size_t kTextUnits = 127;
constexpr std::size_t kDescriptionUnits = 1023;
// All limits are counted in UTF-16 units. The system message is cut to 1024 here, and the whole
// description is later cut to 1023.
constexpr std::size_t kSystemMessageUnits = 1024;

std::string Hex(std::uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(value));
    return buffer;
}

// The table text with its "0x%08X" and "%s" filled in.
std::string Fill(const char* format, std::uint32_t number, const std::string& text) {
    // The number is filled in first, so a class name or system message containing "0x%08X" is not
    // rewritten. For example, internal code 59 and class "CZRTLive" give "ZRTAPI Internal error
    // 0x0000003B.\nCZRTLive".
    std::string out(format);
    out.replace(out.find("0x%08X"), 6, Hex(number));
    out.replace(out.find("%s"), 2, text);
    return out;
}

}  // namespace

// Walks the UTF-8 text one code point at a time. A code point above U+FFFF counts two units (a
// surrogate pair), any other counts one. The text stops before the first character that would pass
// units. For example, with units 3, "ab" followed by such a character gives "ab"; empty text or
// units 0 gives "".
std::string ZRTTruncate(std::string_view text, std::size_t units) {
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t next = i;
        char32_t c;
        DecodeUtf8(text, next, c);
        const std::size_t width = c >= 0x10000 ? 2 : 1;
        if (used + width > units)
            break;
        used += width;
        i = next;
    }
    return std::string(text.substr(0, i));
}

const char* ZRTErrorText(HRESULT code) {
    // The lower bound is checked before subtracting, so the index cannot wrap. Success codes and
    // codes of other facilities answer null.
    const auto u = static_cast<std::uint32_t>(code);
    if (u < kFirstCode || u - kFirstCode >= std::size(kTexts))
        return nullptr;
    return kTexts[u - kFirstCode];
}

CZRTAPI_Exception::CZRTAPI_Exception(std::string_view className, std::string_view methodName, std::string_view text)
    : m_szClassName(ZRTTruncate(className, kNameUnits)),
      m_szMethodName(ZRTTruncate(methodName, kNameUnits)),
      m_szText(ZRTTruncate(text, kTextUnits)),
      m_hResult(ZRTAPI_E_INTERNAL),
      m_liInternalCode(kDefaultInternalCode) {}

CZRTAPI_Exception::CZRTAPI_Exception(std::string_view className, std::string_view methodName, HRESULT code,
                                     DWORD win32Error)
    : m_szClassName(ZRTTruncate(className, kNameUnits)),
      m_szMethodName(ZRTTruncate(methodName, kNameUnits)),
      m_hResult(code) {
    // Only the file-system code keeps a system error. When 0 is given, errno is converted instead,
    // so errno must still hold the failing call's value when this constructor runs.
    if (code == ZRTAPI_E_FILE_SYSTEM)
        m_dwWin32Error = win32Error != 0 ? win32Error : static_cast<DWORD>(Win32ErrorFromErrno(errno));
}

CZRTAPI_Exception::CZRTAPI_Exception(std::string_view className, std::string_view methodName, LONG value)
    : m_liValue(value),
      m_szClassName(ZRTTruncate(className, kNameUnits)),
      m_szMethodName(ZRTTruncate(methodName, kNameUnits)),
      m_hResult(ZRTAPI_E_INTERNAL),
      m_liInternalCode(kDefaultInternalCode) {}

CZRTAPI_Exception::CZRTAPI_Exception(std::string_view className, LONG internalCode, std::string_view text)
    : m_szClassName(ZRTTruncate(className, kNameUnits)),
      m_szText(ZRTTruncate(text, kTextUnits)),
      m_hResult(ZRTAPI_E_INTERNAL),
      m_liInternalCode(internalCode) {}

// A bare code has no text. For a code outside the range, the description reads "in class
// Unspecified."
CZRTAPI_Exception::CZRTAPI_Exception(HRESULT code)
    : m_szClassName("Unspecified"), m_szMethodName("Unspecified"), m_hResult(code) {}

std::string CZRTAPI_Exception::GetDescription() const {
    const char* text = ZRTErrorText(m_hResult);
    std::string description;
    if (text == nullptr || m_hResult == ZRTAPI_E_FTD2XX_INIT) {
        description = "ZRTAPI unknown error " + Hex(static_cast<std::uint32_t>(m_hResult)) + " in class " +
                      m_szClassName + ".";
    } else if (m_hResult == ZRTAPI_E_INTERNAL) {
        description = Fill(text, static_cast<std::uint32_t>(m_liInternalCode), m_szClassName);
    } else if (m_hResult == ZRTAPI_E_FILE_SYSTEM) {
        // The system error is passed to GetSystemMessageText cast to an HRESULT. The message text
        // is cut before it is filled into the format.
        const std::string message =
            ZRTTruncate(GetSystemMessageText(static_cast<HRESULT>(m_dwWin32Error)), kSystemMessageUnits);
        description = Fill(text, m_dwWin32Error, message);
    } else if (m_hResult == ZRTAPI_E_OUT_OF_MEMORY && !m_szClassName.empty()) {
        // For example, class "CZRTEncoder" with method "Open" gives "Error allocating memory in
        // CZRTEncoder::Open.". An empty class name falls through to the plain table text below.
        description = m_szMethodName.empty() ? "Error allocating memory in " + m_szClassName + "."
                                             : "Error allocating memory in " + m_szClassName + "::" +
                                                   m_szMethodName + ".";
    } else {
        description = text;
    }
    // The cut applies to every branch, including those built from the names.
    return ZRTTruncate(description, kDescriptionUnits);
}

HRESULT ZRTReportError(const CLSID& clsid, const IID& iid, const CZRTAPI_Exception& e) {
    // Building the description runs inside the try as well. Any exception from it or from
    // ReportComError is caught, so none leaves through a COM member, and the code is still
    // answered.
    try {
        return ReportComError(clsid, iid, e.m_hResult, e.GetDescription());
    } catch (...) {
        return e.m_hResult;   // a failure inside the report is not reported further
    }
}

HRESULT ZRTReportCode(const CLSID& clsid, const IID& iid, HRESULT code) {
    // The description is the one a bare code gets: the table text, or the unknown-error text
    // naming class "Unspecified".
    return ZRTReportError(clsid, iid, CZRTAPI_Exception(code));
}

HRESULT ZRTReportInternalError(LONG internalCode, std::string_view text) {
    return ZRTReportError(CLSID_ZRTLive, IID_IZRTLive, CZRTAPI_Exception("CZRTLive", internalCode, text));
}

HRESULT ZRTReportAutomationError(const CLSID& clsid, HRESULT hr, IErrorInfo* info) {
    // The thread's error object is cleared first. When info is null or a new error object cannot
    // be created, the caller then finds no earlier error left over, only hr.
    SetErrorInfo(0, nullptr);
    CComPtr<ICreateErrorInfo> create;
    if (info == nullptr || FAILED(CreateErrorInfo(&create)))
        return hr;
    BSTR description = nullptr;
    BSTR source = nullptr;
    // The caller owns the strings GetDescription and GetSource return, hence the SysFreeString
    // calls after they are handed to the new object. A failed getter leaves its string null.
    info->GetDescription(&description);
    info->GetSource(&source);
    create->SetDescription(description);
    create->SetSource(source);
    create->SetGUID(clsid);
    SysFreeString(description);
    SysFreeString(source);
    CComPtr<IErrorInfo> report;
    // SetErrorInfo takes an IErrorInfo, so the new object is queried for it. If that query fails,
    // the thread is left with no error object.
    if (SUCCEEDED(create.QueryInterface(IID_IErrorInfo, &report.p)))
        SetErrorInfo(0, report);
    return hr;
}
