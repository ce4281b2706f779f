/*
 * Tests how variants own their values and how the CComVariant and CComPtr wrappers count
 * references, using a hand-written object whose reference count the tests read directly. A variant
 * deep-copies strings, adds a reference when copying an interface, and frees or releases these
 * when cleared. By-reference variants own nothing, and clearing rejects types a variant cannot
 * hold. The wrappers add one reference per holder and release it when they go out of scope, so
 * each test ends with the count back at the test's own single reference.
 */
#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// An object that counts its holders and records its own end instead of freeing
// itself, so a test can read the count after the last Release.
class CountedObject : public ISupportErrorInfo {
public:
    // Hands out the same pointer for IUnknown and ISupportErrorInfo and adds a reference for it;
    // any other IID nulls the out pointer and fails, which the IDispatch query below relies on.
    HRESULT QueryInterface(const IID& riid, void** ppv) override {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ISupportErrorInfo) {
            *ppv = static_cast<ISupportErrorInfo*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Release only counts down and never deletes, because the object lives on the test's stack.
    ULONG Release() override { return --refs; }
    HRESULT InterfaceSupportsErrorInfo(const IID&) override { return S_OK; }

    // Starts at 1 for the test's own hold, so a count of 1 at the end means every other holder has
    // released.
    ULONG refs = 1;
};

TEST(Variant, InitGivesEmptyAndClearFreesTheString) {
    VARIANT v;
    // Junk bytes show that VariantInit sets the type itself rather than finding it already zero.
    std::memset(static_cast<void*>(&v), 0xAB, sizeof v);
    VariantInit(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);

    v.vt = VT_BSTR;
    v.bstrVal = BstrFromUtf8("a string the sanitizer would report as leaked");
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    // Clearing also nulls the string pointer, so a second clear has nothing left to free.
    EXPECT_EQ(v.bstrVal, nullptr);
}

TEST(Variant, CopyDeepCopiesAStringAndCountsInterfaces) {
    VARIANT src;
    VariantInit(&src);
    src.vt = VT_BSTR;
    src.bstrVal = BstrFromUtf8("Knöchel");

    VARIANT dest;
    VariantInit(&dest);
    dest.vt = VT_BSTR;
    dest.bstrVal = BstrFromUtf8("the old value is freed by the copy");
    // The destination already holds a string, so this copy replaces an owned value rather than
    // filling an empty one.
    ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
    EXPECT_EQ(dest.vt, VT_BSTR);
    EXPECT_NE(dest.bstrVal, src.bstrVal);
    VariantClear(&src);   // the copy must survive its source
    EXPECT_EQ(Utf8FromBstr(dest.bstrVal), "Knöchel");
    VariantClear(&dest);

    CountedObject object;
    src.vt = VT_UNKNOWN;
    src.punkVal = &object;
    // This extra reference stands for the one src holds. The count is 2 before the copy and 3
    // after, because VariantCopy adds a reference.
    object.AddRef();
    ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
    EXPECT_EQ(object.refs, 3u);
    VariantClear(&dest);
    VariantClear(&src);
    // Each of the two clears releases one reference: 3 - 2 = 1.
    EXPECT_EQ(object.refs, 1u);
}

TEST(Variant, ByReferenceVariantsOwnNothing) {
    BSTR owned = BstrFromUtf8("held by the caller");
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BYREF | VT_BSTR;
    v.pbstrVal = &owned;
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
    // Only the pointer is copied, so neither clear frees the caller's string, which is still
    // readable below.
    EXPECT_EQ(copy.pbstrVal, &owned);
    EXPECT_EQ(VariantClear(&copy), S_OK);
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(Utf8FromBstr(owned), "held by the caller");
    SysFreeString(owned);
}

TEST(Variant, RejectsTypesAVariantCannotHold) {
    const struct {
        VARTYPE vt;
        HRESULT expected;
    } cases[] = {
        {VT_VARIANT, DISP_E_BADVARTYPE},
        {VT_VOID, DISP_E_BADVARTYPE},
        {VT_LPSTR, DISP_E_BADVARTYPE},
        {99, DISP_E_BADVARTYPE},
        {VT_VECTOR | VT_I4, DISP_E_BADVARTYPE},
        {VT_BYREF | VT_VARIANT, S_OK},
        {VT_ARRAY | VT_VARIANT, S_OK},   // with a null array there is nothing to free
        {VT_I8, S_OK},
    };
    // Each type is set with no value. Types that are refused keep their vt and return
    // DISP_E_BADVARTYPE, while accepted ones end as VT_EMPTY.
    for (const auto& c : cases) {
        VARIANT v;
        VariantInit(&v);
        v.vt = c.vt;
        EXPECT_EQ(VariantClear(&v), c.expected) << c.vt;
        EXPECT_EQ(v.vt, c.expected == S_OK ? VARTYPE{VT_EMPTY} : c.vt) << c.vt;
    }
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

TEST(Variant, CComVariantCopiesMovesAndClearsItself) {
    CComVariant text(std::string("Ellbogen – links"));
    CComVariant copy(text);
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(Utf8FromBstr(copy.bstrVal), "Ellbogen – links");

    // Moving transfers the string without copying it and leaves the source empty.
    CComVariant moved(std::move(copy));
    EXPECT_EQ(copy.vt, VT_EMPTY);   // NOLINT: reading the moved-from state on purpose
    EXPECT_EQ(Utf8FromBstr(moved.bstrVal), "Ellbogen – links");

    // Assigning a new value replaces the moved string, and the variant's type changes to VT_I4.
    moved = CComVariant(42);
    EXPECT_EQ(moved.vt, VT_I4);
    EXPECT_EQ(moved.lVal, 42);

    const struct {
        CComVariant value;
        VARTYPE vt;
    } kinds[] = {
        {CComVariant(true), VT_BOOL},
        {CComVariant(std::int16_t{-3}), VT_I2},
        {CComVariant(std::int64_t{1} << 40), VT_I8},
        {CComVariant(std::uint8_t{7}), VT_UI1},
        {CComVariant(1.5f), VT_R4},
        {CComVariant(2.5), VT_R8},
        {CComVariant(CY{123456}), VT_CY},
        {CComVariant(u"wide"), VT_BSTR},
    };
    for (const auto& k : kinds)
        EXPECT_EQ(k.value.vt, k.vt);
    // A bool is stored as VARIANT_TRUE, not as 1.
    EXPECT_EQ(kinds[0].value.boolVal, VARIANT_TRUE);

    CountedObject object;
    {
        // The holder adds one reference, giving 1 + 1 = 2.
        CComVariant holder(static_cast<IUnknown*>(&object));
        EXPECT_EQ(object.refs, 2u);
        VARIANT out;
        VariantInit(&out);
        // Detach passes the reference to out without releasing it. Attach takes it back and
        // empties out, so the count stays at 2 until again goes out of scope.
        EXPECT_EQ(holder.Detach(&out), S_OK);
        EXPECT_EQ(holder.vt, VT_EMPTY);
        CComVariant again;
        EXPECT_EQ(again.Attach(&out), S_OK);
        EXPECT_EQ(out.vt, VT_EMPTY);
        EXPECT_EQ(object.refs, 2u);
    }
    EXPECT_EQ(object.refs, 1u);
}

TEST(ComPtr, HoldsOneReferenceAndQueriesInterfaces) {
    CountedObject object;
    {
        CComPtr<IUnknown> a(&object);
        // Both a and b hold a reference, giving 1 + 2 = 3.
        CComPtr<IUnknown> b = a;
        EXPECT_EQ(object.refs, 3u);
        // Assigning a pointer to the object already held must neither add nor release a reference.
        b = a;   // same object: no change
        a = a.p;
        EXPECT_EQ(object.refs, 3u);
        // A move hands over b's reference, so the count is unchanged and b is left null.
        CComPtr<IUnknown> c(std::move(b));
        EXPECT_EQ(b.p, nullptr);   // NOLINT: moved-from
        EXPECT_EQ(object.refs, 3u);

        CComPtr<ISupportErrorInfo> info;
        // The query adds a reference for info, giving 4.
        ASSERT_EQ(a.QueryInterface(IID_ISupportErrorInfo, &info.p), S_OK);
        EXPECT_EQ(info->InterfaceSupportsErrorInfo(IID_IUnknown), S_OK);
        EXPECT_EQ(object.refs, 4u);
        IDispatch* dispatch = nullptr;
        EXPECT_EQ(a.QueryInterface(IID_IDispatch, &dispatch), E_NOINTERFACE);
        EXPECT_EQ(dispatch, nullptr);
    }
    // a, c and info each release one on leaving scope: 4 - 3 = 1.
    EXPECT_EQ(object.refs, 1u);
}

}  // namespace
