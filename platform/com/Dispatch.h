// IDispatch: calling an object's members by number (dispatch identifier, dispid)
// with arguments in variants, for clients that know an interface only by its
// member names and numbers. A dual interface offers each member both ways: as a
// virtual function and through Invoke.
//
// A server describes each dual interface once, in a DispInterface table: every
// member's dispid, kind (method, property get, property put), name, parameters
// (kind and direction) and a thunk that calls the virtual function. DispInvoke and
// DispGetIDsOfNames work from that table, and IDispatchImpl<I, table> gives an
// interface both calls. Interfaces derive singly (IZRTLive2 from IZRTLive from
// IDispatch), so a table may name the table of its base interface, and the member
// is looked for in the derived table first.
//
// Invoke, as automation does it:
//  - Arguments arrive in reverse order: rgvarg[cArgs - 1] is the first parameter.
//  - A property put passes its value as the one named argument DISPID_PROPERTYPUT
//    (rgvarg[0]); a put without it answers DISP_E_PARAMNOTOPTIONAL, and any other
//    named argument DISP_E_NONAMEDARGS.
//  - An [in] argument is converted to the parameter's kind (VariantChangeType); a
//    failure answers DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW with *puArgErr = its
//    index in rgvarg. An [out] or [in, out] argument must be a by-reference variant
//    of exactly the parameter's kind (VT_BYREF | kind), else DISP_E_TYPEMISMATCH;
//    the member writes through it. The [out, retval] parameter is not passed: its
//    value comes back in *pVarResult.
//  - A wrong number of arguments answers DISP_E_BADPARAMCOUNT, an unknown dispid or
//    a dispid without a member of the asked kind DISP_E_MEMBERNOTFOUND, an interface
//    identifier other than IID_NULL DISP_E_UNKNOWNINTERFACE. DISPATCH_METHOD together
//    with DISPATCH_PROPERTYGET (as script hosts call) finds a method, else the get.
//  - A member that fails answers its own code; when the caller gave an EXCEPINFO,
//    that is filled from the thread's error object (ErrorInfo.h) with scode = the
//    code, and Invoke answers DISP_E_EXCEPTION instead.
//
// GetIDsOfNames matches member names without regard to ASCII case. Only the first
// name is a member name; parameter names are not offered (named arguments other
// than DISPID_PROPERTYPUT are not taken), so any further name answers
// DISP_E_UNKNOWNNAME with DISPID_UNKNOWN in its slot.
#pragma once

#include "platform/base/Result.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

using WORD = std::uint16_t;
using LCID = DWORD;
using DISPID = LONG;

inline constexpr IID IID_NULL = GUID_NULL;

constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;

constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

constexpr LCID LOCALE_USER_DEFAULT = 0x400;

constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHResult(0x80020001u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHResult(0x80020004u);
constexpr HRESULT DISP_E_NONAMEDARGS = MakeHResult(0x80020007u);
constexpr HRESULT DISP_E_EXCEPTION = MakeHResult(0x80020009u);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = MakeHResult(0x8002000Fu);

struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

class IDispatch : public IUnknown {
public:
    virtual HRESULT GetIDsOfNames(const IID& riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                  DISPID* rgDispId) = 0;
    virtual HRESULT Invoke(DISPID dispIdMember, const IID& riid, LCID lcid, WORD wFlags,
                           DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                           UINT* puArgErr) = 0;
};

// ---- The member tables ---------------------------------------------------------

// How a member is called (the type library's invocation kinds).
enum INVOKEKIND : WORD {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
};

enum class ParamDir : std::uint8_t { In, Out, InOut, RetVal };

struct DispParam {
    VARTYPE vt;   // the kind without VT_BYREF (VT_VARIANT: any variant)
    ParamDir dir;
    const char* name;
};

// Calls the member on `object` (a pointer to the interface that declares it) with
// one prepared variant per parameter in declaration order: an [in] value of exactly
// the parameter's kind, or for the other directions VT_BYREF with a pointer to the
// value of the parameter's kind.
using DispThunk = HRESULT (*)(void* object, VARIANT* args);

struct DispMember {
    DISPID dispid;
    INVOKEKIND kind;
    const char* name;
    const DispParam* params;
    UINT paramCount;
    DispThunk thunk;
};

struct DispInterface {
    const char* name;
    const DispInterface* base;   // null for an interface that derives from IDispatch
    const DispMember* members;
    UINT memberCount;
};

// The member of `kind` with `dispid`, looked for in `table` and then its bases.
const DispMember* FindDispMember(const DispInterface& table, DISPID dispid, INVOKEKIND kind);

HRESULT DispGetIDsOfNames(const DispInterface& table, LPOLESTR* rgszNames, UINT cNames,
                          DISPID* rgDispId);
HRESULT DispInvoke(const DispInterface& table, void* object, DISPID dispIdMember, WORD wFlags,
                   DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                   UINT* puArgErr);

// ---- Thunks: from prepared variants to a typed virtual call --------------------

namespace dispatch_detail {

template <class T>
constexpr bool kIsInterfacePointer =
    std::is_pointer_v<T> && std::is_class_v<std::remove_pointer_t<T>> &&
    std::is_base_of_v<IUnknown, std::remove_pointer_t<T>>;

// The type a variant of the parameter's kind stores the value as.
template <class T>
struct Storage {
    using type = T;
};
template <class T>
    requires std::is_enum_v<T>
struct Storage<T> {
    using type = LONG;
};
template <class T>
    requires kIsInterfacePointer<T>
struct Storage<T> {
    using type = std::conditional_t<std::is_base_of_v<IDispatch, std::remove_pointer_t<T>>, IDispatch*, IUnknown*>;
};

// The union member of a variant that holds a value of stored type T.
template <class T>
T Value(const VARIANT& v) {
    if constexpr (std::is_same_v<T, LONG>)
        return v.lVal;
    else if constexpr (std::is_same_v<T, float>)
        return v.fltVal;
    else if constexpr (std::is_same_v<T, double>)
        return v.dblVal;
    else if constexpr (std::is_same_v<T, BSTR>)
        return v.bstrVal;
    else if constexpr (std::is_same_v<T, IDispatch*>)
        return v.pdispVal;
    else if constexpr (std::is_same_v<T, IUnknown*>)
        return v.punkVal;
    else
        static_assert(sizeof(T) == 0, "no variant member for this type");
}

// An argument as the member takes it.
template <class T>
class Arg {
    // An interface comes in only as the IDispatch or IUnknown the variant holds.
    static_assert(!kIsInterfacePointer<T> || std::is_same_v<T, typename Storage<T>::type>);

public:
    explicit Arg(VARIANT& v) {
        if constexpr (std::is_same_v<T, VARIANT>)
            m_value = v;
        else
            m_value = static_cast<T>(Value<typename Storage<T>::type>(v));
    }
    T Get() const { return m_value; }
    void Finish() {}

private:
    T m_value;
};

// A pointer parameter: the member writes through it. Where the member's type is the
// stored type the variant's pointer is passed on; otherwise the value goes through a
// local and is stored back after the call (an enumeration into a LONG, an interface
// into its IDispatch or IUnknown slot). An interface out parameter starts null.
template <class T>
class Arg<T*> {
    using S = typename Storage<T>::type;

public:
    explicit Arg(VARIANT& v) : m_target(static_cast<S*>(v.byref)) {
        if constexpr (!std::is_same_v<T, S>) {
            if constexpr (kIsInterfacePointer<T>)
                m_local = nullptr;
            else
                m_local = static_cast<T>(*m_target);
        }
    }
    T* Get() {
        if constexpr (std::is_same_v<T, S>)
            return m_target;
        else
            return &m_local;
    }
    void Finish() {
        if constexpr (!std::is_same_v<T, S>)
            *m_target = static_cast<S>(m_local);
    }

private:
    S* m_target;
    std::conditional_t<std::is_same_v<T, S>, char, T> m_local{};
};

template <class>
struct MemberTraits;
template <class I, class... P>
struct MemberTraits<HRESULT (I::*)(P...)> {
    using Interface = I;
    static constexpr std::size_t kArity = sizeof...(P);

    template <auto Member, std::size_t... N>
    static HRESULT Call(void* object, VARIANT* args, std::index_sequence<N...>) {
        std::tuple<Arg<P>...> prepared{Arg<P>(args[N])...};
        const HRESULT hr = (static_cast<I*>(object)->*Member)(std::get<N>(prepared).Get()...);
        (std::get<N>(prepared).Finish(), ...);
        return hr;
    }
};

}  // namespace dispatch_detail

// The thunk of a member function: DispThunkOf<&IZRTLive::get_EncoderCount>.
template <auto Member>
HRESULT DispThunkOf(void* object, VARIANT* args) {
    using Traits = dispatch_detail::MemberTraits<decltype(Member)>;
    return Traits::template Call<Member>(object, args, std::make_index_sequence<Traits::kArity>{});
}

// The variant kind of a C++ parameter type (without its pointer for out parameters):
// LONG and enumerations VT_I4, float VT_R4, double VT_R8 (a DATE is a double: name
// it VT_DATE in the table), BSTR, VARIANT, and interface pointers VT_DISPATCH or
// VT_UNKNOWN.
template <class T>
constexpr VARTYPE VarTypeOf() {
    using dispatch_detail::kIsInterfacePointer;
    if constexpr (std::is_same_v<T, LONG> || std::is_enum_v<T>)
        return VT_I4;
    else if constexpr (std::is_same_v<T, float>)
        return VT_R4;
    else if constexpr (std::is_same_v<T, double>)
        return VT_R8;
    else if constexpr (std::is_same_v<T, BSTR>)
        return VT_BSTR;
    else if constexpr (std::is_same_v<T, VARIANT>)
        return VT_VARIANT;
    else if constexpr (kIsInterfacePointer<T>)
        return std::is_base_of_v<IDispatch, std::remove_pointer_t<T>> ? VT_DISPATCH : VT_UNKNOWN;
    else
        static_assert(sizeof(T) == 0, "no variant kind for this parameter type");
}

// GetIDsOfNames and Invoke of interface I, answered from its table. An object that
// implements two dual interfaces derives from IDispatchImpl of each, so that each
// interface's Invoke uses its own table.
template <class I, const DispInterface& Table>
class IDispatchImpl : public I {
public:
    HRESULT GetIDsOfNames(const IID& riid, LPOLESTR* rgszNames, UINT cNames, LCID,
                          DISPID* rgDispId) override {
        if (riid != IID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        return DispGetIDsOfNames(Table, rgszNames, cNames, rgDispId);
    }
    HRESULT Invoke(DISPID dispIdMember, const IID& riid, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
        if (riid != IID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        return DispInvoke(Table, static_cast<I*>(this), dispIdMember, wFlags, pDispParams, pVarResult,
                          pExcepInfo, puArgErr);
    }
};

// Calls `dispid` on `target` as a method with `args` given in parameter order (they
// are passed reversed, as Invoke expects), locale LOCALE_USER_DEFAULT, no result.
HRESULT InvokeMethod(IDispatch* target, DISPID dispid, const VARIANT* args, UINT count);
