// A sequential context: tasks handed to it run one after another on one
// worker at a time, highest priority first and in arrival order within a
// priority. WaitForThisTask returns when every task pushed before it (with
// priority 0 or higher) has run; it must not be called from a task of the
// same context, which would wait for itself.
#pragma once

#include <memory>

#include "runtime/async_queue.h"
#include "runtime/sync/event.h"
#include "runtime/task_pool.h"

namespace dez::tm {

using TTaskQueue = CAsynchQueue<std::shared_ptr<CTask>>;

class CContext : public CTaskExecuter<TTaskQueue> {
public:
    class CEventTask : public CTask {
    public:
        CEventTask() : CTask("CEventTask") {}
        bool Execute() override {
            m_event.Set(true);
            return true;
        }
        CEventObject& GetEvent() { return m_event; }

    private:
        CEventObject m_event{false};
    };

    CContext() : CTaskExecuter<TTaskQueue>(std::make_shared<TTaskQueue>(std::make_shared<TQueuexTaskCallBack>())) {}

    void WaitForThisTask() {
        // Shared rather than on the stack: the worker may still be inside
        // the event task's run when the wait returns.
        auto task = std::make_shared<CEventTask>();
        GetQueue().Push(task, 0);
        task->GetEvent().Wait(4294967295LL);
    }
};

} // namespace dez::tm
