// VariantChangeType and its rules (listed in variant.h).
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/variant.h"

namespace {

using Int128 = __int128;

constexpr Int128 kInt64Min = INT64_MIN;
constexpr Int128 kInt64Max = INT64_MAX;
constexpr double kDateMin = -657434.0;  // 0100-01-01
constexpr double kDateEnd = 2958466.0;  // 10000-01-01

// ---- the source, read as one of a few kinds --------------------------------

enum class EKind { Empty, Null, Int, Real, Cy, Text, Error };

// One source value reduced to a kind plus the one field that kind uses: i holds every integer
// type, VT_UI8 included, in 128 bits; text points at the source's BSTR and owns nothing.
struct SSource {
    EKind kind = EKind::Empty;
    Int128 i = 0;    // Int
    double d = 0;    // Real
    int64_t cy = 0;  // Cy
    BSTR text = nullptr;
};

// VT_BOOL reads as -1 or 0 whatever nonzero value it stores; VT_R4 widens to double and VT_DATE
// becomes its day count, so all three are Real and later steps can no longer tell them apart.
SSource ReadSource(const VARIANT& v) {
    SSource s;
    switch (v.vt) {
        case VT_EMPTY: s.kind = EKind::Empty; break;
        case VT_NULL: s.kind = EKind::Null; break;
        case VT_ERROR: s.kind = EKind::Error; break;
        case VT_I1: s.kind = EKind::Int; s.i = v.cVal; break;
        case VT_UI1: s.kind = EKind::Int; s.i = v.bVal; break;
        case VT_I2: s.kind = EKind::Int; s.i = v.iVal; break;
        case VT_UI2: s.kind = EKind::Int; s.i = v.uiVal; break;
        case VT_BOOL: s.kind = EKind::Int; s.i = v.boolVal ? -1 : 0; break;
        case VT_I4:
        case VT_INT: s.kind = EKind::Int; s.i = v.lVal; break;
        case VT_UI4:
        case VT_UINT: s.kind = EKind::Int; s.i = v.ulVal; break;
        case VT_I8: s.kind = EKind::Int; s.i = v.llVal; break;
        case VT_UI8: s.kind = EKind::Int; s.i = v.ullVal; break;
        case VT_R4: s.kind = EKind::Real; s.d = v.fltVal; break;
        case VT_R8:
        case VT_DATE: s.kind = EKind::Real; s.d = v.dblVal; break;
        case VT_CY: s.kind = EKind::Cy; s.cy = v.cyVal.int64; break;
        case VT_BSTR: s.kind = EKind::Text; s.text = v.bstrVal; break;
        default: break;  // refused before
    }
    return s;
}

// ---- number texts ----------------------------------------------------------

bool IsSpace(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text as ASCII bytes without the surrounding spaces; false when a code
// unit is not ASCII.
bool AsciiTrimmed(BSTR text, std::string& out) {
    out.clear();
    const UINT len = SysStringLen(text);
    for (UINT k = 0; k < len; ++k) {
        if (text[k] > 0x7F) return false;
        out.push_back(static_cast<char>(text[k]));
    }
    size_t b = 0, e = out.size();
    while (b < e && IsSpace(out[b])) ++b;
    while (e > b && IsSpace(out[e - 1])) --e;
    out = out.substr(b, e - b);
    return true;
}

struct SNumberText {
    bool negative = false;
    std::string whole;  // digits before '.'
    std::string frac;   // digits after '.'
    bool hasExponent = false;
    std::string body;  // the text without a leading '+', for from_chars
};

// Needs a nonempty t, since body reads t[0]; callers check this first. For "-1.50E+3": negative,
// whole "1", frac "50", hasExponent, body "-1.50E+3". Forms such as "5." and ".5" are accepted,
// "." and "e5" are not, and trailing characters reject the text.
bool ParseNumberText(const std::string& t, SNumberText& n) {
    size_t k = 0;
    if (k < t.size() && (t[k] == '+' || t[k] == '-')) n.negative = t[k++] == '-';
    n.body = t.substr(t[0] == '+' ? 1 : 0);
    while (k < t.size() && IsDigit(t[k])) n.whole.push_back(t[k++]);
    if (k < t.size() && t[k] == '.') {
        ++k;
        while (k < t.size() && IsDigit(t[k])) n.frac.push_back(t[k++]);
    }
    if (n.whole.empty() && n.frac.empty()) return false;
    if (k < t.size() && (t[k] == 'e' || t[k] == 'E')) {
        ++k;
        if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
        size_t digits = 0;
        while (k < t.size() && IsDigit(t[k])) ++k, ++digits;
        if (digits == 0) return false;
        n.hasExponent = true;
    }
    return k == t.size();
}

// The '.' check catches "5.", whose frac is empty but which still goes the double way.
bool IsExactInteger(const SNumberText& n) { return n.frac.empty() && !n.hasExponent && n.body.find('.') == std::string::npos; }

// Exact integer value; false when it has more digits than fit.
bool DigitsToInt(const std::string& digits, bool negative, Int128& out) {
    // Leading zeros are skipped, keeping one digit so "000" reads 0; more than 30 significant
    // digits exceed every target's range anyway, and 30 digits stay well inside Int128.
    size_t b = 0;
    while (b + 1 < digits.size() && digits[b] == '0') ++b;
    if (digits.size() - b > 30) return false;
    Int128 v = 0;
    for (size_t k = b; k < digits.size(); ++k) v = v * 10 + (digits[k] - '0');
    out = negative ? -v : v;
    return true;
}

HRESULT TextToDouble(const SNumberText& n, double& out) {
    const char* first = n.body.data();
    const char* last = first + n.body.size();
    auto r = std::from_chars(first, last, out, std::chars_format::general);
    if (r.ec == std::errc()) return S_OK;
    if (r.ec != std::errc::result_out_of_range) return DISP_E_TYPEMISMATCH;
    // Out of range: overflow when the magnitude is large, 0 when tiny.
    // The decimal exponent of the first significant digit decides.
    long exponent = 0;
    const size_t e = n.body.find_first_of("eE");
    if (e != std::string::npos) {
        const char* p = n.body.data() + e + 1;
        if (*p == '+') ++p;
        // An exponent too long for a long counts as 100000 with its sign, which decides the case
        // just as well.
        if (std::from_chars(p, last, exponent).ec != std::errc()) exponent = *p == '-' ? -100000 : 100000;
    }
    // position is the decimal exponent of the first significant digit plus one: "123e400" gives 3,
    // and 3 + 400 > 0 means overflow; in "0.00012e-400" the first nonzero fraction digit has index
    // 3, giving -3 - 400, a tiny value that reads as 0.
    size_t lead = n.whole.find_first_not_of('0');
    long position;
    if (lead != std::string::npos) {
        position = static_cast<long>(n.whole.size() - lead);
    } else {
        const size_t f = n.frac.find_first_not_of('0');
        position = f == std::string::npos ? 0 : -static_cast<long>(f);
    }
    // A sum above 0 means a magnitude of at least 1, so the range error came from size, not
    // smallness; otherwise the signed zero is returned.
    if (position + exponent > 0) return DISP_E_OVERFLOW;
    out = n.negative ? -0.0 : 0.0;
    return S_OK;
}

// ---- rounding --------------------------------------------------------------

double RoundHalfEven(double x) {
    const double f = std::floor(x);
    const double diff = x - f;
    if (diff > 0.5) return f + 1;
    if (diff < 0.5) return f;
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

// value / divisor rounded halves to even.
Int128 DivideHalfEven(Int128 value, Int128 divisor) {
    Int128 q = value / divisor;
    Int128 rem = value % divisor;
    const Int128 twice = (rem < 0 ? -rem : rem) * 2;
    const int sign = value < 0 ? -1 : 1;
    if (twice > divisor || (twice == divisor && (q % 2) != 0)) q += sign;
    return q;
}

// The bounds are compared as doubles; hi + 1.0 is an exclusive end because a hi such as INT64_MAX
// becomes 2^63 as a double. For VT_UI4, 4294967295.4 rounds to 4294967295 and passes, while
// 4294967295.5 rounds to 4294967296 and overflows.
HRESULT RealToInt(double x, Int128 lo, Int128 hi, Int128& out) {
    if (!std::isfinite(x)) return DISP_E_OVERFLOW;
    const double r = RoundHalfEven(x);
    if (r < static_cast<double>(lo) || r >= static_cast<double>(hi) + 1.0) return DISP_E_OVERFLOW;
    out = static_cast<Int128>(r);
    return S_OK;
}

// ---- the source as each kind of target -------------------------------------

HRESULT AsInt(const SSource& s, Int128 lo, Int128 hi, Int128& out) {
    switch (s.kind) {
        case EKind::Empty: out = 0; break;
        case EKind::Int: out = s.i; break;
        case EKind::Real: return RealToInt(s.d, lo, hi, out);
        case EKind::Cy: out = DivideHalfEven(s.cy, 10000); break;
        case EKind::Text: {
            std::string t;
            SNumberText n;
            if (!AsciiTrimmed(s.text, t) || t.empty() || !ParseNumberText(t, n)) return DISP_E_TYPEMISMATCH;
            if (IsExactInteger(n)) {
                if (!DigitsToInt(n.whole, n.negative, out)) return DISP_E_OVERFLOW;
                break;
            }
            double d;
            HRESULT hr = TextToDouble(n, d);
            if (FAILED(hr)) return hr;
            return RealToInt(d, lo, hi, out);
        }
        default: return DISP_E_TYPEMISMATCH;
    }
    return out < lo || out > hi ? DISP_E_OVERFLOW : S_OK;
}

// Integers convert to the nearest double, so values beyond 2^53 may round; CY divides its count by
// 10000.
HRESULT AsReal(const SSource& s, double& out) {
    switch (s.kind) {
        case EKind::Empty: out = 0.0; return S_OK;
        case EKind::Int: out = static_cast<double>(s.i); return S_OK;
        case EKind::Real: out = s.d; return S_OK;
        case EKind::Cy: out = static_cast<double>(s.cy) / 10000.0; return S_OK;
        case EKind::Text: {
            std::string t;
            SNumberText n;
            if (!AsciiTrimmed(s.text, t) || t.empty() || !ParseNumberText(t, n)) return DISP_E_TYPEMISMATCH;
            return TextToDouble(n, out);
        }
        default: return DISP_E_TYPEMISMATCH;
    }
}

HRESULT RealToCy(double x, int64_t& out) {
    if (!std::isfinite(x)) return DISP_E_OVERFLOW;
    const double r = RoundHalfEven(x * 10000.0);
    if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) return DISP_E_OVERFLOW;
    out = static_cast<int64_t>(r);
    return S_OK;
}

HRESULT AsCy(const SSource& s, int64_t& out) {
    Int128 v = 0;
    switch (s.kind) {
        case EKind::Empty: out = 0; return S_OK;
        case EKind::Cy: out = s.cy; return S_OK;
        case EKind::Int: v = s.i * 10000; break;
        case EKind::Real: return RealToCy(s.d, out);
        case EKind::Text: {
            std::string t;
            SNumberText n;
            if (!AsciiTrimmed(s.text, t) || t.empty() || !ParseNumberText(t, n)) return DISP_E_TYPEMISMATCH;
            if (n.hasExponent) {
                double d;
                HRESULT hr = TextToDouble(n, d);
                return FAILED(hr) ? hr : RealToCy(d, out);
            }
            // Exact: whole * 10000 + four fraction digits, the rest rounds.
            std::string frac = n.frac;
            // Example "1.23456": four is "2345", v 12345, and the dropped "6" is above half, so
            // 12346. "0.00015": v 1, the dropped "5" is an exact half and v is odd, so 2;
            // "0.00005" stays 0.
            std::string four = frac.substr(0, 4);
            four.resize(4, '0');
            if (!DigitsToInt(n.whole + four, false, v)) return DISP_E_OVERFLOW;
            if (frac.size() > 4) {
                const std::string rest = frac.substr(4);
                const bool aboveHalf = rest[0] > '5' || (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string::npos);
                const bool half = rest[0] == '5' && !aboveHalf;
                if (aboveHalf || (half && v % 2 != 0)) ++v;
            }
            // The sign goes on after rounding, so halves round on the magnitude the same way for
            // both signs.
            if (n.negative) v = -v;
            break;
        }
        default: return DISP_E_TYPEMISMATCH;
    }
    if (v < kInt64Min || v > kInt64Max) return DISP_E_OVERFLOW;
    out = static_cast<int64_t>(v);
    return S_OK;
}

bool EqualsIgnoreCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t k = 0; k < a.size(); ++k) {
        char c = a[k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[k]) return false;
    }
    return true;
}

