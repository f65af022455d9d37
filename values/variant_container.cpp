/*
 * Implements the "VARIANT" container and its byte form. The form is a two-byte VARTYPE followed by
 * a payload chosen by family: integers as four bytes, R4, R8 and dates as a double, bool as one
 * byte, one-dimensional arrays as a count plus elements per the rule table, and anything else as
 * text. Reading builds into a scoped VARIANT and swaps it in only at the end, so a failed read
 * changes nothing. Setters first make the held type match through EnsureVariantType and then write
 * the union field. Equality goes through DataContainerToVariant, which maps other containers to a
 * VARIANT.
 */
#include "values/variant_container.h"

#include <memory>
#include <vector>

#include "foundation/string_format.h"
#include "foundation/win_text.h"
#include "foundation/win_time.h"
#include "foundation/win_variant.h"
#include "platform/com_error.h"
#include "platform/safearray.h"
#include "values/composite_containers.h"
#include "values/container_factory.h"
#include "values/scalar_containers.h"

namespace hul {

namespace {

// Turns a failed HRESULT into a thrown _com_error.
void Check(HRESULT hr) {
    if (FAILED(hr))
        _com_issue_error(hr);
}

// A VARIANT owned by a scope.
struct CScopedVariant {
    CScopedVariant() { VariantInit(&v); }
    ~CScopedVariant() { VariantClear(&v); }
    // Copying is disabled because two copies would both clear, and so both free, the same
    // contents.
    CScopedVariant(const CScopedVariant&) = delete;
    CScopedVariant& operator=(const CScopedVariant&) = delete;
    VARIANT v;
};

// Texts are bytes; each becomes one 16-bit code unit (the inverse of the
// narrowing of BSTRToString).
BSTR NewBstr(const std::string& text) {
    // The cast through unsigned char keeps bytes above 0x7F positive. For example, byte 0xE9
    // becomes code unit 0x00E9 and is not sign-extended.
    std::u16string wide(text.size(), u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        wide[i] = static_cast<unsigned char>(text[i]);
    BSTR bstr = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (!bstr)
        _com_issue_error(E_OUTOFMEMORY);
    return bstr;
}

// A copy of value changed to vt; throws ExInvalidConversion naming target.
void ChangeOrThrow(VARIANT& out, const VARIANT& value, VARTYPE vt, const char* target) {
    const HRESULT hr = VariantChangeType(&out, &value, 0, vt);
    if (FAILED(hr))
        throw ExInvalidConversion(target, hr);
}

// Describes how an array of one element type is written, read and stored. Only element types
// listed in kArrayRules take the array path.
struct SArrayRule {
    VARTYPE element;  // the element type of the labelled array
    VARTYPE written;  // each element is written as
    VARTYPE read;     // each element read is converted to (VT_EMPTY: unchanged)
    VARTYPE storage;  // the storage of the array built on reading
};

// Dates are stored and written as R8 and bools as VT_INT. VARIANT elements are kept with whatever
// type they were read with.
const SArrayRule kArrayRules[] = {
    {VT_I2, VT_I2, VT_I2, VT_I2},
    {VT_I4, VT_I4, VT_I4, VT_I4},
    {VT_R4, VT_R4, VT_R4, VT_R4},
    {VT_R8, VT_R8, VT_R8, VT_R8},
    {VT_DATE, VT_R8, VT_R8, VT_R8},
    {VT_CY, VT_CY, VT_CY, VT_CY},
    {VT_BSTR, VT_BSTR, VT_BSTR, VT_BSTR},
    {VT_BOOL, VT_INT, VT_INT, VT_INT},
    {VT_VARIANT, VT_VARIANT, VT_EMPTY, VT_VARIANT},
};

const SArrayRule* FindArrayRule(VARTYPE element) {
    for (const SArrayRule& rule : kArrayRules)
        if (rule.element == element)
            return &rule;
    return nullptr;
}

// Refuses anything but a one-dimensional, zero-based array whose storage matches the rule. For
// example, a vector made with lower bound 1 returns false.
bool WriteArray(const VARIANT& value, const SArrayRule& rule, QBuffer& out) {
    SAFEARRAY* array = value.parray;
    VARTYPE storage = VT_EMPTY;
    LONG lower = 0;
    LONG upper = -1;
    if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetVartype(array, &storage)) ||
        storage != rule.storage || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper)) || lower != 0)
        return false;
    // Computed in 64 bits so that upper − lower + 1 cannot overflow a LONG. An empty array has
    // upper −1 and gives a count of 0.
    const int64_t count = int64_t{upper} - lower + 1;
    if (count < 0 || count > dez::serial::kMaxSerialCount)
        return false;
    dez::serial::WriteCount(out, static_cast<uint64_t>(count));
    for (LONG i = 0; i < count; ++i) {
        CScopedVariant element;
        if (rule.storage == VT_VARIANT) {
            if (FAILED(SafeArrayGetElement(array, &i, &element.v)))
                return false;
        } else {
            // The raw element lands in the union; a BSTR shares that storage as bstrVal, and the
            // scoped variant frees the copy it receives. The label is then set to rule.written, so
            // a VT_DATE array writes its elements as VT_R8.
            if (FAILED(SafeArrayGetElement(array, &i, &element.v.llVal)))
                return false;
            element.v.vt = rule.written;
        }
        if (!WriteVariantValue(element.v, out))
            return false;
    }
    return true;
}

