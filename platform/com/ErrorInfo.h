// The thread's error object of the COM layer: the description a failing member
// leaves for its caller, with the source (the ProgID of the class that failed), the
// interface it failed on and a help reference.
//
// Contract:
//  - Each thread has at most one error object. SetErrorInfo replaces it (null
//    clears it); GetErrorInfo hands it to the caller, who then holds the reference,
//    and leaves the thread without one: S_OK with the object, S_FALSE with null when
//    there is none. Other threads never see it.
//  - CreateErrorInfo makes an empty object (null texts, GUID_NULL, help context 0)
//    that answers both ICreateErrorInfo and IErrorInfo; the texts are copied in.
//  - The object's code lives in this library, so a server library may be unloaded
//    while a thread still holds its error object. An error object of a server's own
//    making must not outlive the server's library.
//  - ReportComError is what a server's member calls on failure: it sets the thread's
//    error object (description; source = the ProgID registered for `clsid`, or empty
//    when none is; GUID = `iid`) and answers `hr`. When the object cannot be made the
//    thread is left without one, and the answer is still `hr`.
#pragma once

#include "platform/base/Guid.h"
#include "platform/base/Result.h"
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

#include <string_view>

inline constexpr IID IID_IErrorInfo = {0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_ICreateErrorInfo = {0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

class IErrorInfo : public IUnknown {
public:
    virtual HRESULT GetGUID(GUID* pGUID) = 0;
    virtual HRESULT GetSource(BSTR* pBstrSource) = 0;
    virtual HRESULT GetDescription(BSTR* pBstrDescription) = 0;
    virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) = 0;
};

class ICreateErrorInfo : public IUnknown {
public:
    virtual HRESULT SetGUID(const GUID& rguid) = 0;
    virtual HRESULT SetSource(LPCOLESTR szSource) = 0;
    virtual HRESULT SetDescription(LPCOLESTR szDescription) = 0;
    virtual HRESULT SetHelpFile(LPCOLESTR szHelpFile) = 0;
    virtual HRESULT SetHelpContext(DWORD dwHelpContext) = 0;
};

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);

HRESULT ReportComError(const CLSID& clsid, const IID& iid, HRESULT hr, std::string_view description);