HRESULT AsBool(const SSource& s, bool& out) {
    switch (s.kind) {
        case EKind::Empty: out = false; return S_OK;
        case EKind::Int: out = s.i != 0; return S_OK;
        case EKind::Real: out = s.d != 0.0; return S_OK;
        case EKind::Cy: out = s.cy != 0; return S_OK;
        case EKind::Text: {
            std::string t;
            if (!AsciiTrimmed(s.text, t)) return DISP_E_TYPEMISMATCH;
            // The words are tried before number parsing; their lengths, 4 and 5, tell them apart.
            if (EqualsIgnoreCase(t, "true") || EqualsIgnoreCase(t, "false")) {
                out = t.size() == 4;
                return S_OK;
            }
            SNumberText n;
            if (t.empty() || !ParseNumberText(t, n)) return DISP_E_TYPEMISMATCH;
            if (IsExactInteger(n)) {
                // An exact integer is tested by its digits alone, so even one too long for Int128
                // gives true without overflow, and "000" gives false.
                out = n.whole.find_first_not_of('0') != std::string::npos;
                return S_OK;
            }
            double d;
            HRESULT hr = TextToDouble(n, d);
            // A huge exponent still fails with DISP_E_OVERFLOW, while a tiny one reads as 0 and
            // gives false.
            if (SUCCEEDED(hr)) out = d != 0.0;
            return hr;
        }
        default: return DISP_E_TYPEMISMATCH;
    }
}

