// Small helpers shared by the test programs: the byte view of a buffer, the
// check of a thrown CException's text and code, and a scoped time zone.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "foundation/buffer.h"
#include "foundation/core/exception.h"

namespace dez::test {

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(const QBuffer& b) { return Bytes(b.GetData(), b.GetData() + b.GetSize()); }

template <typename F>
void ExpectThrow(F f, const char* text, uint32_t code) {
    try {
        f();
        ADD_FAILURE() << "expected " << text;
    } catch (const dez::CException& e) {
        EXPECT_STREQ(e.what(), text);
        EXPECT_EQ(e.GetCode(), code);
    }
}

// Sets TZ for one test and puts the previous value back.
class CZone {
public:
    explicit CZone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~CZone() {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    CZone(const CZone&) = delete;
    CZone& operator=(const CZone&) = delete;

private:
    std::optional<std::string> m_old;
};

// Berlin's rules as a POSIX zone text, so the tests need no zone database.
inline constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

} // namespace dez::test
