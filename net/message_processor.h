// The message processor: the process's one registry of message categories
// and creators (CMessageProvider) and of handlers keyed by (category, type
// name). Dispatch hands each (handler, message) pair to a delivery task:
// priorities 0, 127 and 128 go through a pool that runs at most 100
// deliveries at once, 129 and 255 straight to the task manager. The
// processor belongs to the application subsystem CMessageProcessorSub.
// Locks: the registry lock (recursive) guards the handler maps; dispatch
// takes only it and under it only queues one task per handler. The
// provider lock is separate; registration through the template takes the
// provider lock, releases it, then takes the registry lock.
// Failures: CException (1) "Category "<c>" has been not found" and
// "Handler for message "<c:t>" has been not found" from dispatch; the
// subsystem lookup throws EInvalidSubsystem.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "foundation/string_edit.h"
#include "net/message.h"
#include "net/message_category.h"
#include "net/message_handler.h"
#include "net/process_header.h"
#include "runtime/subsystem.h"
#include "runtime/sync/critical.h"
#include "runtime/task.h"
#include "runtime/task_pool.h"

namespace dez::message {

class IMessageHandlerProcessor {
public:
    virtual void Process(std::shared_ptr<CMessageHandler>& handler, std::shared_ptr<CMessage>& message,
                         const CProcessHeader& header) = 0;
    virtual ~IMessageHandlerProcessor() = default;
};

namespace detail {

// Where the urgent deliveries go: the task manager's own executor.
struct CDefaultMsgProcProxy {
    static void ExecuteUrgent(std::shared_ptr<CTask> task);
};

} // namespace detail

template <typename Proxy = detail::CDefaultMsgProcProxy>
class CAsynchMessageHandlerProcessor : public IMessageHandlerProcessor {
public:
    // One delivery: the handler's Process with the message and a copy of
    // the header.
    class CMessageProcessTask : public CTask {
    public:
        CMessageProcessTask(std::shared_ptr<CMessage> message, const CProcessHeader& header,
                            std::shared_ptr<CMessageHandler> handler)
            : CTask(MakeName(*message)), m_message(std::move(message)), m_header(header),
              m_handler(std::move(handler)) {}

        bool Execute() override {
            m_handler->Process(m_message, m_header);
            return true;
        }

        static std::string MakeName(const CMessage& message) {
            return "CMessageProcessTask for " + Quote(message.GetFullName(), '"', false);
        }

    private:
        std::shared_ptr<CMessage> m_message;
        CProcessHeader m_header;
        std::shared_ptr<CMessageHandler> m_handler;
    };

    void Process(std::shared_ptr<CMessageHandler>& handler, std::shared_ptr<CMessage>& message,
                 const CProcessHeader& header) override {
        auto task = std::make_shared<CMessageProcessTask>(message, header, handler);
        if (message->GetPriority() > 128)
            Proxy::ExecuteUrgent(std::move(task));
        else
            m_pool.Execute(std::move(task));
    }

    tm::CTaskPool& GetPool() { return m_pool; }

private:
    tm::CTaskPool m_pool{tm::CTaskPool::DefaultN};
};

using CDefaultMessageHandlerProcessor = CAsynchMessageHandlerProcessor<>;

class CMessageProcessor : public CMessageProvider {
public:
    using THandlers = std::multimap<std::string, std::shared_ptr<CMessageHandler>>;
    using TRegistry = std::map<std::string, std::shared_ptr<THandlers>>;

    // What the registry stores: the user's handler and its processor.
    class CHandlerWithProcessor : public CMessageHandler {
    public:
        CHandlerWithProcessor(std::shared_ptr<CMessageHandler> handler,
                              std::shared_ptr<IMessageHandlerProcessor> processor)
            : m_handler(std::move(handler)), m_processor(std::move(processor)) {}

        // Nothing for an entry without handler (it only marks a handled kind).
        void Process(std::shared_ptr<CMessage>& message, const CProcessHeader& header) override {
            if (m_handler && m_processor)
                m_processor->Process(m_handler, message, header);
        }

        const std::shared_ptr<CMessageHandler>& GetHandler() const { return m_handler; }

    private:
        std::shared_ptr<CMessageHandler> m_handler;
        std::shared_ptr<IMessageHandlerProcessor> m_processor;
    };

    explicit CMessageProcessor(std::shared_ptr<IMessageHandlerProcessor> defaultProcessor)
        : m_defaultProcessor(std::move(defaultProcessor)) {}

    // Appends the handler under (category, type) with the given processor,
    // or the default one.
    void RegisterMessageHandler(const std::string& type, const std::string& category,
                                std::shared_ptr<CMessageHandler> handler,
                                std::shared_ptr<IMessageHandlerProcessor> processor = nullptr);
    bool HasHandler(const char* category, const char* type);
    void ProcessMessage(std::shared_ptr<CMessage>& message, const CProcessHeader& header);
    // Removes every category with its handlers; creators stay.
    void Stop();

    const std::shared_ptr<IMessageHandlerProcessor>& GetDefaultProcessor() const { return m_defaultProcessor; }

    // Registers class T (its creator under the given type and category, or
    // the class's own) and then the handler for that kind.
    template <typename T>
    static void RegisterMessageHandler(CMessageProcessor& processor, std::shared_ptr<CMessageHandler> handler,
                                       const std::string& type = {}, const std::string& category = {},
                                       std::shared_ptr<IMessageHandlerProcessor> handlerProcessor = nullptr) {
        std::string typeName = type;
        std::string categoryName = category;
        {
            T sample;
            if (typeName.empty())
                typeName = sample.GetTypeName();
            if (categoryName.empty())
                categoryName = sample.GetCategory();
        }
        {
            CLockGuard guard(&processor.GetProviderLock());
            std::shared_ptr<CCategoryCreator> creator = processor.FindCategoryCreator(categoryName.c_str());
            if (!creator)
                creator = processor.RegisterCategory(categoryName.c_str(), std::make_shared<CCategoryCreator>());
            creator->RegisterMessage(std::make_shared<CMessageCreatorT<T>>(typeName, categoryName));
        }
        processor.RegisterMessageHandler(typeName, categoryName, std::move(handler), std::move(handlerProcessor));
    }

private:
    std::shared_ptr<IMessageHandlerProcessor> m_defaultProcessor;
    CCriticalObject<TRegistry, CLockObject> m_handlers;
};

class CMessageProcessorSub : public application::CSubsystem {
public:
    // Makes sure the application has a task manager first.
    CMessageProcessorSub();
    ~CMessageProcessorSub() override;

    void StopSubsystem() override { m_processor->Stop(); }
    CMessageProcessor& GetProcessor() { return *m_processor; }

    // Adds one to the current application when it has none.
    static void Register();

private:
    std::unique_ptr<CMessageProcessor> m_processor;
};

// The current application's subsystem; throws EInvalidSubsystem without one.
std::shared_ptr<CMessageProcessorSub> GetMessageProcessorSub();
const std::string& GetMessageProcessorSubName();

} // namespace dez::message