// Reads exactly `min`..`max` digits at t[k].
bool ReadField(const std::string& t, size_t& k, size_t min, size_t max, unsigned& out) {
    size_t digits = 0;
    out = 0;
    while (k < t.size() && IsDigit(t[k]) && digits < max) out = out * 10 + static_cast<unsigned>(t[k++] - '0'), ++digits;
    return digits >= min;
}

// Matches the date, then, only when text remains, a single space and hour:minute, then an optional
// :seconds; minute and second take exactly two digits. Whether the fields form a real date is left
// to SystemTimeToVariantTime, whose failure is reported as DISP_E_TYPEMISMATCH, never overflow.
HRESULT TextToDate(BSTR text, double& out) {
    std::string t;
    if (!AsciiTrimmed(text, t)) return DISP_E_TYPEMISMATCH;
    unsigned y, mo, d, h = 0, mi = 0, sec = 0;
    size_t k = 0;
    bool ok = ReadField(t, k, 4, 4, y) && k < t.size() && t[k++] == '-' && ReadField(t, k, 1, 2, mo) && k < t.size() &&
              t[k++] == '-' && ReadField(t, k, 1, 2, d);
    if (ok && k < t.size()) {
        ok = t[k++] == ' ' && ReadField(t, k, 1, 2, h) && k < t.size() && t[k++] == ':' && ReadField(t, k, 2, 2, mi);
        if (ok && k < t.size()) ok = t[k++] == ':' && ReadField(t, k, 2, 2, sec);
    }
    if (!ok || k != t.size()) return DISP_E_TYPEMISMATCH;
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(sec);
    return SystemTimeToVariantTime(&st, &out) ? S_OK : DISP_E_TYPEMISMATCH;
}

