// Task executors over asynchronous queues. CTaskExecuter pushes each task
// with priority 0 and returns its id at once (callers never wait).
// CTaskPool runs its tasks as child tasks, at most N = 100 at once, taken
// in priority order. Any thread may call Execute; failures are those of
// Push (EInvalidSubsystem without a task manager, the task stays queued).
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/async_queue.h"
#include "runtime/task_manager.h"

namespace dez::tm {

template <typename Q>
class CTaskExecuter : public ITaskExecute {
public:
    explicit CTaskExecuter(std::shared_ptr<Q> queue) : m_queue(std::move(queue)) {}

    int64_t Execute(std::shared_ptr<CTask> task) override {
        const int64_t id = task ? task->GetId() : 0;
        m_queue->Push(std::move(task), 0);
        return id;
    }

    Q& GetQueue() { return *m_queue; }

private:
    std::shared_ptr<Q> m_queue;
};

using TTaskQueueN = CAsynchQueueN<std::shared_ptr<CTask>>;

class CTaskPool : public CTaskExecuter<TTaskQueueN> {
public:
    static constexpr uint32_t DefaultN = 100;

    CTaskPool() : CTaskPool(DefaultN) {}
    explicit CTaskPool(uint32_t n) : CTaskExecuter<TTaskQueueN>(MakeQueue(n)) {}

private:
    static std::shared_ptr<TTaskQueueN> MakeQueue(uint32_t n) {
        auto target = std::make_shared<TQueuexTaskCallBack>();
        return std::make_shared<TTaskQueueN>(std::move(target), n);
    }
};

} // namespace dez::tm
