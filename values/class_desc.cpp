/*
 * Implements class descriptions: naming, method registration and lookup, member checks and base
 * links. Methods and bases are read and changed under the description's own lock. FindMethod
 * copies the base list under that lock and searches the bases only after releasing it, so no two
 * descriptions' locks are ever held together. CheckMember takes the prototype list's guard before
 * the description's lock.
 */
#include "values/class_desc.h"

#include "foundation/string_edit.h"
#include "foundation/string_format.h"
#include "runtime/next_id.h"
#include "values/composite_containers.h"
#include "values/dynamic_class.h"

namespace dez::dynclass {

CClassDesc::CClassDesc(const std::string& name)
    : m_prototype(std::make_shared<CVariantDataContainer>(), std::string()), m_name(name) {
    if (m_name.empty())
        m_name = "class" + std::to_string(application::GetNextID());
    RegisterBuiltInMethods();
}

CClassDesc::~CClassDesc() = default;

bool CClassDesc::RegisterMethodOfClass(const std::string& methodName, const std::string& className,
                                       const TDynamicClassMethodPtr& method, CErrorArg error) {
    CClassDesc* desc = FindClass(className);
    if (!desc)
        return error.SetError("Class " + Quote(className, '"', false) + " has been not found", 1);
    // The target description's errors go to the caller's error object.
    return desc->RegisterMethod(methodName, method, CErrorArg(&error.GetObject()));
}

TDynamicClassMethodPtr CClassDesc::FindObjectMethod(SPropertyList& object, const std::string& name) {
    // A dynamic-class object's own class comes first. Only when that class has no such method does
    // the lookup fall back to the description of the value's type name.
    if (CDynamicClass* dynamic = AsDynamicClass(object)) {
        if (auto method = dynamic->GetClass()->FindMethod(name))
            return method;
    }
    const auto value = object.GetDataContainer();
    if (!value)
        return nullptr;
    CClassDesc* desc = FindClass(value->GetTypeName());
    return desc ? desc->FindMethod(name) : nullptr;
}

bool CClassDesc::RegisterMethod(const std::string& name, const TDynamicClassMethodPtr& method, CErrorArg error) {
    if (!method)
        return error.SetError("Cannot register an empty method " + Quote(name, '"', false), 1);
    CLockGuard guard(m_lock);
    // A duplicate name is rejected, and the method already registered stays in place.
    if (m_methods.count(name))
        return error.SetError("Method " + Quote(name, '"', false) + " has been already registered for " +
                                  Quote(m_name, '"', false),
                              1);
    m_methods.emplace(name, method);
    return true;
}

bool CClassDesc::CheckMember(const std::string& name, CErrorArg error) {
    if (name.empty())
        return error.SetError("Cannot register a member with an empty name", 1);
    // A list's lock comes before a description's, as in a method call
    // made under an object's guard.
    CPropertyListGuard prototypeGuard(&m_prototype);
    CLockGuard guard(m_lock);
    std::string type;
    bool used = false;
    // A name counts as taken if it is either a prototype child or a declared member. The reported
    // type comes from the child's value, or from the member record.
    if (TPropertyListPtr child = m_prototype.FindProperty(name)) {
        const auto value = child->GetDataContainer();
        type = value ? value->GetTypeName() : "";
        used = true;
    }
    if (!used) {
        auto it = m_members.find(name);
        if (it == m_members.end())
            return true;
        type = it->second.type;
    }
    return error.SetError(Format("Member '%s(%s)' already registered in the class '%s'", name.c_str(), type.c_str(),
                                 m_name.c_str()),
                          1);
}

bool CClassDesc::RegisterMember(const std::string& name, const std::string& typeName, const std::string& defaultText,
                                CErrorArg error) {
    CPropertyListGuard prototypeGuard(&m_prototype);
    CLockGuard guard(m_lock);
    if (!CheckMember(name, CErrorArg(&error.GetObject())))
        return false;
    // emplace cannot fail here, because CheckMember has just rejected any existing entry.
    m_members.emplace(name, SMemberRecord{typeName, defaultText});
    return true;
}

TDynamicClassMethodPtr CClassDesc::FindMethod(const std::string& name) {
    std::vector<CClassDesc*> bases;
    {
        CLockGuard guard(m_lock);
        auto it = m_methods.find(name);
        if (it != m_methods.end())
            return it->second;
        // The bases are copied so they can be searched after the lock is released.
        bases = m_bases;
    }
    for (CClassDesc* base : bases) {
        if (auto method = base->FindMethod(name))
            return method;
        // For example, base "B" is searched for "Run" and then for "B::Run".
        if (auto method = base->FindMethod(base->GetName() + "::" + name))
            return method;
    }
    return nullptr;
}

CClassDesc::TMembers CClassDesc::GetMembers() const {
    CLockGuard guard(m_lock);
    // The copy is returned, so callers never iterate the map while it is being changed.
    return m_members;
}

CClassDesc::TMethods CClassDesc::GetMethods() const {
    CLockGuard guard(m_lock);
    return m_methods;
}

std::vector<CClassDesc*> CClassDesc::GetBases() const {
    CLockGuard guard(m_lock);
    return m_bases;
}

namespace {

// Whether desc is base or reaches base through its bases.
bool Reaches(const CClassDesc* desc, const CClassDesc* base) {
    if (desc == base)
        return true;
    // Recurses through every path of bases; this ends because AddBase refuses any link that would
    // close a cycle.
    for (const CClassDesc* next : desc->GetBases())
        if (Reaches(next, base))
            return true;
    return false;
}

} // namespace

bool CClassDesc::AddBase(CClassDesc* base) {
    // A base that leads back here would make every lookup endless.
    if (!base || Reaches(base, this))
        return false;
    CLockGuard guard(m_lock);
    m_bases.push_back(base);
    return true;
}

} // namespace dez::dynclass
