// Class descriptions: a class's name, declared members (type and default
// text), a prototype list, its bases and its methods by name. Every
// data-container type name has one, as do the classes that scripts declare
// and the compiled classes served by business objects.
// The descriptions belong to the application's class registry (name ->
// description, one recursive lock, see class_registry.h) and live as long
// as the application, unless UnregisterClass removes one (scripts do for
// the classes they declared); nothing replaces one. Each description
// guards its own members, methods and bases with a lock of its own, since
// methods are registered at run time while other threads look them up;
// the registry's lock may be held when a description's lock is taken,
// never the other way round.
// Failures are reported through the error argument (texts below);
// GetOrCreateClass and FindClass throw without an application.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/core/error.h"
#include "foundation/core/noncopyable.h"
#include "foundation/string_compare.h"
#include "runtime/sync/lock.h"
#include "values/class_method.h"
#include "values/property_list.h"

namespace dez::dynclass {

class CDynamicClass;
class CBusinessObject;

// A declared member: its type (data type or class name) and the text its
// instances take as value (empty for none).
struct SMemberRecord {
    std::string type;
    std::string defaultText;
};

// The business objects of a dynamic-class object; null for any other list.
const std::vector<std::shared_ptr<CBusinessObject>>* BusinessObjectsOf(SPropertyList& object);

class CClassDesc : public CNonCopyable {
public:
    template <typename T>
    using TMemberFunction = bool (T::*)(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error);
    template <typename T, typename F = TMemberFunction<T>>
    class TMemberMethod;
    class CBusinessObjectCreator;
    template <typename T>
    class TBOCreator;

    using TMembers = std::map<std::string, SMemberRecord, CStrCmp>;
    using TMethods = std::map<std::string, TDynamicClassMethodPtr, CStrCmp>;

    // An empty name becomes "class" and the next unique number. Registers
    // the six built-in methods, bound to this description.
    explicit CClassDesc(const std::string& name);
    ~CClassDesc() override;

    // The description registered under the name, made when absent; never null.
    static CClassDesc* GetOrCreateClass(const std::string& name);
    // The registered description or null.
    static CClassDesc* FindClass(const std::string& name);
    // "Class \"<name>\" has been not found" (1) when nobody registered it.
    static bool RegisterMethodOfClass(const std::string& methodName, const std::string& className,
                                      const TDynamicClassMethodPtr& method, CErrorArg error = CErrorArg());
    // The method a call of that name on the object runs: its class's when it
    // is a dynamic-class object, else that of its value's type name.
    static TDynamicClassMethodPtr FindObjectMethod(SPropertyList& object, const std::string& name);
    // Makes the members of the class (and of its bases) in the object; the
    // business object comes last, when base is false.
    static void InstantiateMembers(CClassDesc& desc, CDynamicClass& object, bool base,
                                   std::set<std::string>* typesUnderConstruction);

    // "Method \"<name>\" has been already registered for \"<class>\"" (1)
    // for a second registration; the first method stays.
    bool RegisterMethod(const std::string& name, const TDynamicClassMethodPtr& method, CErrorArg error = CErrorArg());
    // A method bound to a member function of object; a failed registration
    // is silent. A business object's method runs on the business object of
    // the object it is called on (see TMemberMethod).
    template <typename T, typename F>
    void RegisterMemberMethod(T* object, const std::string& name, F function,
                              const CDynamicClassMethod::TParameters& parameters = {},
                              const std::string& resultType = "void");
    // "Cannot register a member with an empty name" (1), or
    // "Member '<name>(<type>)' already registered in the class '<class>'" (1).
    bool CheckMember(const std::string& name, CErrorArg error = CErrorArg());
    bool RegisterMember(const std::string& name, const std::string& typeName, const std::string& defaultText,
                        CErrorArg error = CErrorArg());
    // Own methods by exact key, then per base the plain name and the base's
    // name + "::" + name.
    TDynamicClassMethodPtr FindMethod(const std::string& name);

    const std::string& GetName() const { return m_name; }
    // Children shared into every new object; read only by this layer.
    SPropertyList& GetPrototype() { return m_prototype; }
    // Copies, taken under the description's lock.
    TMembers GetMembers() const;
    TMethods GetMethods() const;
    std::vector<CClassDesc*> GetBases() const;
    // Bases are visited in the order added; the registry keeps them alive.
    // False for a base that is this class or has it among its own bases.
    bool AddBase(CClassDesc* base);

private:
    bool GetMembersList(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error);
    bool GetMethodsList(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error);
    bool ToStringMethod(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error);
    bool GetTypeMethod(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error);
    bool GetNameMethod(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error);
    bool WriteValueMethod(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error);
    void RegisterBuiltInMethods();

    mutable CLockObject m_lock;
    TMembers m_members;
    SPropertyList m_prototype;
    std::string m_name;
    std::vector<CClassDesc*> m_bases;
    TMethods m_methods;
};

// The error a business object's method sets when the object it is called
// on has no business object of the method's class.
std::string NoBusinessObjectText(SPropertyList& object);

// A method whose body is a member function of an object that the method
// does not own. When T is a business object, the body runs on the object
// called on (its business object of class T): a method registered by the
// first object of a class thus never reaches that object once it is gone.
template <typename T, typename F>
class CClassDesc::TMemberMethod : public CDynamicClassMethod {
public:
    TMemberMethod(T* object, F function, const std::string& resultType, const TParameters& parameters)
        : CDynamicClassMethod(resultType, parameters), m_function(function), m_object(object) {}

    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override {
        if constexpr (std::is_base_of_v<CBusinessObject, T>) {
            T* target = nullptr;
            if (const auto* objects = BusinessObjectsOf(object)) {
                for (const auto& candidate : *objects)
                    if ((target = dynamic_cast<T*>(candidate.get())) != nullptr)
                        break;
            }
            if (!target)
                return error.SetError(NoBusinessObjectText(object), 1);
            return (target->*m_function)(object, in, out, error);
        } else {
            return (m_object->*m_function)(object, in, out, error);
        }
    }

private:
    F m_function;
    T* m_object;
};

template <typename T, typename F>
void CClassDesc::RegisterMemberMethod(T* object, const std::string& name, F function,
                                      const CDynamicClassMethod::TParameters& parameters,
                                      const std::string& resultType) {
    auto method = std::make_shared<TMemberMethod<T, F>>(object, function, resultType, parameters);
    RegisterMethod(name, method, CErrorArg());
}

} // namespace dez::dynclass
