// The binary form of property lists and the two containers whose value is
// a list ("property" and "pointer"). A node is written as name, value type
// name, the value's own form, a u32 child count and, per child, its key and
// its node record. Save takes no lock (the caller holds the list's guard);
// the containers take the held list's guard for every operation but Write
// and Read. Readers of outside bytes pass the owner (or a CSerialWindow):
// a read past it fails as "Invalid deserialization", a child count above
// 10^9 as "Unrealistic buffer size <n>" (531), and nesting deeper than
// kMaxListNesting lists as "Invalid deserialization". Saving a list that
// holds itself (through "pointer" values) fails instead of recursing; a
// container asked again inside such a loop answers as one without a list.
#pragma once

#include <cstdint>
#include <memory>

#include "values/data_container.h"
#include "values/property_list.h"

namespace dez {

// Lists nested inside one record being read, counted per thread.
inline constexpr uint32_t kMaxListNesting = 1000;

// The "property" and "pointer" creators are installed before main for the
// applications built afterwards; true once that has run. Install puts them
// back after someone else replaced the creator source.
bool PropertyListTypesInstalled();
void InstallPropertyListTypes();

class CPLDataContainer : public CDataContainer {
public:
    CPLDataContainer() = default;
    explicit CPLDataContainer(const TPropertyListPtr& list) : m_list(list) {}

    bool Write(QBuffer& buffer) const override;
    void Read(serial::TReadPtr& cursor, const serial::CSerialObject* owner) override;
    void Clear() override;
    const char* GetTypeName() const override { return "property"; }
    bool IsEmpty() const override;
    int32_t GetLong() const override;
    void SetLong(int32_t value) override;
    uint32_t GetULong() const override;
    void SetULong(uint32_t value) override;
    double GetDouble() const override;
    void SetDouble(double value) override;
    bool GetBool() const override;
    void SetBool(bool value) override;
    std::string ToString() const override;
    void FromString(const std::string& text) override;
    int64_t GetTime() const override;
    void SetTime(int64_t value) override;
    bool Assign(const CDataContainer& other) override;

    TPropertyListPtr GetList() const { return m_list; }
    void SetList(const TPropertyListPtr& list) { m_list = list; }

protected:
    TPropertyListPtr m_list;
};

class CPLPointerDataContainer : public CPLDataContainer {
public:
    CPLPointerDataContainer() = default;
    explicit CPLPointerDataContainer(const TPropertyListPtr& list) : CPLDataContainer(list) {}
    const char* GetTypeName() const override { return "pointer"; }
};

} // namespace dez
