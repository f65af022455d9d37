#include <gtest/gtest.h>

#include "platform/tests/test_variant.h"

namespace {

using namespace test;

TEST(SafeArray, BoundsAndElementAccess) {
    // Lower bound -2 and 3 elements give indices -2 to 0, and VT_I4 elements are 4 bytes each.
    SAFEARRAY* psa = SafeArrayCreateVector(VT_I4, -2, 3);
    ASSERT_NE(psa, nullptr);
    EXPECT_EQ(SafeArrayGetDim(psa), 1u);
    EXPECT_EQ(SafeArrayGetElemsize(psa), 4u);
    VARTYPE vt;
    ASSERT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
    EXPECT_EQ(vt, VT_I4);
    LONG lo = 0, hi = 0;
    EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lo), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(psa, 1, &hi), S_OK);
    EXPECT_EQ(lo, -2);
    EXPECT_EQ(hi, 0);
    // Dimensions count from 1, so 0 and 2 are out of range for a vector.
    EXPECT_EQ(SafeArrayGetLBound(psa, 2, &lo), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(psa, 0, &hi), DISP_E_BADINDEX);

    for (LONG i = -2; i <= 0; ++i) {
        LONG value = 0;
        ASSERT_EQ(SafeArrayGetElement(psa, &i, &value), S_OK);
        EXPECT_EQ(value, 0);  // new elements are zero
        value = 100 + i;
        ASSERT_EQ(SafeArrayPutElement(psa, &i, &value), S_OK);
    }
    // One past each end and both LONG extremes are refused.
    for (LONG i : {-3, 1, INT32_MIN, INT32_MAX}) {
        LONG value = 7;
        EXPECT_EQ(SafeArrayGetElement(psa, &i, &value), DISP_E_BADINDEX) << i;
        EXPECT_EQ(SafeArrayPutElement(psa, &i, &value), DISP_E_BADINDEX) << i;
    }
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
    const LONG* values = static_cast<const LONG*>(data);
    // Data is laid out from the lower bound: values[0] is index -2 (100 - 2 = 98), and values[2]
    // is index 0.
    EXPECT_EQ(values[0], 98);
    EXPECT_EQ(values[2], 100);
    // AccessData locks the array, so Destroy fails until UnaccessData, and a second UnaccessData
    // finds no lock to release.
    EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(psa), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, EmptyArrayBounds) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_R8, 0, 0);
    ASSERT_NE(psa, nullptr);
    LONG hi = 5;
    EXPECT_EQ(SafeArrayGetUBound(psa, 1, &hi), S_OK);
    // An empty vector reports its upper bound as the lower bound minus one: 0 - 1 = -1.
    EXPECT_EQ(hi, -1);
    LONG i = 0;
    double d;
    EXPECT_EQ(SafeArrayGetElement(psa, &i, &d), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, TextsAreCopiedInAndOut) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 2);
    ASSERT_NE(psa, nullptr);
    LONG i = 1;
    BSTR in = SysAllocString(u"two");
    ASSERT_EQ(SafeArrayPutElement(psa, &i, in), S_OK);  // the BSTR itself, copied
    SysFreeString(in);
    BSTR again = SysAllocString(u"second");
    ASSERT_EQ(SafeArrayPutElement(psa, &i, again), S_OK);  // frees the replaced one
    SysFreeString(again);
    BSTR out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(psa, &i, &out), S_OK);
    EXPECT_EQ(Text(out), u"second");
    SysFreeString(out);
    i = 0;
    out = reinterpret_cast<BSTR>(1);
    ASSERT_EQ(SafeArrayGetElement(psa, &i, &out), S_OK);
    // An element never written reads back as a null BSTR.
    EXPECT_EQ(out, nullptr);

    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
    // The copy owns its own texts, so it still reads correctly after the source is destroyed.
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
    i = 1;
    ASSERT_EQ(SafeArrayGetElement(copy, &i, &out), S_OK);
    EXPECT_EQ(Text(out), u"second");
    SysFreeString(out);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
}

