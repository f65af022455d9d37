/*
 * Implements periodic execution. A group keeps repeat elements in a locked set. The monitor's
 * loop, on one worker, works out when each element is next due and hands due elements to the task
 * manager, wrapped so that their done event is set after the run. It then sleeps until the nearest
 * due time or a wake-up. Adding and removing first pause the loop through a nesting counter;
 * removal waits on the element's done event outside the list lock, then erases it.
 */
#include "runtime/monitor.h"

#include <algorithm>
#include <vector>

#include "runtime/application.h"
#include "runtime/log_object.h"
#include "runtime/trace.h"
#include "foundation/string_format.h"
#include "runtime/trace_prefix.h"

namespace dez::tm {

namespace {

// The longest wait, used both when waiting for the done event and as the starting value of the
// minimum taken over elements.
constexpr int64_t NoLimit = 4294967295LL;

// Pause for a scope, resumed also when the scope ends by an exception.
class CPauseGuard {
public:
    // Pause and Resume of the base group do nothing; the monitor counts them, so guards may nest.
    explicit CPauseGuard(CTaskManager::CGroupTask& group) : m_group(group) { m_group.Pause(); }
    ~CPauseGuard() { m_group.Resume(); }

private:
    CTaskManager::CGroupTask& m_group;
};

// Runs a monitor element on a worker and owns it for the run, so that a
// removal that waited for the done event cannot free it under the worker;
// done is set only after the element's whole run has returned.
class CMonitorElemRun : public CTask {
public:
    CMonitorElemRun(std::shared_ptr<CTaskManager::CMonitorTask::CMonitorRepeatElem> elem)
        : CTask("***CMonitorRepeatElem***"), m_elem(std::move(elem)) {}
    ~CMonitorElemRun() override {
        // Dropped without running (no executor): the element is idle again.
        if (m_elem)
            m_elem->GetDone().Set(true);
    }

