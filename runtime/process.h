// A long-running task: Execute calls Step until Step returns false, the
// process is asked to stop, it is interrupted, or the task manager or the
// application stops. Stop (any thread) sets an atomic request and waits on
// the stopped event, which the process's own thread sets when its loop has
// ended. A process that has never run counts as stopped.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "runtime/sync/event.h"
#include "runtime/task.h"
#include "runtime/task_manager.h"

namespace dez::tm {

class CTaskManager::CProcess : public CTask {
public:
    CProcess() : CTask("***CProcess***") {}

    bool Execute() override;
    virtual bool BeforeStart() { return true; }
    // One pass; false ends the process.
    virtual bool Step() = 0;
    virtual bool IsInterrupted() { return false; }
    virtual void WhenStopped() {}

    void Stop(int64_t timeoutMs);
    bool IsStopRequested() const { return m_stopRequested.load(); }
    CEventObject& GetStoppedEvent() { return m_stopped; }

private:
    std::atomic<bool> m_stopRequested{false};
    CEventObject m_stopped{true};
};

} // namespace dez::tm
