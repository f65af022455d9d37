// Periodic work. A group task holds repeat elements (a task, a period, the
// time of its last start) under its task-list lock. The task manager's
// monitor is the group whose loop, on one pooled worker, hands each due
// element to the task manager: an element never overlaps with itself, its
// starts stay on the grid start + k * period, and it can be paused,
// re-timed and removed while the system runs. Removal waits until the
// element's run has returned (never call it from inside that run). Adding
// and removing are wrapped in Pause/Resume and may come from any thread.
// tm::CGroupTask runs its own due elements on the thread that runs it.
// CMonitorRepeatObject registers itself at the monitor when built (its first
// run comes one period later); a class derived from it calls
// ConstructionDone at the end of its constructor, so that the first run
// sees the whole object, and StopRepeat in its own destructor, so that no
// run reaches a half-destroyed object.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "runtime/sync/critical.h"
#include "runtime/sync/event.h"
#include "runtime/sync/timer.h"
#include "runtime/task.h"
#include "runtime/task_manager.h"

namespace dez::tm {

class CTaskManager::CGroupTask : public CTask {
public:
    class CRepeatElem : public CNonCopyable {
    public:
        CRepeatElem(std::shared_ptr<CTask> task, int64_t periodMs) : m_period(periodMs), m_task(std::move(task)) {}

        int64_t GetPeriod() const { return m_period.load(); }
        void ChangePeriod(int64_t periodMs);
        CTimeMeasurement& GetStart() { return m_start; }
        const std::shared_ptr<CTask>& GetTask() const { return m_task; }

    private:
        std::atomic<int64_t> m_period;
        CTimeMeasurement m_start;
        std::shared_ptr<CTask> m_task;
    };
    using TElem = std::shared_ptr<CRepeatElem>;
    using TElemSet = std::set<TElem>;

    explicit CGroupTask(const std::string& name = "CGroupTask") : CTask(name) {}

    virtual void Pause() {}
    virtual void Resume() {}
    virtual CRepeatElem* CreateRepeatElem(std::shared_ptr<CTask> task, int64_t periodMs) {
        return new CRepeatElem(std::move(task), periodMs);
    }
    virtual void BeforeRemoveRepeatElem(const TElem&) {}

    TElem AddRepeatElem(std::shared_ptr<CTask> task, int64_t periodMs);
    void RemoveTask(const TElem& elem);
    // Elements whose task is the object or a method task bound to it, or
    // (without an object) whose method task equals the given one.
    bool FindObjectTasks(TElemSet& result, const void* object, CAbstractMethodTask* task);
    void RemoveObjectTasks(const void* object);
    void RemoveObjectsTasks(const std::set<const void*>& objects);
    void RemoveElements(const TElemSet& elements);
    void ChangePeriod(const TElem& elem, int64_t periodMs) {
        if (elem)
            elem->ChangePeriod(periodMs);
    }
    size_t GetTasksNumber() { return m_taskList.GetSize(); }
    // Orders what the caller did before it against every later pass.
    void Barrier() { CLockGuard guard(&m_taskList); }

protected:
    CCriticalObject<TElemSet> m_taskList;
};

class CTaskManager::CMonitorTask : public CTaskManager::CGroupTask {
public:
    class CMonitorRepeatElem : public CTask, public CRepeatElem {
    public:
        CMonitorRepeatElem(std::shared_ptr<CTask> task, int64_t periodMs)
            : CTask("***CMonitorRepeatElem***"), CRepeatElem(std::move(task), periodMs) {}

        // Runs the element's task; the done event is set by the run's
        // wrapper once this whole run has returned.
        bool Execute() override;

        CEventObject& GetDone() { return m_done; }
        int64_t m_lag = 0;

    private:
        CEventObject m_done{true};
    };

    explicit CMonitorTask(CTaskManager* owner) : CGroupTask("***CMonitorTask***"), m_owner(owner) {}

    bool Execute() override;
    void Pause() override;
    void Resume() override;
    CRepeatElem* CreateRepeatElem(std::shared_ptr<CTask> task, int64_t periodMs) override;
    void BeforeRemoveRepeatElem(const TElem& elem) override;

    void Stop();
    bool IsPaused() const { return m_pauseCount.load() > 0; }
    bool HasStarted() const { return m_started.load(); }

private:
    void StartElement(const TElem& elem, CMonitorRepeatElem& monitorElem);

    CTaskManager* m_owner;
    CEventObject m_wake{false};
    CEventObject m_stopRequested{false};
    CEventObject m_stopped{false};
    CEventObject m_resume{true};
    std::atomic<uint32_t> m_pauseCount{0};
    std::atomic<bool> m_started{false};
};

class CGroupTask : public CTaskManager::CGroupTask {
public:
    CGroupTask() : CTaskManager::CGroupTask("***CGroupTask***") {}

    // Runs the due elements whose task is in no error state, right here.
    bool Execute() override;
};

// A group registered at the running application's monitor; throws
// EInvalidSubsystem without a task manager.
class CMonitorRepeatGroupObject : public CGroupTask {
public:
    explicit CMonitorRepeatGroupObject(int64_t periodMs);
    ~CMonitorRepeatGroupObject() override;
};

class CMonitorRepeatObject : public CTask {
public:
    // Registered only when the running application has a task manager.
    explicit CMonitorRepeatObject(int64_t periodMs);
    ~CMonitorRepeatObject() override;

    int64_t GetPeriod() const { return m_elem ? m_elem->GetPeriod() : 0; }
    void ChangePeriod(int64_t periodMs) {
        if (m_elem)
            m_elem->ChangePeriod(periodMs);
    }
    // Removes the element from the monitor, waiting for a running pass;
    // later calls do nothing.
    void StopRepeat();
    bool IsStopped() const { return m_stopped.load(); }

protected:
    // Publishes the derived object's construction to the monitor's passes.
    void ConstructionDone();

private:
    CTaskManager::CGroupTask::TElem m_elem;
    std::atomic<bool> m_stopped{false};
};

// Removes every element of the running application's monitor bound to the
// object; nothing without a task manager.
void RemoveMonitorTasks(const void* object);

} // namespace dez::tm
