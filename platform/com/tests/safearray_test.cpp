// Arrays held by variants, and the number conversions of dispatch calls.
#include "platform/com/SafeArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(SafeArray, VectorHasItsBoundsZeroedElementsAndRefusesOtherShapes) {
    // A lower bound of -2 with five elements gives indices -2 through 2, so the upper bound reads
    // -2 + 5 - 1 = 2.
    SAFEARRAY* array = SafeArrayCreateVector(VT_R4, -2, 5);
    ASSERT_NE(array, nullptr);
    LONG lower = 0, upper = 0;
    EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    EXPECT_EQ(lower, -2);
    EXPECT_EQ(upper, 2);
    EXPECT_EQ(SafeArrayGetDim(array), 1u);
    EXPECT_EQ(SafeArrayGetElemsize(array), 4u);
    // The vector has only dimension 1, so asking for dimension 2 is a bad index.
    EXPECT_EQ(SafeArrayGetUBound(array, 2, &upper), DISP_E_BADINDEX);
    // Preset to -1 so that a read which wrote nothing would not pass as the expected zero.
    float value = -1;
    // Index 2 is the last element and 3 is one past the end.
    const LONG inside = 2, outside = 3;
    EXPECT_EQ(SafeArrayGetElement(array, &inside, &value), S_OK);
    EXPECT_EQ(value, 0.0f);
    value = 7.5f;
    EXPECT_EQ(SafeArrayPutElement(array, &outside, &value), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayPutElement(array, &inside, &value), S_OK);
    float* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, reinterpret_cast<void**>(&data)), S_OK);
    // Index 2 sits at offset 2 - (-2) = 4 in the raw data.
    EXPECT_EQ(data[4], 7.5f);
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);   // still accessed
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    // The one access was already undone, so a second unaccess has nothing to release.
    EXPECT_EQ(SafeArrayUnaccessData(array), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);

    SAFEARRAY* empty = SafeArrayCreateVector(VT_I4, 0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SafeArrayGetUBound(empty, 1, &upper), S_OK);
    // Zero elements from lower bound 0 give an upper bound of 0 + 0 - 1 = -1.
    EXPECT_EQ(upper, -1);
    SafeArrayDestroy(empty);

    const SAFEARRAYBOUND two[2] = {{2, 0}, {2, 0}};
    // Creating an array with two dimensions is refused, and only one-dimensional vectors are made.
    EXPECT_EQ(SafeArrayCreate(VT_I4, 2, two), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_UNKNOWN, 0, 1), nullptr);
    // The upper bound would be the LONG maximum + 2 - 1, which overflows, so no array is made.
    EXPECT_EQ(SafeArrayCreateVector(VT_I4, std::numeric_limits<LONG>::max(), 2), nullptr);
}

