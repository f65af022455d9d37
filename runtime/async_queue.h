// Asynchronous queues: elements pushed from any thread are processed by a
// call-back on the task manager's workers, highest priority first and in
// arrival order within a priority. One queue task drains the queue; at most
// one run of it exists at a time, and it ends after 1000 ms without
// elements (the next Push starts a new run). The queue lock is held only to
// push, pop and test or set the running state, never while an element is
// processed or while waiting on an event. CAsynchQueueN runs each element
// as a child task, at most N at once; while N run, its queue task waits in
// 1000 ms steps. Push without a task manager throws EInvalidSubsystem and
// keeps the element queued.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "runtime/priority_queue.h"
#include "runtime/sync/critical.h"
#include "runtime/sync/event.h"
#include "runtime/task.h"
#include "runtime/task_manager.h"

namespace dez::tm {

template <typename T>
class CAsynchQueue {
public:
    class CCallBack {
    public:
        // False ends the current run of the queue task.
        virtual bool Process(T& element) = 0;
        virtual ~CCallBack() = default;
    };

    class CQueueTask : public CTask {
    public:
        explicit CQueueTask(std::shared_ptr<CCallBack> callBack)
            : CTask("CQueueTask"), m_callBack(std::move(callBack)) {}

        bool Execute() override {
            bool got = m_notEmpty.Wait(1000);
            for (;;) {
                while (got) {
                    T element;
                    {
                        CLockGuard guard(&m_queue);
                        if (!m_queue->Pop(element)) {
                            m_notEmpty.Set(false);
                            break;
                        }
                        if (m_queue->empty())
                            m_notEmpty.Set(false);
                    }
                    const bool go_on = m_callBack->Process(element);
                    element = T();
                    if (!go_on) {
                        CLockGuard guard(&m_queue);
                        m_running.Set(false);
                        return true;
                    }
                    got = m_notEmpty.Wait(1000);
                }
                CLockGuard guard(&m_queue);
                if (m_queue->empty()) {
                    m_running.Set(false);
                    return true;
                }
                got = true;
            }
        }

        CCriticalObject<CPriorityQueue<T>>& GetQueue() { return m_queue; }
        CEventObject& GetRunning() { return m_running; }
        CEventObject& GetNotEmpty() { return m_notEmpty; }

    private:
        std::shared_ptr<CCallBack> m_callBack;
        CEventObject m_running{false};
        CEventObject m_notEmpty{false};
        CCriticalObject<CPriorityQueue<T>> m_queue;
    };

    explicit CAsynchQueue(std::shared_ptr<CCallBack> callBack)
        : m_queueTask(std::make_shared<CQueueTask>(std::move(callBack))) {}

    void Push(T element, int priority) {
        CLockGuard guard(&m_queueTask->GetQueue());
        auto& queue = *m_queueTask->GetQueue();
        queue.Push(std::move(element), priority);
        if (queue.size() == 1)
            m_queueTask->GetNotEmpty().Set(true);
        if (!m_queueTask->GetRunning().GetEvent().GetState()) {
            m_queueTask->GetRunning().Set(true);
            m_manager.GetTaskManager().Execute(m_queueTask);
        }
    }

    const std::shared_ptr<CQueueTask>& GetQueueTask() const { return m_queueTask; }

private:
    CTaskManagerObj m_manager;
    std::shared_ptr<CQueueTask> m_queueTask;
};

// Processes a task element by running it.
class TQueuexTaskCallBack : public CAsynchQueue<std::shared_ptr<CTask>>::CCallBack {
public:
    bool Process(std::shared_ptr<CTask>& element) override {
        if (element)
            element->Run();
        return true;
    }
};

template <typename T>
class CAsynchQueueN : public CAsynchQueue<T> {
public:
    using TBaseCallBack = typename CAsynchQueue<T>::CCallBack;

    class CCallBack : public TBaseCallBack, public CTask {
    public:
        class CElemTask : public CTask {
        public:
            CElemTask(CCallBack* owner, T element)
                : CTask("CElemTask"), m_target(owner->m_target), m_owner(owner), m_element(std::move(element)) {}

            bool Execute() override {
                m_target->Process(m_element);
                m_element = T();
                // The owner waits for its children before its fields go.
                m_owner->ElementEnded();
                return true;
            }

        private:
            std::shared_ptr<TBaseCallBack> m_target;
            CCallBack* m_owner;
            T m_element;
        };

        CCallBack(std::shared_ptr<TBaseCallBack> target, uint32_t n)
            : CTask("CCallBack"), m_target(std::move(target)), m_n(n) {}
        ~CCallBack() override { WaitForChildTasks(4294967295LL); }

        bool Process(T& element) override {
            if (m_n <= 1 || m_synchronous.load())
                return m_target->Process(element);
            while (!m_slotFree.Wait(1000)) {
                CTaskManagerObj handle;
                CTaskManager* manager = handle.FindTaskManager();
                if (!manager || manager->IsStopping()) {
                    m_synchronous.store(true);
                    return m_target->Process(element);
                }
            }
            {
                // Count and slot state change together, so the slot is
                // free exactly while fewer than N elements run.
                CLockGuard guard(&m_countLock);
                if (++m_running >= m_n)
                    m_slotFree.Set(false);
            }
            try {
                ExecuteChildTask(this, std::make_shared<CElemTask>(this, std::move(element)));
            } catch (...) {
                ElementEnded();
                throw;
            }
            return true;
        }

        uint32_t GetRunningCount() const { return m_running.load(); }
        uint32_t GetN() const { return m_n; }

    private:
        void ElementEnded() {
            CLockGuard guard(&m_countLock);
            if (--m_running < m_n)
                m_slotFree.Set(true);
        }

        std::shared_ptr<TBaseCallBack> m_target;
        uint32_t m_n;
        CEventObject m_slotFree{true};
        std::atomic<bool> m_synchronous{false};
        std::atomic<uint32_t> m_running{0};
        CLockObject m_countLock;
    };

    // Takes ownership of a newly built call-back.
    static std::shared_ptr<TBaseCallBack> MakeCallBack(CCallBack* callBack) {
        return std::shared_ptr<TBaseCallBack>(callBack);
    }

    CAsynchQueueN(std::shared_ptr<TBaseCallBack> target, uint32_t n)
        : CAsynchQueue<T>(MakeCallBack(new CCallBack(std::move(target), n))) {}
};

} // namespace dez::tm
