// The root interfaces of the COM layer. Every object handed across a component
// boundary implements IUnknown: QueryInterface answers whether the object speaks an
// interface (and hands out a counted pointer to it), AddRef and Release count the
// holders. An object frees itself when the last holder releases it.
//
// Contract:
//  - QueryInterface with a null out pointer returns E_POINTER. For an interface the
//    object does not implement it sets *ppvObject to null and returns E_NOINTERFACE;
//    otherwise it stores the pointer, adds a reference and returns S_OK. Asking for
//    IID_IUnknown always succeeds and always yields the same pointer for one object.
//  - AddRef and Release return the new count (for diagnostics only).
//  - The destructor is protected: holders release, they never delete.
//
// ISupportErrorInfo tells whether the object leaves error records in the thread's
// error object when a call through interface `riid` fails: S_OK when it does,
// S_FALSE when it does not.
#pragma once

#include "platform/base/Guid.h"
#include "platform/base/Types.h"

using ULONG = std::uint32_t;
using LONG = std::int32_t;   // 32 bits, as the automation types are everywhere

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_ISupportErrorInfo = {0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

class IUnknown {
public:
    virtual HRESULT QueryInterface(const IID& riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    IUnknown() = default;
    IUnknown(const IUnknown&) = default;
    IUnknown& operator=(const IUnknown&) = default;
    virtual ~IUnknown() = default;
};

// The automation interface, with its calls by dispatch identifier: Dispatch.h.
class IDispatch;

class ISupportErrorInfo : public IUnknown {
public:
    virtual HRESULT InterfaceSupportsErrorInfo(const IID& riid) = 0;
};
