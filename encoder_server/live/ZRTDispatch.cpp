/*
 * Builds the dispatch tables by reading ZRTLiveCtrl.def several times, each time with the macros
 * meaning something else. The first pass makes a parameter list per member, the second a member
 * list per interface, and the third each interface's link to its base. The last pass makes the
 * tables that ZRTDispatch.h declares.
 */
#include "encoder_server/live/ZRTDispatch.h"

#include <iterator>
#include <string_view>

namespace {

// A DATE is a double to C++; the table names it as the date it is.
template <class T>
constexpr VARTYPE ParamType(std::string_view token) {
    // Without this test a DATE parameter would get the variant type of a plain double.
    return token == "DATE" ? VARTYPE{VT_DATE} : VarTypeOf<T>();
}

// The parameters of every member, each list ended by an empty entry (a list may
// otherwise be empty).
#define ZIN(type, name) DispParam{ParamType<type>(#type), ParamDir::In, #name}
#define ZOUT(type, name) DispParam{ParamType<type>(#type), ParamDir::Out, #name}
#define ZINOUT(type, name) DispParam{ParamType<type>(#type), ParamDir::InOut, #name}
#define ZRET(type, name) DispParam{ParamType<type>(#type), ParamDir::RetVal, #name}
// __VA_OPT__ adds the comma only when there are parameters, so a member with none still gets a
// one-entry array; C++ allows no zero-length arrays.
#define ZRT_PROPGET(iface, dispid, name, ...) \
    constexpr DispParam kParams_##iface##_get_##name[] = {__VA_ARGS__ __VA_OPT__(, ) DispParam{}};
#define ZRT_PROPPUT(iface, dispid, name, ...) \
    constexpr DispParam kParams_##iface##_put_##name[] = {__VA_ARGS__ __VA_OPT__(, ) DispParam{}};
#define ZRT_METHOD(iface, dispid, name, ...) \
    constexpr DispParam kParams_##iface##_##name[] = {__VA_ARGS__ __VA_OPT__(, ) DispParam{}};
#include "encoder_server/core/ZRTLiveCtrl.def"

// The count leaves out the ending entry: a member with two parameters has an array of three and a
// count of 2.
#define ZRT_MEMBER(iface, dispid, kind, text, params, function)                                         \
    DispMember{dispid, kind, text, params, static_cast<UINT>(std::size(params) - 1),                     \
               &DispThunkOf<&iface::function>},
#define ZRT_INTERFACE(name, base, attributes, help, ...) const DispMember kMembers_##name[] = {
#define ZRT_PROPGET(iface, dispid, name, ...) \
    ZRT_MEMBER(iface, dispid, INVOKE_PROPERTYGET, #name, kParams_##iface##_get_##name, get_##name)
#define ZRT_PROPPUT(iface, dispid, name, ...) \
    ZRT_MEMBER(iface, dispid, INVOKE_PROPERTYPUT, #name, kParams_##iface##_put_##name, put_##name)
#define ZRT_METHOD(iface, dispid, name, ...) \
    ZRT_MEMBER(iface, dispid, INVOKE_FUNC, #name, kParams_##iface##_##name, name)
#define ZRT_END_INTERFACE(name) \
    }                           \
    ;
#include "encoder_server/core/ZRTLiveCtrl.def"
#undef ZRT_MEMBER

// The table of an interface's base: none for IDispatch itself.
template <class I>
constexpr const DispInterface* kBaseTable = nullptr;
// Each interface points at its own table, so an interface based on one of these reaches that
// base's table. IDispatch keeps the primary template's null.
#define ZRT_INTERFACE(name, base, attributes, help, ...) \
    template <>                                          \
    constexpr const DispInterface* kBaseTable<name> = &k##name##Table;
#include "encoder_server/core/ZRTLiveCtrl.def"

}  // namespace

// These tables are outside the unnamed namespace so that they match the extern declarations in
// ZRTDispatch.h.
#define ZRT_INTERFACE(name, base, attributes, help, ...) \
    const DispInterface k##name##Table = {#name, kBaseTable<base>, kMembers_##name, \
                                          static_cast<UINT>(std::size(kMembers_##name))};
#include "encoder_server/core/ZRTLiveCtrl.def"
