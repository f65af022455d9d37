/*
 * Carries out the methods of "string" values. Each Execute reads the called-on list's value
 * through ToString, takes its arguments from the input list with the detail Arg helpers, and
 * writes its answer through the Result helpers into the output list. Size, IsEmpty, the two
 * searches, Substr, Reverse and Split only read the object. Replace, SetSubstr, Trim and the case
 * methods hold a CPropertyListGuard from the read to the write and finish in Store, which writes
 * the new text back and also reports it as the result. The upper- and lower-case methods put their
 * "Type" into the input list and hand over to the shared case base.
 */
#include "values/string_methods.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundation/string_compare.h"
#include "foundation/string_edit.h"
#include "foundation/string_split.h"
#include "values/composite_containers.h"
#include "values/method_support.h"

namespace dez::dynclass {

using detail::ArgBool;
using detail::ArgLong;
using detail::ArgText;
using detail::ArgULong;
using detail::ResultBool;
using detail::ResultLong;
using detail::ResultText;

namespace {

// Positions and lengths are longs; a text beyond that range reports the largest.
int32_t ToLong(size_t n) { return n > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n); }

// Sets the object's text and reports it as the result; the caller holds the guard.
void Store(SPropertyList& object, SPropertyList& out, const std::string& text) {
    object.FromStringUnlocked(text);
    // The result carries the same text that was stored, so the caller sees the new value without
    // reading the object again.
    ResultText(out, text);
}

} // namespace

CStringMethodSize::CStringMethodSize() : CDynamicClassMethod("long") {}

bool CStringMethodSize::Execute(SPropertyList& object, SPropertyList&, SPropertyList& out, CError&) {
    // The length of the value's text in chars, clamped by ToLong, so a text over INT32_MAX chars
    // reports INT32_MAX.
    ResultLong(out, ToLong(object.ToString().size()));
    return true;
}

CStringMethodIsEmpty::CStringMethodIsEmpty() : CDynamicClassMethod("bool") {}

bool CStringMethodIsEmpty::Execute(SPropertyList& object, SPropertyList&, SPropertyList& out, CError&) {
    ResultBool(out, object.ToString().empty());
    return true;
}

CStringMethodFind::CStringMethodFind()
    : CDynamicClassMethod("long",
                          {{"Value", "string", false, ""}, {"aPos", "long", true, "0"}, {"Type", "long", true, "false"}}) {}

bool CStringMethodFind::Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError&) {
    const std::string text = object.ToString();
    const std::string value = ArgText(in, "Value");
    // With "Type" true the search runs rfind over the whole text and "aPos" is never read.
    const bool reverse = ArgBool(in, "Type");
    // std::string's searches give exactly the positions wanted: an empty
    // value is found at the start position while it lies within the text,
    // and backwards at the text's length.
    const size_t at = reverse ? text.rfind(value) : text.find(value, ArgULong(in, "aPos"));
    // npos means no match and becomes -1; a match reports its offset, clamped to the long range.
    ResultLong(out, at == std::string::npos ? -1 : ToLong(at));
    return true;
}

bool CStringMethodFindExpr::Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError&) {
    // The parameters are the same as Find's because the constructor is inherited; here the
    // position is read signed.
    const int64_t at = FindExpr(object.ToString(), ArgText(in, "Value"), ArgLong(in, "aPos"), false);
    // Any negative answer from FindExpr is reported as -1, so both search methods give callers one
    // not-found value.
    ResultLong(out, at < 0 ? -1 : ToLong(static_cast<size_t>(at)));
    return true;
}

CStringMethodSplit::CStringMethodSplit() : CDynamicClassMethod("string", {{"aSeparator", "string", false, ""}}) {}

bool CStringMethodSplit::Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) {
    const std::string separator = ArgText(in, "aSeparator");
    // Checked before splitting: the error is set on the caller's CError and its result is
    // returned, with nothing added to the output.
    if (separator.empty())
        return error.SetError("Separator cannot be empty", kEmptySeparatorCode);
    std::vector<std::string> parts;
    Split(parts, object.ToString(), separator, false, false);
    // The result child is a fresh branch; each part becomes a string child keyed by its zero-based
    // index, in the order Split returned them.
    auto result = out.AddPropertyValue(std::make_shared<CBranchDataContainer>(), kResultName);
    for (size_t i = 0; i < parts.size(); ++i) {
        auto part = std::make_shared<CStringDataContainer>();
        part->FromString(parts[i]);
        result->AddPropertyValue(part, std::to_string(i));
    }
    return true;
}

