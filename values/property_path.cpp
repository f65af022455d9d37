/*
 * Splits dotted property paths into segments and walks them below a root property list to find,
 * create or delete the list a path names. Each step unquotes one segment, looks the key up in the
 * current list through FindPropertyLocked and moves on to the child. An optional holder is left
 * holding the list searched last, and DeletePathProperty deletes from that list. GetPathProperty
 * and the ...Locked variants hold the root's guard around the whole walk, while the plain walks
 * take a guard only for each single read or change. AddAlias records another name for a property
 * that already exists.
 */
#include "values/property_path.h"

#include "foundation/core/exception.h"
#include "foundation/string_edit.h"
#include "foundation/string_tokener.h"
#include "values/permissions.h"
#include "values/property_list.h"

namespace dez {

// The path is cut on "." by the tokener, with a double quote given as both the opening and the
// closing mark. An empty path, or one that yields no tokens, gives exactly one empty segment, so
// LastPathSegment can take back() and every walk makes at least one lookup.
std::vector<std::string> SplitPropertyPath(const std::string& path) {
    std::vector<std::string> segments;
    if (path.empty()) {
        segments.emplace_back();
        return segments;
    }
    CQuotedStringTokener tokener(path, ".", "\"", "\"", '\x01');
    const size_t count = tokener.GetCount();
    for (size_t i = 0; i < count; ++i)
        segments.push_back(tokener.GetToken(i));
    if (segments.empty())
        segments.emplace_back();
    return segments;
}

// Removes enclosing double quotes through RemoveEnclosing, so the key passed to lookups carries no
// quote marks.
std::string UnquotePathSegment(const std::string& segment) { return RemoveEnclosing(segment, '"', false); }

// No unquoting is done here, so a quoted last segment keeps its quotes.
std::string LastPathSegment(const std::string& path) { return SplitPropertyPath(path).back(); }

namespace {

// A null holder means the caller does not want the parent, and the list is simply dropped.
void SetParent(TPropertyListHolder* parent, const TPropertyListPtr& list) {
    if (parent)
        parent->GetObject() = list;
}

} // namespace

// Returns the list the path names, or null. On a missing key it sets error with kPathNotFoundCode,
// naming the unquoted key and the list that was searched. For the path a.b it looks up a in root
// and then b in a, leaving the holder at a.
TPropertyListPtr SPropertyList::FindPathProperty(const TPropertyListPtr& root, const std::string& path,
                                                 CErrorArg error, TPropertyListHolder* parent, const char* flag) {
    TPropertyListPtr current = root;
    // The holder is given root before any check, so it is set even when root is null and the walk
    // returns at once.
    SetParent(parent, root);
    if (!current)
        return nullptr;
    for (const std::string& segment : SplitPropertyPath(path)) {
        // Set again before each lookup, so afterwards the holder holds the list searched last.
        // That is the parent of the result, or the list in which the lookup failed.
        SetParent(parent, current);
        const std::string key = UnquotePathSegment(segment);
        TPropertyListPtr child = FindPropertyLocked(current, key, flag);
        if (!child) {
            std::string listName;
            {
                // The guard is taken only to read the name and is released before the error text
                // is built.
                CPropertyListGuard guard(current);
                listName = current->GetName();
            }
            error.SetError("Cannot find " + Quote(key, '"', false) + " in " + Quote(listName, '"', false),
                           kPathNotFoundCode);
            return nullptr;
        }
        current = child;
    }
    return current;
}

// Holds the root's guard for the whole walk, so no other holder of that guard runs between the
// lookups.
TPropertyListPtr SPropertyList::GetPathProperty(const TPropertyListPtr& root, const std::string& path,
                                                CErrorArg error, TPropertyListHolder* parent, const char* flag) {
    CPropertyListGuard guard(root);
    return FindPathProperty(root, path, error, parent, flag);
}

// Walks the path like FindPathProperty but creates each missing list: the last segment with
// leafType and the others with branchType, while existing lists are reused whatever their type.
// With check set, a refused addition throws the permission error's text with code 1, and lists
// already created earlier in the same walk stay.
TPropertyListPtr SPropertyList::AddPathProperty(const TPropertyListPtr& root, const std::string& path,
                                                const char* leafType, const char* branchType, bool check,
                                                TPropertyListHolder* parent) {
    TPropertyListPtr current = root;
    SetParent(parent, root);
    if (!current)
        return nullptr;
    const std::vector<std::string> segments = SplitPropertyPath(path);
    for (size_t i = 0; i < segments.size(); ++i) {
        SetParent(parent, current);
        const std::string key = UnquotePathSegment(segments[i]);
        TPropertyListPtr child = FindPropertyLocked(current, key);
        if (!child) {
            // Only the final segment gets leafType; for a path of three segments, indexes 0 and 1
            // use branchType and index 2 uses leafType.
            const char* type = i + 1 == segments.size() ? leafType : branchType;
            CPropertyListGuard guard(current);
            CError error;
            // A null type is checked as the empty type name, while AddPropertyOfType below still
            // receives the null pointer.
            if (check && !current->IsAddAllowed(type ? type : "", error))
                throw CException(error.GetText(), 1);
            child = current->AddPropertyOfType(key, type);
            // An empty segment gets a generated key: the permissions go to
            // that child, not to the list's own defaults.
            std::string childKey = key;
            if (childKey.empty()) {
                CPropertyListGuard childGuard(child);
                childKey = child->GetName();
            }
            // This runs under the parent's guard that was taken for the creation, so the child
            // gets these empty read, write and add/delete entries before the guard is released.
            current->SetPermission({{PermissionRead, ""}, {PermissionWrite, ""}, {PermissionAddDelete, ""}},
                                   childKey, true);
        }
        current = child;
    }
    return current;
}

// The root's guard stays held through the whole creation walk, and a throw from the permission
// check releases it by unwinding.
TPropertyListPtr SPropertyList::AddPathPropertyLocked(const TPropertyListPtr& root, const std::string& path,
                                                      const char* leafType, const char* branchType, bool check,
                                                      TPropertyListHolder* parent) {
    CPropertyListGuard guard(root);
    return AddPathProperty(root, path, leafType, branchType, check, parent);
}

// Returns false when the path does not resolve, or, with check set, when the parent refuses the
// delete. Lookup errors go to a default CErrorArg and are not reported.
bool SPropertyList::DeletePathProperty(const TPropertyListPtr& root, const std::string& path, bool check) {
    TPropertyListHolder parentHolder;
    TPropertyListPtr found = FindPathProperty(root, path, CErrorArg(), &parentHolder);
    if (!found)
        return false;
    // The holder's last value is the list in which the final segment was found, which is the list
    // the entry is deleted from.
    TPropertyListPtr parent = parentHolder.GetObject();
    CPropertyListGuard guard(parent);
    std::string name;
    {
        // The parent's guard is already held here, so the parent is locked before the child.
        CPropertyListGuard foundGuard(found);
        name = found->GetName();
    }
    if (check && !parent->IsDeleteAllowedFor(name))
        return false;
    parent->DeleteProperty(name);
    return true;
}

bool SPropertyList::DeletePathPropertyLocked(const TPropertyListPtr& root, const std::string& path, bool check) {
    CPropertyListGuard guard(root);
    return DeletePathProperty(root, path, check);
}

// Maps alias to target only when target is an existing property and alias is not yet used as an
// alias. Otherwise nothing changes and false is returned. Alias names are not checked against
// property names.
bool SPropertyList::AddAlias(const std::string& target, const std::string& alias) {
    if (!FindProperty(target))
        return false;
    if (m_aliases.count(alias))
        return false;
    m_aliases[alias] = target;
    return true;
}

} // namespace dez
