/*
 * Implements the "[]" methods for strings, arrays and branches. Each binds the "Value" pointer
 * argument's target to one element of the object. The base Execute checks the position and the
 * target, then installs the element container returned by GetIndexValueDataContainer. Subclasses
 * supply the size, the element and whether binding is allowed. String elements are live proxies
 * that read and write one character of the owner's text, and array elements share the array's
 * element containers. The branch version accepts either a digit position or a child name, and
 * creates a missing named child.
 */
#include "values/index_operators.h"

#include <cinttypes>
#include <stdexcept>
#include <string>

#include "foundation/char_class.h"
#include "foundation/core/exception.h"
#include "foundation/string_format.h"
#include "values/composite_containers.h"
#include "values/method_support.h"
#include "values/number_conversion.h"

namespace dez::dynclass {

using detail::ArgLong;
using detail::ArgText;

// --- positions -----------------------------------------------------------------

COperatorSquareBrackets::COperatorSquareBrackets()
    : CDynamicClassMethod("void", {{"aPos", "long", false, ""}, {"Value", "pointer", false, ""}}) {}

std::shared_ptr<CDataContainer> COperatorSquareBrackets::GetIndexValueDataContainer(uint32_t, SPropertyList&,
                                                                                    CError&) {
    // The base supplies no element, so it ends in "Invalid result" unless a subclass overrides it.
    return nullptr;
}

size_t COperatorSquareBrackets::GetSize(SPropertyList& object) { return object.GetPropertiesCount(); }

bool COperatorSquareBrackets::MayBind(const SPropertyList&, const SPropertyList&) const { return true; }

bool COperatorSquareBrackets::Execute(SPropertyList& object, SPropertyList& in, SPropertyList&, CError& error) {
    const TPropertyListPtr value = in.FindProperty("Value");
    const TPropertyListPtr target = SPropertyList::ResolvePointer(value);
    // The target before the object: reading or writing a bound character
    // locks them in this order too.
    CPropertyListGuard targetGuard(target);
    CPropertyListGuard guard(&object);
    const int32_t pos = ArgLong(in, "aPos");
    // The range is checked before "Value", so position -1, or 3 for a size of 3, reports "Index is
    // out of range" even when "Value" is missing.
    if (pos < 0 || static_cast<size_t>(pos) >= GetSize(object))
        return error.SetError("Index is out of range", 1);
    if (!value)
        return error.SetError("Invalid parameter", 1);
    if (!MayBind(*target, object))
        return error.SetError("Invalid parameter", 1);
    CError elementError;
    std::shared_ptr<CDataContainer> element =
        GetIndexValueDataContainer(static_cast<uint32_t>(pos), object, elementError);
    if (elementError.IsError())
        return error.SetErrorFrom(elementError);
    if (!element)
        return error.SetError("Invalid result", 1);
    // The target now shares the element's container, so reads and writes through it act on the
    // element itself.
    target->SetDataContainer(element);
    return true;
}

// --- strings -------------------------------------------------------------------

using CCharElement = CStringOperatorSquareBrackets::CCharAccessDataContainer;

CCharElement::CCharAccessDataContainer(const TPropertyListPtr& object, uint32_t index)
    : CPLDataContainer(object), m_index(index) {}

std::string CCharElement::ToString() const {
    if (!m_list)
        return {};
    CPropertyListGuard guard(m_list);
    // Beyond the text substr throws std::out_of_range; at its end it gives "".
    return m_list->GetDataContainer()->ToString().substr(m_index, 1);
}

void CCharElement::FromString(const std::string& text) {
    if (!m_list)
        return;
    CPropertyListGuard guard(m_list);
    std::string current = m_list->GetDataContainer()->ToString();
    // Writing at the text's end throws, although reading there gives "". For "abc", index 3 fails
    // here.
    if (m_index >= current.size())
        throw CException("Index is out of range", 1);
    // Only the first character is used, and empty text stores a NUL, so the length never changes.
    // For "abc", index 1 with "xyz", the result is "axc".
    current[m_index] = text.empty() ? '\0' : text[0];
    // The Unlocked form is used because the guard above already holds the list's lock.
    m_list->FromStringUnlocked(current);
}

int32_t CCharElement::GetLong() const {
    const std::string c = ToString();
    // Only a single digit character converts: "7" gives 7, and "a" or "" gives 0.
    return c.size() == 1 && IsAsciiDigit(c[0]) ? c[0] - '0' : 0;
}

uint32_t CCharElement::GetULong() const { return static_cast<uint32_t>(GetLong()); }
// Only the first character of the number's text is stored, so 12 writes '1'.
void CCharElement::SetLong(int32_t value) { FromString(std::to_string(value)); }
void CCharElement::SetULong(uint32_t value) { SetLong(static_cast<int32_t>(value)); }
void CCharElement::SetDouble(double value) { SetLong(values::TruncDoubleToLong(value)); }
void CCharElement::SetBool(bool value) { FromString(value ? "1" : "0"); }

// Always returns true, so AssignDataContainerValue never falls back to the text path for a
// character element.
bool CCharElement::Assign(const CDataContainer& other) {
    if (&other != this)
        FromString(other.ToString());
    return true;
}

// The size is the length of the current text form, measured under the object guard Execute holds.
size_t CStringOperatorSquareBrackets::GetSize(SPropertyList& object) { return object.ToString().size(); }

std::shared_ptr<CDataContainer> CStringOperatorSquareBrackets::GetIndexValueDataContainer(uint32_t index,
                                                                                          SPropertyList& object,
                                                                                          CError&) {
    // The proxy needs shared ownership of the list. A list not owned by a shared pointer yields
    // null and then "Invalid result".
    TPropertyListPtr owner = object.weak_from_this().lock();
    if (!owner)
        return nullptr;
    return std::make_shared<CCharAccessDataContainer>(owner, index);
}

bool CStringOperatorSquareBrackets::MayBind(const SPropertyList& target, const SPropertyList& object) const {
    // Binding the string's own list would give it the proxy as its container, and the proxy would
    // then read itself.
    return &target != &object;
}

// --- arrays --------------------------------------------------------------------

namespace {
CArrayDataContainer* ArrayOf(SPropertyList& object) {
    // GetValueContainer unwraps a variant, so a variant holding an array is indexed too. Any other
    // value yields null.
    return dynamic_cast<CArrayDataContainer*>(object.GetDataContainer()->GetValueContainer());
}
} // namespace

size_t CArrayOperatorSquareBrackets::GetSize(SPropertyList& object) {
    const CArrayDataContainer* array = ArrayOf(object);
    // For a non-array the size is 0, so every position is out of range.
    return array ? array->m_elements.size() : 0;
}

std::shared_ptr<CDataContainer> CArrayOperatorSquareBrackets::GetIndexValueDataContainer(uint32_t index,
                                                                                         SPropertyList& object,
                                                                                         CError&) {
    CArrayDataContainer* array = ArrayOf(object);
    if (!array || index >= array->m_elements.size())
        return nullptr;
    // The array's own element container is returned, not a copy, so writes through the target
    // change the array.
    return array->m_elements[index];
}

// --- branches ------------------------------------------------------------------

CContainerOperatorSquareBrackets::CContainerOperatorSquareBrackets()
    : CDynamicClassMethod("void", {{"aPos", "string", false, ""}, {"Value", "pointer", false, ""}}) {}

bool CContainerOperatorSquareBrackets::Execute(SPropertyList& object, SPropertyList& in, SPropertyList&,
                                               CError& error) {
    // "Value" before the object: reading through the pointer locks "Value"
    // and then the child.
    const TPropertyListPtr value = in.FindProperty("Value");
    CPropertyListGuard valueGuard(value);
    CPropertyListGuard guard(&object);
    const std::string key = ArgText(in, "aPos");
    if (key.empty())
        return error.SetError("Empty index", 1);
    if (!value)
        return error.SetError("Invalid parameter", 1);
    TPropertyListPtr element;
    if (IsIntNumber(key)) {
        // A key of digits is always a position in key order.
        const int64_t n = values::ParseIntClamped(key, INT64_MIN, INT64_MAX);
        const auto& children = object.GetChildren();
        if (n < 0 || static_cast<uint64_t>(n) >= children.size())
            return error.SetError(Format("Out of range: index=%" PRId64 ", size=%" PRId64, n,
                                         static_cast<int64_t>(children.size())),
                                  1);
        // A linear walk in key order: for children "a", "b" and "c", key "1" selects "b".
        element = std::next(children.begin(), static_cast<std::ptrdiff_t>(n))->second;
    } else {
        element = object.FindProperty(key);
        if (!element)
            element = object.AddPropertyOfType(key, "variant");
    }
    // Unlike the positional methods, "Value" gets a pointer to the element list rather than
    // sharing its container.
    value->SetDataContainer(std::make_shared<CPLPointerDataContainer>(element));
    return true;
}

} // namespace dez::dynclass
