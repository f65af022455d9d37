/*
 * Builds a uniquely named dynamic class for the holder and registers a CScriptRoot creator under
 * it. It then creates the root object of that class under the given name.
 */
#include "script/methods_holder.h"

#include <algorithm>

#include "foundation/type_name.h"
#include "runtime/next_id.h"
#include "values/class_desc.h"

namespace dez::script {

CMethodsHolder::CMethodsHolder(const std::string& name) : m_list(std::shared_ptr<CDataContainer>(), std::string()) {
    std::string typeName = GetTypeName<CScriptRoot>();
    // Every '*' is removed from the type name before the registry lookup.
    typeName.erase(std::remove(typeName.begin(), typeName.end(), '*'), typeName.end());
    // The next ID keeps each holder's class name distinct.
    m_className = GetRegisteredTypeName(typeName) + "_" + std::to_string(application::GetNextID());
    dynclass::CClassDesc::GetOrCreateClass(m_className);
    dynclass::RegisterBOCreator(m_className, std::make_shared<dynclass::CClassDesc::TBOCreator<CScriptRoot>>());
    // The class and its creator must exist before CreateObject builds the root.
    m_root = dynclass::CreateObject(name, m_className.c_str());
}

CMethodsHolder::~CMethodsHolder() = default;

dynclass::CDynamicClass* CMethodsHolder::GetRoot() const {
    // Null when no root object was created.
    return m_root ? dynclass::AsDynamicClass(*m_root) : nullptr;
}

} // namespace dez::script
