/*
 * CProcess::Execute runs the Step loop on the task's own thread: it clears the stopped event first
 * and sets it only after WhenStopped has run. Stop raises the atomic request, waits on that event
 * and then waits for the child tasks.
 */
#include "runtime/process.h"

#include "runtime/application.h"
#include "runtime/log_object.h"
#include "runtime/trace.h"
#include "runtime/trace_prefix.h"

namespace dez::tm {

bool CTaskManager::CProcess::Execute() {
    // Cleared so that a Stop arriving during the loop waits for it to end.
    m_stopped.Set(false);
    if (BeforeStart()) {
        CTaskManagerObj handle;
        for (;;) {
            // Checked before each Step, so a stop takes effect once the current Step returns.
            if (handle.GetTaskManager().IsStopping() || IsInterrupted() || m_stopRequested.load() ||
                application::IsStopping())
                break;
            if (!Step())
                break;
        }
    }
    Trace(TTraceParams(), "CTaskManager::CProcess::Execute: %s has stopped", GetName().c_str());
    WhenStopped();
    // Set after WhenStopped, so Stop returns only after that cleanup.
    m_stopped.Set(true);
    return true;
}

void CTaskManager::CProcess::Stop(int64_t timeoutMs) {
    CTracePrefix prefix("CProcess::Stop::" + GetName(), 1, application::GetLogObject());
    m_stopRequested.store(true);
    Trace(TTraceParams(), "Waiting for stopped for %s...", GetName().c_str());
    m_stopped.Wait(timeoutMs);
    Trace(TTraceParams(), "Waiting for stopped for %s...Ok", GetName().c_str());
    WaitForChildTasks(4294967295LL);
}

} // namespace dez::tm
