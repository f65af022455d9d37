// The task manager: the engine that runs every asynchronous piece of work.
// Execute (any thread) appends a task to a FIFO queue; one executor thread
// takes the whole queue at once and hands each task to a free worker of a
// pool that grows on demand (the most recently freed worker first) and
// shrinks by one worker per 10000 ms while six or more others are free. The
// monitor (monitor.h) runs on one pooled worker and repeats periodic tasks.
// Locks: the queue lock is taken alone; the manager lock (thread list, free
// list, maximum) comes before a worker's lock; no lock is held while a task
// runs. Stop is called from a thread that is none of the manager's (the
// application's stop). A manager whose executor thread could not be created
// keeps the error as its state and drops every task (Execute returns 0).
// CTaskManagerSub holds the manager in the application; CTaskManagerObj and
// ExecuteChildTask reach it, throwing EInvalidSubsystem where one is needed.
// The performance counters stand on the property lists, above this layer:
// their classes and the members that register counters are defined in
// runtime/perf (vorn_perf), which builds the lists through the setup seam
// below; without it the manager runs without counters.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/application.h"
#include "runtime/log_object.h"
#include "runtime/state_object.h"
#include "runtime/sync/critical.h"
#include "runtime/sync/event.h"
#include "runtime/task.h"

namespace dez {
class CDataContainer;
class SPropertyList;
} // namespace dez

namespace dez::tm {

class ITaskExecute {
public:
    virtual ~ITaskExecute() = default;
    // The task's id, or 0 when the task was dropped.
    virtual int64_t Execute(std::shared_ptr<CTask> task) = 0;
};

class CTaskManager : public CStateBaseObject, public ITaskExecute {
public:
    class CThreadObject;
    class CProcess;
    class CGroupTask;
    class CMonitorTask;
    class CPerfCounterTask;
    template <typename T, typename M = uint64_t (T::*)()>
    class CPerfCounterObjMethod;
    class CPerfCountersTraceTask;

    // Runs RunQueue on the executor thread.
    class TControlTask : public CTask {
    public:
        explicit TControlTask(CTaskManager* owner) : CTask("***TControlTask***"), m_owner(owner) {}
        bool Execute() override;

    private:
        CTaskManager* m_owner;
    };

    CTaskManager();
    ~CTaskManager() override;

    int64_t Execute(std::shared_ptr<CTask> task) override;
    bool Stop();
    bool IsStopping() const { return m_stopping.load(); }

    CMonitorTask& GetMonitor() { return *m_monitor; }
    bool HasExecutor() const { return m_executor != nullptr; }
    bool IsExecutorStopped() { return m_executorStopped.GetEvent().GetState(); }

    // Counter readers, each under the manager lock.
    uint64_t GetThreadsNumber();
    uint64_t GetFreeThreadsNumber();
    uint64_t GetMaxThreadsNumber();

    // Performance counters (defined in runtime/perf). Finds or creates the
    // counter's leaf and sets its value; empty without the counter lists.
    std::shared_ptr<SPropertyList> RegisterPerfCounter(const std::string& name, const CDataContainer& value,
                                                       int32_t level);
    // Takes ownership of the task and repeats it at the monitor.
    void AddPerfCounter(CPerfCounterTask* task, int64_t periodMs);
    // The lists "PerfCounters" and its "ALL", and the statistic trace task,
    // kept for the manager's life once the counters' setup has made them.
    void SetPerfCounters(std::shared_ptr<SPropertyList> root, std::shared_ptr<SPropertyList> all,
                         std::shared_ptr<CPerfCountersTraceTask> traceTask);
    const std::shared_ptr<SPropertyList>& GetPerfCounters() const { return m_perfCounters; }
    const std::shared_ptr<SPropertyList>& GetPerfCountersAll() const { return m_perfCountersAll; }
    CPerfCountersTraceTask* GetPerfCountersTraceTask() const { return m_perfCountersTrace.get(); }

    // Called by workers.
    void ReturnFreeThread(CThreadObject* worker);

private:
    void RunQueue();
    CThreadObject* GetFreeThread();
    bool WaitForThreads();

    std::unique_ptr<CMonitorTask> m_monitor;
    std::shared_ptr<SPropertyList> m_perfCounters;
    std::shared_ptr<SPropertyList> m_perfCountersAll;
    std::shared_ptr<CPerfCountersTraceTask> m_perfCountersTrace;
    CLockObject m_lock;
    std::atomic<bool> m_stopping{false};
    CEventObject m_executorStopped{false};
    CEventObject m_queueNotEmpty{false};
    CEventObject m_freeThread{false};
    CCriticalObject<std::deque<std::shared_ptr<CTask>>> m_queue;
    std::vector<std::shared_ptr<CThreadObject>> m_threads;
    std::deque<CThreadObject*> m_freeThreads;
    std::unique_ptr<CThreadObject> m_executor;
    uint64_t m_maxThreads = UINT64_MAX;
    TControlTask m_controlTask{this};
};

// The seam through which the performance counters build their lists and
// register their counters while a manager is constructed, once its monitor
// has been queued; nothing runs while no hook is set. The hook must not
// throw.
using TPerfCountersSetup = void (*)(CTaskManager& manager);
void SetPerfCountersSetup(TPerfCountersSetup setup);

class CTaskManagerSub : public application::CSubsystem {
public:
    // Prints counted trace texts once a second.
    class CTraceCounterTask : public CTask {
    public:
        CTraceCounterTask() : CTask("CTraceCounterTask") {}
        bool Execute() override;
        void Count(const std::string& text, uint32_t value, bool set, int32_t category, uint32_t level);

    private:
        CCriticalObject<std::map<std::string, int32_t>> m_counts;
    };

    CTaskManagerSub();
    ~CTaskManagerSub() override;

    void StopSubsystem() override { m_manager->Stop(); }
    CTaskManager& GetTaskManager() { return *m_manager; }
    CTraceCounterTask& GetTraceCounter() { return *m_traceCounter; }

private:
    std::unique_ptr<CTaskManager> m_manager;
    std::unique_ptr<CTraceCounterTask> m_traceCounter;
};

// A handle on the running application's task manager.
class CTaskManagerObj : public ITaskExecute {
public:
    CTaskManagerObj();

    // Without a manager the task runs at once on the calling thread.
    int64_t Execute(std::shared_ptr<CTask> task) override;

    CTaskManager* FindTaskManager() { return m_raw ? &m_raw->GetTaskManager() : nullptr; }
    CTaskManager::CMonitorTask* FindMonitor();
    // Throw EInvalidSubsystem when the subsystem is missing.
    CTaskManagerSub& GetTaskManagerSub();
    CTaskManager& GetTaskManager() { return GetTaskManagerSub().GetTaskManager(); }
    CTaskManager::CMonitorTask& GetMonitor() { return GetTaskManager().GetMonitor(); }

private:
    std::shared_ptr<CTaskManagerSub> m_sub;
    CTaskManagerSub* m_raw = nullptr;
};

// The subsystem's registry name, computed once.
const std::string& GetTaskManagerSubName();

// Wraps the work in a child task of the parent and queues it; throws
// EInvalidSubsystem without a task manager.
void ExecuteChildTask(CTask* parent, std::shared_ptr<CTask> work);

// Counts a text ("%n" marks the count) in the trace counter; nothing
// without a task manager or above the application's trace level.
void TraceCounter(const std::string& text, uint32_t value, bool set, int32_t category, uint32_t level);
void TraceCounterLog(CBaseLogObject* log, const std::string& text, uint32_t value, bool set, int32_t category,
                     uint32_t level);

} // namespace dez::tm
