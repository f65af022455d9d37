/*
 * Keeps the process-wide application list, the configuration creator and the construction hooks,
 * and implements construction, the stop sequence and the subsystem registry. Construction
 * registers the object and makes it current before running the hooks and the creator, and
 * unregisters it if any of them throws. Stop runs WhenStop, saves the configuration, stops
 * subsystems newest first, clears the configuration source, then destroys the subsystems newest
 * first. The free functions act on whichever application is current, the newest registered one
 * still alive.
 */
#include "runtime/application.h"

#include <algorithm>
#include <mutex>

#include "foundation/core/clock.h"
#include "foundation/core/never_destroyed.h"
#include "foundation/string_paths.h"
#include "runtime/next_id.h"
#include "runtime/sync/stop_query.h"
#include "runtime/trace.h"
#include "runtime/trace_prefix.h"

namespace dez::application {

namespace {

// The instance list. Readers only load the current pointer; the list is
// changed under a mutex of its own so that two threads building
// applications cannot corrupt it. Built on first use and never destroyed,
// so that an application held by a static object of any file can enter
// and leave it, before main as well as at exit.
struct TInstances {
    std::mutex mutex;
    std::vector<CApplication*> list;
};
TInstances& Instances() {
    static TNeverDestroyed<TInstances> instances;
    return instances.Get();
}
// Read by the free functions without the list mutex. It is stored only under that mutex, and
// always as the list's last element or null.
std::atomic<CApplication*> g_current{nullptr};

// Removes the application from the instance list; the previous one (if
// any) becomes current again.
void Unregister(CApplication* app) {
    TInstances& instances = Instances();
    std::lock_guard<std::mutex> guard(instances.mutex);
    auto& list = instances.list;
    list.erase(std::remove(list.begin(), list.end(), app), list.end());
    g_current.store(list.empty() ? nullptr : list.back());
    // The stop query installed by the constructors is removed only when the last application
    // leaves.
    if (list.empty())
        SetStopQuery(nullptr);
}

std::atomic<TConfigCreator> g_configCreator{nullptr};
// One slot per step. The enum values 4 to 9 index it directly, so the array must stay larger than
// the highest step value.
std::atomic<TConstructionHook> g_hooks[10];

// Id source for GetNextID while no application exists.
std::atomic<int64_t> g_processIds{0};

// A plain function, as SetStopQuery takes. It follows whichever application is current, not the
// one that installed it.
bool QueryStopping() { return IsStopping(); }

void RunHook(EConstructionStep step, CApplication& app) {
    if (TConstructionHook hook = g_hooks[static_cast<int>(step)].load())
        hook(app);
}

} // namespace

void SetConfigCreator(TConfigCreator creator) { g_configCreator.store(creator); }
TConfigCreator GetConfigCreator() { return g_configCreator.load(); }

TConstructionHook SetConstructionHook(EConstructionStep step, TConstructionHook hook) {
    return g_hooks[static_cast<int>(step)].exchange(hook);
}

// Registration comes first, so hooks and the creator can reach the object through GetApplication.
// The single-instance test and the push share one lock, so two constructions cannot both pass. The
// start time is in whole seconds, truncated from the millisecond clock.
CApplication::CApplication(bool constructionComplete, bool singleInstance)
    : m_startTime(GetCurrentTimeMs() / 1000) {
    {
        TInstances& instances = Instances();
        std::lock_guard<std::mutex> guard(instances.mutex);
        // Any live application blocks it, not only single-instance ones.
        if (singleInstance && !instances.list.empty())
            throw CException("Only one instance of the Application is allowed", 1);
        instances.list.push_back(this);
        g_current.store(this);
        m_registered = 1;
    }
    SetStopQuery(&QueryStopping);
    try {
        RunHook(EConstructionStep::Permissions, *this);
        RunHook(EConstructionStep::DataTypes, *this);
        RunHook(EConstructionStep::CfgClass, *this);
        // Runs in the step 7 place, between CfgClass and BuiltInMethods. A null creator leaves
        // m_config empty, and the stop steps for it are skipped.
        if (TConfigCreator creator = g_configCreator.load())
            m_config = creator();
        RunHook(EConstructionStep::BuiltInMethods, *this);
        RunHook(EConstructionStep::ContainerMethods, *this);
    } catch (...) {
        // The destructor does not run for a failed constructor: leave the
        // instance list as it was.
        ClearSubsystems();
        Unregister(this);
        throw;
    }
    m_constructionComplete = constructionComplete;
}

CApplication::~CApplication() {
    // The source is cleared before the subsystems go, the same order Stop uses.
    if (m_config)
        m_config->ClearSource();
    ClearSubsystems();
    if (m_registered)
        Unregister(this);
    m_config.reset();
}

void CApplication::Stop() {
    CTracePrefix prefix("CApplication::Stop", 1, &m_logObject);
    // Set first, so IsStopping reports true to subsystems and queue tasks while the rest of the
    // sequence runs.
    m_stopping.exchange(1);

    TTraceParams params;
    Trace(params, "----###----###----WhenStop virtual...");
    WhenStop();

    Trace(params, "----###----###----Saving configuration source...");
    if (m_config) {
        CError error;
        // A failed save is only traced; the stop sequence goes on.
        if (!m_config->SaveConfig(error)) {
            TTraceParams failed(3);
            failed.level = 1;
            Trace(failed, "%s", error.GetText());
        }
    }

    std::vector<std::shared_ptr<CSubsystem>> order;
    {
        CLockGuard guard(&m_subsystems);
        // Stopping works on a copy taken under the lock, so StopSubsystem runs without the
        // registry locked.
        order = m_subsystemOrder;
    }
    Trace(params, "----###----###----Stopping %d subsystems...", static_cast<int>(order.size()));
    // Newest first: with A added before B, B stops before A.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        (*it)->StopSubsystem();
    // Drops these copies, so that ClearSubsystems below holds the last references this function
    // kept.
    order.clear();

    Trace(params, "----###----###----Clear configuration sources...");
    if (m_config)
        m_config->ClearSource();

    Trace(params, "----###----###----Clearing subsystems...");
    ClearSubsystems();

    TTraceParams stopped;
    stopped.level = 1;
    Trace(stopped, "APPLICATION HAS STOPPED");
}

void CApplication::AddSubsystem(CSubsystem* subsystem, const std::string& name) {
    // Adding a name twice replaces the map entry, but both objects stay in the order list, so both
    // are stopped and destroyed.
    std::shared_ptr<CSubsystem> shared(subsystem);
    CLockGuard guard(&m_subsystems);
    (*m_subsystems)[name] = shared;
    m_subsystemOrder.push_back(std::move(shared));
}

std::shared_ptr<CSubsystem> CApplication::FindSubsystemByName(const std::string& name) {
    CLockGuard guard(&m_subsystems);
    auto it = m_subsystems->find(name);
    return it == m_subsystems->end() ? nullptr : it->second;
}

void CApplication::ClearSubsystems() {
    // Pops one subsystem per pass, releasing the lock between destructions; the newest goes first.
    for (;;) {
        std::shared_ptr<CSubsystem> last;
        {
            CLockGuard guard(&m_subsystems);
            if (m_subsystemOrder.empty())
                break;
            last = std::move(m_subsystemOrder.back());
            m_subsystemOrder.pop_back();
            // A linear search by pointer, because the map is keyed by name. An entry replaced by a
            // later add under the same name is not found, so it is destroyed without a trace line.
            for (auto it = m_subsystems->begin(); it != m_subsystems->end(); ++it) {
                if (it->second != last)
                    continue;
                // Copied, so the trace and the erase do not use the key of the node being erased.
                std::string name = it->first;
                Trace(TTraceParams(), "~~~ ~~~ Clearing subsystem \"%s\"", name.c_str());
                m_subsystems->erase(name);
                break;
            }
        }
        // Destroyed outside the registry lock: a subsystem that stops threads
        // in its destructor must not wait for a task that looks one up.
        last.reset();
    }
}

// Derived from the virtual GetModuleFileName, which the base class leaves empty.
std::string CApplication::GetApplicationPath() { return GetFileDir(ToSlashes(GetModuleFileName())); }

CApplication* GetApplicationPtr() { return g_current.load(); }

CApplication& GetApplication() {
    CApplication* app = g_current.load();
    if (!app)
        throw CException("Application object has been not defined", 1);
    return *app;
}

bool IsStopping() {
    CApplication* app = g_current.load();
    return !app || app->IsStopping();
}

void RequestStop() {
    if (CApplication* app = g_current.load())
        app->RequestStop();
}

void StopApplication() {
    if (CApplication* app = g_current.load())
        app->Stop();
}

void SetTraceLevel(uint32_t level) {
    if (CApplication* app = g_current.load())
        app->SetTraceLevel(level);
}

std::string GetApplicationPathOrEmpty() {
    CApplication* app = g_current.load();
    return app ? app->GetApplicationPath() : std::string();
}

int64_t GetNextID() {
    if (CApplication* app = g_current.load())
        return app->GetIdSequence().Next();
    // Without an application, ids count 1, 2, 3 from a process-wide counter independent of any
    // application's sequence.
    return g_processIds.fetch_add(1) + 1;
}

} // namespace dez::application
