/*
 * Implements dynamic-class objects and how their members are built. The constructor fills the
 * object from its class description: its own members, then the prototype's children, then each
 * base's members, and finally the business objects. The "dynclass::FindProperty" and "Initialize"
 * class methods replace lookup and clearing. Two per-thread stacks record which objects are inside
 * such a method, so calls made from within the method fall back to the ordinary behaviour instead
 * of recursing.
 */
#include "values/dynamic_class.h"

#include <algorithm>

#include "foundation/core/exception.h"
#include "foundation/string_edit.h"
#include "values/business_object.h"
#include "values/class_registry.h"
#include "values/composite_containers.h"
#include "values/method_call.h"

namespace dez::dynclass {

namespace {

// Objects whose lookup or initialising method runs on this thread: inside
// it, the object's own lookups and clearing are the ordinary ones, so a
// method that looks at its object's children does not call itself.
thread_local std::vector<const SPropertyList*> t_inLookup;
// Kept separate from t_inLookup, so an Initialize method can still use its object's custom lookup.
thread_local std::vector<const SPropertyList*> t_inInitialize;

// Pushes on construction and pops on destruction, so the entry is removed even if the method
// throws. Entries nest in last-in, first-out order.
class CReentry {
public:
    CReentry(std::vector<const SPropertyList*>& running, const SPropertyList* list) : m_running(running) {
        m_running.push_back(list);
    }
    ~CReentry() { m_running.pop_back(); }
    CReentry(const CReentry&) = delete;
    CReentry& operator=(const CReentry&) = delete;

    // Only membership matters; a linear search is enough for the shallow nesting these stacks
    // hold.
    static bool IsRunning(const std::vector<const SPropertyList*>& running, const SPropertyList* list) {
        return std::find(running.begin(), running.end(), list) != running.end();
    }

private:
    std::vector<const SPropertyList*>& m_running;
};

// Method arguments go into a fresh list with no data container and no name.
TPropertyListPtr NewArgumentList() {
    return std::make_shared<SPropertyList>(std::shared_ptr<CDataContainer>(), std::string());
}

} // namespace

// --- business objects ----------------------------------------------------------

CBusinessObject::CBusinessObject(CDynamicClass* object) : m_object(object, NoOpDeleter) {}

CBusinessObject::~CBusinessObject() = default;

const std::vector<std::shared_ptr<CBusinessObject>>* BusinessObjectsOf(SPropertyList& object) {
    CDynamicClass* dynamic = AsDynamicClass(object);
    return dynamic ? &dynamic->GetBusinessObjects() : nullptr;
}

std::string NoBusinessObjectText(SPropertyList& object) {
    return "Business object of the method has been not found for object " + Quote(object.GetName(), '"', false);
}

// --- objects -------------------------------------------------------------------

CDynamicClass::CDynamicClass(const std::string& className, const std::string& objectName,
                             std::set<std::string>* typesUnderConstruction)
    : SPropertyList(std::make_shared<CTypeDataContainer>(), objectName) {
    m_class = GetOrCreateClassShared(className);
    static_cast<CTypeDataContainer*>(GetDataContainer().get())->SetClassName(m_class->GetName());
    // When no set is passed in, a local one tracks the types under construction for this object's
    // whole member tree.
    std::set<std::string> own;
    CClassDesc::InstantiateMembers(*m_class, *this, false, typesUnderConstruction ? typesUnderConstruction : &own);
}

CDynamicClass::~CDynamicClass() {
    // The business objects go first, while the members they use exist.
    while (!m_businessObjects.empty())
        m_businessObjects.pop_back();
}

// The flag is passed only to the class method. The ordinary lookup ignores it. If the method
// fails, or leaves no children in its output, the result is null. Otherwise it is the first child
// in key order.
TPropertyListPtr CDynamicClass::FindProperty(const std::string& name, const char* flag) {
    TDynamicClassMethodPtr method;
    if (!CReentry::IsRunning(t_inLookup, this))
        method = m_class->FindMethod("dynclass::FindProperty");
    if (!method)
        return SPropertyList::FindProperty(name);
    TPropertyListPtr in = NewArgumentList();
    in->AddStringProperty("Name", name.c_str());
    if (flag)
        in->AddStringProperty("Flag", flag);
    CVirtualObject<SPropertyList> out;
    CError error;
    CReentry reentry(t_inLookup, this);
    if (!ExecuteMethod(*this, *method, *in, out, error))
        return nullptr;
    const auto& found = out.GetObject().GetChildren();
    return found.empty() ? nullptr : found.begin()->second;
}

// When an Initialize method exists, it replaces base clearing entirely and its result is ignored.
// The object is cleared only as far as that method clears it.
void CDynamicClass::ClearValue() {
    TDynamicClassMethodPtr method;
    if (!CReentry::IsRunning(t_inInitialize, this))
        method = m_class->FindMethod("Initialize");
    if (!method) {
        SPropertyList::ClearValue();
        return;
    }
    TPropertyListPtr in = NewArgumentList();
    CVirtualObject<SPropertyList> out;
    CError error;
    CReentry reentry(t_inInitialize, this);
    ExecuteMethod(*this, *method, *in, out, error);
}

CDynamicClass* AsDynamicClass(SPropertyList& list) { return dynamic_cast<CDynamicClass*>(&list); }
const CDynamicClass* AsDynamicClass(const SPropertyList& list) { return dynamic_cast<const CDynamicClass*>(&list); }

// --- members -------------------------------------------------------------------

void CClassDesc::InstantiateMembers(CClassDesc& desc, CDynamicClass& object, bool base,
                                    std::set<std::string>* typesUnderConstruction) {
    // This is the object's own class name, set in the constructor, so base members are also
    // qualified with the derived class's name.
    const std::string className = object.GetDataContainer()->GetTypeName();
    for (const auto& [member, record] : desc.GetMembers()) {
        const std::string qualified = className + "::" + member;
        // The object's own members are added before the bases'. A base member whose name is
        // already taken is stored qualified. For class "D" with an inherited "x" already present,
        // the child is named "D::x".
        const std::string childName = object.FindProperty(member) ? qualified : member;
        TPropertyListPtr child(CreateObject(record.type.c_str(), childName, typesUnderConstruction));
        object.AddProperty(childName, child);
        // Defaults are applied only to plain values. Dynamic-class members receive their defaults
        // from their own class's members.
        if (!IsDynamicClassObject(*child) && !record.defaultText.empty())
            child->FromStringUnlocked(record.defaultText);
        // A base member stored under its plain name also gets the qualified alias, so "D::x" finds
        // it either way.
        if (base && childName != qualified)
            object.AddAlias(childName, qualified);
    }
    {
        // The prototype belongs to the shared class description, so it is locked while its
        // children are copied.
        CPropertyListGuard guard(&desc.m_prototype);
        if (desc.m_prototype.GetPropertiesCount() != 0)
            object.AddProperties(desc.m_prototype);
    }
    for (CClassDesc* next : desc.GetBases())
        InstantiateMembers(*next, object, true, typesUnderConstruction);
    // Only the outermost call, for the object's own class, creates business objects. Base passes
    // stop here.
    if (base)
        return;
    TBOCreatorPtr creator = FindBOCreator(className);
    if (!creator)
        return;
    // The unique_ptr owns the new object until it is pushed, so a throw in between does not leak
    // it. A null result throws with the creator's own text.
    std::unique_ptr<CBusinessObject> made(creator->Create(&object));
    if (!made)
        throw CException(creator->GetTextString(), 1);
    object.m_businessObjects.push_back(std::shared_ptr<CBusinessObject>(std::move(made)));
}

} // namespace dez::dynclass
