// The scalar containers: "bool", "char", "long", "int64", "double",
// "string", "date" and "uid". Each holds one value and converts it lossily
// to every other kind (see number_conversion.h for the rules). Only the
// integer, double and string arithmetic exists; integer division by zero
// throws "Divide by zero" (525). Threading and ownership as every
// container (data_container.h).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/serial.h"
#include "foundation/uid.h"
#include "values/data_container.h"

namespace dez {

// Holds the flag as one byte, written and read as it is, so a byte read from a buffer may be any
// value.
class CBoolDataContainer : public CDataContainer {
public:
    bool Write(QBuffer& buffer) const override { return serial::WriteUInt8(buffer, m_value); }
    void Read(serial::TReadPtr& cursor, const serial::CSerialObject* owner) override {
        m_value = serial::ReadUInt8(cursor, owner);
    }
    void Clear() override { m_value = 0; }
    const char* GetTypeName() const override { return "bool"; }
    bool IsEmpty() const override { return m_value == 0; }
    int32_t GetLong() const override { return m_value; }
    // Only exactly 1 is true here: SetLong(2) stores 0, as SetDouble(0.5) does.
    void SetLong(int32_t v) override { m_value = v == 1 ? 1 : 0; }
    int64_t GetInt64() const override { return m_value; }
    double GetDouble() const override { return m_value; }
    void SetDouble(double d) override { m_value = d == 1.0 ? 1 : 0; }
    bool GetBool() const override { return m_value != 0; }
    void SetBool(bool b) override { m_value = b ? 1 : 0; }
    std::string ToString() const override;
    void FromString(const std::string& text) override;
    // The other side is reduced to 0 or 1 through its GetBool, so a stored byte of 2 compares
    // unequal to true, and a long 5 compares as 1.
    bool operator<(const CDataContainer& other) const override { return m_value < Other(other); }
    bool operator>(const CDataContainer& other) const override { return m_value > Other(other); }
    bool operator<=(const CDataContainer& other) const override { return m_value <= Other(other); }
    bool operator>=(const CDataContainer& other) const override { return m_value >= Other(other); }
    bool operator==(const CDataContainer& other) const override { return m_value == Other(other); }
    // Takes any container through its GetBool and returns true.
    bool Assign(const CDataContainer& other) override {
        SetBool(other.GetBool());
        return true;
    }

private:
    static uint8_t Other(const CDataContainer& other) { return other.GetBool() ? 1 : 0; }
    // Kept exactly as read: any non-zero byte is true.
    uint8_t m_value = 0;
};

// The numeric scalars: one T, written as the raw bytes of U.
template <typename T, typename U>
class CBaseTypeDataContainer : public CDataContainer {
public:
    // Each numeric scalar below uses U equal to T, so the value's own bytes are written.
    bool Write(QBuffer& buffer) const override { return serial::WriteRaw(buffer, static_cast<U>(m_value)); }
    void Read(serial::TReadPtr& cursor, const serial::CSerialObject* owner) override {
        m_value = static_cast<T>(serial::ReadRaw<U>(cursor, owner));
    }
    void Clear() override { m_value = T(); }
    // Empty means equal to the type's zero, so a long holding 0 cannot be told apart from an unset
    // one.
    bool IsEmpty() const override { return m_value == T(); }
    bool GetBool() const override { return m_value != T(); }
    void SetBool(bool b) override { m_value = b ? T(1) : T(0); }
    T GetValue() const { return m_value; }
    void SetValue(T value) { m_value = value; }

protected:
    T m_value = T();
};

// The numbers compare and assign through the other container's value of
// their own kind, read with Get and stored with Set.
template <typename Base, auto Get, auto Set>
class TNumberOrder : public Base {
public:
    // Get and Set point to virtual members of CDataContainer, so the other container converts
    // itself. A long compared with a string "7" uses the string's GetLong.
    bool operator<(const CDataContainer& other) const override { return this->m_value < (other.*Get)(); }
    bool operator>(const CDataContainer& other) const override { return this->m_value > (other.*Get)(); }
    bool operator<=(const CDataContainer& other) const override { return this->m_value <= (other.*Get)(); }
    bool operator>=(const CDataContainer& other) const override { return this->m_value >= (other.*Get)(); }
    bool operator==(const CDataContainer& other) const override { return this->m_value == (other.*Get)(); }
    // Converts through the same getter and setter and always returns true, e.g. a long assigned
    // from a double takes that double's GetLong.
    bool Assign(const CDataContainer& other) override {
        (this->*Set)((other.*Get)());
        return true;
    }
};

// The byte is read as a signed char by every numeric getter, so a text byte of 200 reads back as
// -56.
class CCharDataContainer : public CBaseTypeDataContainer<char, char> {
public:
    const char* GetTypeName() const override { return "char"; }
    int32_t GetLong() const override { return static_cast<signed char>(m_value); }
    void SetLong(int32_t v) override;
    int64_t GetInt64() const override { return static_cast<signed char>(m_value); }
    void SetInt64(int64_t v) override;
    double GetDouble() const override { return static_cast<signed char>(m_value); }
    void SetDouble(double d) override;
    int64_t GetTime() const override { return static_cast<signed char>(m_value); }
    void SetTime(int64_t t) override { SetInt64(t); }
    // One character, the stored byte (a NUL too).
    std::string ToString() const override { return std::string(1, m_value); }
    // Only the first byte of the text is kept; an empty text stores 0.
    void FromString(const std::string& text) override { m_value = text.empty() ? 0 : text[0]; }
};

class CLongDataContainer
    : public TNumberOrder<CBaseTypeDataContainer<int32_t, int32_t>, &CDataContainer::GetLong, &CDataContainer::SetLong> {
public:
    const char* GetTypeName() const override { return "long"; }
    int32_t GetLong() const override { return m_value; }
    void SetLong(int32_t v) override { m_value = v; }
    int64_t GetInt64() const override { return m_value; }
    // Narrows through Low32, while SetDouble clamps.
    void SetInt64(int64_t v) override;
    double GetDouble() const override { return m_value; }
    void SetDouble(double d) override;
    int64_t GetTime() const override { return m_value; }
    // Times pass through SetInt64, so only what fits in 32 bits is kept.
    void SetTime(int64_t t) override { SetInt64(t); }
    std::string ToString() const override;
    void FromString(const std::string& text) override;
    CDataContainer& operator+=(const CDataContainer& other) override;
    CDataContainer& operator-=(const CDataContainer& other) override;
    CDataContainer& operator*=(const CDataContainer& other) override;
    CDataContainer& operator/=(const CDataContainer& other) override;
    CDataContainer& operator%=(const CDataContainer& other) override;
};

// Compares and assigns through GetInt64 and SetInt64; GetLong narrows through Low32.
class CInt64DataContainer
    : public TNumberOrder<CBaseTypeDataContainer<int64_t, int64_t>, &CDataContainer::GetInt64, &CDataContainer::SetInt64> {
public:
    const char* GetTypeName() const override { return "int64"; }
    int32_t GetLong() const override;
    void SetLong(int32_t v) override { m_value = v; }
    int64_t GetInt64() const override { return m_value; }
    void SetInt64(int64_t v) override { m_value = v; }
    double GetDouble() const override { return static_cast<double>(m_value); }
    void SetDouble(double d) override;
    int64_t GetTime() const override { return m_value; }
    void SetTime(int64_t t) override { m_value = t; }
    std::string ToString() const override;
    void FromString(const std::string& text) override;
    CDataContainer& operator+=(const CDataContainer& other) override;
    CDataContainer& operator-=(const CDataContainer& other) override;
    CDataContainer& operator*=(const CDataContainer& other) override;
    CDataContainer& operator/=(const CDataContainer& other) override;
    CDataContainer& operator%=(const CDataContainer& other) override;
};

// Comparison uses the left operand's kind. A double compared with a long reads the long as a
// double, while a long compared with a double reads the double through its GetLong.
class CDoubleDataContainer
    : public TNumberOrder<CBaseTypeDataContainer<double, double>, &CDataContainer::GetDouble, &CDataContainer::SetDouble> {
public:
    const char* GetTypeName() const override { return "double"; }
    int32_t GetLong() const override;
    void SetLong(int32_t v) override { m_value = v; }
    // Through GetLong, so limited to the 32-bit range.
    int64_t GetInt64() const override { return GetLong(); }
    void SetInt64(int64_t v) override;
    double GetDouble() const override { return m_value; }
    void SetDouble(double d) override { m_value = d; }
    // Truncates through TruncDoubleToInt64, so unlike GetInt64 it keeps the 64-bit range.
    int64_t GetTime() const override;
    void SetTime(int64_t t) override { m_value = static_cast<double>(t); }
    std::string ToString() const override;
    // Throws as StrToDouble for a text that is not a number.
    void FromString(const std::string& text) override;
    CDataContainer& operator+=(const CDataContainer& other) override;
    CDataContainer& operator-=(const CDataContainer& other) override;
    CDataContainer& operator*=(const CDataContainer& other) override;
    CDataContainer& operator/=(const CDataContainer& other) override;
};

// Numeric getters parse the text and setters format it. Comparisons are text comparisons against
// the other container's ToString, so "10" is less than a long 9, because "10" sorts before "9".
class CStringDataContainer : public CDataContainer {
public:
    void Clear() override { m_value.clear(); }
    const char* GetTypeName() const override { return "string"; }
    bool IsEmpty() const override { return m_value.empty(); }
    int32_t GetLong() const override;
    void SetLong(int32_t v) override;
    // Throws as StrToDouble for a text that is not a number (the empty one too).
    double GetDouble() const override;
    void SetDouble(double d) override;
    bool GetBool() const override;
    void SetBool(bool b) override;
    std::string ToString() const override { return m_value; }
    void FromString(const std::string& text) override { m_value = text; }
    CDataContainer& operator+=(const CDataContainer& other) override;
    // Append forwards to the virtual +=, so an override of += changes Append too.
    virtual CDataContainer& Append(const CDataContainer& other) { return *this += other; }
    bool operator<(const CDataContainer& other) const override { return m_value < other.ToString(); }
    bool operator>(const CDataContainer& other) const override { return m_value > other.ToString(); }
    bool operator<=(const CDataContainer& other) const override { return m_value <= other.ToString(); }
    bool operator>=(const CDataContainer& other) const override { return m_value >= other.ToString(); }
    bool operator==(const CDataContainer& other) const override { return m_value == other.ToString(); }

private:
    std::string m_value;
};

// Milliseconds since 1970; a fresh or cleared container holds the current time.
class CTimeDataContainer : public CDataContainer {
public:
    CTimeDataContainer();
    bool Write(QBuffer& buffer) const override { return serial::WriteInt64(buffer, m_value); }
    void Read(serial::TReadPtr& cursor, const serial::CSerialObject* owner) override {
        m_value = serial::ReadInt64(cursor, owner);
    }
    void Clear() override;
    const char* GetTypeName() const override { return "date"; }
    int64_t GetInt64() const override { return m_value; }
    void SetInt64(int64_t v) override { m_value = v; }
    double GetDouble() const override { return static_cast<double>(m_value); }
    void SetDouble(double d) override;
    int64_t GetTime() const override { return m_value; }
    void SetTime(int64_t t) override { m_value = t; }
    // "yyyymmdd hhmiss" in local time; a text that does not parse changes nothing.
    std::string ToString() const override;
    void FromString(const std::string& text) override;
    // Ordering uses the other container's GetTime: a double's is truncated, and a long's holds
    // only 32 bits.
    bool operator<(const CDataContainer& other) const override { return m_value < other.GetTime(); }
    bool operator>(const CDataContainer& other) const override { return m_value > other.GetTime(); }
    bool operator<=(const CDataContainer& other) const override { return m_value <= other.GetTime(); }
    bool operator>=(const CDataContainer& other) const override { return m_value >= other.GetTime(); }
    bool operator==(const CDataContainer& other) const override { return m_value == other.GetTime(); }
    // Returns false for anything but a date, where the numeric containers convert from any kind.
    bool Assign(const CDataContainer& other) override;

private:
    int64_t m_value;
};

// Holds a CUID that is null when new or cleared, and IsEmpty tests for exactly that value. No
// comparison operators are declared here, and Assign takes only another uid.
class CUIDDataContainer : public CDataContainer {
public:
    CUIDDataContainer() : m_value(GetNullUID()) {}
    bool Write(QBuffer& buffer) const override { return m_value.Write(buffer); }
    void Read(serial::TReadPtr& cursor, const serial::CSerialObject* owner) override {
        m_value = CUID(cursor, owner);
    }
    void Clear() override { m_value = GetNullUID(); }
    const char* GetTypeName() const override { return "uid"; }
    bool IsEmpty() const override { return m_value == GetNullUID(); }
    std::string ToString() const override { return m_value.ToString(); }
    // A text that is not an identifier gives the null identifier.
    void FromString(const std::string& text) override { m_value = CUID(text.c_str()); }
    bool Assign(const CDataContainer& other) override;
    const CUID& GetValue() const { return m_value; }
    void SetValue(const CUID& value) { m_value = value; }

private:
    CUID m_value;
};

} // namespace dez