TEST(SafeArray, StringsAndVariantsAreCopiedInAndOutAndFreedWithTheArray) {
    SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 2);
    ASSERT_NE(texts, nullptr);
    BSTR text = BstrFromUtf8("Fußsohle");
    const LONG first = 0;
    ASSERT_EQ(SafeArrayPutElement(texts, &first, text), S_OK);
    SysFreeString(text);   // the array keeps its own copy
    text = BstrFromUtf8("replaced");
    ASSERT_EQ(SafeArrayPutElement(texts, &first, text), S_OK);   // frees the element it replaces
    SysFreeString(text);
    BSTR out = nullptr;
    // GetElement hands out its own copy of the string, which the caller frees below.
    ASSERT_EQ(SafeArrayGetElement(texts, &first, &out), S_OK);
    EXPECT_EQ(Utf8FromBstr(out), "replaced");
    SysFreeString(out);

    // A variant owns its array: copying copies it deeply, clearing frees it.
    VARIANT held;
    VariantInit(&held);
    held.vt = VT_ARRAY | VT_BSTR;
    held.parray = texts;
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &held), S_OK);
    // The copy gets a separate array, and it stays readable after held is cleared below.
    EXPECT_NE(copy.parray, held.parray);
    EXPECT_EQ(VariantClear(&held), S_OK);
    ASSERT_EQ(SafeArrayGetElement(copy.parray, &first, &out), S_OK);
    EXPECT_EQ(Utf8FromBstr(out), "replaced");
    SysFreeString(out);

    // A lower bound of 1 with one element makes index 1 the only valid one.
    SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 1, 1);
    const LONG one = 1;
    CComVariant inner(copy);
    ASSERT_EQ(SafeArrayPutElement(variants, &one, &inner), S_OK);
    // The array element holds its own copy of the variant, so clearing copy leaves the element
    // intact.
    EXPECT_EQ(VariantClear(&copy), S_OK);
    CComVariant back;
    ASSERT_EQ(SafeArrayGetElement(variants, &one, &back), S_OK);
    EXPECT_EQ(back.vt, VT_ARRAY | VT_BSTR);
    // Destroying the array clears each variant element, including the string array inside it.
    EXPECT_EQ(SafeArrayDestroy(variants), S_OK);

    // A locked array stays with its variant.
    SAFEARRAY* locked = SafeArrayCreateVector(VT_I4, 0, 1);
    SafeArrayLock(locked);
    held.vt = VT_ARRAY | VT_I4;
    held.parray = locked;
    // Clearing refuses a locked array and leaves the variant still pointing at it. After the
    // unlock, the same clear succeeds.
    EXPECT_EQ(VariantClear(&held), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(held.parray, locked);
    SafeArrayUnlock(locked);
    EXPECT_EQ(VariantClear(&held), S_OK);
}

TEST(Variant, ChangeTypeConvertsNumbersRoundsHalfToEvenAndRefusesTheRest) {
    LONG referenced = 77;
    VARIANT byref;
    VariantInit(&byref);
    // A by-reference long, used to check that conversion reads through the pointer.
    byref.vt = VT_BYREF | VT_I4;
    byref.plVal = &referenced;
    const struct {
        const char* what;
        CComVariant from;
        VARTYPE to;
        HRESULT expected;
        double value;
    } cases[] = {
        {"short to long", CComVariant(std::int16_t{-12}), VT_I4, S_OK, -12},
        {"2.5 rounds to 2", CComVariant(2.5), VT_I4, S_OK, 2},
        {"3.5 rounds to 4", CComVariant(3.5), VT_I4, S_OK, 4},
        {"-2.5 rounds to -2", CComVariant(-2.5f), VT_I2, S_OK, -2},
        {"long to float", CComVariant(1 << 20), VT_R4, S_OK, 1 << 20},
        {"true to long", CComVariant(true), VT_I4, S_OK, -1},
        {"by reference", CComVariant(byref), VT_R8, S_OK, 77},
        {"too big for a long", CComVariant(3e9), VT_I4, DISP_E_OVERFLOW, 0},
        {"negative to unsigned", CComVariant(-1), VT_UI1, DISP_E_OVERFLOW, 0},
        {"not a number", CComVariant(std::nan("")), VT_I4, DISP_E_OVERFLOW, 0},
        {"text to long", CComVariant("12"), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {"long to text", CComVariant(12), VT_BSTR, DISP_E_TYPEMISMATCH, 0},
    };
    // Each destination starts as a string, so a failed conversion can be seen to leave it
    // untouched.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CComVariant out(std::string("left alone on failure"));
        EXPECT_EQ(VariantChangeType(&out, &c.from, 0, c.to), c.expected);
        if (c.expected != S_OK) {
            EXPECT_EQ(out.vt, VT_BSTR);
            continue;
        }
        // A success is checked by converting the result to a double. For example, 3.5 becomes the
        // long 4, which reads back as 4.0.
        ASSERT_EQ(out.vt, c.to);
        CComVariant asDouble;
        ASSERT_EQ(VariantChangeType(&asDouble, &out, 0, VT_R8), S_OK);
        EXPECT_EQ(asDouble.dblVal, c.value);
    }
    CComVariant text("same kind");
    CComVariant copy;
    // Converting to the type a variant already has still copies the string instead of sharing it.
    EXPECT_EQ(VariantChangeType(&copy, &text, 0, VT_BSTR), S_OK);
    EXPECT_NE(copy.bstrVal, text.bstrVal);
}

}  // namespace
