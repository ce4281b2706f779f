// The public header of the encoder access server ZRTLiveCtrl, for the server and
// every client: the type library's identifiers, its nineteen enumerations, its six
// dual interfaces (members as virtual functions: get_X and put_X for properties,
// the method's name for methods, each answering an HRESULT), the dispids of its
// event interfaces, and the class identifiers. All of it is expanded from the
// interface definition ZRTLiveCtrl.def; nothing here is written by hand.
//
// A client creates the live object with CoCreateInstance(CLSID_ZRTLive, ...,
// IID_IZRTLive2, ...) after the server library is registered (tovregsvr).
#pragma once

#include "platform/com/Dispatch.h"

#include <cstdint>

using FLOAT = float;

// The interfaces, declared first: a member may hand out another interface.
#define ZRT_INTERFACE(name, base, attributes, help, ...) class name;
#include "encoder_server/ZRTLiveCtrl.def"

// Identifiers, from their eleven parts in the order of the registry form.
constexpr GUID MakeGuid(std::uint32_t d1, std::uint16_t d2, std::uint16_t d3, std::uint8_t b0, std::uint8_t b1,
                        std::uint8_t b2, std::uint8_t b3, std::uint8_t b4, std::uint8_t b5, std::uint8_t b6,
                        std::uint8_t b7) {
    return GUID{d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}};
}
#define ZRT_LIBRARY(name, major, minor, help, ...) inline constexpr GUID LIBID_##name = MakeGuid(__VA_ARGS__);
#define ZRT_INTERFACE(name, base, attributes, help, ...) inline constexpr IID IID_##name = MakeGuid(__VA_ARGS__);
#define ZRT_DISPINTERFACE(name, attributes, help, ...) inline constexpr IID DIID_##name = MakeGuid(__VA_ARGS__);
#define ZRT_COCLASS(name, attributes, help, ...) inline constexpr CLSID CLSID_##name = MakeGuid(__VA_ARGS__);
#include "encoder_server/ZRTLiveCtrl.def"

// Enumerations: 32-bit signed values, as the type library has them.
#define ZRT_ENUM(name, help) enum name : std::int32_t {
#define ZRT_VALUE(enumName, name, value) name = (value),
#define ZRT_END_ENUM(name) };
#include "encoder_server/ZRTLiveCtrl.def"

// The dual interfaces.
#define ZIN(type, name) type name
#define ZOUT(type, name) type* name
#define ZINOUT(type, name) type* name
#define ZRET(type, name) type* name
#define ZRT_INTERFACE(name, base, attributes, help, ...) \
    class name : public base {                           \
    public:
#define ZRT_PROPGET(iface, dispid, name, ...) virtual HRESULT get_##name(__VA_ARGS__) = 0;
#define ZRT_PROPPUT(iface, dispid, name, ...) virtual HRESULT put_##name(__VA_ARGS__) = 0;
#define ZRT_METHOD(iface, dispid, name, ...) virtual HRESULT name(__VA_ARGS__) = 0;
#define ZRT_END_INTERFACE(name) \
    }                           \
    ;
#include "encoder_server/ZRTLiveCtrl.def"

// The dispids of the events: DISPID__IZRTLiveEvents_ChannelData and so on.
#define ZRT_EVENT(iface, dispid, name, ...) inline constexpr DISPID DISPID_##iface##_##name = dispid;
#include "encoder_server/ZRTLiveCtrl.def"
