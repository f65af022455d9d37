/*
 * Keeps one data-type registry per application and builds, finds and copies data containers
 * through it by type name. A construction hook installed during static initialisation gives each
 * new application a registry, then its class registries, then the built-in types, in that order.
 * Each public function first finds the current application's registry under the process-wide
 * mutex, then works under the registry's own lock. A token registered with the application erases
 * the map entry when the application drops it. Callers still holding the shared pointer from
 * GetDataTypeRegistry keep that registry alive past the erase.
 */
#include "values/container_factory.h"

#include <atomic>
#include <mutex>

#include "foundation/core/exception.h"
#include "runtime/application.h"
#include "values/class_registry.h"
#include "values/composite_containers.h"
#include "values/scalar_containers.h"

namespace dez {

namespace {

using application::CApplication;

std::atomic<TPropertyCreatorSource> g_propertySource{nullptr};

// Registries by application. The application's creator map holds a token
// whose destruction removes the entry, so a registry lives exactly as long
// as its application; the process-wide map is only touched under its mutex.
std::mutex g_registriesMutex;
std::map<const CApplication*, std::shared_ptr<TDataTypeRegistry>> g_registries;

// A creator in name only: CreateVoid makes nothing, and its single job is to erase its
// application's entry from destruction.
class CRegistryToken : public CAbstractCreator {
public:
    explicit CRegistryToken(const CApplication* app) : m_app(app) {}
    ~CRegistryToken() override {
        std::lock_guard<std::mutex> guard(g_registriesMutex);
        g_registries.erase(m_app);
    }
    void* CreateVoid() override { return nullptr; }

private:
    const CApplication* m_app;
};

const char kRegistryTokenName[] = "dez::CDataTypeRegistry";

// Assigning through operator[] replaces any registry already stored for this application.
void CreateRegistry(CApplication& app) {
    {
        std::lock_guard<std::mutex> guard(g_registriesMutex);
        g_registries[&app] = std::make_shared<TDataTypeRegistry>();
    }
    // Runs after the mutex is released, because a token's destructor locks the same non-recursive
    // std::mutex.
    app.RegisterCreator(kRegistryTokenName, std::make_shared<CRegistryToken>(&app));
}

// The registry must exist before the built-in types are registered, since
// RegisterDataContainerCreator throws without one. The class registries must exist too, because
// each registration asks for a class description.
void DataTypesHook(CApplication& app) {
    CreateRegistry(app);
    // Every registration below makes a class description.
    dynclass::CreateClassRegistries(app);
    RegisterBuiltInDataTypes();
}

// Runs during static initialisation, so the hook is in place before any application reaches its
// data-types construction step.
const bool g_hookInstalled = [] {
    application::SetConstructionHook(application::EConstructionStep::DataTypes, &DataTypesHook);
    return true;
}();

} // namespace

// The lookup is keyed by the current application's address, and the shared pointer is copied while
// the mutex is held. With no entry it throws CException with code 1.
std::shared_ptr<TDataTypeRegistry> GetDataTypeRegistry() {
    (void)g_hookInstalled;
    const CApplication& app = application::GetApplication();
    std::lock_guard<std::mutex> guard(g_registriesMutex);
    auto it = g_registries.find(&app);
    if (it == g_registries.end())
        throw CException("The application has no data-type registry", 1);
    return it->second;
}

void SetPropertyCreatorSource(TPropertyCreatorSource source) { g_propertySource.store(source); }

void RegisterDataContainerCreator(const char* name, const std::shared_ptr<TDataContainerCreator>& creator) {
    // A null name becomes the empty key, so it registers under "" rather than failing.
    const std::string key = name ? name : "";
    auto registry = GetDataTypeRegistry();
    CLockGuard guard(*registry);
    // A null creator skips registration but still reaches GetOrCreateClass below. This is how
    // "property" and "pointer" become known names when no property source is installed.
    if (creator)
        registry->GetData().Register(key, creator);
    // Under the registry's lock: the class registry's lock comes second.
    dynclass::CClassDesc::GetOrCreateClass(key);
}

TDataContainerCreator* FindDataContainerCreator(const std::string& name) {
    auto registry = GetDataTypeRegistry();
    CLockGuard guard(*registry);
    return registry->GetData().Find(name);
}

std::shared_ptr<TDataContainerCreator> FindDataContainerCreatorShared(const std::string& name) {
    auto registry = GetDataTypeRegistry();
    CLockGuard guard(*registry);
    return registry->GetData().FindShared(name);
}

CDataContainer* TryCreateDataContainer(const char* name) {
    auto registry = GetDataTypeRegistry();
    CLockGuard guard(*registry);
    // A null name searches for "", which finds nothing unless a creator was registered under the
    // empty name.
    TDataContainerCreator* creator = registry->GetData().Find(name ? name : "");
    return creator ? creator->Create() : nullptr;
}

CDataContainer* CreateDataContainer(const char* name) {
    CDataContainer* container = TryCreateDataContainer(name);
    // For name "foo" the message reads "Unknown data type <foo>".
    if (!container)
        throw CException(std::string("Unknown data type <") + (name ? name : "") + ">", 1);
    return container;
}

std::shared_ptr<CDataContainer> TryCreateSharedDataContainer(const char* name) {
    auto registry = GetDataTypeRegistry();
    CLockGuard guard(*registry);
    TDataContainerCreator* creator = registry->GetData().Find(name ? name : "");
    return creator ? creator->CreateShared() : nullptr;
}

std::shared_ptr<CDataContainer> CreateSharedDataContainer(const char* name) {
    std::shared_ptr<CDataContainer> container = TryCreateSharedDataContainer(name);
    if (!container)
        throw CException(std::string("Unknown data type <") + (name ? name : "") + ">", 1);
    return container;
}

std::shared_ptr<CDataContainer> CopyDataContainer(const CDataContainer& source) {
    // The copy is made from the current application's registry, so a source whose type name is not
    // registered there throws.
    std::shared_ptr<CDataContainer> copy = CreateSharedDataContainer(source.GetTypeName());
    AssignDataContainerValue(*copy, source);
    return copy;
}

void AssignDataContainerValue(CDataContainer& destination, const CDataContainer& source) {
    // The base Assign returns false, so any type that does not override it receives the value
    // through its text form.
    if (!destination.Assign(source))
        destination.FromString(source.ToString());
}

void RegisterBuiltInDataTypes() {
    RegisterDataContainerType<CBranchDataContainer>("branch");
    RegisterDataContainerType<CVoidDataContainer>("void");
    RegisterDataContainerType<CBoolDataContainer>("bool");
    RegisterDataContainerType<CLongDataContainer>("long");
    RegisterDataContainerType<CInt64DataContainer>("int64");
    RegisterDataContainerType<CDoubleDataContainer>("double");
    RegisterDataContainerType<CStringDataContainer>("string");
    RegisterDataContainerType<CCharDataContainer>("char");
    RegisterDataContainerType<CTimeDataContainer>("date");
    RegisterDataContainerType<CVariantDataContainer>("variant");
    RegisterDataContainerType<CUIDDataContainer>("uid");
    RegisterDataContainerType<CArrayDataContainer>("array");
    // Property-list values: their creators come from the property-list layer.
    const TPropertyCreatorSource source = g_propertySource.load();
    RegisterDataContainerCreator("property", source ? source("property") : nullptr);
    RegisterDataContainerCreator("pointer", source ? source("pointer") : nullptr);
    RegisterDataContainerType<CRecordDataContainer>("record");
    RegisterDataContainerType<CBufferDataContainer>("buffer");
    RegisterDataContainerType<CAttrDataContainer>("attr");
}

} // namespace dez
