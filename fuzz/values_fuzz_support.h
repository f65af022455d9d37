// Shared pieces of the harnesses over the values layer: the application
// that every creation by type name needs (built once, with the "VARIANT"
// type, the property-list types and two classes, TZ fixed to UTC so that
// texts of times do not depend on the machine), hex dumps for the failure
// messages, the error check for a read that failed, the cut point of an
// input and the check that class names read from an input leave the class
// registry as it was.
// One harness runs one input at a time on one thread.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "foundation/buffer.h"
#include "foundation/core/exception.h"
#include "foundation/serial_object.h"
#include "fuzz/fuzz_support.h"
#include "platform/com_error.h"
#include "runtime/application.h"
#include "runtime/sync/lock.h"
#include "values/class_desc.h"
#include "values/class_registry.h"
#include "values/container_factory.h"
#include "values/property_list_serial.h"
#include "values/variant_container.h"

namespace vorn_fuzz {

// The registered type names, in the registry's order.
inline std::vector<std::string> RegisteredTypeNames() {
    auto registry = dez::GetDataTypeRegistry();
    dez::CLockGuard guard(*registry);
    std::vector<std::string> names;
    for (const auto& [name, creator] : registry->GetData().GetCreators())
        if (creator)
            names.push_back(name);
    return names;
}

// Builds the application on first use and keeps it for the whole run.
// Two declared classes, "CPoint" and "CLine" (whose members are points),
// so that records naming them make objects with members.
inline dez::application::CApplication& ValuesApplication() {
    static std::unique_ptr<dez::application::CApplication> app = [] {
        setenv("TZ", "UTC", 1);
        tzset();
        dez::InstallPropertyListTypes();
        auto made = std::make_unique<dez::application::CApplication>();
        hul::RegisterVARIANTDataType();
        using dez::dynclass::CClassDesc;
        CClassDesc* point = CClassDesc::GetOrCreateClass("CPoint");
        Require(point->RegisterMember("x", "long", "1") && point->RegisterMember("label", "string", "none"),
                "class set-up failed");
        CClassDesc* line = CClassDesc::GetOrCreateClass("CLine");
        Require(line->RegisterMember("from", "CPoint", "") && line->RegisterMember("to", "CPoint", ""),
                "class set-up failed");
        return made;
    }();
    return *app;
}

inline std::string Hex(const uint8_t* data, uint64_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint64_t i = 0; i < size && i < 512; ++i) {
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    if (size > 512)
        s += "...";
    return s;
}
inline std::string Hex(const QBuffer& b) { return Hex(b.GetData(), b.GetSize()); }

// The errors a reader of outside bytes may give: the serial readers'
// "Invalid deserialization" and "Unrealistic buffer size" and the other
// CExceptions of the containers (code 1: unknown types, fields defined
// twice, failed conversions), and the COM error of a VARIANT call that
// the platform refuses. Anything else escapes to libFuzzer as a finding.
template <typename F>
bool ReadsOrFailsClearly(F&& read, std::string* error = nullptr) {
    try {
        read();
        return true;
    } catch (const dez::CException& e) {
        Require(e.GetCode() == 1 || e.GetCode() == 531, "unexpected error code", e.what());
        if (error)
            *error = e.what();
    } catch (const _com_error& e) {
        if (error)
            *error = std::string("COM error ") + e.what();
    }
    return false;
}

// A fixed cut point in [0, consumed) from a hash of the bytes.
inline uint64_t CutPoint(const uint8_t* data, uint64_t size, uint64_t consumed) {
    uint32_t h = 2166136261u;
    for (uint64_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 16777619u;
    return consumed == 0 ? 0 : h % consumed;
}

// Whether a saved form names one of the two declared classes, so that it
// may hold objects. A member that a record left out keeps the default its
// class gave it, which was never read: a class-typed member without a
// default writes its bare class name and an empty text, and reads back
// holding that empty text. So a form with objects may change once more
// on its first reload.
inline bool MayHoldObjects(const QBuffer& form) {
    const std::string bytes(reinterpret_cast<const char*>(form.GetData()), form.GetSize());
    for (const char* name : {"CPoint", "CLine"})
        if (bytes.find(std::string(name) + '\0') != std::string::npos)
            return true;
    return false;
}

// Outside bytes may name any number of classes: reading them must not
// add descriptions to the class registry, which would grow from input to
// input for the whole life of the application.
class CClassRegistryScope {
public:
    CClassRegistryScope() : m_before(Count()) {}
    ~CClassRegistryScope() {
        const size_t after = Count();
        if (after != m_before)
            Fail("the class registry grew", std::to_string(m_before) + " -> " + std::to_string(after) + " classes");
    }
    CClassRegistryScope(const CClassRegistryScope&) = delete;
    CClassRegistryScope& operator=(const CClassRegistryScope&) = delete;

    static size_t Count() { return dez::dynclass::GetClassRegistry()->GetSize(); }

private:
    size_t m_before;
};

// Exact copies of the input's bytes, so that ASan sees a read past them.
inline std::vector<uint8_t> Copy(const uint8_t* data, size_t size) { return std::vector<uint8_t>(data, data + size); }
inline std::vector<uint8_t> Copy(const QBuffer& b) { return Copy(b.GetData(), b.GetSize()); }

} // namespace vorn_fuzz
