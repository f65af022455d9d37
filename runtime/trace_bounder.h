// Bounders mark a scope with a numbered pair of lines: "    name[id]
// STARTED >" when built and "    name[id] STOPPED <" when destroyed, each
// written only when the trace level reaches the bounder's level at that
// moment. A bounder belongs to one thread. CTraceBounderLog is also a log
// object: what the scope writes through it comes out as "name: text"
// lines of the current log object between the two lines.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/noncopyable.h"
#include "runtime/log_object.h"
#include "runtime/trace.h"

namespace dez {

class CTraceBounder : public CNonCopyable {
public:
    CTraceBounder(const std::string& name, uint32_t level = 3, int32_t category = 0);
    ~CTraceBounder() override;

    uint64_t GetId() const { return m_id; }

private:
    void WriteLine(TColourPair colour, const char* end);

    std::string m_name;
    TTraceParams m_params;
    uint64_t m_id = 0;
};

template <uint32_t Level, int32_t Category>
class CLTraceBounder : public CTraceBounder {
public:
    explicit CLTraceBounder(const std::string& name) : CTraceBounder(name, Level, Category) {}
};

class CTraceBounderLog : public CTraceBounder, public CDependentLogObject {
public:
    CTraceBounderLog(const std::string& name, uint32_t level = 3, int32_t category = 0);
};

template <uint32_t Level, int32_t Category>
class CLTraceBounderLog : public CTraceBounderLog {
public:
    explicit CLTraceBounderLog(const std::string& name) : CTraceBounderLog(name, Level, Category) {}
};

} // namespace dez
