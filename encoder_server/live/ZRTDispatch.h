// The server side of the interface definition: one dispatch table per dual
// interface (for IDispatchImpl), and for each interface a stub layer whose every
// member answers E_NOTIMPL, so that an object implements an interface whole and
// overrides only the members whose behaviour exists:
//
//     class CZRTLive : public IZRTLive2Stubs<IZRTLiveStubs<IDispatchImpl<IZRTLive2, kIZRTLive2Table>>> ...
//
// A stub leaves the thread without an error object, so that a client asking for
// error information after E_NOTIMPL does not find an older failure's.
#pragma once

#include "encoder_server/core/ZRTLiveCtrl.h"
#include "platform/com/ErrorInfo.h"

#define ZRT_INTERFACE(name, base, attributes, help, ...) extern const DispInterface k##name##Table;
#include "encoder_server/core/ZRTLiveCtrl.def"

inline HRESULT ZRTNotImplemented() {
    SetErrorInfo(0, nullptr);
    return E_NOTIMPL;
}

#define ZIN(type, name) type
#define ZOUT(type, name) type*
#define ZINOUT(type, name) type*
#define ZRET(type, name) type*
#define ZRT_INTERFACE(name, base, attributes, help, ...) \
    template <class Base>                                \
    class name##Stubs : public Base {                    \
    public:
#define ZRT_PROPGET(iface, dispid, name, ...) \
    HRESULT get_##name(__VA_ARGS__) override { return ZRTNotImplemented(); }
#define ZRT_PROPPUT(iface, dispid, name, ...) \
    HRESULT put_##name(__VA_ARGS__) override { return ZRTNotImplemented(); }
#define ZRT_METHOD(iface, dispid, name, ...) \
    HRESULT name(__VA_ARGS__) override { return ZRTNotImplemented(); }
#define ZRT_END_INTERFACE(name) \
    }                           \
    ;
#include "encoder_server/core/ZRTLiveCtrl.def"
