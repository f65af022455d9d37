// Error values. CError is a plain value (text and unsigned code, 0 = no
// error) passed by reference through operations that can fail; its setters
// return false so that a failing path ends with `return err.SetError(...)`.
// Many classes derive from it to keep their last error. CErrorArg is the
// optional out-argument: over the caller's error, or over none, in which case
// an error is created on demand and discarded with the argument.
// Neither type is shared between threads by itself.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/virtual_object.h"

namespace dez {

class CError {
public:
    CError() = default;
    CError(const char* text, uint32_t code) { Set(text, code); }
    CError(const CError&) = default;
    CError& operator=(const CError&) = default;
    virtual ~CError() = default;

    void Clear() {
        m_text.clear();
        m_code = 0;
    }
    void Set(const char* text, uint32_t code) {
        m_text = text ? text : "";
        m_code = code;
    }
    void Set(const std::string& text, uint32_t code) {
        m_text = text;
        m_code = code;
    }
    // Always false, for `return err.SetError(...)`.
    bool SetError(const char* text, uint32_t code) {
        Set(text, code);
        return false;
    }
    bool SetError(const std::string& text, uint32_t code) {
        Set(text, code);
        return false;
    }
    bool SetErrorFrom(const CError& other) {
        if (&other != this) {
            m_text = other.m_text;
            m_code = other.m_code;
        }
        return false;
    }

    const char* GetText() const { return m_text.c_str(); }
    const std::string& GetTextString() const { return m_text; }
    uint32_t GetCode() const { return m_code; }
    bool IsError() const { return m_code != 0; }

    bool operator==(const CError& other) const { return m_code == other.m_code && m_text == other.m_text; }

private:
    std::string m_text;
    uint32_t m_code = 0;
};

class CErrorArg : public CVirtualObject<CError> {
public:
    CErrorArg(CError& error) : CVirtualObject<CError>(&error) {}
    CErrorArg(CError* error) : CVirtualObject<CError>(error) {}
    CErrorArg() : CVirtualObject<CError>(nullptr) {}

    const char* GetErrorText() const { return Peek() ? Peek()->GetText() : ""; }
    bool IsOk() const { return !Peek() || Peek()->GetCode() == 0; }

    // Shorthands for the callee's failing path; both return false.
    bool SetError(const char* text, uint32_t code) { return GetObject().SetError(text, code); }
    bool SetError(const std::string& text, uint32_t code) { return GetObject().SetError(text, code); }
    bool SetErrorFrom(const CError& other) { return GetObject().SetErrorFrom(other); }
};

} // namespace dez
