// The framework's one exception type: a runtime error with an unsigned
// 32-bit code (1 = general failure). Thrown where an operation cannot go on;
// tasks and handlers catch and log it. Copied when thrown.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace dez {

class CException : public std::runtime_error {
public:
    CException(const std::string& text, uint32_t code) : std::runtime_error(text), m_code(code) {}
    CException(const CException&) = default;
    CException& operator=(const CException&) = default;
    ~CException() override = default;

    uint32_t GetCode() const { return m_code; }

private:
    uint32_t m_code;
};

} // namespace dez
