// The members of an encoder or channel object that are the IZRTLive member `live`
// of its encoder or channel: a getter, an enumeration getter and a put. For the
// objects' source files only: each names its class in ZRT_OBJECT before it uses
// them and undefines all four after.
#pragma once

#include "encoder_server/live/ZRTLiveObjects.h"

#define ZRT_AS_LIVE(member, Type, live)                                                       \
    HRESULT ZRT_OBJECT::member(Type* p) {                                                     \
        if (p == nullptr)                                                                     \
            return Fail(ZRTAPI_E_INVALID_POINTER);                                            \
        return With([&](CZRTLive& l, auto&, LONG h) { return l.live(h, p); });                \
    }
#define ZRT_AS_LIVE_ENUM(member, Type, live)                                                  \
    HRESULT ZRT_OBJECT::member(Type* p) {                                                     \
        if (p == nullptr)                                                                     \
            return Fail(ZRTAPI_E_INVALID_POINTER);                                            \
        return With([&](CZRTLive& l, auto&, LONG h) {                                         \
            return AsEnum(p, [&](LONG* v) { return l.live(h, v); });                          \
        });                                                                                   \
    }
#define ZRT_PUT_AS_LIVE(member, Type, live)                                                   \
    HRESULT ZRT_OBJECT::member(Type v) {                                                      \
        return With([&](CZRTLive& l, auto&, LONG h) { return l.live(h, v); });                \
    }
