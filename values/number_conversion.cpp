/*
 * Integer division, remainder and clamped decimal parsing, arranged so that no input reaches a
 * trapping or overflowing operation. A zero divisor throws, and a divisor of -1 takes its own
 * path.
 */
#include "values/number_conversion.h"

#include <limits>

#include "foundation/core/exception.h"

namespace dez::values {

namespace {

template <typename T>
void CheckDivisor(T b) {
    if (b == 0)
        throw CException("Divide by zero", 525);
}

template <typename T>
T Div(T a, T b) {
    CheckDivisor(b);
    // Dividing the smallest value by -1 would overflow; wrapping negation gives INT32_MIN back for
    // INT32_MIN and plain negation for other values.
    if (b == -1)
        return WrapSub<T>(0, a);
    return a / b;
}

template <typename T>
T Mod(T a, T b) {
    CheckDivisor(b);
    // Any value modulo -1 is 0, and skipping % avoids the same trap.
    if (b == -1)
        return 0;
    return a % b;
}

} // namespace

int32_t CheckedDiv(int32_t a, int32_t b) { return Div(a, b); }
int64_t CheckedDiv(int64_t a, int64_t b) { return Div(a, b); }
int32_t CheckedMod(int32_t a, int32_t b) { return Mod(a, b); }
int64_t CheckedMod(int64_t a, int64_t b) { return Mod(a, b); }

int64_t ParseIntClamped(std::string_view text, int64_t lowest, int64_t highest) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Accumulate the magnitude as unsigned and stop once it passes the bound.
    const uint64_t limit = negative ? static_cast<uint64_t>(-(lowest + 1)) + 1 : static_cast<uint64_t>(highest);
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < '0' || c > '9')
            break;
        magnitude = magnitude * 10 + (c - '0');
        // With highest 100, the text "999" returns 100 at its third digit.
        if (magnitude > limit)
            return negative ? lowest : highest;
    }
    if (negative)
        return magnitude == limit ? lowest : -static_cast<int64_t>(magnitude);
    return static_cast<int64_t>(magnitude);
}

} // namespace dez::values
