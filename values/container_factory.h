// Container creators and the factory by type name. Each application owns a
// data-type registry (type name -> creator, names compared bytewise), filled
// by its constructor with the built-in types and by other layers later.
// The registry has one recursive lock, held for every registration, lookup
// and creation (a creator's Create runs under it). Registration makes the
// type's class description while holding it: the data-type registry's
// lock is always taken before the class registry's.
// Every function reaches the current application and throws its exception
// when there is none; an unknown name throws CException
// "Unknown data type <name>" (1) where a container must be made.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "foundation/core/noncopyable.h"
#include "foundation/factory.h"
#include "runtime/sync/critical.h"
#include "runtime/sync/lock.h"
#include "values/data_container.h"

namespace dez {

// A creator of objects of base B; Create's result is owned by the caller.
// The form with a text argument is for creators that need one (a message
// creator gets its category's name); by default it ignores the text.
template <typename B>
class CBasicCreator : public CAbstractCreator {
public:
    virtual B* Create() = 0;
    virtual B* Create(const char* argument) {
        (void)argument;
        return Create();
    }
    // The same object already shared; a creator that knows its type makes
    // the object and its count in one allocation.
    virtual std::shared_ptr<B> CreateShared() { return std::shared_ptr<B>(Create()); }
    void* CreateVoid() override { return Create(); }
};

// Makes a fresh T for the base B.
template <typename T, typename B>
class CGBaseCreator : public CBasicCreator<B> {
public:
    B* Create() override { return new T(); }
    std::shared_ptr<B> CreateShared() override { return std::make_shared<T>(); }
};

// Creators by key; owns them.
template <typename K, typename B, typename Cmp = std::less<K>>
class CObjectCreatorContainer : public CNonCopyable {
public:
    using TMap = std::map<K, std::shared_ptr<CBasicCreator<B>>, Cmp>;

    void Register(const K& key, const std::shared_ptr<CBasicCreator<B>>& creator) { m_creators[key] = creator; }
    CBasicCreator<B>* Find(const K& key) const { return FindShared(key).get(); }
    std::shared_ptr<CBasicCreator<B>> FindShared(const K& key) const {
        auto it = m_creators.find(key);
        return it == m_creators.end() ? nullptr : it->second;
    }
    TMap& GetCreators() { return m_creators; }

private:
    TMap m_creators;
};

using TDataContainerCreator = CBasicCreator<CDataContainer>;
using TDataTypeRegistry =
    CCriticalObject<CObjectCreatorContainer<std::string, CDataContainer, std::less<std::string>>, CLockObject>;

// The registry of the current application, kept alive for the caller.
std::shared_ptr<TDataTypeRegistry> GetDataTypeRegistry();

// Registers or replaces the creator of a name (a null creator changes
// nothing) and, in both cases, makes sure the class registry knows the name.
void RegisterDataContainerCreator(const char* name, const std::shared_ptr<TDataContainerCreator>& creator);
template <typename T>
void RegisterDataContainerType(const char* name) {
    RegisterDataContainerCreator(name, std::make_shared<CGBaseCreator<T, CDataContainer>>());
}
// The registered creator (the registry keeps owning it) or null.
TDataContainerCreator* FindDataContainerCreator(const std::string& name);
// The same, shared: stays valid when the registration is replaced.
std::shared_ptr<TDataContainerCreator> FindDataContainerCreatorShared(const std::string& name);
// A new container owned by the caller, or null for an unknown name.
CDataContainer* TryCreateDataContainer(const char* name);
// A new container owned by the caller; throws for an unknown name.
CDataContainer* CreateDataContainer(const char* name);
// The same two, shared from the start.
std::shared_ptr<CDataContainer> TryCreateSharedDataContainer(const char* name);
std::shared_ptr<CDataContainer> CreateSharedDataContainer(const char* name);
// A new container of the source's type holding the source's value.
std::shared_ptr<CDataContainer> CopyDataContainer(const CDataContainer& source);
// Assign, falling back to the destination's FromString of the source's text.
void AssignDataContainerValue(CDataContainer& destination, const CDataContainer& source);

// Seam to the property-list layer: the creators of "property" and
// "pointer", whose values are property lists. Until it is installed the
// two names are known to the class registry but create nothing.
using TPropertyCreatorSource = std::shared_ptr<TDataContainerCreator> (*)(const char* name);
void SetPropertyCreatorSource(TPropertyCreatorSource source);

// The built-in types in their registration order ("branch" ... "attr");
// the application constructor runs this through its data-type hook.
void RegisterBuiltInDataTypes();

} // namespace dez
