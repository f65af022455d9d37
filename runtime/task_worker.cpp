#include "runtime/task_worker.h"

#include <mutex>
#include <system_error>
#include <unistd.h>

#include "foundation/core/never_destroyed.h"
#include "runtime/sync/sleep.h"
#include "runtime/trace.h"

namespace dez::tm {

namespace {

// Ready on first use, whichever file's static object sets the hook.
struct THook {
    std::mutex mutex;
    TThreadCreationHook hook;
};
THook& Hook() {
    static TNeverDestroyed<THook> hook;
    return hook.Get();
}

bool AskHook(std::string& error) {
    THook& h = Hook();
    std::lock_guard<std::mutex> guard(h.mutex);
    return !h.hook || h.hook(error);
}

} // namespace

void SetThreadCreationHook(TThreadCreationHook hook) {
    THook& h = Hook();
    std::lock_guard<std::mutex> guard(h.mutex);
    h.hook = std::move(hook);
}

CTaskManager::CThreadObject::CThreadObject(CTaskManager* owner, CError& error) : m_owner(owner) { Start(error); }

CTaskManager::CThreadObject::~CThreadObject() {
    // Only reached for a worker that never started or has been joined; a
    // joinable thread here would be a bug of the owner, so end it properly.
    bool running = false;
    {
        CLockGuard guard(&m_thread);
        running = *m_thread != nullptr;
    }
    if (running)
        StopThread();
}

bool CTaskManager::CThreadObject::Start(CError& error) {
    CLockGuard guard(&m_thread);
    std::string refused;
    if (!AskHook(refused))
        return error.SetError(refused, 1);
    try {
        *m_thread = std::make_unique<std::thread>([this] { Routine(); });
    } catch (const std::system_error& e) {
        return error.SetError(e.what(), 1);
    }
    return true;
}

void CTaskManager::CThreadObject::Routine() {
    m_threadId.store(static_cast<uint32_t>(gettid()));
    while (WaitAndRun())
        m_owner->ReturnFreeThread(this);
    m_finished.store(true);
}

bool CTaskManager::CThreadObject::WaitAndRun() {
    // A worker in the free list must not end without a task: keep waiting.
    while (!m_taskReady.Wait(4294967295LL)) {
    }
    bool result = false;
    try {
        // Owned by this worker until task-ready is cleared below.
        std::shared_ptr<CTask> task = std::move(*m_currentTask);
        m_currentTask->reset();
        if (task) {
            m_idle.Restart();
            task->Run();
            m_currentTaskId.store(0);
            task.reset();
            result = true;
        }
    } catch (...) {
        m_taskReady.Set(false);
        throw;
    }
    m_taskReady.Set(false);
    return result;
}

void CTaskManager::CThreadObject::AssignTask(std::shared_ptr<CTask> task) {
    if (task)
        m_currentTaskId.store(task->GetId());
    m_taskReady.GetEvent().Wait(4294967295LL, false);
    CLockGuard guard(&m_currentTask);
    *m_currentTask = std::move(task);
    m_taskReady.Set(true);
}

void CTaskManager::CThreadObject::TraceState(const char* state) {
    Trace(TTraceParams(), "    - - - - - - thread %s %s", std::to_string(GetThreadId()).c_str(), state);
}

bool CTaskManager::CThreadObject::TryStop() {
    CLockGuard guard(&m_thread);
    if (!*m_thread)
        return true;
    if (m_taskReady.GetEvent().GetState()) {
        TraceState("is still running...");
        if (!m_finished.load())
            return false;
        (*m_thread)->join();
        m_thread->reset();
        return true;
    }
    AssignTask(nullptr);
    // The worker ends at once after an empty task; give it a moment.
    for (int i = 0; i < 50 && !m_finished.load(); ++i)
        std::this_thread::yield();
    if (m_finished.load()) {
        (*m_thread)->join();
        m_thread->reset();
        TraceState("has stopped");
        return true;
    }
    TraceState("not stopped yet...");
    return false;
}

void CTaskManager::CThreadObject::StopThread() {
    while (!TryStop())
        Sleep(100);
}

} // namespace dez::tm