    bool Execute() override {
        m_elem->Run();
        // Moving the pointer out empties m_elem, so the destructor does not set done a second
        // time; done is set before this local copy releases the element.
        std::shared_ptr<CTaskManager::CMonitorTask::CMonitorRepeatElem> elem = std::move(m_elem);
        elem->GetDone().Set(true);
        return true;
    }

private:
    std::shared_ptr<CTaskManager::CMonitorTask::CMonitorRepeatElem> m_elem;
};

} // namespace

void CTaskManager::CGroupTask::CRepeatElem::ChangePeriod(int64_t periodMs) {
    const int64_t old = m_period.load();
    // An equal period changes nothing and traces nothing.
    if (old == periodMs)
        return;
    Trace(TTraceParams(), "CRepeatElem::ChangePeriod| REPEAT PERIOD HAS CHANGED FOR %s: %dms --> %dms",
          m_task ? m_task->GetName().c_str() : "", static_cast<int32_t>(old), static_cast<int32_t>(periodMs));
    m_period.store(periodMs);
}

CTaskManager::CGroupTask::TElem CTaskManager::CGroupTask::AddRepeatElem(std::shared_ptr<CTask> task,
                                                                         int64_t periodMs) {
    // The pause comes before the lock, so the monitor loop starts no new scan of the list until
    // Resume.
    CPauseGuard pause(*this);
    CLockGuard guard(&m_taskList);
    TElem elem(CreateRepeatElem(std::move(task), periodMs));
    m_taskList->insert(elem);
    return elem;
}

void CTaskManager::CGroupTask::RemoveTask(const TElem& elem) {
    if (!elem)
        return;
    CPauseGuard pause(*this);
    // The wait for a running pass happens before the list lock is taken, so the list stays usable
    // while that run ends.
    BeforeRemoveRepeatElem(elem);
    CLockGuard guard(&m_taskList);
    m_taskList->erase(elem);
    CDependentLogObject log("CGroupTask::RemoveTask", 0, 0, false, application::GetLogObject());
    TTraceParams params;
    params.category = 68;
    params.level = 4;
    params.logObject = &log;
    Trace(params, "REMOVED TASK \"%s\", mTaskList().size()=%d", elem->GetTask() ? elem->GetTask()->GetName().c_str() : "",
          static_cast<int>(m_taskList->size()));
    TraceCounterLog(&log, "REMOVED %n TASKS", 1, false, 68, 3);
}

bool CTaskManager::CGroupTask::FindObjectTasks(TElemSet& result, const void* object, CAbstractMethodTask* task) {
    CLockGuard guard(&m_taskList);
    for (const TElem& elem : *m_taskList) {
        CTask* t = elem->GetTask().get();
        auto* method = dynamic_cast<CAbstractMethodTask*>(t);
        bool match = false;
        if (object) {
            // A dynamic_cast to const void* yields the address of the most derived object, so an
            // object whose CTask base is not at its start still matches its own this.
            match = t && (static_cast<const void*>(t) == object || dynamic_cast<const void*>(t) == object);
            if (!match && method)
                match = method->GetObject() == object;
        } else if (task && method) {
            match = task->IsEqual(method);
        }
        if (match)
            result.insert(elem);
    }
    // result is added to, not cleared, so this is also true when it already held elements.
    return !result.empty();
}

void CTaskManager::CGroupTask::RemoveObjectTasks(const void* object) {
    TElemSet found;
    // Elements are collected under the lock and removed after it is released, since each removal
    // takes the lock itself and may wait for a run.
    if (FindObjectTasks(found, object, nullptr))
        RemoveElements(found);
}

void CTaskManager::CGroupTask::RemoveObjectsTasks(const std::set<const void*>& objects) {
    // One pause spans all the objects, so the loop starts nothing between two removals.
    CPauseGuard pause(*this);
    for (const void* object : objects)
        RemoveObjectTasks(object);
}

void CTaskManager::CGroupTask::RemoveElements(const TElemSet& elements) {
    CPauseGuard pause(*this);
    for (const TElem& elem : elements)
        RemoveTask(elem);
}

// The monitor.

bool CTaskManager::CMonitorTask::CMonitorRepeatElem::Execute() {
    if (const auto& task = GetTask())
        task->Run();
    return true;
}

void CTaskManager::CMonitorTask::Pause() {
    // Each Pause clears the resume event. After two Pauses the first Resume brings the count to 1
    // and leaves it cleared; only the second Resume sets it.
    m_pauseCount.fetch_add(1);
    m_resume.Set(false);
}

void CTaskManager::CMonitorTask::Resume() {
    if (m_pauseCount.fetch_sub(1) == 1)
        m_resume.Set(true);
}

CTaskManager::CGroupTask::CRepeatElem* CTaskManager::CMonitorTask::CreateRepeatElem(std::shared_ptr<CTask> task,
                                                                                    int64_t periodMs) {
    // Waking the loop makes it recompute its wait with the new element instead of sleeping out an
    // earlier, longer wait.
    m_wake.Set(true);
    return new CMonitorRepeatElem(std::move(task), periodMs);
}

void CTaskManager::CMonitorTask::BeforeRemoveRepeatElem(const TElem& elem) {
    // AddRepeatElem builds elements through the monitor's CreateRepeatElem, which makes
    // CMonitorRepeatElem objects.
    auto* monitorElem = static_cast<CMonitorRepeatElem*>(elem.get());
    const std::string text = Format("BeforeRemoveRepeatElem: Waiting the task %s (id=%d) with period %d...",
                                        elem->GetTask() ? elem->GetTask()->GetName().c_str() : "",
                                        static_cast<int32_t>(elem->GetTask() ? elem->GetTask()->GetId() : 0),
                                        static_cast<int32_t>(elem->GetPeriod()));
    TTraceParams params;
    params.category = 69;
    Trace(params, "%s", text.c_str());
    // Done is true for an idle element and false while one of its runs is in flight.
    if (monitorElem->GetDone().Wait(NoLimit)) {
        Trace(params, "%sOk", text.c_str());
    } else {
        TTraceParams failed(3);
        failed.category = 69;
        Trace(failed, "%stime out", text.c_str());
    }
}

void CTaskManager::CMonitorTask::StartElement(const TElem& elem, CMonitorRepeatElem& monitorElem) {
    // The timer restarts at the start, so periods run from start to start; done is cleared before
    // the hand-over, so any removal from now on waits for this run.
    monitorElem.GetStart().Restart();
    monitorElem.GetDone().Set(false);
    // This aliasing pointer shares ownership with the list's pointer but points at the
    // CMonitorRepeatElem, keeping the element alive for the run even if it is erased meanwhile.
    std::shared_ptr<CMonitorRepeatElem> owned(elem, &monitorElem);
    m_owner->Execute(std::make_shared<CMonitorElemRun>(std::move(owned)));
}

bool CTaskManager::CMonitorTask::Execute() {
    // Stop reads this flag to tell whether a worker ever ran the loop.
    m_started.store(true);
    Trace(TTraceParams(), "-=Monitor=- started");
    CTimer pauseMessage(5000);
    int64_t wait = NoLimit;
    while (!m_stopRequested.GetEvent().GetState() && !m_owner->IsStopping()) {
        // The sleep lasts at least 100 ms unless the wake event is set.
        m_wake.Wait(std::max<int64_t>(wait, 100));
        wait = NoLimit;
        // While paused, the loop checks for stop once a second and traces a waiting note at most
        // every five seconds. Leaving by stop still runs the scan below, which starts nothing
        // while paused.
        while (!m_resume.Wait(1000)) {
            if (m_stopRequested.GetEvent().GetState() || m_owner->IsStopping() || application::IsStopping())
                break;
            if (pauseMessage.GetElapsed() > 5000) {
                Trace(TTraceParams(), "-=Monitor=- Waiting for resume...");
                pauseMessage.Restart();
            }
        }
        CLockGuard guard(&m_taskList);
        const int64_t now = GetCurrentTimeMs();
        for (const TElem& elem : *m_taskList) {
            auto& monitorElem = static_cast<CMonitorRepeatElem&>(*elem);
            const int64_t elapsed = monitorElem.GetStart().GetElapsed(now);
            const int64_t period = monitorElem.GetPeriod();
            const int64_t lag = monitorElem.m_lag;
            // Lag is how late the last start was, and waiting period - lag keeps starts on the
            // grid. With period 1000, a start found at elapsed 1030 gives lag 30, so the next
            // start comes 970 later, back on the grid.
            const int64_t due = lag <= period ? period - lag : 0;
            int64_t candidate;
            if (elapsed < due || IsPaused()) {
                // Wait until the element is due on its grid.
                candidate = due > elapsed ? due - elapsed : period;
            } else {
                // An element whose last run has not returned is not started again.
                if (monitorElem.GetDone().GetEvent().GetState())
                    StartElement(elem, monitorElem);
                // Lateness of a full period or more drops the grid: with period 1000 and due 1000,
                // an elapsed 2100 resets lag to 0.
                monitorElem.m_lag = elapsed - due < period ? elapsed - due : 0;
                candidate = period - monitorElem.m_lag;
            }
            wait = std::min(wait, candidate);
        }
        // Time spent on the pass comes off the wait; when the pass took longer than the wait, the
        // wake event is set so the next Wait returns at once.
        const int64_t spent = GetCurrentTimeMs() - now;
        if (wait > spent) {
            wait -= spent;
            m_wake.Set(false);
        } else {
            m_wake.Set(true);
        }
    }
    {
        // The prefix is shared by every thread's lines: it goes before the
        // stopping thread is let go, so that none of its lines carry it.
        CTracePrefix prefix("Monitor", 1, application::GetLogObject());
        Trace(TTraceParams(), "Monitor Stopped");
        CLockGuard guard(&m_taskList);
        Trace(TTraceParams(), "Task list size=%d, clearing...", static_cast<int>(m_taskList->size()));
        // Each element is waited for with the lock released and erased after relocking; erasing an
        // element another caller already removed changes nothing.
        while (!m_taskList->empty()) {
            TElem first = *m_taskList->begin();
            guard.Unlock();
            BeforeRemoveRepeatElem(first);
            guard.Lock();
            m_taskList->erase(first);
        }
        Trace(TTraceParams(), "Task clearing...ok");
    }
    // Setting this lets Stop return.
    m_stopped.Set(true);
    return true;
}

void CTaskManager::CMonitorTask::Stop() {
    // Only the first call waits; later calls return at once.
    if (m_stopRequested.GetEvent().GetState())
        return;
    m_stopRequested.Set(true);
    m_wake.Set(true);
    // A monitor that never got a worker (no thread could be made for it)
    // has nothing to wait for once the executor has ended.
    while (!m_stopped.Wait(1000)) {
        // The wait, in one-second steps, ends without m_stopped only when the loop never started
        // and the executor has stopped.
        if (!m_started.load() && m_owner->IsExecutorStopped())
            break;
    }
}

// Groups that run their own elements.

bool CGroupTask::Execute() {
    CLockGuard guard(&m_taskList);
    for (const TElem& elem : *m_taskList) {
        const auto& task = elem->GetTask();
        // Elements without a task, with a task not Ok, or whose period has not passed since their
        // last start are skipped.
        if (!task || !task->IsOk() || elem->GetStart().GetElapsed() < elem->GetPeriod())
            continue;
        // Runs happen one after another on this thread, with the list locked.
        elem->GetStart().Restart();
        task->Run();
    }
    return true;
}

CMonitorRepeatGroupObject::CMonitorRepeatGroupObject(int64_t periodMs) {
    CTaskManagerObj handle;
    // The monitor holds only a non-owning pointer; the destructor removes the element again by
    // this object's address.
    handle.GetMonitor().AddRepeatElem(NonOwning<CTask>(this), periodMs);
}

CMonitorRepeatGroupObject::~CMonitorRepeatGroupObject() { RemoveMonitorTasks(this); }

CMonitorRepeatObject::CMonitorRepeatObject(int64_t periodMs) : CTask("***CMonitorRepeatObject***") {
    CTaskManagerObj handle;
    // Without a monitor the element stays empty: GetPeriod returns 0 and StopRepeat removes
    // nothing.
    if (CTaskManager::CMonitorTask* monitor = handle.FindMonitor())
        m_elem = monitor->AddRepeatElem(NonOwning<CTask>(this), periodMs);
}

void CMonitorRepeatObject::ConstructionDone() {
    CTaskManagerObj handle;
    if (CTaskManager::CMonitorTask* monitor = handle.FindMonitor())
        monitor->Barrier();
}

CMonitorRepeatObject::~CMonitorRepeatObject() {
    StopRepeat();
    m_elem.reset();
}

void CMonitorRepeatObject::StopRepeat() {
    // exchange lets only the first call do the removal, whether it comes from a derived destructor
    // or from this class's own.
    if (m_stopped.exchange(true))
        return;
    CTaskManagerObj handle;
    if (CTaskManager::CMonitorTask* monitor = handle.FindMonitor())
        monitor->RemoveTask(m_elem);
}

void RemoveMonitorTasks(const void* object) {
    CTaskManagerObj handle;
    if (CTaskManager::CMonitorTask* monitor = handle.FindMonitor())
        monitor->RemoveObjectTasks(object);
}

} // namespace dez::tm