// All elements are read into owned scoped variants before the SAFEARRAY exists. A throw partway
// through therefore frees what was read and leaves value alone.
void ReadArray(dez::serial::TReadPtr& cursor, VARIANT& value, VARTYPE vt, const SArrayRule& rule,
               const dez::serial::CSerialObject* owner) {
    // Every element takes its VARTYPE and at least one byte.
    const uint32_t count = dez::serial::ReadCount(cursor, owner, 3);
    std::vector<std::unique_ptr<CScopedVariant>> read;
    for (uint32_t i = 0; i < count; ++i) {
        auto element = std::make_unique<CScopedVariant>();
        ReadVariantValue(cursor, element->v, owner);
        if (rule.read != VT_EMPTY)
            ChangeVariantType(element->v, rule.read);
        read.push_back(std::move(element));
    }
    // The count is at most kMaxSerialCount-limited by ReadCount and fits the vector, which is
    // zero-based to match WriteArray's rule.
    SAFEARRAY* array = SafeArrayCreateVector(rule.storage, 0, count);
    if (!array)
        _com_issue_error(E_OUTOFMEMORY);
    for (LONG i = 0; i < static_cast<LONG>(count); ++i) {
        VARIANT& element = read[static_cast<size_t>(i)]->v;
        HRESULT hr = S_OK;
        if (rule.storage == VT_VARIANT)
            hr = SafeArrayPutElement(array, &i, &element);
        else if (element.vt != rule.storage)
            continue;  // a failed conversion leaves the element zero
        else if (rule.storage == VT_BSTR)
            hr = SafeArrayPutElement(array, &i, element.bstrVal);
        else
            hr = SafeArrayPutElement(array, &i, &element.llVal);
        if (FAILED(hr)) {
            SafeArrayDestroy(array);
            _com_issue_error(hr);
        }
    }
    // value is cleared only after the array is fully built, so a failure above leaves it
    // untouched.
    const HRESULT hr = VariantClear(&value);
    if (FAILED(hr)) {
        SafeArrayDestroy(array);
        _com_issue_error(hr);
    }
    value.vt = vt;
    value.parray = array;
}

// The BSTR is allocated before value is cleared, so an allocation failure keeps the old value.
void SetBstr(VARIANT& value, const std::string& text) {
    BSTR bstr = NewBstr(text);
    const HRESULT hr = VariantClear(&value);
    if (FAILED(hr)) {
        SysFreeString(bstr);
        _com_issue_error(hr);
    }
    value.vt = VT_BSTR;
    value.bstrVal = bstr;
}

}  // namespace

// Error code 1. The message ends with the platform's text for hr, which is why the test checks
// only its prefix.
ExInvalidConversion::ExInvalidConversion(const std::string& targetType, HRESULT hr)
    : dez::CException("Invalid data conversion to <" + targetType +
                          "> from variant_t: " + WideToString(_com_error(hr).ErrorMessage()),
                      1) {}

// Maps a type name to its VARTYPE; an unrecognised name maps to VT_EMPTY. A different held value
// is cleared before the change, so the result is the empty value of the new type. Converting the
// old value instead would fail for text such as "abc" into long.
void EnsureVariantType(VARIANT& value, const char* typeName) {
    const std::string name = typeName;
    VARTYPE vt = VT_EMPTY;
    if (name == "long")
        vt = VT_I4;
    else if (name == "double")
        vt = VT_R8;
    else if (name == "bool")
        vt = VT_BOOL;
    else if (name == "string")
        vt = VT_BSTR;
    else if (name == "date")
        vt = VT_DATE;
    if (value.vt == vt)
        return;
    Check(VariantClear(&value));
    Check(VariantChangeType(&value, &value, 0, vt));
}

