/*
 * Keeps the handler registry and dispatch of CMessageProcessor, and the CMessageProcessorSub
 * subsystem that owns it. Registering wraps each handler with its own or the default processor in
 * a CHandlerWithProcessor, stored in a per-category multimap keyed by type name. Dispatch finds
 * the category, then the type, under the registry lock and passes the message to each matching
 * entry in registration order. The subsystem adds a task manager first when the application lacks
 * one, then builds the processor around the asynchronous default processor; Stop empties the
 * registry.
 */
#include "net/message_processor.h"

#include "foundation/core/exception.h"
#include "foundation/core/never_destroyed.h"
#include "foundation/string_edit.h"
#include "foundation/type_name.h"
#include "runtime/application.h"
#include "runtime/trace.h"
#include "runtime/trace_prefix.h"
#include "runtime/task_manager.h"

namespace dez::message {

void detail::CDefaultMsgProcProxy::ExecuteUrgent(std::shared_ptr<CTask> task) {
    tm::CTaskManagerObj().Execute(std::move(task));
}

void CMessageProcessor::RegisterMessageHandler(const std::string& type, const std::string& category,
                                               std::shared_ptr<CMessageHandler> handler,
                                               std::shared_ptr<IMessageHandlerProcessor> processor) {
    // Built before the lock is taken; a null processor argument falls back to the default
    // processor given at construction.
    auto entry = std::make_shared<CHandlerWithProcessor>(std::move(handler),
                                                         processor ? std::move(processor) : m_defaultProcessor);
    CLockGuard guard(&m_handlers);
    // operator[] creates an empty slot for an unseen category and the next lines fill it, so a
    // category stays until Stop even if nothing else uses it.
    std::shared_ptr<THandlers>& handlers = (*m_handlers)[category];
    if (!handlers)
        handlers = std::make_shared<THandlers>();
    // A multimap inserts behind the equal keys: registration order.
    handlers->emplace(type, std::move(entry));
}

bool CMessageProcessor::HasHandler(const char* category, const char* type) {
    CLockGuard guard(&m_handlers);
    // find is used so that a query never creates a category; null category or type is looked up as
    // the empty string.
    auto it = m_handlers->find(category ? category : "");
    return it != m_handlers->end() && it->second->count(type ? type : "") != 0;
}

void CMessageProcessor::ProcessMessage(std::shared_ptr<CMessage>& message, const CProcessHeader& header) {
    if (!message)
        throw CException("Cannot process an empty message", 1);
    // The lock is held through the whole loop; with the default processor each Process only queues
    // a task, so the handlers run after the lock is released.
    CLockGuard guard(&m_handlers);
    auto it = m_handlers->find(message->GetCategory());
    if (it == m_handlers->end())
        throw CException("Category " + Quote(message->GetCategory(), '"', false) + " has been not found", 1);
    // Example: two handlers registered for category "a", type "t" give a range of two, visited in
    // the order they were registered.
    auto [first, last] = it->second->equal_range(message->GetTypeName());
    if (first == last)
        throw CException("Handler for message " + Quote(message->GetFullName(), '"', false) + " has been not found",
                         1);
    for (; first != last; ++first)
        first->second->Process(message, header);
}

void CMessageProcessor::Stop() {
    CBaseLogObject* log = application::GetLogObject();
    CTracePrefix prefix("CMessageProcessor::Stop", log);
    Trace(TTraceParams(), "CLEARING THE REPOSITORY...");
    CLockGuard guard(&m_handlers);
    // Afterwards every dispatch throws the category-not-found exception until handlers are
    // registered again.
    m_handlers->clear();
}

// The subsystem.

const std::string& GetMessageProcessorSubName() {
    // Function-local static: the class name is computed once, on the first call.
    static const TNeverDestroyed<std::string> name(GetClassName<CMessageProcessorSub>());
    return name.Get();
}

CMessageProcessorSub::CMessageProcessorSub() {
    application::CApplication& app = application::GetApplication();
    if (!app.GetSubsystem<tm::CTaskManagerSub>())
        app.AddSubsystem(new tm::CTaskManagerSub(), tm::GetTaskManagerSubName());
    m_processor = std::make_unique<CMessageProcessor>(std::make_shared<CDefaultMessageHandlerProcessor>());
}

CMessageProcessorSub::~CMessageProcessorSub() { m_processor.reset(); }

void CMessageProcessorSub::Register() {
    application::CApplication& app = application::GetApplication();
    // Checked by name, so repeated calls add at most one subsystem.
    if (!app.FindSubsystemByName(GetMessageProcessorSubName()))
        app.AddSubsystem(new CMessageProcessorSub(), GetMessageProcessorSubName());
}

std::shared_ptr<CMessageProcessorSub> GetMessageProcessorSub() {
    auto sub = application::GetApplication().GetSubsystem<CMessageProcessorSub>();
    if (!sub)
        throw application::EInvalidSubsystem(GetMessageProcessorSubName());
    return sub;
}

} // namespace dez::message
