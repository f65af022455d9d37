// Tasks: the unit of work of the system. A task has a name, a process-unique
// id and an error state; Run calls the virtual Execute on the calling thread
// and turns every exception into the error state, a trace and WhenError.
// Tasks are shared through shared pointers; the same task may run on several
// threads at once when it is queued more than once, so Execute must allow
// for that. Child tasks are work started on behalf of a task: they are
// listed in its child map (under the map's own lock) until they end, and a
// task waits for them before it is destroyed. A class whose children use its
// own fields must wait for them in its own destructor, before those fields
// go.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "foundation/type_name.h"
#include "runtime/state_object.h"
#include "runtime/sync/critical.h"

namespace dez {

class CTask : public CStateBaseObject, public CIDObject {
public:
    using TChildMap = std::map<int64_t, std::shared_ptr<CTask>>;

    explicit CTask(const std::string& name);
    ~CTask() override;

    virtual bool Execute() { return true; }
    virtual void WhenError() {}

    // Never lets an exception out.
    void Run();
    // True when no child remains within the time-out.
    bool WaitForChildTasks(int64_t timeoutMs);
    TChildMap GetChildTasks();

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    int64_t GetId() const { return GetID(); }

private:
    friend class CChildTask;

    std::string m_name;
    CCriticalObject<TChildMap> m_childTasks;
};

// Runs a piece of work for a parent; listed in the parent's child map from
// construction to destruction.
class CChildTask : public CTask {
public:
    CChildTask(std::shared_ptr<CTask> work, CTask* parent);
    ~CChildTask() override;

    bool Execute() override;

private:
    std::shared_ptr<CTask> m_work;
    CTask* m_parent;
};

// A task bound to an object; group tasks find an object's tasks by it.
class CAbstractMethodTask : public CTask {
public:
    CAbstractMethodTask() : CTask("CAbstractMethodTask") {}

    virtual void* GetObject() = 0;
    virtual bool IsEqual(CAbstractMethodTask* other) = 0;
};

template <typename T>
class CMethodTask : public CAbstractMethodTask {
public:
    using TMethod = bool (T::*)();

    CMethodTask(T* object, TMethod method, const std::string& name = {}) : m_object(object), m_method(method) {
        SetName(name.empty() ? std::string("CMethodTask") : name);
    }

    bool Execute() override { return (m_object->*m_method)(); }
    void* GetObject() override { return m_object; }
    bool IsEqual(CAbstractMethodTask* other) override {
        auto* same = dynamic_cast<CMethodTask<T>*>(other);
        return same && same->m_object == m_object && same->m_method == m_method;
    }

private:
    T* m_object;
    TMethod m_method;
};

template <typename F>
class CFuncTask : public CTask {
public:
    explicit CFuncTask(F func, const std::string& name = "CFuncTask") : CTask(name), m_func(std::move(func)) {}

    bool Execute() override {
        m_func();
        return true;
    }

private:
    F m_func;
};

template <typename F>
std::shared_ptr<CTask> MakeFuncTask(F func, const std::string& name = "CFuncTask") {
    return std::make_shared<CFuncTask<F>>(std::move(func), name);
}

// A task that works for an owner; named after the owner's type.
template <typename T>
class CTaskObject : public CTask {
public:
    explicit CTaskObject(T* owner) : CTask(GetTypeName<T>()), m_owner(owner) {}

    T* GetOwner() const { return m_owner; }

private:
    T* m_owner;
};

// A shared pointer that does not own: for objects that register themselves
// and remove themselves before they are destroyed.
template <typename T>
std::shared_ptr<T> NonOwning(T* object) {
    return std::shared_ptr<T>(object, [](T*) {});
}

} // namespace dez
