// Text comparison and search under a compare mode: 1 compares byte for
// byte, any other value ignores case by upper-casing each byte (ASCII only).
// The ignore-case order compares the upper-cased bytes as signed chars, so
// bytes of 0x80 and above sort before every ASCII byte; maps keyed by host
// names and the address order rely on exactly this order, which differs
// from strcasecmp (that lower-cases) and from an unsigned compare.
// CStrCmp is the comparator of the framework's string-keyed maps and sets.
// Offsets are size_t; "not found" is std::string::npos.
// Pure functions, callable from any thread; nothing here throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dez {

// The process-wide default compare mode (exact). Nothing changes it.
constexpr uint32_t DefaultCompareMode = 1;
inline uint32_t GetDefaultCompareMode() { return DefaultCompareMode; }

class CStrCmp {
public:
    // Lets maps look up C strings and views without building a std::string.
    using is_transparent = void;

    CStrCmp() : m_mode(GetDefaultCompareMode()) {}
    explicit CStrCmp(uint32_t mode) : m_mode(mode) {}

    static bool Less(std::string_view a, std::string_view b, uint32_t mode);
    bool Less(std::string_view a, std::string_view b) const { return Less(a, b, m_mode); }
    bool operator()(std::string_view a, std::string_view b) const { return Less(a, b, m_mode); }

    uint32_t GetMode() const { return m_mode; }

private:
    uint32_t m_mode;
};

// The comparator for keys that compare ignoring case (host names).
class CStrCmpCSNo : public CStrCmp {
public:
    CStrCmpCSNo() : CStrCmp(0) {}
};

bool StrEqual(std::string_view a, std::string_view b, uint32_t mode = DefaultCompareMode);
bool StartsWith(std::string_view text, std::string_view prefix, uint32_t mode = DefaultCompareMode);

// Offset of the first occurrence of pattern at or after from, or npos.
size_t StrFind(std::string_view text, std::string_view pattern, uint32_t mode = DefaultCompareMode,
               size_t from = 0);

// First offset at or after from where the whole pattern matches; in the
// pattern '#' matches any digit and '@' any letter (each also itself).
// -1 when from is outside the text, on no match, or, with fullLength, when
// the lengths differ. An empty pattern matches at from.
int64_t FindExpr(std::string_view text, std::string_view pattern, int64_t from = 0, bool fullLength = false);

} // namespace dez
