// Time-out handlers: the waiting end of a request. A handler registered
// under an id in a processor is completed once, by its answer, by its
// time-out ("Time out", on a worker) or by the application's stop
// ("Stopping"); the first completion wins and later ones are ignored. The
// processor is a periodic monitor object that completes expired handlers and
// forgets completed ones on each pass, under its own lock; Complete itself
// takes no lock. Waiters wait on the handler's event, which also gives up
// within a second once the application stops.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

#include "foundation/core/error.h"
#include "runtime/monitor.h"
#include "runtime/sync/critical.h"
#include "runtime/sync/event.h"
#include "runtime/sync/timer.h"
#include "runtime/task.h"

namespace dez {

class CTimeOutHandler : public CTimer {
public:
    explicit CTimeOutHandler(int64_t timeoutMs)
        : CTimer(timeoutMs), m_event(std::make_shared<application::CEventObject>(false)) {}

    virtual void OnComplete(const CError&) {}

    CError GetResult() const { return m_result.Get(); }
    const std::shared_ptr<application::CEventObject>& GetEvent() const { return m_event; }
    bool IsCompleted() const { return m_event->GetEvent().GetState(); }

private:
    friend class CTimeOutHandlerProcessor;

    CCriticalValue<CError> m_result{CError()};
    std::shared_ptr<application::CEventObject> m_event;
    std::atomic<bool> m_completed{false};
};

class CTimeOutHandlerProcessor : public tm::CMonitorRepeatObject {
public:
    class CHandlerTimeOutTask : public CTaskObject<CTimeOutHandlerProcessor> {
    public:
        CHandlerTimeOutTask(CTimeOutHandlerProcessor* owner, std::shared_ptr<CTimeOutHandler> handler)
            : CTaskObject<CTimeOutHandlerProcessor>(owner), m_handler(std::move(handler)) {
            SetName("CHandlerTimeOutTask");
        }
        bool Execute() override;

    private:
        std::shared_ptr<CTimeOutHandler> m_handler;
    };

    explicit CTimeOutHandlerProcessor(int64_t periodMs) : tm::CMonitorRepeatObject(periodMs) { ConstructionDone(); }
    ~CTimeOutHandlerProcessor() override;

    bool Execute() override;

    std::shared_ptr<CTimeOutHandler> AddHandler(int64_t id, std::shared_ptr<CTimeOutHandler> handler);
    std::shared_ptr<CTimeOutHandler> FindHandler(int64_t id);
    // Only the first completion of a handler counts.
    static void Complete(const std::shared_ptr<CTimeOutHandler>& handler, const CError& result, bool notify);
    void CompleteAll(const CError& result);
    size_t GetHandlersNumber() { return m_handlers.GetSize(); }

private:
    CCriticalObject<std::map<int64_t, std::shared_ptr<CTimeOutHandler>>> m_handlers;
};

} // namespace dez
