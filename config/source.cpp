/*
 * Default behaviour of a configuration source for sources that override only part of it. Branches
 * come back empty, writes go through ReadItem and then FromString, removal and branch creation do
 * nothing, and saving succeeds without writing anything.
 */
#include "config/source.h"

#include "values/composite_containers.h"

namespace dez::cfg {

TPropertyListPtr CSource::GetBranch(const std::string& path) {
    return std::make_shared<SPropertyList>(std::make_shared<CBranchDataContainer>(), path);
}

bool CSource::HasItem(const std::string& path) { return FindItem(path) != nullptr; }

TPropertyListPtr CSource::WriteItem(const std::string& path, const std::string& value,
                                    const std::string& description) {
    TPropertyListPtr item = ReadItem(path, value, description);
    // ReadItem hands back an existing item unchanged, so the value is set here explicitly.
    SPropertyList::FromString(item, value);
    return item;
}

void CSource::RemoveItem(const std::string&) {}

void CSource::RemoveBranch(const std::string& path) { RemoveItem(path); }

void CSource::CreateBranch(const std::string&) {}

void CSource::SetDescriptor(const std::string&, const std::string&) {}

bool CSource::CheckItem(const std::string& path, bool mustExist, CErrorArg error) {
    CError state = GetError();
    // A source in an error state fails every check before the path is looked up.
    if (state.GetCode() != 0)
        return error.SetErrorFrom(state);
    if (mustExist && !FindItem(path))
        return error.SetError("Item '" + path + "' has been not found in the source", 1);
    return true;
}

bool CSource::Save(CErrorArg) { return true; }

CSource* CSourceCreator::Create(const std::string& name, const std::string& directory) {
    m_directory = directory;
    return Create(name);
}

} // namespace dez::cfg
