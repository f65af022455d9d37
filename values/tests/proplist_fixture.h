// Shared set-up of the property-list tests: an application with the
// property-list types, a trace capture and small builders.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/log_target.h"
#include "values/permissions.h"
#include "values/property_list.h"
#include "values/property_list_serial.h"
#include "values/property_listeners.h"
#include "values/tests/values_fixture.h"

namespace proplist_test {

using dez::SPropertyList;
using dez::TPropertyListPtr;

// Collects trace lines in memory. The mutex lets writers on other threads and a reader calling All
// run at the same time.
class CCaptureTarget : public dez::CLogTarget {
public:
    CCaptureTarget() : dez::CLogTarget(false, false) {}
    void WriteTrace(const std::string& line, int32_t) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lines.push_back(line);
    }
    // All returns every captured line, each followed by "\n", in the order they were written.
    std::string All() {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::string all;
        for (const auto& line : m_lines)
            all += line + "\n";
        return all;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

class PropListTest : public values_test::ValuesTest {
protected:
    void SetUp() override {
        // The property-list types are installed before the base set-up runs.
        dez::InstallPropertyListTypes();
        ValuesTest::SetUp();
    }
    // Attaches a fresh capture target to the application's log and sets trace level 9, so that
    // traces reach the target.
    void CaptureTraces() {
        m_capture = std::make_shared<CCaptureTarget>();
        m_app->GetLogObject().AddTarget(m_capture);
        m_app->SetTraceLevel(9);
    }
    std::shared_ptr<CCaptureTarget> m_capture;
};

inline TPropertyListPtr Make(const char* type, const std::string& name) {
    return std::make_shared<SPropertyList>(type, name);
}

// Serializes the list into a QBuffer and copies its bytes out as a string, NUL bytes included.
inline std::string Saved(const TPropertyListPtr& list) {
    QBuffer buffer;
    SPropertyList::Save(*list, buffer);
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

// The window limits reading to the string's size, and Load advances the cursor. The distance the
// cursor moved is the number of bytes read, which is returned through consumed when it is given.
inline TPropertyListPtr Loaded(const std::string& bytes, size_t* consumed = nullptr) {
    dez::serial::CSerialWindow window(bytes.data(), bytes.size());
    auto cursor = reinterpret_cast<dez::serial::TReadPtr>(bytes.data());
    auto list = SPropertyList::Load(cursor, &window);
    if (consumed)
        *consumed = static_cast<size_t>(cursor - reinterpret_cast<dez::serial::TReadPtr>(bytes.data()));
    return list;
}

// Counts calls and remembers the last value seen.
class CCounter : public dez::IPropertyListValueChangeTrace {
public:
    // The flag is passed on to the listener base unchanged.
    explicit CCounter(uint8_t flag = 0) : dez::IPropertyListValueChangeTrace(flag) {}
    void OnValueChanged(SPropertyList& list) override {
        ++calls;
        // last holds the list's text as it was at the most recent call.
        last = list.GetDataContainer()->ToString();
    }
    int calls = 0;
    std::string last;
};

} // namespace proplist_test