TEST(SafeArray, VariantElementsAndRedim) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    ASSERT_NE(psa, nullptr);
    const TV values[] = {I4(1), Str(u"x"), R8(2.5)};
    for (LONG i = 0; i < 3; ++i) ASSERT_EQ(SafeArrayPutElement(psa, &i, const_cast<VARIANT*>(&values[i].v)), S_OK);
    TV bad = Raw(VT_DISPATCH);
    LONG at = 0;
    EXPECT_EQ(SafeArrayPutElement(psa, &at, &bad.v), DISP_E_BADVARTYPE);

    // SAFEARRAYBOUND is {element count, lower bound}: shorter keeps two elements from index 0, and
    // longer has four from index 1.
    SAFEARRAYBOUND shorter{2, 0};
    ASSERT_EQ(SafeArrayRedim(psa, &shorter), S_OK);  // frees the dropped element
    SAFEARRAYBOUND longer{4, 1};
    ASSERT_EQ(SafeArrayRedim(psa, &longer), S_OK);
    LONG lo, hi;
    SafeArrayGetLBound(psa, 1, &lo);
    SafeArrayGetUBound(psa, 1, &hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 4);
    const TV expected[] = {I4(1), Str(u"x"), Empty(), Empty()};
    // Redim keeps the surviving elements in order and fills new ones with VT_EMPTY, so index 1 now
    // holds what index 0 held.
    for (LONG i = 1; i <= 4; ++i) {
        TV got;
        ASSERT_EQ(SafeArrayGetElement(psa, &i, &got.v), S_OK);
        EXPECT_TRUE(platform::VariantEqual(got.v, expected[i - 1].v)) << i;
    }
    ASSERT_EQ(SafeArrayLock(psa), S_OK);
    EXPECT_EQ(SafeArrayRedim(psa, &shorter), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnlock(psa), S_OK);
    // Shrinking to zero elements is allowed, and the result can still be destroyed.
    SAFEARRAYBOUND none{0, 0};
    ASSERT_EQ(SafeArrayRedim(psa, &none), S_OK);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, BoolLabelOverIntegerStorage) {
    // A VT_BOOL array stored as 32-bit integers: copies follow the storage.
    TV v;
    v.v.vt = VT_ARRAY | VT_BOOL;
    v.v.parray = SafeArrayCreateVector(VT_INT, 0, 2);
    ASSERT_NE(v.v.parray, nullptr);
    LONG i = 1;
    INT one = 1;
    ASSERT_EQ(SafeArrayPutElement(v.v.parray, &i, &one), S_OK);
    // TV's copy constructor goes through VariantCopy, which must copy the array by its stored
    // VT_INT type, not by the VT_BOOL label.
    TV copy(v);
    VARTYPE vt;
    ASSERT_EQ(SafeArrayGetVartype(copy.v.parray, &vt), S_OK);
    EXPECT_EQ(vt, VT_INT);
    EXPECT_EQ(copy.v.vt, VT_ARRAY | VT_BOOL);
    INT got = 0;
    ASSERT_EQ(SafeArrayGetElement(copy.v.parray, &i, &got), S_OK);
    EXPECT_EQ(got, 1);
}

TEST(SafeArray, RefusedShapesAndArguments) {
    const SAFEARRAYBOUND two[2] = {{1, 0}, {1, 0}};
    // Only one dimension is accepted, so both two and zero dimensions fail.
    EXPECT_EQ(SafeArrayCreate(VT_I4, 2, two), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, two), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
    // Types without element storage here are refused, and so are array types as elements.
    for (VARTYPE vt : std::initializer_list<VARTYPE>{VT_EMPTY, VT_NULL, VT_DISPATCH, VT_UNKNOWN, VT_DECIMAL, VARTYPE(VT_ARRAY | VT_I4)})
        EXPECT_EQ(SafeArrayCreateVector(vt, 0, 1), nullptr) << vt;
    SAFEARRAY* psa = SafeArrayCreate(VT_UI1, 1, two);
    ASSERT_NE(psa, nullptr);
    LONG i = 0;
    EXPECT_EQ(SafeArrayGetElement(psa, nullptr, &i), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(psa, &i, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayPutElement(psa, &i, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(nullptr, &i, &i), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, &i), E_INVALIDARG);
    EXPECT_EQ(SafeArrayAccessData(nullptr, nullptr), E_INVALIDARG);
    SAFEARRAY* out = psa;
    // Copying a null array succeeds and sets the output to null.
    EXPECT_EQ(SafeArrayCopy(nullptr, &out), S_OK);
    EXPECT_EQ(out, nullptr);
    // Destroying null succeeds and does nothing.
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

}  // namespace
