// The data container: the typed value that property lists, messages,
// configuration items and scripts carry. Every container answers every
// getter and setter (a conversion without meaning gives 0, 0.0, false or ""
// and a setter without meaning does nothing); the arithmetic operators a
// type does not support throw CException "Operator is not supported for
// type \"<type>\"" (1). The defaults here are the behaviour of "void".
// Containers have no lock: one thread at a time, or the lock of the
// property list that holds them. Owned through shared pointers (or by the
// variant container); never copied whole, values move with Assign.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/buffer.h"
#include "foundation/core/noncopyable.h"
#include "foundation/serial.h"

namespace dez {

class CDataContainer : public serial::CSerialValue {
public:
    ~CDataContainer() override = default;

    // Default form: ToString() as a NUL-terminated text.
    bool Write(QBuffer& buffer) const override;
    void Read(serial::TReadPtr& cursor, const serial::CSerialObject* owner) override;
    virtual void Clear() {}
    virtual const char* GetTypeName() const = 0;
    virtual bool IsEmpty() const { return true; }
    virtual bool ReservedQuery() const { return false; }
    virtual int32_t GetLong() const { return 0; }
    virtual void SetLong(int32_t) {}
    virtual int64_t GetInt64() const { return GetLong(); }
    virtual void SetInt64(int64_t) {}
    virtual uint32_t GetULong() const { return static_cast<uint32_t>(GetLong()); }
    virtual void SetULong(uint32_t value) { SetLong(static_cast<int32_t>(value)); }
    virtual double GetDouble() const { return 0.0; }
    virtual void SetDouble(double) {}
    virtual bool GetBool() const { return false; }
    virtual void SetBool(bool) {}
    virtual std::string ToString() const { return {}; }
    virtual void FromString(const std::string&) {}
    virtual int64_t GetTime() const { return 0; }
    virtual void SetTime(int64_t) {}
    virtual CDataContainer& operator+=(const CDataContainer& other);
    virtual CDataContainer& operator-=(const CDataContainer& other);
    virtual CDataContainer& operator*=(const CDataContainer& other);
    virtual CDataContainer& operator/=(const CDataContainer& other);
    virtual CDataContainer& operator%=(const CDataContainer& other);
    // Defaults compare the ToString() texts bytewise.
    virtual bool operator<(const CDataContainer& other) const;
    virtual bool operator>(const CDataContainer& other) const;
    virtual bool operator<=(const CDataContainer& other) const;
    virtual bool operator>=(const CDataContainer& other) const;
    virtual bool operator==(const CDataContainer& other) const;
    bool operator!=(const CDataContainer& other) const { return !(*this == other); }
    // Whether the value was taken; the default takes nothing.
    virtual bool Assign(const CDataContainer&) { return false; }
    // The container that holds the value: itself, or what a variant wraps.
    virtual CDataContainer* GetValueContainer() { return this; }
    const CDataContainer* GetValueContainer() const { return const_cast<CDataContainer*>(this)->GetValueContainer(); }

protected:
    // Throws the "not supported" exception naming this container's type.
    [[noreturn]] void ThrowNotSupported() const;
};

// Bounds the nesting of values read from outside bytes (arrays of arrays,
// records in records, ...), so that a deep input cannot exhaust the stack:
// every reader of a container that holds containers keeps one while it
// reads. Beyond kMaxReadNesting levels the read fails as
// "Invalid deserialization". Counted per thread.
class CReadNestingGuard : public CNonCopyable {
public:
    static constexpr uint32_t kMaxReadNesting = 100;
    CReadNestingGuard();
    ~CReadNestingGuard() override;
};

class CVoidDataContainer : public CDataContainer {
public:
    const char* GetTypeName() const override { return "void"; }
};

} // namespace dez
