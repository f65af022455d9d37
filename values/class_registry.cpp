/*
 * Keeps one class-description registry and one business-object creator registry per application,
 * in a process-wide map guarded by g_registriesMutex. CreateClassRegistries fills the entry and
 * registers a CRegistryToken whose destruction erases it. The accessors copy the entry's shared
 * pointers under that mutex, so a caller keeps its registry alive even if the application goes
 * meanwhile. Each lookup or change of a registry then takes that registry's own lock, not the
 * global mutex.
 */
#include "values/class_registry.h"

#include <mutex>

#include "foundation/core/exception.h"
#include "foundation/factory.h"
#include "runtime/application.h"

namespace dez::dynclass {

namespace {

using application::CApplication;

struct SRegistries {
    std::shared_ptr<TClassRegistry> classes;
    std::shared_ptr<TBOCreatorRegistry> creators;
};

// Registries by application, as for the data types: a token in the
// application's creator map removes the entry when the application goes.
std::mutex g_registriesMutex;
std::map<const CApplication*, SRegistries> g_registries;

class CRegistryToken : public CAbstractCreator {
public:
    explicit CRegistryToken(const CApplication* app) : m_app(app) {}
    // A token whose entry has already gone does nothing.
    ~CRegistryToken() override {
        SRegistries released;
        {
            std::lock_guard<std::mutex> guard(g_registriesMutex);
            auto it = g_registries.find(m_app);
            if (it == g_registries.end())
                return;
            released = std::move(it->second);
            g_registries.erase(it);
        }
        // The descriptions go outside the mutex: what they hold may ask
        // for a registry while it is destroyed.
    }
    // The token makes nothing; it sits in the creator map only so that its destructor runs when
    // the application goes.
    void* CreateVoid() override { return nullptr; }

private:
    const CApplication* m_app;
};

const char kRegistryTokenName[] = "dez::dynclass::CClassRegistry";

// Returns the caller's copy rather than the map entry, so the reference stays good after the mutex
// is released and after any erase by a token.
const SRegistries& CurrentRegistries(SRegistries& copy) {
    const CApplication& app = application::GetApplication();
    std::lock_guard<std::mutex> guard(g_registriesMutex);
    auto it = g_registries.find(&app);
    if (it == g_registries.end())
        throw CException("The application has no class registry", 1);
    copy = it->second;
    return copy;
}

} // namespace

void CreateClassRegistries(CApplication& app) {
    {
        std::lock_guard<std::mutex> guard(g_registriesMutex);
        // operator[] replaces an earlier entry for the same application.
        g_registries[&app] = {std::make_shared<TClassRegistry>(), std::make_shared<TBOCreatorRegistry>()};
    }
    // Done after the mutex is released, because the token's destructor takes g_registriesMutex.
    app.RegisterCreator(kRegistryTokenName, std::make_shared<CRegistryToken>(&app));
}

std::shared_ptr<TClassRegistry> GetClassRegistry() {
    SRegistries copy;
    return CurrentRegistries(copy).classes;
}

std::shared_ptr<TBOCreatorRegistry> GetBOCreatorRegistry() {
    SRegistries copy;
    return CurrentRegistries(copy).creators;
}

std::shared_ptr<CClassDesc> GetOrCreateClassShared(const std::string& name) {
    auto registry = GetClassRegistry();
    // The lock spans both the lookup and the insertion, so two callers asking for the same new
    // name get the same description.
    CLockGuard guard(*registry);
    auto& classes = registry->GetData();
    auto it = classes.find(name);
    if (it != classes.end())
        return it->second;
    auto desc = std::make_shared<CClassDesc>(name);
    classes.emplace(name, desc);
    return desc;
}

bool UnregisterClass(const std::string& name) {
    auto registry = GetClassRegistry();
    std::shared_ptr<CClassDesc> released;
    {
        CLockGuard guard(*registry);
        auto& classes = registry->GetData();
        auto it = classes.find(name);
        if (it == classes.end())
            return false;
        released = std::move(it->second);
        classes.erase(it);
    }
    // The description goes outside the lock: its methods may hold objects
    // whose destruction looks classes up.
    return true;
}

CClassDesc* CClassDesc::GetOrCreateClass(const std::string& name) { return GetOrCreateClassShared(name).get(); }

// The raw pointer is kept alive only by shared owners, so once UnregisterClass drops the
// description and no object shares it, the pointer dangles.
CClassDesc* CClassDesc::FindClass(const std::string& name) {
    auto registry = GetClassRegistry();
    CLockGuard guard(*registry);
    auto& classes = registry->GetData();
    auto it = classes.find(name);
    return it == classes.end() ? nullptr : it->second.get();
}

void RegisterBOCreator(const std::string& className, const TBOCreatorPtr& creator) {
    // A null creator is ignored. A second creator for the same class name replaces the first.
    if (!creator)
        return;
    auto registry = GetBOCreatorRegistry();
    CLockGuard guard(*registry);
    registry->GetData()[className] = creator;
}

TBOCreatorPtr FindBOCreator(const std::string& className) {
    auto registry = GetBOCreatorRegistry();
    CLockGuard guard(*registry);
    auto& creators = registry->GetData();
    auto it = creators.find(className);
    return it == creators.end() ? nullptr : it->second;
}

} // namespace dez::dynclass