// Returns false when an array cannot be written or the buffer refuses the bytes.
bool WriteVariantValue(const VARIANT& value, QBuffer& buffer) {
    // Built aside, so that a failing array leaves no partial value behind.
    QBuffer out;
    dez::serial::WriteUInt16(out, value.vt);
    if (value.vt & VT_ARRAY) {
        const SArrayRule* rule = FindArrayRule(static_cast<VARTYPE>(value.vt & ~VT_ARRAY));
        if (rule && !WriteArray(value, *rule, out))
            return false;
    } else if (IsIntegerVarType(value.vt)) {
        CScopedVariant i4;
        Check(VariantChangeType(&i4.v, &value, 0, VT_I4));
        dez::serial::WriteInt32(out, i4.v.lVal);
    } else if (value.vt == VT_R4 || value.vt == VT_R8 || value.vt == VT_DATE) {
        CScopedVariant r8;
        Check(VariantChangeType(&r8.v, &value, 0, VT_R8));
        dez::serial::WriteDouble(out, r8.v.dblVal);
    } else if (value.vt == VT_BOOL) {
        dez::serial::WriteUInt8(out, value.boolVal != VARIANT_FALSE ? 1 : 0);
    } else {
        // Any other type is written as the text VariantToString gives for it.
        dez::serial::WriteString(out, VariantToString(value));
    }
    return buffer.Add(out.GetData(), out.GetSize());
}

void ReadVariantValue(dez::serial::TReadPtr& cursor, VARIANT& value, const dez::serial::CSerialObject* owner) {
    // Each nested array element re-enters this function, and the guard bounds that depth.
    dez::CReadNestingGuard nesting;
    // Read into a fresh VARIANT and replace the held one only at the end: the
    // result never depends on what was held before, and a failed read
    // leaves it unchanged.
    CScopedVariant read;
    VARIANT& v = read.v;
    const VARTYPE vt = dez::serial::ReadUInt16(cursor, owner);
    bool done = false;
    if (vt & VT_ARRAY) {
        if (const SArrayRule* rule = FindArrayRule(static_cast<VARTYPE>(vt & ~VT_ARRAY))) {
            ReadArray(cursor, v, vt, *rule, owner);
            done = true;
        }
    } else if (IsIntegerVarType(vt)) {
        v.vt = VT_I4;
        v.lVal = static_cast<int32_t>(dez::serial::ReadUInt32(cursor, owner));
    } else if (vt == VT_R4 || vt == VT_R8 || vt == VT_DATE) {
        v.vt = VT_R8;
        v.dblVal = dez::serial::ReadDouble(cursor, owner);
    } else if (vt == VT_BOOL) {
        v.vt = VT_BOOL;
        // Any nonzero byte gives VARIANT_TRUE.
        v.boolVal = dez::serial::ReadUInt8(cursor, owner) ? VARIANT_TRUE : VARIANT_FALSE;
    } else {
        std::string text;
        dez::serial::ReadString(cursor, text, owner);
        SetBstr(v, text);
    }
    // Arrays already carry vt; scalars are converted from the family they were read as.
    if (!done && v.vt != vt)
        ChangeVariantType(v, vt);
    // Old contents are freed and the read value is moved bitwise into value. Reinitialising v
    // stops the scope from freeing what value now owns.
    Check(VariantClear(&value));
    value = v;
    VariantInit(&v);
}

