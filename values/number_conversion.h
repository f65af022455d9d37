// The lossy number conversions shared by the containers. Doubles out of the
// target range (and NaN) are tested before the cast, so no conversion is
// undefined behaviour; integer narrowing keeps the low bits. Pure functions.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

namespace dez::values {

// Clamped: above the 32-bit range the largest value; below it and NaN the
// smallest; otherwise truncated toward zero.
inline int32_t ClampDoubleToLong(double d) {
    if (d > 2147483647.0)
        return INT32_MAX;
    if (!(d > -2147483649.0))
        return INT32_MIN;
    return static_cast<int32_t>(d);
}

// Truncated: out of range on either side and NaN give the smallest value.
inline int32_t TruncDoubleToLong(double d) {
    if (!(d < 2147483648.0 && d > -2147483649.0))
        return INT32_MIN;
    return static_cast<int32_t>(d);
}

// Truncated to 64 bits: out of range and NaN give the smallest value.
inline int64_t TruncDoubleToInt64(double d) {
    if (!(d < 9223372036854775808.0 && d >= -9223372036854775808.0))
        return INT64_MIN;
    return static_cast<int64_t>(d);
}

inline int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
inline int8_t Low8(int64_t v) { return static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint64_t>(v))); }

// Wrapping arithmetic without signed overflow.
template <typename T>
T WrapAdd(T a, T b) {
    using U = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(a) + static_cast<U>(b));
}
template <typename T>
T WrapSub(T a, T b) {
    using U = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(a) - static_cast<U>(b));
}
template <typename T>
T WrapMul(T a, T b) {
    using U = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(a) * static_cast<U>(b));
}

// Quotient and remainder that never trap: a zero divisor throws
// CException "Divide by zero" (525); the smallest value by -1 wraps to
// itself with remainder 0.
int32_t CheckedDiv(int32_t a, int32_t b);
int64_t CheckedDiv(int64_t a, int64_t b);
int32_t CheckedMod(int32_t a, int32_t b);
int64_t CheckedMod(int64_t a, int64_t b);

// An integer text (optional sign, digits) in base 10, a value beyond the
// range becoming the nearest bound; callers test the text first.
int64_t ParseIntClamped(std::string_view text, int64_t lowest, int64_t highest);

} // namespace dez::values
