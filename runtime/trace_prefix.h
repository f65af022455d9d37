// A trace prefix puts a text in front of every line that a log object
// writes while a scope lives, whichever thread writes it (the prefix table
// of a log object is shared by all threads, guarded by its lock). The
// prefix object itself belongs to one thread. The log object must outlive
// it and must not be null.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/noncopyable.h"

namespace dez {

class CBaseLogObject;

class CTracePrefix : public CNonCopyable {
public:
    CTracePrefix(const std::string& prefix, CBaseLogObject* logObject, const std::string& left = {},
                 const std::string& right = {}, uint32_t level = 3);
    CTracePrefix(const std::string& prefix, uint32_t level, CBaseLogObject* logObject, const std::string& left = {},
                 const std::string& right = {});
    ~CTracePrefix() override;

    // Pushes the prefix again when the trace level reaches its level.
    void Refresh();
    void Remove();

private:
    CBaseLogObject* m_logObject;
    uint64_t m_id = 0;
    std::string m_prefix;
    std::string m_left;
    std::string m_right;
    uint32_t m_level;
};

} // namespace dez
