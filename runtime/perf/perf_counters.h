// Performance counters: named 64-bit values under the task manager's
// property list "PerfCounters", one leaf per counter along its dotted name,
// each also listed under its full name in the branch "ALL". Counter tasks
// sample their value into the leaf at the monitor's period; the statistic
// trace task prints the counters that the trace level selects as a table
// every 30000 ms. A counter's level (default 2) is its child
// "PerfCounterTrLevel", present only when it is not 2.
// Threads: registration from any thread; samplers and the statistic trace
// on pooled workers. Every read or write of a counter list happens under
// that list's guard, one list at a time. Ownership: the manager keeps the
// lists and the statistic trace task, the monitor the counter tasks.
// Failures: without a task manager (or its lists) registration returns an
// empty pointer; a GetValue that returns nothing leaves the last value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/task.h"
#include "runtime/task_manager.h"
#include "values/data_container.h"
#include "values/property_list.h"

namespace dez::tm {

constexpr const char* kPerfCountersName = "PerfCounters";
constexpr const char* kPerfCountersAllName = "ALL";
constexpr const char* kPerfCounterLevelName = "PerfCounterTrLevel";
constexpr int32_t kPerfCounterDefaultLevel = 2;
constexpr int64_t kPerfCountersTracePeriodMs = 30000;
constexpr int64_t kPerfCounterPeriodMs = 5000;

// A periodic sampler of one counter.
class CTaskManager::CPerfCounterTask : public CTask {
public:
    // Registers the counter with an "int64" 0 and keeps its leaf.
    CPerfCounterTask(const std::string& name, CTaskManager* manager, int32_t level);

    bool Execute() override;
    virtual std::shared_ptr<CDataContainer> GetValue() = 0;

    const TPropertyListPtr& GetLeaf() const { return m_leaf; }

private:
    TPropertyListPtr m_leaf;
};

// A counter read from a counting member function of an object that
// outlives the counter task.
template <typename T, typename M>
class CTaskManager::CPerfCounterObjMethod : public CTaskManager::CPerfCounterTask {
public:
    CPerfCounterObjMethod(const std::string& name, CTaskManager* manager, int32_t level, T* object, M method)
        : CPerfCounterTask(name, manager, level), m_object(object), m_method(method) {}

    std::shared_ptr<CDataContainer> GetValue() override;

private:
    T* m_object;
    M m_method;
};

// The statistic trace of the counters; owned by its manager.
class CTaskManager::CPerfCountersTraceTask : public CTaskObject<CTaskManager> {
public:
    explicit CPerfCountersTraceTask(CTaskManager* owner);

    bool Execute() override;
};

// An "int64" container holding the value, as a counter's GetValue returns.
std::shared_ptr<CDataContainer> MakePerfCounterValue(uint64_t value);

template <typename T, typename M>
std::shared_ptr<CDataContainer> CTaskManager::CPerfCounterObjMethod<T, M>::GetValue() {
    return MakePerfCounterValue((m_object->*m_method)());
}

// RegisterPerfCounter on the running application's task manager; empty
// when there is none.
TPropertyListPtr RegisterPerfCounter(const std::string& name, const CDataContainer& value, int32_t level);

} // namespace dez::tm
