// Objects of dynamic classes: a property list whose value is a type
// container named by the class and whose children are the class's members
// (with their defaults), made by the object factory for a type name that
// is no data type. Two class methods change how the list behaves:
// "Initialize" replaces clearing the value, "dynclass::FindProperty"
// replaces the lookup of children. The object owns its business objects,
// which are destroyed first when it goes; it keeps its class description
// alive. Construction runs on the caller's thread before the object is
// shared, so it adds its members without locking; afterwards the object is
// guarded like any list. Construction fails with the factory's
// recursive-declaration exception, a creator's error or a default text
// that the member's type refuses; nothing of the object remains then.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "values/class_desc.h"
#include "values/property_list.h"

namespace dez::dynclass {

class CDynamicClass : public SPropertyList {
public:
    // Called by the object factory; no set means a new empty one.
    CDynamicClass(const std::string& className, const std::string& objectName,
                  std::set<std::string>* typesUnderConstruction = nullptr);
    ~CDynamicClass() override;

    TPropertyListPtr FindProperty(const std::string& name, const char* flag = nullptr) override;
    void ClearValue() override;

    CClassDesc* GetClass() const { return m_class.get(); }
    const std::vector<std::shared_ptr<CBusinessObject>>& GetBusinessObjects() const { return m_businessObjects; }

private:
    friend class CClassDesc;

    std::vector<std::shared_ptr<CBusinessObject>> m_businessObjects;
    std::shared_ptr<CClassDesc> m_class;
};

} // namespace dez::dynclass
