/*
 * Runs queued tasks on a pool of worker threads. Execute appends to the queue under its lock and
 * signals the executor, whose control task runs RunQueue. RunQueue swaps out the whole queue and
 * hands each task to GetFreeThread, which reuses the most recently returned worker, creates one
 * while below the maximum, or waits for ReturnFreeThread. Stop sets the stopping flag under the
 * queue lock, waits for the executor to drain the queue, then polls the workers until each stops.
 * The trace counter task sums counted texts, and the monitor prints them each second.
 */
#include "runtime/task_manager.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <list>

#include "foundation/core/never_destroyed.h"
#include "runtime/colour.h"
#include "runtime/log_item.h"
#include "runtime/monitor.h"
#include "runtime/sync/sleep.h"
#include "runtime/sync/timer.h"
#include "runtime/task_worker.h"
#include "runtime/trace.h"
#include "runtime/trace_bounder.h"
#include "runtime/trace_prefix.h"

namespace dez::tm {

namespace {

std::atomic<TPerfCountersSetup> g_perfCountersSetup{nullptr};

} // namespace

void SetPerfCountersSetup(TPerfCountersSetup setup) { g_perfCountersSetup.store(setup); }

bool CTaskManager::TControlTask::Execute() {
    m_owner->RunQueue();
    return true;
}

CTaskManager::CTaskManager() : m_monitor(std::make_unique<CMonitorTask>(this)) {
    CError error;
    auto executor = std::make_unique<CThreadObject>(this, error);
    if (error.IsError()) {
        SetError(error);
    } else {
        m_executor = std::move(executor);
        // The control task is a member, so it is wrapped without ownership.
        m_executor->AssignTask(NonOwning<CTask>(&m_controlTask));
    }
    // Without an executor this Execute drops the monitor, so it never runs.
    Execute(NonOwning<CTask>(m_monitor.get()));
    if (TPerfCountersSetup setup = g_perfCountersSetup.load())
        setup(*this);
}

void CTaskManager::SetPerfCounters(std::shared_ptr<SPropertyList> root, std::shared_ptr<SPropertyList> all,
                                   std::shared_ptr<CPerfCountersTraceTask> traceTask) {
    m_perfCounters = std::move(root);
    m_perfCountersAll = std::move(all);
    m_perfCountersTrace = std::move(traceTask);
}

CTaskManager::~CTaskManager() {
    // Stops first, so the workers are idle before the lists that hold them are cleared.
    if (!m_stopping.load())
        Stop();
    if (m_executor) {
        // The executor is stopped only after Stop has let it drain the queue.
        m_executor->StopThread();
        m_executor.reset();
    }
    CLockGuard guard(&m_lock);
    m_freeThreads.clear();
    m_threads.clear();
}

int64_t CTaskManager::Execute(std::shared_ptr<CTask> task) {
    // Without an executor or a task, nothing is queued and 0 is returned.
    if (!m_executor || !task)
        return 0;
    {
        // Stopping is read under the queue lock that Stop sets it under, so
        // a task is either queued before the executor's last look or run
        // here: none is left behind in the queue.
        CLockGuard guard(&m_queue);
        if (!m_stopping.load()) {
            m_queue->push_back(task);
            m_queueNotEmpty.Set(true);
            return task->GetId();
        }
    }
    // Once stopping, the task runs on the caller's thread instead of being queued.
    task->Run();
    return task->GetId();
}

void CTaskManager::RunQueue() {
    struct TStopped {
        CEventObject& event;
        // Signals Stop on every way out of RunQueue, including an exception thrown by
        // GetFreeThread.
        ~TStopped() { event.Set(true); }
    } stopped{m_executorStopped};
    CTraceBounder bounder("****MANAGER TASK QUEUE****", 3, -1);
    std::deque<std::shared_ptr<CTask>> local;
    for (;;) {
        // The wait is bounded at 1000 ms, so the stop flag is rechecked even without a signal.
        m_queueNotEmpty.Wait(1000);
        {
            CLockGuard guard(&m_queue);
            // Exits only when the queue is empty after stopping, so tasks queued before the stop
            // still run.
            if (m_queue->empty() && m_stopping.load())
                break;
            // local is always empty here, so the swap takes every pending task and leaves the
            // shared queue empty within one lock.
            local.swap(*m_queue);
            // Cleared under the queue lock that Execute sets it under, so a push after this point
            // signals again.
            m_queueNotEmpty.Set(false);
        }
        if (local.empty())
            continue;
        const int n = static_cast<int>(local.size());
        TTraceParams params;
        params.level = 5;
        Trace(params, "---executing %d queue tasks...", n);
        while (!local.empty()) {
            std::shared_ptr<CTask> task = std::move(local.front());
            local.pop_front();
            // Blocks while no worker is free, so the backlog waits here and not in the pool.
            GetFreeThread()->AssignTask(std::move(task));
        }
        Trace(params, "---executing %d queue tasks...done", n);
    }
}

CTaskManager::CThreadObject* CTaskManager::GetFreeThread() {
    for (;;) {
        {
            CLockGuard guard(&m_lock);
            if (!m_freeThreads.empty()) {
                CThreadObject* worker = m_freeThreads.back();
                m_freeThreads.pop_back();
                // Trims the pool. With, say, seven free after popping one, the oldest free worker
                // is stopped if it has been idle over 10000 ms; the next oldest then has its idle
                // time restarted, so at most one worker goes per 10000 ms.
                if (m_freeThreads.size() >= 6 && m_freeThreads.front()->GetIdle().GetElapsed() > 10000) {
                    CThreadObject* oldest = m_freeThreads.front();
                    m_freeThreads.pop_front();
                    oldest->StopThread();
                    const uint32_t id = oldest->GetThreadId();
                    // Found by thread id, because the free list holds raw pointers into m_threads.
                    m_threads.erase(std::remove_if(m_threads.begin(), m_threads.end(),
                                                   [&](const auto& t) { return t->GetThreadId() == id; }),
                                    m_threads.end());
                    Trace(TTraceParams(), "number of threads was reduced: total number=%d",
                          static_cast<int>(m_threads.size()));
                    m_freeThreads.front()->GetIdle().Restart();
                }
                return worker;
            }
            if (m_threads.size() < m_maxThreads) {
                CError error;
                auto worker = std::make_shared<CThreadObject>(this, error);
                if (error.IsError()) {
                    // A failed creation caps the pool at its current size, and with no thread at
                    // all the exception leaves GetFreeThread.
                    m_maxThreads = m_threads.size();
                    TTraceParams params(3);
                    params.level = 1;
                    Trace(params, "Error creating a thread: %s; mMaxTHreadsNumber is set to %d", error.GetText(),
                          static_cast<int>(m_maxThreads));
                    worker.reset();
                    if (m_threads.empty())
                        throw CException(error.GetTextString(), 1);
                } else {
                    m_threads.push_back(worker);
                    Trace(TTraceParams(), "    ++-++-++-++ new thread was added, total number=%d",
                          static_cast<int>(m_threads.size()));
                    return worker.get();
                }
            }
            // Cleared under the lock that returning workers set it under,
            // so a worker freed from now on is not missed.
            m_freeThread.Set(false);
        }
        // A wait that reaches 1000 ms means no worker came back in time, and that is logged before
        // trying again.
        CTimeMeasurement waited;
        m_freeThread.Wait(1000);
        if (waited.GetElapsed() >= 1000)
            WriteLogItem(150, "There are no free threads, system overloaded, waiting...", 2);
    }
}

void CTaskManager::ReturnFreeThread(CThreadObject* worker) {
    CLockGuard guard(&m_lock);
    // Idle time starts when the worker returns; the trimming in GetFreeThread measures it.
    worker->GetIdle().Restart();
    m_freeThreads.push_back(worker);
    m_freeThread.Set(true);
}

bool CTaskManager::Stop() {
    // A second call returns true at once, without waiting for the first to finish.
    if (m_stopping.load())
        return true;
    CTracePrefix prefix("-  -  TASK MANAGER STOP  -  -", 1, application::GetLogObject());
    Trace(TTraceParams(), "STOP MONITOR TASK");
    // The monitor is stopped only when an executor exists, because without one it was never run.
    if (m_executor)
        m_monitor->Stop();
    {
        CLockGuard guard(&m_queue);
        m_stopping.store(true);
        // Wakes RunQueue at once instead of after its 1000 ms wait.
        m_queueNotEmpty.Set(true);
    }
    Trace(TTraceParams(), "WAITING FOR TASK QUEUE...");
    if (m_executor)
        m_executorStopped.Wait(4294967295LL);
    Trace(TTraceParams(), "WAITING FOR TASKS...");
    WaitForThreads();
    return true;
}

bool CTaskManager::WaitForThreads() {
    CTimer timer(5000);
    for (;;) {
        int count = 0;
        {
            CLockGuard guard(&m_lock);
            for (const auto& worker : m_threads)
                if (!worker->TryStop())
                    ++count;
        }
        if (count == 0)
            return true;
        // The timer restarts after each warning, so workers that stay busy for 12 s produce two
        // warnings, near 5 s and 10 s. Polling goes on every 100 ms until every TryStop succeeds.
        if (timer.GetElapsed() > 5000) {
            std::string text = "*** There ";
            text += count == 1 ? "is " : "are ";
            text += std::to_string(count) + " working thread";
            if (count != 1)
                text += "s";
            text += ", waiting...";
            TTraceParams params(2);
            Trace(params, "%s", text.c_str());
            timer.Restart();
        }
        Sleep(100);
    }
}

uint64_t CTaskManager::GetThreadsNumber() {
    CLockGuard guard(&m_lock);
    return m_threads.size();
}

uint64_t CTaskManager::GetFreeThreadsNumber() {
    CLockGuard guard(&m_lock);
    return m_freeThreads.size();
}

uint64_t CTaskManager::GetMaxThreadsNumber() {
    CLockGuard guard(&m_lock);
    return m_maxThreads;
}

// The subsystem and its trace counter.

CTaskManagerSub::CTaskManagerSub()
    : m_manager(std::make_unique<CTaskManager>()), m_traceCounter(std::make_unique<CTraceCounterTask>()) {
    // The monitor repeats the trace counter every 1000 ms; the subsystem owns it, so it is wrapped
    // without ownership.
    m_manager->GetMonitor().AddRepeatElem(NonOwning<CTask>(m_traceCounter.get()), 1000);
}

CTaskManagerSub::~CTaskManagerSub() {
    // The manager is stopped before the counter task is destroyed, since the monitor holds only a
    // non-owning pointer to it.
    m_manager->Stop();
    m_traceCounter.reset();
    m_manager.reset();
}

void CTaskManagerSub::CTraceCounterTask::Count(const std::string& text, uint32_t value, bool set, int32_t category,
                                               uint32_t level) {
    if (application::GetTraceLevel() < level)
        return;
    // The key is the composed trace id, a \x01 separator, then the text, so equal texts with a
    // different category or level are counted apart.
    std::string key = std::to_string(ComposeTraceId(category, level));
    key += '\x01';
    key += text;
    CLockGuard guard(&m_counts);
    auto [it, added] = m_counts->emplace(key, 0);
    // A new key or a set replaces the count, and otherwise the value is added: counting 3 then 4
    // gives 7, then a set with 2 gives 2.
    if (set || added)
        it->second = static_cast<int32_t>(value);
    else
        it->second += static_cast<int32_t>(value);
}

bool CTaskManagerSub::CTraceCounterTask::Execute() {
    CLockGuard guard(&m_counts);
    for (const auto& [key, count] : *m_counts) {
        const size_t split = key.find('\x01');
        int64_t number = -1;
        std::string text = key;
        if (split != std::string::npos) {
            // Without a separator the number stays -1 and is used as the category at level 1.
            number = std::strtoll(key.substr(0, split).c_str(), nullptr, 10);
            text = key.substr(split + 1);
        }
        int32_t category = static_cast<int32_t>(number);
        uint32_t level = 1;
        // Only numbers of magnitude 1000000 or more go through SplitTraceId; smaller ones are the
        // category with level 1.
        if (std::llabs(number) >= 1000000)
            SplitTraceId(static_cast<int32_t>(number), category, level);
        const std::string counted = ColouredNumber(count, 1, 0);
        // The search resumes after the inserted count, so the inserted text is not scanned again.
        for (size_t at = text.find("%n"); at != std::string::npos; at = text.find("%n", at + counted.size()))
            text.replace(at, 2, counted);
        TTraceParams params(0);
        params.category = category;
        params.level = level;
        Trace(params, "%s", text.c_str());
    }
    // Counts are emptied after printing, so each run shows only what was counted since the last
    // one.
    m_counts->clear();
    return true;
}

// Handles and helpers.

const std::string& GetTaskManagerSubName() {
    // Built on the first call and never destroyed, so the reference stays valid during exit.
    static const TNeverDestroyed<std::string> name(GetClassName<CTaskManagerSub>());
    return name.Get();
}

CTaskManagerObj::CTaskManagerObj() {
    if (application::CApplication* app = application::GetApplicationPtr()) {
        // The shared pointer keeps the subsystem alive while the handle lives. The raw pointer
        // stays null when no such subsystem exists or the cast fails.
        m_sub = std::dynamic_pointer_cast<CTaskManagerSub>(app->FindSubsystemByName(GetTaskManagerSubName()));
        m_raw = m_sub.get();
    }
}

int64_t CTaskManagerObj::Execute(std::shared_ptr<CTask> task) {
    if (m_raw)
        return m_raw->GetTaskManager().Execute(std::move(task));
    if (!task)
        return 0;
    task->Run();
    return task->GetId();
}

CTaskManager::CMonitorTask* CTaskManagerObj::FindMonitor() {
    CTaskManager* manager = FindTaskManager();
    return manager ? &manager->GetMonitor() : nullptr;
}

CTaskManagerSub& CTaskManagerObj::GetTaskManagerSub() {
    if (!m_raw)
        throw application::EInvalidSubsystem(GetTaskManagerSubName());
    return *m_raw;
}

void ExecuteChildTask(CTask* parent, std::shared_ptr<CTask> work) {
    CTaskManagerObj handle;
    // Throws before the child task is made, so without a manager the parent's child map is
    // untouched.
    CTaskManager& manager = handle.GetTaskManager();
    manager.Execute(std::make_shared<CChildTask>(std::move(work), parent));
}

void TraceCounter(const std::string& text, uint32_t value, bool set, int32_t category, uint32_t level) {
    CTaskManagerObj handle;
    // Checked first, so a missing manager drops the count instead of GetTaskManagerSub throwing.
    if (handle.FindTaskManager())
        handle.GetTaskManagerSub().GetTraceCounter().Count(text, value, set, category, level);
}

void TraceCounterLog(CBaseLogObject* log, const std::string& text, uint32_t value, bool set, int32_t category,
                     uint32_t level) {
    // The level is checked before formatting, so a discarded count costs no formatting.
    if (application::GetTraceLevel() < level)
        return;
    if (!log)
        log = application::GetLogObject();
    TraceCounter(log->FormatMessage(text, -1, 0, false), value, set, category, level);
}

} // namespace dez::tm
