/*
 * Runs tasks and tracks their children. Run turns a false Execute or any exception into WhenError.
 * A child task enters its parent's map when it is constructed and leaves when it is destroyed. The
 * parent's destructor polls that map through WaitForChildTasks, so children end before the
 * parent's own members go.
 */
#include "runtime/task.h"

#include <exception>
#include <vector>

#include "runtime/log_item.h"
#include "runtime/log_object.h"
#include "runtime/next_id.h"
#include "runtime/sync/sleep.h"
#include "runtime/sync/timer.h"
#include "runtime/trace.h"

namespace dez {

CIDObject::CIDObject() : m_id(application::GetNextID()) {}

CTask::CTask(const std::string& name) : m_name(name) {}

CTask::~CTask() { WaitForChildTasks(4294967295LL); }

void CTask::Run() {
    try {
        if (!Execute())
            WhenError();
        // A true Execute ends here, and WhenError runs only for a false result.
        return;
    } catch (const std::exception& e) {
        SetErrorText(e.what(), 1);
        TTraceParams params(3);
        params.level = 1;
        Trace(params, "CTask::Run '%s': %s", m_name.c_str(), e.what());
        WhenError();
        return;
    } catch (...) {
        // An unknown exception is only recorded inside the catch; logging it happens in the second
        // try, so a failure while logging falls back to WriteLogItem instead of escaping Run.
        SetErrorText("Unknown error in the task " + m_name, 1);
    }
    try {
        CLogItem item(1, "CTask::Run(): Unknown error in the task %t", 31);
        item.SetParam("t", m_name);
        application::Log(item);
        WhenError();
    } catch (...) {
        WriteLogItem(2, "CTask::Run(): UNKNOWN EXCEPTION", 32);
    }
}

CTask::TChildMap CTask::GetChildTasks() {
    CLockGuard guard(&m_childTasks);
    // Returns a copy, so callers iterate without holding the map's lock.
    return *m_childTasks;
}

bool CTask::WaitForChildTasks(int64_t timeoutMs) {
    CTimer timer(timeoutMs);
    TChildMap children = GetChildTasks();
    if (children.empty())
        return true;
    // Polls once a second. With a 3000 ms time-out the loop runs while elapsed is at most 3000,
    // and one last check after it decides the result.
    while (timer.GetElapsed() <= timeoutMs) {
        Trace(TTraceParams(), "'%s': WAITING FOR %d CHILD TASKS IN '%p', timeout=%dms", m_name.c_str(),
              static_cast<int>(children.size()), static_cast<void*>(this), static_cast<int32_t>(timeoutMs));
        for (const auto& [id, child] : children)
            Trace(TTraceParams(), "...task '%s' is still running", child->GetName().c_str());
        // Dropping the snapshot before sleeping releases its shared pointers, so finished children
        // are not kept alive during the wait.
        children.clear();
        Sleep(1000);
        children = GetChildTasks();
        if (children.empty())
            return true;
    }
    children = GetChildTasks();
    if (children.empty())
        return true;
    TTraceParams params(2);
    params.level = 1;
    Trace(params, "THERE ARE STILL %d NOT FINISHED CHILD PROCESSES IN %p", static_cast<int>(children.size()),
          static_cast<void*>(this));
    return false;
}

CChildTask::CChildTask(std::shared_ptr<CTask> work, CTask* parent)
    : CTask("***CProcess::CChildTask for " + work->GetName()), m_work(std::move(work)), m_parent(parent) {
    // The map is keyed by the work's id, so registering the same work twice keeps only the first
    // entry, and the first child destroyed erases it.
    CLockGuard guard(&m_parent->m_childTasks);
    m_parent->m_childTasks->emplace(m_work->GetId(), m_work);
}

CChildTask::~CChildTask() {
    {
        CLockGuard guard(&m_parent->m_childTasks);
        m_parent->m_childTasks->erase(m_work->GetId());
    }
    // The work is released only after it has left the parent's map.
    m_work.reset();
}

bool CChildTask::Execute() {
    m_work->Run();
    return true;
}

} // namespace dez