// Text goes only through the date parser, so "45000" is not a date; any other kind is read as a
// day count and range-checked, e.g. VT_I4 3000000 overflows while VT_EMPTY gives 0.0.
HRESULT AsDate(const SSource& s, double& out) {
    if (s.kind == EKind::Text) return TextToDate(s.text, out);
    HRESULT hr = AsReal(s, out);
    if (FAILED(hr)) return hr;
    return out >= kDateMin && out < kDateEnd ? S_OK : DISP_E_OVERFLOW;
}

// ---- texts -----------------------------------------------------------------

std::string FormatInt(Int128 v) {
    const bool negative = v < 0;
    // -(v + 1) + 1 forms the magnitude without negating the most negative value; the do loop
    // yields "0" for 0.
    unsigned __int128 mag = negative ? static_cast<unsigned __int128>(-(v + 1)) + 1 : static_cast<unsigned __int128>(v);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(mag % 10)));
        mag /= 10;
    } while (mag != 0);
    return negative ? "-" + digits : digits;
}

// As "%.<precision>G" in the C locale, without depending on the locale.
template <typename T>
std::string FormatReal(T x, int precision) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-Infinity" : "Infinity";
    if (x == 0) return "0";
    char buf[64];
    // precision - 1 fraction digits in scientific form give precision significant digits rounded
    // by to_chars, so the exponent read back belongs to the rounded value.
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, precision - 1);
    const std::string sci(buf, r.ptr);  // "-d.ddde+xx"
    const size_t e = sci.find('e');
    int exponent = 0;
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
    const bool negative = sci[0] == '-';
    std::string digits;
    for (size_t k = negative ? 1 : 0; k < e; ++k)
        if (IsDigit(sci[k])) digits.push_back(sci[k]);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out = negative ? "-" : "";
    // Examples at 15 digits: 1234.5 has exponent 3 and gives "1234.5"; 1e14 is padded to fifteen
    // digits; 0.0001 (exponent -4) gives "0.0001"; 1e15 and 1.5e-5 take the E form, "1E+15" and
    // "1.5E-05".
    if (exponent >= -4 && exponent < precision) {
        if (exponent >= 0) {
            const size_t wholeDigits = static_cast<size_t>(exponent) + 1;
            if (digits.size() <= wholeDigits) {
                out += digits + std::string(wholeDigits - digits.size(), '0');
            } else {
                out += digits.substr(0, wholeDigits) + "." + digits.substr(wholeDigits);
            }
        } else {
            out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        }
        return out;
    }
    out += digits.substr(0, 1);
    if (digits.size() > 1) {
        out += '.';
        out += digits.substr(1);
    }
    char exp[16];
    std::snprintf(exp, sizeof exp, "E%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    return out + exp;
}

