// Business objects: objects of compiled classes that a class's creator
// makes with every instance of the class and that serve the class's
// member methods. The instance owns its business objects; their pointer
// back to the instance does not own it (its deleter does nothing).
// The creator registry (class name -> creator) belongs to the application
// and has a lock of its own, held only to store or look up a creator,
// never while a creator runs. A creator that returns null fails the
// construction of the instance with its own error text.
#pragma once

#include <memory>
#include <string>

#include "foundation/core/error.h"
#include "foundation/core/noncopyable.h"
#include "foundation/type_name.h"
#include "values/class_desc.h"

namespace dez::dynclass {

class CBusinessObject : public CNonCopyable {
public:
    explicit CBusinessObject(CDynamicClass* object);
    ~CBusinessObject() override;

    // The instance served; valid as long as this business object lives.
    const std::shared_ptr<CDynamicClass>& GetObject() const { return m_object; }

private:
    std::shared_ptr<CDynamicClass> m_object;
};

class CClassDesc::CBusinessObjectCreator : public CError {
public:
    ~CBusinessObjectCreator() override = default;
    // A new business object for the instance, owned by the caller; or null
    // with this creator's error text set.
    virtual CBusinessObject* Create(CDynamicClass* object) = 0;
};

template <typename T>
class CClassDesc::TBOCreator : public CClassDesc::CBusinessObjectCreator {
public:
    CBusinessObject* Create(CDynamicClass* object) override { return new T(object); }
};

using TBOCreatorPtr = std::shared_ptr<CClassDesc::CBusinessObjectCreator>;

// Stores or replaces the creator of a class name (a null creator removes
// nothing and stores nothing).
void RegisterBOCreator(const std::string& className, const TBOCreatorPtr& creator);
// A TBOCreator<T> under the name, or under T's registry name when null.
template <typename T>
void RegisterBOCreator(const char* className = nullptr) {
    RegisterBOCreator(className ? std::string(className) : GetClassName<T>(),
                      std::make_shared<CClassDesc::TBOCreator<T>>());
}
// The creator of the class name, or null.
TBOCreatorPtr FindBOCreator(const std::string& className);

} // namespace dez::dynclass