CStringMethodSubstr::CStringMethodSubstr()
    : CDynamicClassMethod("string", {{"aPos", "long", false, ""}, {"Size", "long", true, "-1"}}) {}

bool CStringMethodSubstr::Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError&) {
    const std::string text = object.ToString();
    const int32_t pos = ArgLong(in, "aPos");
    // Negative positions start at 0, and positions past the end are clamped to the length because
    // substr throws when its start exceeds the size. For "hello", aPos 9 gives a start of 5 and an
    // empty result.
    const size_t from = pos < 0 ? 0 : std::min(static_cast<size_t>(pos), text.size());
    // Any negative size reaches the end of the text.
    const uint32_t size = static_cast<uint32_t>(ArgLong(in, "Size"));
    // The default -1 becomes 4294967295, and substr cuts the count to what remains, so "hello"
    // with aPos 1 gives "ello".
    ResultText(out, text.substr(from, size));
    return true;
}

CStringMethodReplace::CStringMethodReplace()
    : CDynamicClassMethod("string", {{"aStr1", "string", false, ""}, {"aStr2", "string", true, ""}}) {}

bool CStringMethodReplace::Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError&) {
    const std::string from = ArgText(in, "aStr1");
    // An empty pattern leaves the object untouched and returns success without writing any result
    // into out.
    if (from.empty())
        return true;
    const std::string to = ArgText(in, "aStr2");
    // The guard is taken after the arguments are read and held until Store, so no other change can
    // land between reading the text and writing the replacement.
    CPropertyListGuard guard(&object);
    Store(object, out, ReplaceAll(object.ToString(), from, to));
    return true;
}

CStringMethodSetSubstr::CStringMethodSetSubstr()
    : CDynamicClassMethod("string", {{"aPos", "long", false, ""}, {"Value", "string", false, ""}}) {}

bool CStringMethodSetSubstr::Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError&) {
    const std::string value = ArgText(in, "Value");
    const int32_t pos = ArgLong(in, "aPos");
    CPropertyListGuard guard(&object);
    std::string text = object.ToString();
    // Copies value over the text from pos while both indexes stay in range: "hello" with aPos 3
    // and Value "xyz" gives "helxy". A start past the end copies nothing, yet the unchanged text
    // is still stored.
    for (size_t i = pos < 0 ? 0 : static_cast<size_t>(pos), j = 0; i < text.size() && j < value.size(); ++i, ++j)
        text[i] = value[j];
    Store(object, out, text);
    return true;
}

CStringMethodReverse::CStringMethodReverse() : CDynamicClassMethod("string") {}

bool CStringMethodReverse::Execute(SPropertyList& object, SPropertyList&, SPropertyList& out, CError&) {
    // Only the result is reversed; the object's value stays as it was and no guard is taken.
    ResultText(out, Reverse(object.ToString()));
    return true;
}

CStringMethodTrim::CStringMethodTrim() : CDynamicClassMethod("string", {{"Value", "long", true, "0"}}) {}

bool CStringMethodTrim::Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError&) {
    const int32_t mode = ArgLong(in, "Value");
    CPropertyListGuard guard(&object);
    std::string text = object.ToString();
    if (mode == 0)
        text = Trim(text);
    else if (mode == 1)
        text = TrimLeft(text);
    else if (mode == 2)
        text = TrimRight(text);
    // Stored even for an unknown mode, in which case the text is written back unchanged.
    Store(object, out, text);
    return true;
}

bool CStringMethodSetCaseBase::Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError&) {
    const bool upper = ArgBool(in, "Type");
    CPropertyListGuard guard(&object);
    Store(object, out, SetCase(object.ToString(), upper));
    return true;
}

CStringMethodSetCase::CStringMethodSetCase() : CStringMethodSetCaseBase("string", {{"Type", "bool", false, ""}}) {}

CStringMethodToUpperCase::CStringMethodToUpperCase() : CStringMethodSetCaseBase("string") {}

bool CStringMethodToUpperCase::Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) {
    // Writes "Type" into the caller's input list before delegating, so that list still holds it
    // after the call.
    in.AddStringProperty("Type", "true");
    return CStringMethodSetCaseBase::Execute(object, in, out, error);
}

CStringMethodToLowerCase::CStringMethodToLowerCase() : CStringMethodSetCaseBase("string") {}

bool CStringMethodToLowerCase::Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) {
    // Works like the upper-case method with "false", so the base's ArgBool selects lower case.
    in.AddStringProperty("Type", "false");
    return CStringMethodSetCaseBase::Execute(object, in, out, error);
}

} // namespace dez::dynclass
