// Shared set-up of the value tests: an application (so the registry
// exists), TZ fixed to UTC, and helpers for hand-written byte forms.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/buffer.h"
#include "foundation/core/exception.h"
#include "foundation/serial_object.h"
#include "runtime/application.h"
#include "values/container_factory.h"

namespace values_test {

class ValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        if (tz)
            m_oldTz = tz;
        setenv("TZ", "UTC", 1);
        tzset();
        m_app = std::make_unique<dez::application::CApplication>();
    }
    void TearDown() override {
        m_app.reset();
        if (m_oldTz)
            setenv("TZ", m_oldTz->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    std::unique_ptr<dez::application::CApplication> m_app;
    std::optional<std::string> m_oldTz;
};

inline std::shared_ptr<dez::CDataContainer> Make(const char* type) {
    return std::shared_ptr<dez::CDataContainer>(dez::CreateDataContainer(type));
}

// "1B 04 00 00" -> bytes; 'x' groups may also be quoted texts: "'long'" adds
// the letters (no NUL).
inline std::string Bytes(std::string_view spec) {
    std::string out;
    size_t i = 0;
    while (i < spec.size()) {
        if (spec[i] == ' ') {
            ++i;
        } else if (spec[i] == '\'') {
            const size_t end = spec.find('\'', i + 1);
            out += spec.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            out += static_cast<char>(std::stoi(std::string(spec.substr(i, 2)), nullptr, 16));
            i += 2;
        }
    }
    return out;
}

inline std::string Form(const dez::CDataContainer& c) {
    QBuffer buffer;
    c.Write(buffer);
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

// Reads bytes into c bounded by their window; returns the bytes consumed.
inline size_t ReadForm(dez::CDataContainer& c, const std::string& bytes) {
    dez::serial::CSerialWindow window(bytes.data(), bytes.size());
    dez::serial::TReadPtr cursor = reinterpret_cast<dez::serial::TReadPtr>(bytes.data());
    c.Read(cursor, &window);
    return static_cast<size_t>(cursor - reinterpret_cast<dez::serial::TReadPtr>(bytes.data()));
}

// The text of the CException thrown by f, or "" when nothing is thrown.
template <typename F>
std::string ThrownText(F&& f, uint32_t* code = nullptr) {
    try {
        f();
    } catch (const dez::CException& e) {
        if (code)
            *code = e.GetCode();
        return e.what();
    }
    return {};
}

} // namespace values_test
