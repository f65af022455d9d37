// A provider that makes its objects on demand: beside the keyed shared
// objects of CObjectProvider it keeps a creator per key, and Get creates,
// stores and returns the object that is missing. Not locked: an owner that
// shares it between threads holds its own lock around every call (the
// message provider does). Get gives empty when the key has no object and no
// creator, or when the creator makes nothing.
#pragma once

#include <functional>
#include <memory>

#include "foundation/factory.h"
#include "values/container_factory.h"

namespace dez {

template <typename K, typename T, typename Cmp = std::less<K>>
class CObjectProviderEx : public CObjectProvider<K, T, Cmp> {
public:
    using TCreators = CObjectCreatorContainer<K, T, Cmp>;

    // The stored object, or one made by the key's creator (Create with the
    // argument), which is then stored.
    std::shared_ptr<T> Get(const K& key, const char* argument) {
        auto& objects = this->m_objects;
        auto it = objects.find(key);
        if (it != objects.end())
            return it->second;
        CBasicCreator<T>* creator = m_creators.Find(key);
        if (!creator)
            return nullptr;
        std::shared_ptr<T> made(creator->Create(argument));
        if (made)
            objects.emplace(key, made);
        return made;
    }
    // The stored object only.
    std::shared_ptr<T> Find(const K& key) const {
        auto it = this->m_objects.find(key);
        return it == this->m_objects.end() ? nullptr : it->second;
    }
    void Erase(const K& key) { this->m_objects.erase(key); }

    void RegisterCreator(const K& key, const std::shared_ptr<CBasicCreator<T>>& creator) {
        m_creators.Register(key, creator);
    }
    std::shared_ptr<CBasicCreator<T>> FindCreator(const K& key) const { return m_creators.FindShared(key); }
    TCreators& GetCreatorContainer() { return m_creators; }

private:
    TCreators m_creators;
};

} // namespace dez
