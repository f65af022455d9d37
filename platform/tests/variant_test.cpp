/*
 * Exercises VariantClear, VariantCopy, platform::VariantEqual and platform::IsSupportedVarType on
 * the VARIANT held in each TV's v member, built with the helpers of test_variant.h. Each test
 * checks both the result code and the state left behind, above all that a failing call leaves its
 * VARIANT as it was. The equality test runs a table of pairs in both argument orders.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/tests/test_variant.h"

namespace {

using namespace test;

// A freed BSTR leaves VT_EMPTY; an unsupported type is refused before anything is freed, so its vt
// stays; a null pointer gives E_INVALIDARG.
TEST(Variant, ClearFreesAndEmpties) {
    TV t = Str(u"text");
    EXPECT_EQ(VariantClear(&t.v), S_OK);
    EXPECT_EQ(t.v.vt, VT_EMPTY);
    TV bad = Raw(VT_DISPATCH);
    EXPECT_EQ(VariantClear(&bad.v), DISP_E_BADVARTYPE);
    EXPECT_EQ(bad.v.vt, VT_DISPATCH);
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

// SafeArrayAccessData holds a lock, so SafeArrayDestroy fails inside VariantClear, which returns
// that error before resetting the VARIANT.
TEST(Variant, ClearOfALockedArrayFailsAndKeepsIt) {
    TV a;
    a.v.vt = VT_ARRAY | VT_BSTR;
    a.v.parray = SafeArrayCreateVector(VT_BSTR, 0, 1);
    void* data;
    ASSERT_EQ(SafeArrayAccessData(a.v.parray, &data), S_OK);
    EXPECT_EQ(VariantClear(&a.v), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(a.v.vt, VT_ARRAY | VT_BSTR);
    EXPECT_EQ(SafeArrayUnaccessData(a.v.parray), S_OK);
}

TEST(Variant, CopyIsDeep) {
    // The embedded NUL at index 1 checks that the copy takes the full length of 3 rather than
    // stopping at the NUL.
    TV src = Str(std::u16string(u"a\0b", 3));
    TV dest = Str(u"old");
    ASSERT_EQ(VariantCopy(&dest.v, &src.v), S_OK);
    EXPECT_NE(dest.v.bstrVal, src.v.bstrVal);
    EXPECT_EQ(Text(dest.v.bstrVal), std::u16string(u"a\0b", 3));
    EXPECT_EQ(VariantCopy(&dest.v, &dest.v), S_OK);  // onto itself
    EXPECT_EQ(Text(dest.v.bstrVal), std::u16string(u"a\0b", 3));

    // A null BSTR copies as null, not as an allocated empty text.
    TV nullText;
    nullText.v.vt = VT_BSTR;
    nullText.v.bstrVal = nullptr;
    ASSERT_EQ(VariantCopy(&dest.v, &nullText.v), S_OK);
    EXPECT_EQ(dest.v.vt, VT_BSTR);
    EXPECT_EQ(dest.v.bstrVal, nullptr);

    TV arr;
    arr.v.vt = VT_ARRAY | VT_VARIANT;
    arr.v.parray = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    LONG i = 0;
    TV elem = Str(u"inner");
    ASSERT_EQ(SafeArrayPutElement(arr.v.parray, &i, &elem.v), S_OK);
    TV arrCopy(arr);
    // A new parray whose element still reads back as "inner" shows that the array and the BSTR
    // inside it were copied, not shared.
    ASSERT_NE(arrCopy.v.parray, arr.v.parray);
    TV got;
    ASSERT_EQ(SafeArrayGetElement(arrCopy.v.parray, &i, &got.v), S_OK);
    EXPECT_EQ(Text(got.v.bstrVal), u"inner");
}

TEST(Variant, CopyOfAnUnsupportedTypeFailsAndKeepsTheDestination) {
    TV src = Raw(VT_UNKNOWN);
    TV dest = I4(9);
    EXPECT_EQ(VariantCopy(&dest.v, &src.v), DISP_E_BADVARTYPE);
    // Comparing against a fresh I4(9) shows the failed copy neither cleared nor overwrote the
    // destination.
    EXPECT_TRUE(platform::VariantEqual(dest.v, I4(9).v));
}

TEST(Variant, Equality) {
    struct SCase {
        TV a, b;
        bool equal;
    };
    const SCase cases[] = {
        {Empty(), Empty(), true},
        {Null(), Null(), true},
        {Empty(), Null(), false},
        {I4(3), I4(3), true},
        {I4(3), I4(4), false},
        {I4(3), R8(3.0), false},  // no conversion between types
        {I4(3), Int(3), false},
        {UI8(UINT64_MAX), UI8(UINT64_MAX), true},
        {R8(0.0), R8(-0.0), true},
        {R8(std::nan("")), R8(std::nan("")), false},
        {R4(0.5f), R4(0.5f), true},
        {Date(1.5), Date(1.5), true},
        {Date(1.5), R8(1.5), false},
        {Cy(1), Cy(1), true},
        {Err(5), Err(5), true},
        {Err(5), Err(6), false},
        {Bool(true), Bool(true), true},
        {Str(u"abc"), Str(u"abc"), true},
        {Str(u"Abc"), Str(u"abc"), false},
        {Str(u"abc"), Str(u"abcd"), false},
        {Str(std::u16string(u"a\0b", 3)), Str(std::u16string(u"a\0c", 3)), false},
        {Str(std::u16string(u"a\0b", 3)), Str(u"a"), false},
        {Str(u""), Str(u"0"), false},
    };
    // Each pair is checked in both argument orders, so the equality must be symmetric;
    // SCOPED_TRACE names the failing row.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(platform::VariantEqual(cases[i].a.v, cases[i].b.v), cases[i].equal);
        EXPECT_EQ(platform::VariantEqual(cases[i].b.v, cases[i].a.v), cases[i].equal);
    }
    // VT_BOOL compares what is stored.
    TV one = Bool(true);
    one.v.boolVal = 1;
    EXPECT_FALSE(platform::VariantEqual(one.v, Bool(true).v));
    // A null BSTR is the empty text.
    TV nullText;
    nullText.v.vt = VT_BSTR;
    nullText.v.bstrVal = nullptr;
    EXPECT_TRUE(platform::VariantEqual(nullText.v, Str(u"").v));
}

TEST(Variant, EqualityHasNoRuleForArraysOrUnsupportedTypes) {
    TV a;
    a.v.vt = VT_ARRAY | VT_I4;
    a.v.parray = SafeArrayCreateVector(VT_I4, 0, 1);
    // The try block checks the HRESULT carried by the _com_error, which EXPECT_THROW alone could
    // not.
    try {
        platform::VariantEqual(a.v, a.v);
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_INVALIDARG);
    }
    EXPECT_THROW(platform::VariantEqual(Raw(VT_UNKNOWN).v, Raw(VT_UNKNOWN).v), _com_error);
    EXPECT_FALSE(platform::VariantEqual(a.v, I4(0).v));  // different types: simply unequal
}

TEST(Variant, SupportedTypes) {
    for (VARTYPE vt : std::initializer_list<VARTYPE>{VT_EMPTY, VT_NULL, VT_I2, VT_I4, VT_R4, VT_R8, VT_CY, VT_DATE, VT_BSTR, VT_ERROR, VT_BOOL,
                       VT_I1, VT_UI1, VT_UI2, VT_UI4, VT_I8, VT_UI8, VT_INT, VT_UINT})
        EXPECT_TRUE(platform::IsSupportedVarType(vt)) << vt;
    // 15 and 24 have no VT_ name in variant.h; VT_BYREF is refused even over a supported type.
    for (VARTYPE vt : std::initializer_list<VARTYPE>{VT_DISPATCH, VT_VARIANT, VT_UNKNOWN, VT_DECIMAL, 15, 24, VARTYPE(VT_I4 | VT_BYREF)})
        EXPECT_FALSE(platform::IsSupportedVarType(vt)) << vt;
    EXPECT_TRUE(platform::IsSupportedVarType(VT_ARRAY | VT_VARIANT));
    EXPECT_TRUE(platform::IsSupportedVarType(VT_ARRAY | VT_BOOL));
    // Under VT_ARRAY, VT_EMPTY and VT_NULL are refused while VT_VARIANT is allowed, the reverse of
    // VT_VARIANT alone.
    EXPECT_FALSE(platform::IsSupportedVarType(VT_ARRAY | VT_EMPTY));
    EXPECT_FALSE(platform::IsSupportedVarType(VT_ARRAY | VT_NULL));
}

}  // namespace
