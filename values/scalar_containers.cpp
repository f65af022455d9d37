/*
 * Implements the text conversions and arithmetic of the scalar data containers. Integer texts are
 * parsed only when IsIntNumber accepts them, using ParseIntClamped with the target type's limits;
 * any other text gives 0. Narrowing and double conversions go through the number_conversion
 * helpers. Integer arithmetic uses the WrapAdd, WrapSub and WrapMul helpers, with CheckedDiv and
 * CheckedMod for division. Double arithmetic uses plain floating-point operators, and string +=
 * appends the other value's text. Dates format and parse with one pattern, and dates and uids
 * assign only from their own kind.
 */
#include "values/scalar_containers.h"

#include "foundation/core/clock.h"
#include "foundation/string_compare.h"
#include "foundation/string_format.h"
#include "foundation/time.h"
#include "values/number_conversion.h"

namespace dez {

using values::ClampDoubleToLong;
using values::Low32;
using values::Low8;
using values::TruncDoubleToInt64;
using values::TruncDoubleToLong;

namespace {

// This one pattern is shared by ToString and FromString.
const char kTimePattern[] = "yyyymmdd hhmiss";

// A text that IsIntNumber rejects gives 0; any other is parsed with INT32_MIN and INT32_MAX as its
// limits.
int32_t ParseLongText(const std::string& text) {
    return IsIntNumber(text) ? static_cast<int32_t>(values::ParseIntClamped(text, INT32_MIN, INT32_MAX)) : 0;
}

} // namespace

// --- bool ------------------------------------------------------------------

std::string CBoolDataContainer::ToString() const { return BoolToString(m_value != 0); }

// Only a StrEqual match of "true", or an integer text holding a non-zero digit, gives true. For
// example "007" is true, while "000", "-0" and "yes" are false.
void CBoolDataContainer::FromString(const std::string& text) {
    if (StrEqual(text, "true", 0)) {
        m_value = 1;
        return;
    }
    // An integer text is true unless its value is 0; any digit but '0' makes it non-zero.
    m_value = IsIntNumber(text) && text.find_first_of("123456789") != std::string::npos ? 1 : 0;
}

// --- char ------------------------------------------------------------------

void CCharDataContainer::SetLong(int32_t v) { m_value = static_cast<char>(Low8(v)); }
void CCharDataContainer::SetInt64(int64_t v) { m_value = static_cast<char>(Low8(v)); }
// The double first goes through TruncDoubleToLong and then keeps Low8 of the result.
void CCharDataContainer::SetDouble(double d) { m_value = static_cast<char>(Low8(TruncDoubleToLong(d))); }

// --- long ------------------------------------------------------------------

void CLongDataContainer::SetInt64(int64_t v) { m_value = Low32(v); }
// Clamps through ClampDoubleToLong, while SetInt64 takes Low32, so the same out-of-range number
// can store different values depending on how it arrives.
void CLongDataContainer::SetDouble(double d) { m_value = ClampDoubleToLong(d); }
std::string CLongDataContainer::ToString() const { return Int64ToString(m_value); }
// A decimal text such as "1.5" is not an integer text and gives 0.
void CLongDataContainer::FromString(const std::string& text) { m_value = ParseLongText(text); }

CDataContainer& CLongDataContainer::operator+=(const CDataContainer& other) {
    m_value = values::WrapAdd(m_value, other.GetLong());
    return *this;
}
CDataContainer& CLongDataContainer::operator-=(const CDataContainer& other) {
    m_value = values::WrapSub(m_value, other.GetLong());
    return *this;
}
CDataContainer& CLongDataContainer::operator*=(const CDataContainer& other) {
    m_value = values::WrapMul(m_value, other.GetLong());
    return *this;
}
CDataContainer& CLongDataContainer::operator/=(const CDataContainer& other) {
    m_value = values::CheckedDiv(m_value, other.GetLong());
    return *this;
}
CDataContainer& CLongDataContainer::operator%=(const CDataContainer& other) {
    m_value = values::CheckedMod(m_value, other.GetLong());
    return *this;
}

// --- int64 -----------------------------------------------------------------

int32_t CInt64DataContainer::GetLong() const { return Low32(m_value); }
void CInt64DataContainer::SetDouble(double d) { m_value = TruncDoubleToInt64(d); }
std::string CInt64DataContainer::ToString() const { return Int64ToString(m_value); }

void CInt64DataContainer::FromString(const std::string& text) {
    m_value = IsIntNumber(text) ? values::ParseIntClamped(text, INT64_MIN, INT64_MAX) : 0;
}

CDataContainer& CInt64DataContainer::operator+=(const CDataContainer& other) {
    m_value = values::WrapAdd(m_value, other.GetInt64());
    return *this;
}
CDataContainer& CInt64DataContainer::operator-=(const CDataContainer& other) {
    m_value = values::WrapSub(m_value, other.GetInt64());
    return *this;
}
CDataContainer& CInt64DataContainer::operator*=(const CDataContainer& other) {
    m_value = values::WrapMul(m_value, other.GetInt64());
    return *this;
}
CDataContainer& CInt64DataContainer::operator/=(const CDataContainer& other) {
    m_value = values::CheckedDiv(m_value, other.GetInt64());
    return *this;
}
CDataContainer& CInt64DataContainer::operator%=(const CDataContainer& other) {
    m_value = values::CheckedMod(m_value, other.GetInt64());
    return *this;
}

// --- double ----------------------------------------------------------------

int32_t CDoubleDataContainer::GetLong() const { return ClampDoubleToLong(m_value); }
// Only Low32 of the int64 is kept before it becomes a double, unlike SetDouble, which keeps the
// full value.
void CDoubleDataContainer::SetInt64(int64_t v) { m_value = Low32(v); }
int64_t CDoubleDataContainer::GetTime() const { return TruncDoubleToInt64(m_value); }
std::string CDoubleDataContainer::ToString() const { return DoubleToString(m_value); }
void CDoubleDataContainer::FromString(const std::string& text) { m_value = StrToDouble(text); }

CDataContainer& CDoubleDataContainer::operator+=(const CDataContainer& other) {
    m_value += other.GetDouble();
    return *this;
}
CDataContainer& CDoubleDataContainer::operator-=(const CDataContainer& other) {
    m_value -= other.GetDouble();
    return *this;
}
CDataContainer& CDoubleDataContainer::operator*=(const CDataContainer& other) {
    m_value *= other.GetDouble();
    return *this;
}
// No zero check is made here, so division follows floating-point rules.
CDataContainer& CDoubleDataContainer::operator/=(const CDataContainer& other) {
    m_value /= other.GetDouble();
    return *this;
}

// --- string ----------------------------------------------------------------

int32_t CStringDataContainer::GetLong() const {
    // A whole-number text is parsed within the 32-bit limits, and a decimal text such as "12.9"
    // goes through StrToDouble and then TruncDoubleToLong. Any other text gives 0.
    if (IsIntNumber(m_value))
        return ParseLongText(m_value);
    if (IsFloatNumber(m_value))
        return TruncDoubleToLong(StrToDouble(m_value));
    return 0;
}

void CStringDataContainer::SetLong(int32_t v) { m_value = Int64ToString(v); }
double CStringDataContainer::GetDouble() const { return StrToDouble(m_value); }
void CStringDataContainer::SetDouble(double d) { m_value = DoubleToString(d); }
// Only "true" counts as true, so "1" reads false here although the bool container's FromString
// takes "1" as true.
bool CStringDataContainer::GetBool() const { return StrEqual(m_value, "true", 0); }
void CStringDataContainer::SetBool(bool b) { m_value = b ? "true" : "false"; }

// Appends the other value's text, so adding a long 5 to "a" gives "a5".
CDataContainer& CStringDataContainer::operator+=(const CDataContainer& other) {
    m_value += other.ToString();
    return *this;
}

// --- date ------------------------------------------------------------------

CTimeDataContainer::CTimeDataContainer() : m_value(GetCurrentTimeMs()) {}
// Clearing sets the current time rather than zero, just as the constructor does.
void CTimeDataContainer::Clear() { m_value = GetCurrentTimeMs(); }
void CTimeDataContainer::SetDouble(double d) { m_value = TruncDoubleToInt64(d); }
std::string CTimeDataContainer::ToString() const { return CTime(m_value).Format(kTimePattern); }

void CTimeDataContainer::FromString(const std::string& text) {
    CTime parsed;
    // A text that fails to parse leaves the old value in place.
    if (parsed.Parse(text, kTimePattern))
        m_value = parsed.GetValue();
}

bool CTimeDataContainer::Assign(const CDataContainer& other) {
    // Only a date reached through one GetValueContainer step is accepted; any other kind returns
    // false and keeps the value.
    const auto* date = dynamic_cast<const CTimeDataContainer*>(other.GetValueContainer());
    if (!date)
        return false;
    m_value = date->m_value;
    return true;
}

// --- uid -------------------------------------------------------------------

bool CUIDDataContainer::Assign(const CDataContainer& other) {
    // Unwraps two GetValueContainer steps, where the date unwraps one.
    const auto* uid = dynamic_cast<const CUIDDataContainer*>(other.GetValueContainer()->GetValueContainer());
    if (!uid)
        return false;
    m_value = uid->m_value;
    return true;
}

} // namespace dez
