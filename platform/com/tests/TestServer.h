// A small in-process server for the activation tests: one creatable class with a
// dual interface, error information, an event interface and a registry script that
// keeps a "Settings" sub-key. Its library is registered with tovregsvr and created
// by the test process through the registry store.
#pragma once

#include "platform/com/Dispatch.h"

inline constexpr CLSID CLSID_TovTestObject = {0xFCAFD834, 0xD5BC, 0x4171, {0xA0, 0x47, 0xCE, 0xA7, 0x09, 0x3F, 0x1E, 0x68}};
inline constexpr IID IID_ITestObject = {0xCAA7162E, 0x1E69, 0x49F0, {0x9E, 0x44, 0x89, 0x64, 0x63, 0x3F, 0x02, 0xB8}};
inline constexpr IID DIID__ITestObjectEvents = {0x40107A4E, 0xAF41, 0x4208, {0xB2, 0x5E, 0xE1, 0x62, 0x21, 0x2A, 0xB3, 0x9A}};

inline constexpr const char* kTestProgId = "TovTest.Object.1";
inline constexpr const char* kTestVersionIndependentProgId = "TovTest.Object";

// Dispatch identifiers of ITestObject.
enum : DISPID {
    DISPID_Add = 1,
    DISPID_Divide = 2,
    DISPID_Name = 3,
    DISPID_Scale = 4,
    DISPID_Fail = 5,
    DISPID_Samples = 6,
    DISPID_Ping = 7,
};
// The one event of _ITestObjectEvents: Pinged(first, second).
constexpr DISPID DISPID_Pinged = 1;

class ITestObject : public IDispatch {
public:
    virtual HRESULT Add(LONG a, LONG b, LONG* sum) = 0;
    // Fails with DISP_E_DIVBYZERO and error information for a divisor of 0.
    virtual HRESULT Divide(LONG dividend, LONG divisor, LONG* quotient, LONG* remainder) = 0;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    // An indexed property: one scale per index 0 to 3.
    virtual HRESULT get_Scale(LONG index, float* value) = 0;
    virtual HRESULT put_Scale(LONG index, float value) = 0;
    // Answers `code` with `description` as error information.
    virtual HRESULT Fail(LONG code, BSTR description) = 0;
    // A variant holding `count` floats 0, 0.5, 1.0, ...
    virtual HRESULT Samples(LONG count, VARIANT* samples) = 0;
    // Fires Pinged(first, second) to every sink.
    virtual HRESULT Ping(LONG first, LONG second) = 0;
};

constexpr HRESULT DISP_E_DIVBYZERO = MakeHResult(0x80020012u);
