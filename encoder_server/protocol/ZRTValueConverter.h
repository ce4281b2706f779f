// The encoder maker's optional value-conversion component: three protocols
// (Tessaron, Kestrane, Marbrey) hand their raw signed values through it when it
// is installed. It is found by class identifier through the COM runtime
// (registered under HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32); none is
// shipped, and without it the values pass raw. A missing component is not an
// error.
#pragma once

#include "platform/com/Unknown.h"

// {6C1D2E40-8A3B-4F5C-9D21-3E7A0B4C5D61}
inline constexpr CLSID CLSID_ZRTValueConverter = {
    0x6C1D2E40, 0x8A3B, 0x4F5C, {0x9D, 0x21, 0x3E, 0x7A, 0x0B, 0x4C, 0x5D, 0x61}};
// {6C1D2E41-8A3B-4F5C-9D21-3E7A0B4C5D61}
inline constexpr IID IID_IZRTValueConverter = {
    0x6C1D2E41, 0x8A3B, 0x4F5C, {0x9D, 0x21, 0x3E, 0x7A, 0x0B, 0x4C, 0x5D, 0x61}};

class IZRTValueConverter : public IUnknown {
public:
    // The value of a raw signed sample of physical channel `channel`.
    virtual HRESULT Convert(LONG channel, LONG raw, float* value) = 0;
    virtual HRESULT SetParameter(LONG value) = 0;
    virtual HRESULT GetState(LONG* state) = 0;
};

// Creates the component on the calling thread; null when it is not installed or
// cannot be created. The thread's COM initialisation is taken and given back
// around the creation, so any thread may ask.
IZRTValueConverter* ZRTCreateValueConverter();