// The caller owns the returned VARIANT and must clear it. The chain of casts works on
// GetValueContainer(), but the text fallback uses the container's own ToString. If text allocation
// fails, the result is VT_EMPTY.
VARIANT DataContainerToVariant(const dez::CDataContainer& container) {
    VARIANT out;
    VariantInit(&out);
    const dez::CDataContainer* value = container.GetValueContainer();
    if (const auto* v = dynamic_cast<const CVARIANTDataContainer*>(value)) {
        Check(VariantCopy(&out, &v->GetVariant()));
    } else if (dynamic_cast<const dez::CBoolDataContainer*>(value)) {
        out.vt = VT_BOOL;
        out.boolVal = value->GetBool() ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (dynamic_cast<const dez::CLongDataContainer*>(value)) {
        out.vt = VT_I4;
        out.lVal = value->GetLong();
    } else if (dynamic_cast<const dez::CDoubleDataContainer*>(value)) {
        out.vt = VT_R8;
        out.dblVal = value->GetDouble();
    } else if (dynamic_cast<const dez::CTimeDataContainer*>(value)) {
        out.vt = VT_DATE;
        out.date = TimeToVariantTime(value->GetTime());
    } else if (const auto* variant = dynamic_cast<const dez::CVariantDataContainer*>(value)) {
        // An empty variant (a full one gave its inner container above).
        if (variant->GetInner())
            return DataContainerToVariant(*variant->GetInner());
    } else {
        try {
            out.bstrVal = NewBstr(container.ToString());
            out.vt = VT_BSTR;
        } catch (const _com_error&) {
            VariantInit(&out);
        }
    }
    return out;
}

// Until this runs in the current application, creating "VARIANT" by name throws "Unknown data
// type".
void RegisterVARIANTDataType() { dez::RegisterDataContainerType<CVARIANTDataContainer>("VARIANT"); }

// On a throw, m_value keeps its previous contents (see ReadVariantValue).
void CVARIANTDataContainer::Read(dez::serial::TReadPtr& cursor, const dez::serial::CSerialObject* owner) {
    ReadVariantValue(cursor, m_value, owner);
}

bool CVARIANTDataContainer::WriteVariant(QBuffer& buffer) const { return WriteVariantValue(m_value, buffer); }

void CVARIANTDataContainer::Clear() { Check(VariantClear(&m_value)); }

// Copies value, so the caller keeps and clears its own VARIANT.
void CVARIANTDataContainer::SetVariant(const VARIANT& value) { Check(VariantCopy(&m_value, &value)); }

// VT_EMPTY reads as 0. Any other type converts through a scoped copy, and a failure throws
// ExInvalidConversion naming "long".
int32_t CVARIANTDataContainer::GetLong() const {
    if (m_value.vt == VT_EMPTY)
        return 0;
    CScopedVariant i4;
    ChangeOrThrow(i4.v, m_value, VT_I4, "long");
    return i4.v.lVal;
}

bool CVARIANTDataContainer::GetBool() const {
    if (m_value.vt == VT_EMPTY)
        return false;
    if (m_value.vt == VT_BOOL)
        return m_value.boolVal != VARIANT_FALSE;
    CScopedVariant b;
    ChangeOrThrow(b.v, m_value, VT_BOOL, "bool");
    // A converted value counts as true only when it equals VARIANT_TRUE.
    return b.v.boolVal == VARIANT_TRUE;
}

double CVARIANTDataContainer::GetDouble() const {
    if (m_value.vt == VT_EMPTY)
        return 0.0;
    // Text is parsed by StrToDouble and not by the platform. That is how "2,5" reads as 2.5 and
    // "abc" throws "Cannot convert".
    if (m_value.vt == VT_BSTR)
        return dez::StrToDouble(BSTRToString(m_value.bstrVal));
    CScopedVariant r8;
    ChangeOrThrow(r8.v, m_value, VT_R8, "double");
    return r8.v.dblVal;
}

// Goes through GetDouble, so text is parsed the same way before VariantTimeToTime.
int64_t CVARIANTDataContainer::GetTime() const { return VariantTimeToTime(GetDouble()); }

std::string CVARIANTDataContainer::ToString() const { return VariantToString(m_value); }

// Each setter first makes the held type match and then overwrites only the union field for that
// type.
void CVARIANTDataContainer::SetLong(int32_t v) {
    EnsureVariantType(m_value, "long");
    m_value.lVal = v;
}

void CVARIANTDataContainer::SetDouble(double d) {
    EnsureVariantType(m_value, "double");
    m_value.dblVal = d;
}

void CVARIANTDataContainer::SetBool(bool b) {
    EnsureVariantType(m_value, "bool");
    m_value.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
}

void CVARIANTDataContainer::FromString(const std::string& text) {
    EnsureVariantType(m_value, "string");
    // SetBstr replaces the string that EnsureVariantType left, freeing it first.
    SetBstr(m_value, text);
}

void CVARIANTDataContainer::SetTime(int64_t t) {
    EnsureVariantType(m_value, "date");
    m_value.date = TimeToVariantTime(t);
}

// converted is cleared on both paths. VariantEqual can throw, as it does for arrays.
bool CVARIANTDataContainer::operator==(const dez::CDataContainer& other) const {
    VARIANT converted = DataContainerToVariant(other);
    try {
        const bool equal = platform::VariantEqual(m_value, converted);
        VariantClear(&converted);
        return equal;
    } catch (...) {
        VariantClear(&converted);
        throw;
    }
}

bool CVARIANTDataContainer::Assign(const dez::CDataContainer& other) {
    // GetValueContainer is applied twice before the cast. Any source that is not a VARIANT
    // container returns false and leaves m_value as it was.
    const auto* source = dynamic_cast<const CVARIANTDataContainer*>(other.GetValueContainer()->GetValueContainer());
    if (!source)
        return false;
    // VariantCopy clears its destination first, so copying onto itself would free the source
    // before reading it.
    if (source != this)
        Check(VariantCopy(&m_value, &source->m_value));
    return true;
}

}  // namespace hul
