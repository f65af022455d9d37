#include "runtime/task_worker.h"

#include <mutex>
#include <system_error>
#include <unistd.h>

#include "runtime/sync/sleep.h"
#include "runtime/trace.h"

namespace dez::tm {

namespace {

std::mutex g_hookMutex;
TThreadCreationHook g_hook;

bool AskHook(std::string& error) {
    std::lock_guard<std::mutex> guard(g_hookMutex);
    return !g_hook || g_hook(error);
}

} // namespace

void SetThreadCreationHook(TThreadCreationHook hook) {
    std::lock_guard<std::mutex> guard(g_hookMutex);
    g_hook = std::move(hook);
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
