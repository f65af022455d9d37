// The six methods every class description carries, bound to the
// description and working on the object they are called on.
#include <algorithm>
#include <vector>

#include "foundation/string_edit.h"
#include "foundation/string_paths.h"
#include "foundation/string_split.h"
#include "values/class_desc.h"
#include "values/composite_containers.h"
#include "values/method_call.h"
#include "values/permissions.h"

namespace dez::dynclass {

namespace {

// A list with no data container reports an empty type name.
const char* TypeNameOf(const SPropertyList& list) {
    const auto value = list.GetDataContainer();
    return value ? value->GetTypeName() : "";
}

// Lists being listed on this thread: a tree that holds one of its own
// ancestors as a child is not walked again.
thread_local std::vector<const SPropertyList*> t_listing;

// Scoped marker: it pushes a list onto this thread's listing stack and pops it again on
// destruction. Copying is forbidden so that pushes and pops stay paired.
class CListingEntry {
public:
    explicit CListingEntry(const SPropertyList* list) { t_listing.push_back(list); }
    ~CListingEntry() { t_listing.pop_back(); }
    CListingEntry(const CListingEntry&) = delete;
    CListingEntry& operator=(const CListingEntry&) = delete;
    // A linear search; the stack is only as deep as the current nesting of listings.
    static bool IsListing(const SPropertyList* list) {
        return std::find(t_listing.begin(), t_listing.end(), list) != t_listing.end();
    }
};

// Adds a record property to out whose columns come from a field table ended by a null pair.
CRecordDataContainer* AddRows(SPropertyList& out, const std::string& name, const SRecordFieldInit* fields) {
    CRecordDataContainer* record = out.AddRecordProperty(name);
    record->RegisterField(fields);
    return record;
}

void AddTextRow(CRecordDataContainer& record, const std::string& name, const std::string& value) {
    // Fields 0 and 1 are the two columns of kTextRows, Name and Value.
    auto row = record.AddRecord(-1);
    row->GetField(0)->FromString(name);
    row->GetField(1)->FromString(value);
}

const SRecordFieldInit kTextRows[] = {{"Name", "string"}, {"Value", "string"}, {nullptr, nullptr}};
const SRecordFieldInit kDataRows[] = {{"Name", "string"}, {"Type", "string"}, {"Size", "long"}, {nullptr, nullptr}};

// A list with no data container and an empty name, used as the input and output of nested listing
// calls.
TPropertyListPtr NewList() { return std::make_shared<SPropertyList>(std::shared_ptr<CDataContainer>(), std::string()); }

} // namespace

// The listing methods are registered under "dynclass::" names and the other four under plain
// names. All six are bound to this description.
void CClassDesc::RegisterBuiltInMethods() {
    RegisterMemberMethod(this, "dynclass::Get_MembersList", &CClassDesc::GetMembersList,
                         {{"IsFlat", "bool", true, "false"},
                          {"Name", "string", true, ""},
                          {"Filter", "string", true, ""},
                          {"FilterType", "string", true, ""},
                          {"Value", "bool", true, "false"},
                          {"Flag", "bool", true, "false"}},
                         "void");
    RegisterMemberMethod(this, "dynclass::Get_MethodsList", &CClassDesc::GetMethodsList, {}, "void");
    RegisterMemberMethod(this, "ToString", &CClassDesc::ToStringMethod, {}, "string");
    RegisterMemberMethod(this, "GetType", &CClassDesc::GetTypeMethod, {}, "string");
    RegisterMemberMethod(this, "GetName", &CClassDesc::GetNameMethod, {}, "string");
    RegisterMemberMethod(this, "WriteValue", &CClassDesc::WriteValueMethod, {{"Value", "variant", false, ""}}, "void");
}

bool CClassDesc::GetNameMethod(SPropertyList& object, SPropertyList&, SPropertyList& out, CError&) {
    std::string name;
    {
        CPropertyListGuard guard(&object);
        // The name is copied under the guard, and out is written only after the guard is released.
        name = object.GetName();
    }
    out.AddStringProperty(kResultName, name.c_str());
    return true;
}

bool CClassDesc::GetTypeMethod(SPropertyList& object, SPropertyList&, SPropertyList& out, CError&) {
    std::string type;
    {
        CPropertyListGuard guard(&object);
        type = TypeNameOf(object);
    }
    out.AddStringProperty(kResultName, type.c_str());
    return true;
}

bool CClassDesc::ToStringMethod(SPropertyList& object, SPropertyList&, SPropertyList& out, CError&) {
    out.AddStringProperty(kResultName, object.ToString().c_str());
    return true;
}

bool CClassDesc::WriteValueMethod(SPropertyList& object, SPropertyList& in, SPropertyList&, CError&) {
    CPropertyListGuard guard(&object);
    // The argument's value is copied into the object while the object's guard is held.
    TPropertyListPtr value = in.GetProperty("Value");
    object.CopyValueFromLocked(value.get());
    return true;
}

bool CClassDesc::GetMethodsList(SPropertyList&, SPropertyList&, SPropertyList& out, CError&) {
    // GetMethods returns a copy, so this loop runs without the description's lock. Each method
    // becomes a variant entry with one string child per parameter, holding the parameter's type,
    // plus its Optional and DefaultValue.
    for (const auto& [name, method] : GetMethods()) {
        TPropertyListPtr entry = out.AddPropertyOfType(name, "variant");
        for (const auto& record : method->GetParameters()) {
            TPropertyListPtr parameter = entry->AddStringProperty(record.name, record.type.c_str());
            parameter->AddBoolProperty("Optional", record.optional);
            parameter->AddStringProperty("DefaultValue", record.defaultText.c_str());
        }
    }
    return true;
}

bool CClassDesc::GetMembersList(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError&) {
    const bool flat = SPropertyList::GetBool(in.GetProperty("IsFlat"));
    const bool values = SPropertyList::GetBool(in.GetProperty("Value"));
    const std::string prefix = SPropertyList::GetString(in.GetProperty("Name"));
    const bool all = SPropertyList::GetBool(in.GetProperty("Flag"));
    const std::string filter = SPropertyList::GetString(in.GetProperty("Filter"));

    CPropertyListGuard guard(&object);
    CListingEntry listing(&object);
    // The permissions table is written only in non-flat calls. It has an unnamed row for the
    // defaults, written only when they are non-empty, and one row per child key.
    if (!flat && object.HasPermissionRecord()) {
        const auto* permissions = object.GetPermissionRecord();
        const auto collection = GetPermissionCollection();
        CRecordDataContainer* rows = AddRows(out, "permissions", kTextRows);
        if (!permissions->defaults.empty())
            AddTextRow(*rows, "", collection->ToText(permissions->defaults));
        for (const auto& [key, set] : permissions->children)
            AddTextRow(*rows, key, collection->ToText(set));
    }
    CRecordDataContainer* data = AddRows(out, "data", kDataRows);
    CRecordDataContainer* texts = values ? AddRows(out, "values", kTextRows) : nullptr;

    for (const auto& [key, child] : object.GetChildren()) {
        // Without "Flag", children the object does not grant read permission for are left out.
        if (!all && !object.GetPermissions(key, false).count(PermissionRead))
            continue;
        std::string path = prefix;
        // The path is the prefix joined to the key by ".". A key containing a dot is quoted, so
        // the separator stays unambiguous; for example, prefix "a" and key "x" give "a.x".
        AppendWithSeparator(path, key.find('.') != std::string::npos ? Quote(key, '"', false) : key, ".");
        // The filter is matched against the full path with '*' as the wildcard.
        if (MatchMask(path, filter, 0, '*')) {
            auto row = data->AddRecord(-1);
            row->GetField(0)->FromString(path);
            row->GetField(1)->FromString(TypeNameOf(*child));
            row->GetField(2)->SetLong(static_cast<int32_t>(child->GetPropertiesCount()));
            if (texts)
                AddTextRow(*texts, path, child->ToString());
        }
        // Only flat listings descend, and never into a list that is already being listed further
        // up on this thread.
        if (!flat || CListingEntry::IsListing(child.get()))
            continue;
        // A plain value with no children has nothing below it to list.
        if (!IsDynamicClassObject(*child) && child->GetPropertiesCount() == 0)
            continue;
        // The nested call gets the path as its prefix and inherits the filter, the values option
        // and the all option, so its rows come back with full paths.
        TPropertyListPtr nestedIn = NewList();
        nestedIn->AddBoolProperty("IsFlat", true);
        nestedIn->AddStringProperty("Name", path.c_str());
        if (!filter.empty())
            nestedIn->AddStringProperty("Filter", filter.c_str());
        if (values)
            nestedIn->AddBoolProperty("Value", true);
        if (all)
            nestedIn->AddBoolProperty("Flag", true);
        TPropertyListPtr nestedOut = NewList();
        CError nestedError;
        // A child whose nested listing fails is skipped silently; its own row was already added
        // above.
        if (!CallMethod(*child, "dynclass::Get_MembersList", *nestedIn, *nestedOut, nestedError))
            continue;
        // The nested rows are appended after this child's row, which keeps each subtree beneath
        // its parent.
        data->CopyRecords(nestedOut->GetRecordContainer("data"), -1);
        if (texts)
            texts->CopyRecords(nestedOut->GetRecordContainer("values"), -1);
    }
    return true;
}

} // namespace dez::dynclass