// Int128 lets the magnitude of INT64_MIN be taken. Examples: 15000 gives "1.5", -1 gives
// "-0.0001", 30000 gives "3".
std::string FormatCy(int64_t cy) {
    const Int128 v = cy;
    const Int128 mag = v < 0 ? -v : v;
    // Appended, not "text" + string: g++ 12 at -O3 warns falsely on that form.
    std::string out = v < 0 ? "-" : "";
    out += FormatInt(mag / 10000);
    int frac = static_cast<int>(mag % 10000);
    if (frac != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04d", frac);
        std::string f = buf;
        while (f.back() == '0') f.pop_back();
        out += "." + f;
    }
    return out;
}

HRESULT FormatDate(double d, std::string& out) {
    SYSTEMTIME st;
    // The range and the rounding to whole seconds come from VariantTimeToSystemTime; its failure
    // is reported as overflow.
    if (!VariantTimeToSystemTime(d, &st)) return DISP_E_OVERFLOW;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{st.wYear}, unsigned{st.wMonth},
                  unsigned{st.wDay}, unsigned{st.wHour}, unsigned{st.wMinute}, unsigned{st.wSecond});
    out = buf;
    return S_OK;
}

// Floats, dates and CY are formatted from the VARIANT itself, since SSource no longer tells VT_R4,
// VT_R8 and VT_DATE apart; any other source must read as Int, an integer or VT_BOOL (printed as -1
// or 0). VT_EMPTY gives the empty text.
HRESULT AsText(const VARIANT& v, const SSource& s, std::string& out) {
    switch (v.vt) {
        case VT_EMPTY: out.clear(); return S_OK;
        case VT_R4: out = FormatReal(v.fltVal, 7); return S_OK;
        case VT_R8: out = FormatReal(v.dblVal, 15); return S_OK;
        case VT_DATE: return FormatDate(v.date, out);
        case VT_CY: out = FormatCy(v.cyVal.int64); return S_OK;
        default:
            if (s.kind != EKind::Int) return DISP_E_TYPEMISMATCH;
            out = FormatInt(s.i);
            return S_OK;
    }
}

// ---- the conversion --------------------------------------------------------

struct SIntTarget {
    VARTYPE vt;
    Int128 lo, hi;
};

// Inclusive bounds for each integer target; VT_INT and VT_UINT share the 32-bit ranges.
constexpr SIntTarget kIntTargets[] = {
    {VT_I1, INT8_MIN, INT8_MAX},     {VT_UI1, 0, UINT8_MAX},       {VT_I2, INT16_MIN, INT16_MAX},
    {VT_UI2, 0, UINT16_MAX},         {VT_I4, INT32_MIN, INT32_MAX}, {VT_INT, INT32_MIN, INT32_MAX},
    {VT_UI4, 0, UINT32_MAX},         {VT_UINT, 0, UINT32_MAX},      {VT_I8, INT64_MIN, INT64_MAX},
    {VT_UI8, 0, UINT64_MAX},
};

