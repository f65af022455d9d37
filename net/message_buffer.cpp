/*
 * Buffers delivered messages and forwards them from a repeating task. Process copies the header
 * into a record and appends it under the buffer's lock through the virtual Add. Each Execute swaps
 * the whole list out under that lock and calls the target outside it. CWrapperForRecentMsgFrom
 * overrides Add to replace earlier records of the same sender.
 */
#include "net/message_buffer.h"

#include <algorithm>

#include "foundation/string_format.h"
#include "runtime/task_manager.h"
#include "runtime/trace.h"

namespace dez::message {

CBufMessageHandler::CBufMessageHandler(std::shared_ptr<CMessageHandler> target, int64_t periodMs)
    : tm::CMonitorRepeatObject(periodMs), m_target(std::move(target)) {
    SetName("CBufMessageHandler");
    ConstructionDone();
}

CBufMessageHandler::~CBufMessageHandler() { StopRepeat(); }

void CBufMessageHandler::Process(std::shared_ptr<CMessage>& message, const CProcessHeader& header) {
    // The record is built before locking, so copying the header does not hold up other adders or
    // the period.
    auto record = std::make_shared<TBuf>(header, message);
    CLockGuard guard(&m_buffer);
    Add(std::move(record));
}

void CBufMessageHandler::Add(std::shared_ptr<TBuf> record) { m_buffer->push_back(std::move(record)); }

bool CBufMessageHandler::Execute() {
    TBufList records;
    {
        CLockGuard guard(&m_buffer);
        // Swapping leaves an empty buffer, so records added during the target calls wait for the
        // next period.
        records.swap(*m_buffer);
    }
    if (m_target)
        for (auto& record : records)
            m_target->Process(record->message, record->header);
    return true;
}

CWrapperForRecentMsgFrom::CWrapperForRecentMsgFrom(std::shared_ptr<CMessageHandler> target, int64_t periodMs)
    : CBufMessageHandler(std::move(target), periodMs) {
    SetName("CWrapperForRecentMsgFrom");
}

void CWrapperForRecentMsgFrom::Add(std::shared_ptr<TBuf> record) {
    const CAddress originator = record->header.GetSender();
    TBufList& buffer = Buffer();
    const size_t before = buffer.size();
    // Each Add leaves at most one record per sender, so this removes at most one. The counter
    // therefore rises by one per replaced message.
    buffer.erase(std::remove_if(buffer.begin(), buffer.end(),
                                [&](const std::shared_ptr<TBuf>& kept) { return kept->header.GetSender() == originator; }),
                 buffer.end());
    if (buffer.size() != before) {
        tm::TraceCounter("WrapperForRecentMsg: skipped %n messages", 1, false, 0, 2);
        const std::string from = Format("%s/%d", originator.host.c_str(), static_cast<int>(originator.port));
        Trace(TTraceParams(), "WrapperForRecentMsg: SKIPPED '%s' FROM '%s'", record->message->GetFullName().c_str(),
              from.c_str());
    }
    buffer.push_back(std::move(record));
}

} // namespace dez::message
