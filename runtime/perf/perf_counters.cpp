/*
 * Builds the task manager's performance-counter tree and the tasks that fill and print it. A setup
 * function, installed when this file is initialized, creates the "PerfCounters" root with its
 * "ALL" branch, the statistic trace task and the manager's three own counters. RegisterPerfCounter
 * then adds a leaf along a dotted name and lists that same leaf under its full name in "ALL".
 * Counter tasks copy a sampled value into their leaf, and the trace task reads each leaf under
 * that leaf's own guard to print a table of the counters that the trace level selects.
 */
#include "runtime/perf/perf_counters.h"

#include <utility>
#include <vector>

#include "foundation/string_edit.h"
#include "foundation/string_format.h"
#include "runtime/monitor.h"
#include "runtime/trace.h"
#include "runtime/trace_prefix.h"
#include "runtime/trace_table.h"
#include "values/composite_containers.h"
#include "values/scalar_containers.h"

namespace dez::tm {

namespace {

// The lists, the statistic trace and the manager's own counters, made
// while the manager is constructed. A manager built where no value types
// are registered (no application) runs without counters.
void SetUpPerfCounters(CTaskManager& manager) {
    // Any std::exception from these steps is traced and swallowed, so the manager's construction
    // goes on with whatever was set up before the failure.
    try {
        auto root = std::make_shared<SPropertyList>(std::make_shared<CBranchDataContainer>(), kPerfCountersName);
        TPropertyListPtr all;
        {
            // Only the root is guarded here, and only while "ALL" is added, since each list is
            // touched under its own guard alone.
            CPropertyListGuard guard(root);
            all = root->AddBranch(kPerfCountersAllName);
        }
        auto trace = std::make_shared<CTaskManager::CPerfCountersTraceTask>(&manager);
        // This must come before the counters are made: each counter's constructor registers
        // through RegisterPerfCounter, which returns nothing while these lists are unset.
        manager.SetPerfCounters(root, all, trace);
        manager.GetMonitor().AddRepeatElem(trace, kPerfCountersTracePeriodMs);

        using TGroup = CTaskManager::CGroupTask;
        using TMonitorCount = CTaskManager::CPerfCounterObjMethod<TGroup>;
        using TManagerCount = CTaskManager::CPerfCounterObjMethod<CTaskManager>;
        // Each construction registers its leaf with a 0 before AddPerfCounter hands the task to
        // the monitor, which samples it every 5000 ms.
        manager.AddPerfCounter(new TMonitorCount("TaskManager.MonitorTasks", &manager, kPerfCounterDefaultLevel,
                                                 &manager.GetMonitor(), &TGroup::GetTasksNumber),
                               kPerfCounterPeriodMs);
        manager.AddPerfCounter(new TManagerCount("TaskManager.ThreadsNumber", &manager, kPerfCounterDefaultLevel,
                                                 &manager, &CTaskManager::GetThreadsNumber),
                               kPerfCounterPeriodMs);
        manager.AddPerfCounter(new TManagerCount("TaskManager.FreeThreadsNumber", &manager,
                                                 kPerfCounterDefaultLevel, &manager,
                                                 &CTaskManager::GetFreeThreadsNumber),
                               kPerfCounterPeriodMs);
    } catch (const std::exception& e) {
        TTraceParams failed(MarkerError);
        failed.level = 1;
        Trace(failed, "The task manager runs without performance counters: %s", e.what());
    }
}

// The comma expression runs the installation during this file's dynamic initialization, and
// RegisterPerfCounter touches the flag so that it is kept.
const bool g_setupInstalled = (SetPerfCountersSetup(&SetUpPerfCounters), true);

} // namespace

// The unsigned value is converted to the int64 the container holds; the test's 5000000000 is
// stored unchanged.
std::shared_ptr<CDataContainer> MakePerfCounterValue(uint64_t value) {
    auto container = std::make_shared<CInt64DataContainer>();
    container->SetInt64(static_cast<int64_t>(value));
    return container;
}

// A name found in "ALL" only gets its value replaced, so the level from the first registration
// stays. Only a new name builds a leaf, sets its level and traces its title.
TPropertyListPtr CTaskManager::RegisterPerfCounter(const std::string& name, const CDataContainer& value,
                                                   int32_t level) {
    (void)g_setupInstalled;
    // Local copies, so every check and use below sees the same two lists.
    const TPropertyListPtr root = m_perfCounters;
    const TPropertyListPtr all = m_perfCountersAll;
    // "ALL" under its own name would become its own child.
    if (!root || !all || name.empty() || name == kPerfCountersAllName)
        return nullptr;
    TPropertyListPtr leaf;
    {
        CPropertyListGuard guard(all);
        leaf = all->FindProperty(name);
    }
    if (!leaf) {
        {
            CPropertyListGuard guard(root);
            // For "Net.Sockets.Open" this makes the branches "Net" and "Sockets" and the variant
            // leaf "Open".
            leaf = SPropertyList::AddPathProperty(root, name, "variant", "branch", false);
        }
        if (!leaf)
            return nullptr;
        // The level child is written only when the level differs from 2, so a level-2 leaf has no
        // children.
        if (level != kPerfCounterDefaultLevel) {
            CPropertyListGuard guard(leaf);
            leaf->AddLongProperty(kPerfCounterLevelName, level);
        }
        {
            CPropertyListGuard guard(all);
            // The entry in "ALL" is the same leaf object as the one in the tree, so a value
            // written through either is seen in both.
            all->AddProperty(name, leaf);
        }
        TTraceParams params;
        Trace(params, "%s", MakeTraceTitle("REGISTERED NEW PERF.COUNTER:", name, 2, 1, {1, 0}).c_str());
    }
    CPropertyListGuard guard(leaf);
    // Runs for new and existing leaves alike, under the leaf's own guard.
    leaf->CopyValueUnlocked(value);
    return leaf;
}

void CTaskManager::AddPerfCounter(CPerfCounterTask* task, int64_t periodMs) {
    // Ownership is taken at once, so the task is freed if it never reaches the monitor; a null
    // task is ignored.
    std::shared_ptr<CTask> owned(task);
    if (owned)
        GetMonitor().AddRepeatElem(std::move(owned), periodMs);
}

CTaskManager::CPerfCounterTask::CPerfCounterTask(const std::string& name, CTaskManager* manager, int32_t level)
    : CTask("CPerfCounterTask for " + Quote(name, '"', false)) {
    // Registering a zero makes the leaf show "0" before the first sample. Without a manager m_leaf
    // stays empty, and Execute then writes nothing.
    CInt64DataContainer zero;
    if (manager)
        m_leaf = manager->RegisterPerfCounter(name, zero, level);
}

bool CTaskManager::CPerfCounterTask::Execute() {
    // A null value, or a task without a leaf, leaves the last stored value as it was.
    std::shared_ptr<CDataContainer> value = GetValue();
    if (value && m_leaf) {
        CPropertyListGuard guard(m_leaf);
        m_leaf->CopyValueUnlocked(*value);
    }
    return true;
}

CTaskManager::CPerfCountersTraceTask::CPerfCountersTraceTask(CTaskManager* owner) : CTaskObject(owner) {
    SetName("CPerfCountersTraceTask");
}

bool CTaskManager::CPerfCountersTraceTask::Execute() {
    CTracePrefix prefix("CPerfCountTraceTask", 1, application::GetLogObject());
    const TPropertyListPtr all = GetOwner()->GetPerfCountersAll();
    if (!all)
        return true;
    // A snapshot of the shared leaves, so that one list is guarded at a time.
    std::vector<std::pair<std::string, TPropertyListPtr>> counters;
    {
        CPropertyListGuard guard(all);
        // Only keys and shared pointers are copied; the leaves are read later, each under its own
        // guard.
        for (const auto& [key, leaf] : all->GetChildren())
            counters.emplace_back(key, leaf);
    }
    if (counters.empty())
        return true;

    const uint32_t traceLevel = application::GetTraceLevel();
    struct TSelected {
        // Points at a key in `counters`, which outlives `selected`.
        const std::string* name;
        TPropertyListPtr leaf;
        int32_t level;
    };
    std::vector<TSelected> selected;
    for (const auto& [key, leaf] : counters) {
        if (!leaf)
            continue;
        int32_t level = kPerfCounterDefaultLevel;
        {
            CPropertyListGuard guard(leaf);
            if (TPropertyListPtr child = leaf->FindProperty(kPerfCounterLevelName))
                level = SPropertyList::GetLong(child);
        }
        // A level of 0 or below is always printed; otherwise the counter needs a trace level at
        // least its level. At trace level 2 a level-4 counter is skipped, and at trace level 1
        // nothing is selected, so nothing is traced.
        if (level <= 0 || traceLevel >= static_cast<uint32_t>(level))
            selected.push_back({&key, leaf, level});
    }
    if (selected.empty())
        return true;

    CTraceItemTable table("STATISTIC TRACE", 1, 2, {8, 0}, '-', "--");
    for (const TSelected& counter : selected) {
        std::string value;
        {
            CPropertyListGuard guard(counter.leaf);
            const CDataContainer* container = counter.leaf->GetDataContainer().get();
            if (container) {
                // The leaf is a variant, so its inner container gives the text and the type. A
                // "long" 1234567 prints as 1,234,567, while an "int64" prints unseparated.
                container = container->GetValueContainer();
                value = container->ToString();
                const std::string type = container->GetTypeName();
                if (type == "long" || type == "double")
                    value = InsertThousandsSeparators(value);
            }
        }
        // A row key such as ":2> Test.Long".
        table.AddPair(Format(":%d> %s", counter.level, counter.name->c_str()), value);
    }
    TTraceParams params(0);
    // The tests find this trace by the marker "#82:1".
    params.category = 82;
    params.level = 1;
    Trace(params, "%s", table.ToString({15, 0}, 0).c_str());
    return true;
}

TPropertyListPtr RegisterPerfCounter(const std::string& name, const CDataContainer& value, int32_t level) {
    CTaskManagerObj handle;
    // Without a running application's task manager, nothing is registered and the result is empty.
    CTaskManager* manager = handle.FindTaskManager();
    return manager ? manager->RegisterPerfCounter(name, value, level) : nullptr;
}

} // namespace dez::tm

// Named by the link option of this target so that the linker always takes
// this file, and with it the counters' setup installed above.
extern "C" const int vorn_perf_anchor = 0;
