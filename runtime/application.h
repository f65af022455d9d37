// The application object: the process-wide root through which the other
// parts find their shared state (subsystems, configuration, log object,
// trace settings, version map, id sequence, stopping flag). Each object
// enters a process-wide instance list when built; the current application
// is the last one, and the free functions below reach it from any thread.
// The subsystem map and order share one recursive lock; the trace level and
// stopping flag are atomics read without a lock; each other setting has a
// lock of its own. Failures: a second single-instance application and
// GetApplication without one throw CException (code 1).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/factory.h"
#include "foundation/sequence.h"
#include "foundation/type_name.h"
#include "runtime/app_config.h"
#include "runtime/dyn_link_provider.h"
#include "runtime/log_object.h"
#include "runtime/module_version.h"
#include "runtime/subsystem.h"
#include "runtime/sync/critical.h"

namespace dez::application {

class CApplication;

// The registrations of the values layer run inside the constructor, in
// this order, around the creation of the configuration. Each step has one
// hook that the layer installs before main; an empty hook is skipped.
enum class EConstructionStep {
    Permissions = 4,
    DataTypes = 5,
    CfgClass = 6,
    // Step 7 creates the configuration (SetConfigCreator).
    BuiltInMethods = 8,
    ContainerMethods = 9,
};
using TConstructionHook = void (*)(CApplication&);
// Returns the hook it replaces, so that a test can put it back.
TConstructionHook SetConstructionHook(EConstructionStep step, TConstructionHook hook);

class CApplication : public CFactory {
public:
    using TSubsystemMap = CCriticalObject<std::map<std::string, std::shared_ptr<CSubsystem>>, CLockObject>;

    explicit CApplication(bool constructionComplete = true, bool singleInstance = false);
    ~CApplication() override;

    virtual std::string GetModuleFileName() { return {}; }
    virtual void WhenStop() {}
    virtual void GetModuleVersionInfo(TVersionMap& map) { dez::CModuleVersion::AddLibraryDefaults(map); }

    // The stop sequence; callable more than once.
    void Stop();

    // Takes ownership of a newly created subsystem.
    void AddSubsystem(CSubsystem* subsystem, const std::string& name);
    std::shared_ptr<CSubsystem> FindSubsystemByName(const std::string& name);
    // Empty when the name is missing or holds another class; never throws.
    template <typename T>
    std::shared_ptr<T> GetSubsystem() {
        return std::dynamic_pointer_cast<T>(FindSubsystemByName(GetClassName<T>()));
    }
    template <typename T>
    std::shared_ptr<T> FindSubsystem() {
        return GetSubsystem<T>();
    }
    void ClearSubsystems();
    std::string GetApplicationPath();

    CSequence& GetIdSequence() { return m_idSequence; }
    CcoutLogObject& GetLogObject() { return m_logObject; }
    uint32_t GetTraceLevel() const { return m_traceLevel.load(std::memory_order_relaxed); }
    void SetTraceLevel(uint32_t level) { m_traceLevel.exchange(level); }
    bool IsStructuredOutput() const { return m_structuredOutput.Get(); }
    void SetStructuredOutput(bool on) { m_structuredOutput.Set(on); }
    std::string GetTimeFormat() const { return m_timeFormat.Get(); }
    void SetTimeFormat(const std::string& format) { m_timeFormat.Set(format); }
    bool IsColouredOutput() const { return m_colouredOutput.Get(); }
    void SetColouredOutput(bool on) { m_colouredOutput.Set(on); }
    bool IsStopping() const { return m_stopping.load() != 0; }
    void RequestStop() { m_stopping.exchange(1); }
    bool IsConstructionComplete() const { return m_constructionComplete; }
    CCriticalObject<TVersionMap, CLockObject>& GetVersionMap() { return m_versionMap; }
    CDynLinkProvider& GetDynLinkProvider() { return m_dynamicLibraries; }
    int64_t GetStartTime() const { return m_startTime; }
    std::shared_ptr<IAppConfig> GetConfig() const { return m_config; }

protected:
    // Derived classes pass false to the constructor and set it last.
    void SetConstructionComplete(bool complete) { m_constructionComplete = complete; }

private:
    CSequence m_idSequence{0};
    CcoutLogObject m_logObject;
    std::atomic<uint32_t> m_traceLevel{1};
    CCriticalValue<bool> m_structuredOutput{false};
    CCriticalValue<std::string> m_timeFormat{"hh:mi:ss.TTT"};
    CCriticalValue<bool> m_colouredOutput{false};
    CDynLinkProvider m_dynamicLibraries;
    bool m_constructionComplete = false;
    TSubsystemMap m_subsystems;
    std::vector<std::shared_ptr<CSubsystem>> m_subsystemOrder;
    std::atomic<uint8_t> m_stopping{0};
    uint8_t m_registered = 0;
    CCriticalObject<TVersionMap, CLockObject> m_versionMap;
    int64_t m_startTime;
    std::shared_ptr<IAppConfig> m_config;
};

// Null when there is no application.
CApplication* GetApplicationPtr();
// Throws CException "Application object has been not defined" (code 1).
CApplication& GetApplication();
// True without an application.
bool IsStopping();
void RequestStop();
void StopApplication();
void SetTraceLevel(uint32_t level);
std::string GetApplicationPathOrEmpty();

template <typename T>
std::string GetSubsystemName() {
    return GetClassName<T>();
}

// Adds a T under its registry name when the current application has none.
template <typename T>
void EnsureSubsystem() {
    CApplication& app = GetApplication();
    if (!app.GetSubsystem<T>())
        app.AddSubsystem(new T(), GetTypeName<T>());
}

} // namespace dez::application