void StoreInt(VARIANT& r, VARTYPE vt, Int128 v) {
    switch (vt) {
        case VT_I1: r.cVal = static_cast<CHAR>(v); break;
        case VT_UI1: r.bVal = static_cast<BYTE>(v); break;
        case VT_I2: r.iVal = static_cast<SHORT>(v); break;
        case VT_UI2: r.uiVal = static_cast<USHORT>(v); break;
        case VT_I4:
        case VT_INT: r.lVal = static_cast<LONG>(v); break;
        case VT_UI4:
        case VT_UINT: r.ulVal = static_cast<ULONG>(v); break;
        case VT_I8: r.llVal = static_cast<LONGLONG>(v); break;
        default: r.ullVal = static_cast<ULONGLONG>(v); break;
    }
}

// Builds the converted value in `r` (a fresh VARIANT); on failure `r` owns
// nothing.
HRESULT Convert(const VARIANT& src, VARTYPE vt, VARIANT& r) {
    const SSource s = ReadSource(src);
    // The order of checks sets precedence: a VT_NULL source is refused first, then any VT_ERROR
    // source or target, so VT_EMPTY -> VT_ERROR fails; only VT_EMPTY becomes VT_NULL.
    if (s.kind == EKind::Null) return vt == VT_NULL ? S_OK : DISP_E_TYPEMISMATCH;
    if (s.kind == EKind::Error || vt == VT_ERROR) return DISP_E_TYPEMISMATCH;
    if (vt == VT_NULL) {
        if (s.kind != EKind::Empty) return DISP_E_TYPEMISMATCH;
        r.vt = VT_NULL;
        return S_OK;
    }
    for (const auto& t : kIntTargets) {
        if (t.vt != vt) continue;
        Int128 v = 0;
        HRESULT hr = AsInt(s, t.lo, t.hi, v);
        if (FAILED(hr)) return hr;
        StoreInt(r, vt, v);
        r.vt = vt;
        return S_OK;
    }
    HRESULT hr = DISP_E_TYPEMISMATCH;
    switch (vt) {
        case VT_R8: hr = AsReal(s, r.dblVal); break;
        case VT_R4: {
            double d;
            hr = AsReal(s, d);
            if (SUCCEEDED(hr) && std::fabs(d) > FLT_MAX) hr = DISP_E_OVERFLOW;
            if (SUCCEEDED(hr)) r.fltVal = static_cast<float>(d);
            break;
        }
        case VT_DATE: hr = AsDate(s, r.date); break;
        case VT_CY: hr = AsCy(s, r.cyVal.int64); break;
        case VT_BOOL: {
            bool b;
            hr = AsBool(s, b);
            if (SUCCEEDED(hr)) r.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        }
        case VT_BSTR: {
            std::string text;
            hr = AsText(src, s, text);
            if (FAILED(hr)) break;
            r.bstrVal = SysAllocStringLen(nullptr, static_cast<UINT>(text.size()));
            // r.vt is still VT_EMPTY here, so r owns nothing on this path.
            if (!r.bstrVal) return E_OUTOFMEMORY;
            for (size_t k = 0; k < text.size(); ++k) r.bstrVal[k] = static_cast<unsigned char>(text[k]);
            break;
        }
        default: break;
    }
    // vt is set only on success, so a failed r stays VT_EMPTY and owns nothing to free.
    if (SUCCEEDED(hr)) r.vt = vt;
    return hr;
}

}  // namespace

HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvargSrc, USHORT /*wFlags*/, VARTYPE vt) {
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    if (!platform::IsSupportedVarType(pvargSrc->vt) || !platform::IsSupportedVarType(vt)) return DISP_E_BADVARTYPE;
    // The same type, arrays included, is a deep copy; VariantCopy also handles source and
    // destination being one VARIANT.
    if (pvargSrc->vt == vt) return VariantCopy(pvargDest, pvargSrc);
    if (vt == VT_EMPTY) return VariantClear(pvargDest);
    if ((pvargSrc->vt | vt) & VT_ARRAY) return DISP_E_TYPEMISMATCH;
    // The result is built apart from the destination: the source is fully read before the
    // destination is cleared, so an in-place change works and a failed conversion leaves the
    // destination untouched.
    VARIANT r;
    VariantInit(&r);
    HRESULT hr = Convert(*pvargSrc, vt, r);
    if (FAILED(hr)) return hr;
    // Clearing can fail, as for a locked array in the destination; the built value is then freed
    // and the destination kept.
    hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        VariantClear(&r);
        return hr;
    }
    *pvargDest = r;
    return S_OK;
}
