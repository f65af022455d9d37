// Creators and the factory. CAbstractCreator is the base of every creator;
// TInterfaceCreator<I> makes objects of interface I. CFactory (the base of
// the application object) maps names to creators; CreateObject<I> uses the
// registry name of I when no name is given. The map is filled at start-up
// and read afterwards; a caller that registers while others create guards
// it itself. A missing creator gives null.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "foundation/core/noncopyable.h"
#include "foundation/type_name.h"

namespace dez {

class CAbstractCreator {
public:
    // A new object of the creator's base type, owned by the caller.
    virtual void* CreateVoid() = 0;
    virtual ~CAbstractCreator() = default;
};

template <typename I>
class TInterfaceCreator : public CAbstractCreator {
public:
    virtual I* Create() = 0;
    void* CreateVoid() override { return Create(); }
};

// Creates a T for the interface I.
template <typename I, typename T>
class TObjectCreator : public TInterfaceCreator<I> {
public:
    I* Create() override { return new T(); }
};

class CFactory : public CNonCopyable {
public:
    using TCreatorMap = std::unordered_map<std::string, std::shared_ptr<CAbstractCreator>>;

    ~CFactory() override { m_creators.clear(); }

    // A null creator registers nothing; an existing one is replaced.
    void RegisterCreator(const std::string& name, std::shared_ptr<CAbstractCreator> creator) {
        if (creator)
            m_creators[name] = std::move(creator);
    }
    // Under the name, or the registry name of I when the name is empty.
    template <typename I>
    void RegisterCreator(std::shared_ptr<TInterfaceCreator<I>> creator, const std::string& name = {}) {
        RegisterCreator(name.empty() ? GetTypeName<I>() : name, std::move(creator));
    }
    // Takes ownership of a newly created creator.
    template <typename I>
    void RegisterCreator(TInterfaceCreator<I>* creator, const std::string& name = {}) {
        RegisterCreator<I>(std::shared_ptr<TInterfaceCreator<I>>(creator), name);
    }

    template <typename I>
    I* CreateObject(const std::string& name = {}) {
        auto it = m_creators.find(name.empty() ? GetTypeName<I>() : name);
        if (it == m_creators.end())
            return nullptr;
        // A creator of another interface under this key gives nothing.
        auto* creator = dynamic_cast<TInterfaceCreator<I>*>(it->second.get());
        return creator ? creator->Create() : nullptr;
    }

    TCreatorMap& GetCreators() { return m_creators; }

private:
    TCreatorMap m_creators;
};

// Keyed shared objects; derived providers create missing ones.
template <typename K, typename T, typename Compare = std::less<K>>
class CObjectProvider : public CNonCopyable {
public:
    using TMap = std::map<K, std::shared_ptr<T>, Compare>;

    ~CObjectProvider() override { m_objects.clear(); }
    virtual T* Create(const K&) { return nullptr; }

    TMap& GetObjects() { return m_objects; }

protected:
    TMap m_objects;
};

} // namespace dez
