// The methods holder: a dynamic class of its own (the registered name of
// CScriptRoot, "_" and a process-unique number) and one root object of that
// class, so that a script host (the script monitor, the configuration
// source) can hang properties and methods on an object that scripts see.
// Made and used by the host's thread; the class registries lock
// themselves. Construction throws CException without an application.
#pragma once

#include <memory>
#include <string>

#include "foundation/core/noncopyable.h"
#include "values/business_object.h"
#include "values/dynamic_class.h"
#include "values/property_list.h"

namespace dez::script {

class CMethodsHolder : public CNonCopyable {
public:
    // The business object behind the root; it holds nothing of its own.
    class CScriptRoot : public dynclass::CBusinessObject {
    public:
        using CBusinessObject::CBusinessObject;
    };

    explicit CMethodsHolder(const std::string& name);
    ~CMethodsHolder() override;

    dynclass::CDynamicClass* GetRoot() const;
    const TPropertyListPtr& GetRootList() const { return m_root; }
    const std::string& GetClassName() const { return m_className; }

private:
    SPropertyList m_list;
    std::string m_className;
    TPropertyListPtr m_root;
};

} // namespace dez::script
