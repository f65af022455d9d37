/*
 * Path helpers over property lists: resolve a dotted path under a root, join a branch path and a
 * key, test for a branch container, and detect empty path segments. They share no state.
 */
#include "config/config_paths.h"

#include "values/composite_containers.h"
#include "values/property_path.h"

namespace dez::cfg {

TPropertyListPtr ResolvePath(const TPropertyListPtr& root, const std::string& path) {
    if (!root)
        return nullptr;
    return SPropertyList::FindPathProperty(root, path, CErrorArg());
}

std::string JoinItemPath(const std::string& branch, const std::string& key) {
    // An empty branch stands for the root, so ("", "x") gives "x" and ("A.b", "x") gives "A.b.x".
    return branch.empty() ? key : branch + "." + key;
}

bool IsBranchList(const TPropertyListPtr& list) {
    if (!list)
        return false;
    CPropertyListGuard guard(list);
    std::shared_ptr<CDataContainer> value = list->GetDataContainer();
    return value && dynamic_cast<const CBranchDataContainer*>(value->GetValueContainer()) != nullptr;
}

bool HasEmptySegment(const std::string& path) {
    for (const std::string& segment : SplitPropertyPath(path))
        if (UnquotePathSegment(segment).empty())
            return true;
    return false;
}

} // namespace dez::cfg
