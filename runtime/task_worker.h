// One worker thread of the task manager (the executor thread is one too).
// The executor (or the stopping thread) hands a task over with AssignTask;
// the worker runs it, returns itself to its owner's free list and waits for
// the next one. An empty task asks the worker to end. The thread handle is
// guarded by the worker lock, taken after the manager lock. Between the set
// and the clearing of task-ready the current task belongs to the worker
// alone. A worker whose thread still runs is never destroyed: it is stopped
// and joined first. Threads of the system are created here and nowhere else.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "foundation/core/error.h"
#include "runtime/sync/critical.h"
#include "runtime/sync/event.h"
#include "runtime/sync/timer.h"
#include "runtime/task_manager.h"

namespace dez::tm {

class CTaskManager::CThreadObject : public CNonCopyable {
public:
    // On failure the error holds the platform's text (code 1) and the
    // worker has no thread.
    CThreadObject(CTaskManager* owner, CError& error);
    ~CThreadObject() override;

    // An empty task asks the worker to exit.
    void AssignTask(std::shared_ptr<CTask> task);
    // One attempt; true when the thread has ended and been joined.
    bool TryStop();
    void StopThread();

    CTimeMeasurement& GetIdle() { return m_idle; }
    uint32_t GetThreadId() const { return m_threadId.load(); }
    int64_t GetCurrentTaskId() const { return m_currentTaskId.load(); }
    bool IsFinished() const { return m_finished.load(); }

private:
    bool Start(CError& error);
    void Routine();
    bool WaitAndRun();
    void TraceState(const char* state);

    CTaskManager* m_owner;
    CTimeMeasurement m_idle;
    CCriticalObject<std::shared_ptr<CTask>> m_currentTask;
    CEventObject m_taskReady{false};
    std::atomic<bool> m_finished{false};
    CCriticalObject<std::unique_ptr<std::thread>> m_thread;
    std::atomic<uint32_t> m_threadId{0};
    std::atomic<int64_t> m_currentTaskId{0};
};

// Asked before every thread is created: false (with an error text) makes
// the creation fail as the platform would. For tests; null allows all.
using TThreadCreationHook = std::function<bool(std::string& error)>;
void SetThreadCreationHook(TThreadCreationHook hook);

} // namespace dez::tm
