// Message categories and creators: how a receiver turns the (category,
// type) texts of a packet into an object of the right message class.
// A CMessageCreatorT<T> makes T objects stamped with its type name and
// category; a CCategoryCreator collects the creators of one category by
// full name and builds CCategory objects, each a locked registry of
// creators by type name; CMessageProvider maps category names to their
// categories and category creators and creates messages. Names are
// compared byte for byte.
// Locks: the provider's recursive lock guards both its maps and the maps of
// its category creators (CreateMessage holds it throughout; registration
// holds it across find, register-category and RegisterMessage); each
// category has its own recursive lock, taken inside the provider's.
// Failures: CException (1) "Category "<c>" has been not found", "Message of
// type "<t>" has been not found in category "<c>"", "Invalid message
// creator: NULL object has been returned"; duplicates are traced and the
// first registration stays.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "net/message.h"
#include "runtime/sync/critical.h"
#include "runtime/sync/lock.h"
#include "values/container_factory.h"
#include "values/object_provider_ex.h"

namespace dez::message {

class CMessageCreator : public CBasicCreator<CMessage> {
public:
    CMessageCreator(const std::string& typeName, const std::string& category)
        : m_typeName(typeName), m_category(category) {}

    CMessage* Create() override { return Create(nullptr); }
    CMessage* Create(const char* argument) override = 0;

    const std::string& GetTypeName() const { return m_typeName; }
    const std::string& GetCategory() const { return m_category; }

protected:
    std::string m_typeName;
    std::string m_category;
};

// One instance per message class; the argument is not used.
template <typename T>
class CMessageCreatorT : public CMessageCreator {
public:
    explicit CMessageCreatorT(const std::string& typeName = {}, const std::string& category = {})
        : CMessageCreator(typeName, category) {}

    using CMessageCreator::Create;
    CMessage* Create(const char*) override {
        T* message = new T();
        if (!m_typeName.empty())
            message->SetTypeName(m_typeName);
        if (!m_category.empty())
            message->SetCategory(m_category);
        return message;
    }
};

class CCategory : public CNonCopyable {
public:
    using TCreators = CCriticalObject<CObjectCreatorContainer<std::string, CMessage>, CLockObject>;

    explicit CCategory(const std::string& name) : m_name(name) {}

    // Keyed by the type name of a sample the creator makes; the first
    // creator of a type stays.
    void RegisterMessageCreator(const std::shared_ptr<CMessageCreator>& creator);
    // Null when the type has no creator here.
    std::unique_ptr<CMessage> TryCreateMessage(const char* type);
    // Throws when the type has no creator here.
    std::unique_ptr<CMessage> CreateMessage(const char* type);

    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
    TCreators m_creators;
};

class CCategoryCreator : public CBasicCreator<CCategory> {
public:
    using TMap = std::map<std::string, std::shared_ptr<CMessageCreator>>;

    // Keyed by the full name of a sample the creator makes.
    void RegisterMessage(const std::shared_ptr<CMessageCreator>& creator);
    bool HasMessage(const std::string& fullName) const { return m_creators.count(fullName) != 0; }

    CCategory* Create() override { return Create(""); }
    // A new category holding every creator registered here.
    CCategory* Create(const char* name) override;
    // Called with each new category.
    virtual void WhenCategoryCreated(CCategory&) {}

    const TMap& GetCreators() const { return m_creators; }

private:
    TMap m_creators;
};

class CMessageProvider : public CObjectProviderEx<std::string, CCategory> {
public:
    // The creator in force: the first one registered under the name.
    std::shared_ptr<CCategoryCreator> RegisterCategory(const char* name, std::shared_ptr<CCategoryCreator> creator);
    std::shared_ptr<CCategoryCreator> FindCategoryCreator(const char* name);
    // A new message owned by the caller; throws when the category or the
    // type is not registered.
    std::unique_ptr<CMessage> CreateMessage(const char* category, const char* type);

    CLockObject& GetProviderLock() { return m_lock; }

private:
    CLockObject m_lock;
};

} // namespace dez::message
