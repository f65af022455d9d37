// The "VARIANT" data container: one OLE Automation VARIANT (the platform
// stand-in), converted to and from the framework's values, texts and its
// own binary form (VARTYPE u16, then the value; one-dimensional SAFEARRAYs
// of the listed element types as a count and typed elements). The
// multi-task application registers it; a base application does not know
// the type. Conversions out of the VARIANT that the platform refuses throw
// ExInvalidConversion; failing VARIANT calls throw _com_error. One thread
// at a time, as every container; the container owns its VARIANT.
#pragma once

#include <string>

#include "foundation/serial.h"
#include "platform/hresult.h"
#include "platform/variant.h"
#include "values/data_container.h"

namespace hul {

// "Invalid data conversion to <type> from variant_t: <platform message>" (1).
class ExInvalidConversion : public dez::CException {
public:
    ExInvalidConversion(const std::string& targetType, HRESULT hr);
};

class CVARIANTDataContainer : public dez::CDataContainer {
public:
    CVARIANTDataContainer() { VariantInit(&m_value); }
    ~CVARIANTDataContainer() override { VariantClear(&m_value); }

    // As WriteVariant; false (and nothing appended) when an array cannot be written.
    bool Write(QBuffer& buffer) const override { return WriteVariant(buffer); }
    void Read(dez::serial::TReadPtr& cursor, const dez::serial::CSerialObject* owner) override;
    void Clear() override;
    const char* GetTypeName() const override { return "VARIANT"; }
    bool IsEmpty() const override { return m_value.vt == VT_EMPTY; }
    int32_t GetLong() const override;
    void SetLong(int32_t v) override;
    double GetDouble() const override;
    void SetDouble(double d) override;
    bool GetBool() const override;
    void SetBool(bool b) override;
    std::string ToString() const override;
    void FromString(const std::string& text) override;
    int64_t GetTime() const override;
    void SetTime(int64_t t) override;
    bool operator==(const dez::CDataContainer& other) const override;
    bool Assign(const dez::CDataContainer& other) override;
    virtual bool WriteVariant(QBuffer& buffer) const;

    const VARIANT& GetVariant() const { return m_value; }
    // Replaces the held value by a copy of value.
    void SetVariant(const VARIANT& value);

private:
    VARIANT m_value;
};

// The VARIANT of a container (VT_BOOL, VT_I4, VT_R8, VT_DATE for those
// kinds, the text as VT_BSTR for the others); the caller clears it.
VARIANT DataContainerToVariant(const dez::CDataContainer& container);

// Makes value hold the VARTYPE of a container type name ("long" VT_I4,
// "double" VT_R8, "bool" VT_BOOL, "string" VT_BSTR, "date" VT_DATE): a
// value of another type is cleared and its empty value changed to it.
void EnsureVariantType(VARIANT& value, const char* typeName);

// The binary VARIANT form. Writing appends nothing and returns false when an
// array cannot be written (storage type, lower bound, element).
bool WriteVariantValue(const VARIANT& value, QBuffer& buffer);
// Reads the form into value (bounded by the owner); nested arrays are
// bounded in depth like every nested value.
void ReadVariantValue(dez::serial::TReadPtr& cursor, VARIANT& value, const dez::serial::CSerialObject* owner);

// Registers the type "VARIANT" with the current application's registry; the
// multi-task application calls it from its constructor.
void RegisterVARIANTDataType();

}  // namespace hul
