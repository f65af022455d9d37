/*
 * Keeps time-out handlers by id and finishes them from a periodic pass. Each Execute pass runs
 * under the map's lock. When the application is stopping, the pass completes every handler with
 * "Stopping" without notifying it. Otherwise it hands each expired handler to a child task that
 * completes it with "Time out" and notifies it. It then erases the handlers it dispatched or found
 * completed. Complete is the one finishing path for every caller, and it relies on the handler's
 * atomic flag rather than on the map's lock.
 */
#include "runtime/time_out_handler.h"

#include <set>

#include "runtime/application.h"
#include "runtime/task_manager.h"
#include "runtime/trace.h"

namespace dez {

bool CTimeOutHandlerProcessor::CHandlerTimeOutTask::Execute() {
    // The task's own shared pointer keeps the handler alive after the pass has erased it from the
    // map.
    CTimeOutHandlerProcessor::Complete(m_handler, CError("Time out", 1), true);
    return true;
}

CTimeOutHandlerProcessor::~CTimeOutHandlerProcessor() {
    // No pass may reach this object once its own fields start to go.
    StopRepeat();
    WaitForChildTasks(4294967295LL);
}

std::shared_ptr<CTimeOutHandler> CTimeOutHandlerProcessor::AddHandler(int64_t id,
                                                                       std::shared_ptr<CTimeOutHandler> handler) {
    CLockGuard guard(&m_handlers);
    (*m_handlers)[id] = handler;
    return handler;
}

std::shared_ptr<CTimeOutHandler> CTimeOutHandlerProcessor::FindHandler(int64_t id) {
    CLockGuard guard(&m_handlers);
    auto it = m_handlers->find(id);
    return it == m_handlers->end() ? nullptr : it->second;
}

void CTimeOutHandlerProcessor::Complete(const std::shared_ptr<CTimeOutHandler>& handler, const CError& result,
                                        bool notify) {
    // exchange returns the previous flag, so of two racing callers only the one that flips it from
    // false goes on; a null handler is ignored.
    if (!handler || handler->m_completed.exchange(true))
        return;
    if (notify)
        handler->OnComplete(result);
    // The result is stored before the event is set, so a waiter woken by the event reads this
    // result.
    handler->m_result.Set(result);
    handler->m_event->Set(true);
}

void CTimeOutHandlerProcessor::CompleteAll(const CError& result) {
    CLockGuard guard(&m_handlers);
    for (const auto& [id, handler] : *m_handlers)
        Complete(handler, result, false);
    m_handlers->clear();
}

bool CTimeOutHandlerProcessor::Execute() {
    CLockGuard guard(&m_handlers);
    std::set<int64_t> processed;
    for (const auto& [id, handler] : *m_handlers) {
        if (application::IsStopping()) {
            Complete(handler, CError("Stopping", 1), false);
        } else if (handler->IsExpired()) {
            tm::ExecuteChildTask(this, std::make_shared<CHandlerTimeOutTask>(this, handler));
            processed.insert(id);
        }
        if (handler->IsCompleted())
            processed.insert(id);
    }
    if (!processed.empty()) {
        Trace(TTraceParams(), "CTimeOutHandlerProcessor: REMOVING %d PROCESSED HANDLERS FROM %d",
              static_cast<int>(processed.size()), static_cast<int>(m_handlers->size()));
        for (int64_t id : processed)
            m_handlers->erase(id);
    }
    return true;
}

} // namespace dez
