/*
 * Builds messages from (category, type) texts. Creators are registered into a CCategoryCreator by
 * the full name of a sample they make. CCategoryCreator::Create copies them into a new CCategory
 * keyed by type name. CMessageProvider::CreateMessage finds the category under its lock and asks
 * it for the type, rebuilding the category once when its creator has since learned the type.
 * Duplicate registrations are traced and ignored; a missing category or type throws CException
 * with code 1.
 */
#include "net/message_category.h"

#include "foundation/core/exception.h"
#include "foundation/string_edit.h"
#include "runtime/trace.h"

namespace dez::message {

namespace {

[[noreturn]] void ThrowCategoryNotFound(const char* category) {
    throw CException("Category " + Quote(category, '"', false) + " has been not found", 1);
}

void TraceIgnored(const char* format, const std::string& name, uint32_t level = 3) {
    TTraceParams params(MarkerWarning);
    params.level = level;
    Trace(params, format, name.c_str());
}

} // namespace

// Categories.

void CCategory::RegisterMessageCreator(const std::shared_ptr<CMessageCreator>& creator) {
    // The sample is made with the category's name as argument and decides the key; it is made
    // before the lock is taken.
    std::unique_ptr<CMessage> sample(creator ? creator->Create(m_name.c_str()) : nullptr);
    if (!sample)
        throw CException("Invalid message creator: NULL object has been returned", 1);
    const std::string type = sample->GetTypeName();
    CLockGuard guard(&m_creators);
    if (m_creators->Find(type)) {
        TraceIgnored("Redefinition of message '%s', ignored", sample->GetFullName());
        return;
    }
    m_creators->Register(type, creator);
}

std::unique_ptr<CMessage> CCategory::TryCreateMessage(const char* type) {
    CLockGuard guard(&m_creators);
    // A null type is looked up as the empty name.
    CBasicCreator<CMessage>* creator = m_creators->Find(type ? type : "");
    return std::unique_ptr<CMessage>(creator ? creator->Create(m_name.c_str()) : nullptr);
}

std::unique_ptr<CMessage> CCategory::CreateMessage(const char* type) {
    if (auto message = TryCreateMessage(type))
        return message;
    throw CException("Message of type " + Quote(type ? type : "", '"', false) + " has been not found in category " +
                         Quote(m_name, '"', false),
                     1);
}

// Category creators.

void CCategoryCreator::RegisterMessage(const std::shared_ptr<CMessageCreator>& creator) {
    // Unlike in a category, a failed sample here is only traced at level 1, not thrown.
    std::unique_ptr<CMessage> sample(creator ? creator->Create(nullptr) : nullptr);
    if (!sample) {
        TTraceParams params(MarkerError);
        params.level = 1;
        Trace(params, "Cannot create message in CCategoryCreator::RegisterMessage");
        return;
    }
    const std::string fullName = sample->GetFullName();
    if (m_creators.count(fullName)) {
        TraceIgnored("Creator for message '%s' already exists, ignored", fullName);
        return;
    }
    m_creators.emplace(fullName, creator);
}

CCategory* CCategoryCreator::Create(const char* name) {
    std::unique_ptr<CCategory> category(new CCategory(name ? name : ""));
    // Creators go in full-name order; the unique_ptr frees the category if a registration throws.
    for (const auto& [fullName, creator] : m_creators)
        category->RegisterMessageCreator(creator);
    WhenCategoryCreated(*category);
    // The caller owns the returned category.
    return category.release();
}

// The provider.

std::shared_ptr<CCategoryCreator> CMessageProvider::RegisterCategory(const char* name,
                                                                     std::shared_ptr<CCategoryCreator> creator) {
    CLockGuard guard(&m_lock);
    // Find and register run under one hold of the lock, so of two racing registrations only the
    // first stays.
    if (auto existing = FindCategoryCreator(name)) {
        TraceIgnored("Category %s has been redefined, ignored", name ? name : "");
        return existing;
    }
    RegisterCreator(name ? name : "", creator);
    return creator;
}

std::shared_ptr<CCategoryCreator> CMessageProvider::FindCategoryCreator(const char* name) {
    CLockGuard guard(&m_lock);
    // The result is also null when the creator under the name is not a CCategoryCreator.
    return std::dynamic_pointer_cast<CCategoryCreator>(FindCreator(name ? name : ""));
}

std::unique_ptr<CMessage> CMessageProvider::CreateMessage(const char* category, const char* type) {
    const std::string name = category ? category : "";
    CLockGuard guard(&m_lock);
    // A category made before a class of it was registered is rebuilt once
    // on its first miss; a rebuilt one that still misses gives the type
    // error (a category creator that ignores its creators cannot loop).
    for (bool rebuilt = false;; rebuilt = true) {
        std::shared_ptr<CCategory> found = Get(name, name.c_str());
        if (!found)
            ThrowCategoryNotFound(name.c_str());
        if (auto message = found->TryCreateMessage(type))
            return message;
        std::shared_ptr<CCategoryCreator> creator = FindCategoryCreator(name.c_str());
        if (!creator)
            ThrowCategoryNotFound(name.c_str());
        // Example: for "c" and "t", a miss while the creator does not know "c:t" throws the type
        // error at once. A miss while it knows "c:t" erases the stored category and tries once
        // more.
        if (rebuilt || !creator->HasMessage(CMessage::MakeFullName(name, type ? type : "")))
            return found->CreateMessage(type);
        Erase(name);
    }
}

} // namespace dez::message
