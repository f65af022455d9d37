// Message handlers: what the processor hands a delivered message to, with
// the process header it came with. TMethodHandler calls a member function
// of an object with the message cast to its class. The object is held
// weakly: deliveries already queued may run after the object's owner has
// stopped and destroyed it, and such a delivery is dropped with a trace
// instead of calling into a freed object.
// Threads: Process runs on delivery tasks, several at once, also for the
// same handler; handlers lock their own state. Exceptions of a handler end
// only its own delivery (the task framework traces them).
#pragma once

#include <memory>

#include "net/message.h"
#include "net/process_header.h"
#include "runtime/trace.h"

namespace dez::message {

class CMessageHandler {
public:
    CMessageHandler() = default;
    CMessageHandler(const CMessageHandler&) = delete;
    CMessageHandler& operator=(const CMessageHandler&) = delete;
    virtual ~CMessageHandler() = default;

    virtual void Process(std::shared_ptr<CMessage>& message, const CProcessHeader& header) {
        if (message)
            Handle(*message, header);
    }
    virtual void Handle(CMessage&, const CProcessHeader&) {}
};

class CPointerMethodHandler : public CMessageHandler {};

template <typename O>
class CObjectMethodHandler : public CPointerMethodHandler {
public:
    explicit CObjectMethodHandler(const std::shared_ptr<O>& object) : m_object(object) {}

    // Empty once the object is gone.
    std::shared_ptr<O> GetObject() const { return m_object.lock(); }

protected:
    // The trace of a delivery whose object is gone.
    static void TraceGone(const CMessage& message) {
        TTraceParams params(MarkerWarning);
        params.level = 2;
        Trace(params, "Handler object of message %s has gone: delivery dropped", message.GetFullName().c_str());
    }

private:
    std::weak_ptr<O> m_object;
};

template <typename O, typename M>
class TMethodHandler : public CObjectMethodHandler<O> {
public:
    using TMethod = void (O::*)(M&, const CProcessHeader&);

    TMethodHandler(const std::shared_ptr<O>& object, TMethod method)
        : CObjectMethodHandler<O>(object), m_method(method) {}

    // No type test: the registry delivers only the kinds whose creator
    // builds an M.
    void Handle(CMessage& message, const CProcessHeader& header) override {
        std::shared_ptr<O> object = this->GetObject();
        if (!object) {
            this->TraceGone(message);
            return;
        }
        (object.get()->*m_method)(static_cast<M&>(message), header);
    }

    TMethod GetMethod() const { return m_method; }

private:
    TMethod m_method;
};

template <typename O, typename M>
std::shared_ptr<TMethodHandler<O, M>> MakeMethodHandler(const std::shared_ptr<O>& object,
                                                        void (O::*method)(M&, const CProcessHeader&)) {
    return std::make_shared<TMethodHandler<O, M>>(object, method);
}

} // namespace dez::message
