/*
 * Serves IDispatch from the DispInterface tables. Names and dispids are looked up by walking from
 * the derived table to its bases. DispInvoke turns the caller's reversed DISPPARAMS into one
 * prepared variant per declared parameter, calls the member's thunk, frees the conversions it
 * made, and moves the retval into the caller's result. InvokeMethod is the calling side, used when
 * firing events.
 */
#include "platform/com/Dispatch.h"

#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"

#include <vector>

namespace {

char16_t AsciiUpper(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// Compares without regard to ASCII case, so "EncoderCount" matches u"ENCODERCOUNT". A prefix does
// not match: for "Enc" against u"Encoder" the loop stops at name's terminator while wanted still
// has characters, so the result is false. Each byte of `name` is widened through unsigned char
// before it is compared.
bool SameName(const char* name, const OLECHAR* wanted) {
    std::size_t i = 0;
    for (; name[i] != '\0' && wanted[i] != u'\0'; ++i) {
        if (AsciiUpper(static_cast<char16_t>(static_cast<unsigned char>(name[i]))) != AsciiUpper(wanted[i]))
            return false;
    }
    return name[i] == '\0' && wanted[i] == u'\0';
}

// The first match wins, derived table before base, and it may be of any kind. A property with a
// get and a put under one name gives the dispid they share.
const DispMember* FindByName(const DispInterface& table, const OLECHAR* name) {
    for (const DispInterface* t = &table; t != nullptr; t = t->base) {
        for (UINT i = 0; i < t->memberCount; ++i) {
            if (SameName(t->members[i].name, name))
                return &t->members[i];
        }
    }
    return nullptr;
}

// Moves the thread's error object into `info` (or, without one, the code alone).
void FillException(EXCEPINFO& info, HRESULT hr) {
    // The error object is taken out of the thread by GetErrorInfo, so it is reported at most once.
    // The BSTRs it returns become the caller's, stored in `info`.
    info = EXCEPINFO{};
    info.scode = hr;
    CComPtr<IErrorInfo> error;
    if (GetErrorInfo(0, &error) != S_OK || !error)
        return;
    error->GetSource(&info.bstrSource);
    error->GetDescription(&info.bstrDescription);
    error->GetHelpFile(&info.bstrHelpFile);
    error->GetHelpContext(&info.dwHelpContext);
}

// Where a retval of kind `vt` is written: the value slot of `result`, or, for a
// variant, `result` itself.
void* RetValSlot(VARIANT& result, VARTYPE vt) {
    // For a typed retval the member writes only the value, and its vt is set after the call. For
    // VT_VARIANT it writes a whole VARIANT, vt included.
    return vt == VT_VARIANT ? static_cast<void*>(&result) : static_cast<void*>(&result.llVal);
}

}  // namespace

const DispMember* FindDispMember(const DispInterface& table, DISPID dispid, INVOKEKIND kind) {
    for (const DispInterface* t = &table; t != nullptr; t = t->base) {
        for (UINT i = 0; i < t->memberCount; ++i) {
            if (t->members[i].dispid == dispid && t->members[i].kind == kind)
                return &t->members[i];
        }
    }
    return nullptr;
}

HRESULT DispGetIDsOfNames(const DispInterface& table, LPOLESTR* rgszNames, UINT cNames, DISPID* rgDispId) {
    if (rgszNames == nullptr || rgDispId == nullptr || cNames == 0)
        return E_INVALIDARG;
    // Every slot starts as DISPID_UNKNOWN, so after an unknown name or extra names each unresolved
    // slot already holds it.
    for (UINT i = 0; i < cNames; ++i)
        rgDispId[i] = DISPID_UNKNOWN;
    const DispMember* member = rgszNames[0] != nullptr ? FindByName(table, rgszNames[0]) : nullptr;
    if (member == nullptr)
        return DISP_E_UNKNOWNNAME;
    rgDispId[0] = member->dispid;
    return cNames == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT DispInvoke(const DispInterface& table, void* object, DISPID dispIdMember, WORD wFlags,
                   DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
    if (pDispParams == nullptr || (pDispParams->cArgs > 0 && pDispParams->rgvarg == nullptr) ||
        (pDispParams->cNamedArgs > 0 && pDispParams->rgdispidNamedArgs == nullptr))
        return E_INVALIDARG;

    // PROPERTYPUTREF is served by the same INVOKE_PROPERTYPUT member as a plain put.
    const bool put = (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    const DispMember* member = nullptr;
    if (put)
        member = FindDispMember(table, dispIdMember, INVOKE_PROPERTYPUT);
    else {
        if ((wFlags & DISPATCH_METHOD) != 0)
            member = FindDispMember(table, dispIdMember, INVOKE_FUNC);
        if (member == nullptr && (wFlags & DISPATCH_PROPERTYGET) != 0)
            member = FindDispMember(table, dispIdMember, INVOKE_PROPERTYGET);
    }
    if (member == nullptr)
        return DISP_E_MEMBERNOTFOUND;

    if (put) {
        if (pDispParams->cNamedArgs == 0)
            return DISP_E_PARAMNOTOPTIONAL;
        if (pDispParams->cNamedArgs != 1 || pDispParams->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return DISP_E_NONAMEDARGS;
    } else if (pDispParams->cNamedArgs != 0) {
        return DISP_E_NONAMEDARGS;
    }

    // Example: parameters (In LONG, In BSTR, RetVal VARIANT) give passed = 2, so cArgs must be 2.
    UINT passed = 0;   // parameters the caller passes: all but the retval
    for (UINT i = 0; i < member->paramCount; ++i)
        passed += member->params[i].dir != ParamDir::RetVal ? 1 : 0;
    if (pDispParams->cArgs != passed)
        return DISP_E_BADPARAMCOUNT;

    VARIANT retval;
    VariantInit(&retval);
    VARTYPE retvalType = VT_EMPTY;
    std::vector<VARIANT> args(member->paramCount);
    // Only values that VariantChangeType made are owned here and cleared. Values copied from the
    // caller are shallow views, and clearing them would free the caller's data.
    std::vector<bool> owned(member->paramCount, false);
    auto release = [&] {
        for (UINT i = 0; i < member->paramCount; ++i) {
            if (owned[i])
                VariantClear(&args[i]);
        }
    };

    UINT position = 0;   // the parameter's position among the passed arguments
    for (UINT i = 0; i < member->paramCount; ++i) {
        const DispParam& param = member->params[i];
        VARIANT& arg = args[i];
        VariantInit(&arg);
        if (param.dir == ParamDir::RetVal) {
            retvalType = param.vt;
            arg.vt = static_cast<VARTYPE>(VT_BYREF | param.vt);
            arg.byref = RetValSlot(retval, param.vt);
            continue;
        }
        // Arguments are reversed: with cArgs = 2, parameter 0 reads rgvarg[1] and parameter 1
        // reads rgvarg[0].
        const UINT index = pDispParams->cArgs - 1 - position++;
        const VARIANT& given = pDispParams->rgvarg[index];
        HRESULT hr = S_OK;
        if (param.dir == ParamDir::In) {
            if (param.vt == VT_VARIANT) {
                // A variant parameter takes the value as it stands (read through a
                // by-reference variant).
                arg = (given.vt == (VT_BYREF | VT_VARIANT) && given.pvarVal != nullptr) ? *given.pvarVal : given;
            } else if (given.vt == param.vt) {
                arg = given;   // a view: the caller keeps ownership
            } else {
                hr = VariantChangeType(&arg, &given, 0, param.vt);
                owned[i] = SUCCEEDED(hr);
            }
        } else if (given.vt != (VT_BYREF | param.vt) || given.byref == nullptr) {
            hr = DISP_E_TYPEMISMATCH;
        } else {
            arg = given;
        }
        if (FAILED(hr)) {
            release();
            if (puArgErr != nullptr)
                *puArgErr = index;
            // Every conversion failure other than overflow is reported as a type mismatch.
            return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
        }
    }

    const HRESULT hr = member->thunk(object, args.data());
    // Converted copies are freed before the result is looked at. The member wrote through
    // by-reference slots, which do not need them.
    release();
    if (FAILED(hr)) {
        if (pExcepInfo != nullptr) {
            FillException(*pExcepInfo, hr);
            return DISP_E_EXCEPTION;
        }
        return hr;
    }
    if (retvalType != VT_EMPTY) {
        if (retvalType != VT_VARIANT)
            retval.vt = retvalType;
        if (pVarResult != nullptr) {
            // The caller's old result is cleared before it is overwritten, and the retval's
            // contents now belong to the caller.
            VariantClear(pVarResult);
            *pVarResult = retval;
        } else {
            // With nowhere to return it, the retval is cleared, so a returned string or interface
            // is not kept.
            VariantClear(&retval);
        }
    }
    // A success code other than S_OK from the member is passed on unchanged.
    return hr;
}

HRESULT InvokeMethod(IDispatch* target, DISPID dispid, const VARIANT* args, UINT count) {
    if (target == nullptr || (count > 0 && args == nullptr))
        return E_INVALIDARG;
    // A shallow copy: the VARIANTs are not duplicated, and the caller keeps ownership of what they
    // hold.
    std::vector<VARIANT> reversed(args, args + count);
    // For count = 3 there is one swap, of slots 0 and 2, so {a, b, c} becomes {c, b, a}.
    for (UINT i = 0; i < count / 2; ++i)
        std::swap(reversed[i], reversed[count - 1 - i]);
    DISPPARAMS params{reversed.data(), nullptr, count, 0};
    return target->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                          nullptr);
}
