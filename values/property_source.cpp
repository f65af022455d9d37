#include "values/property_source.h"

namespace dez {

CPropertySource::CPropertySource(const TPropertyListPtr& list)
    : m_list(list ? list : dynclass::CreateObject(std::string(), "variant")) {}

bool CPropertySource::SetText(const std::string& text, CErrorArg) {
    SPropertyList::FromString(m_list.Get(), text);
    return true;
}

CErrorStatus::CErrorStatus(const TPropertyListPtr& list, const std::string& codeName, const std::string& textName) {
    {
        CPropertyListGuard guard(list);
        m_code = list->GetOrAddProperty(codeName, "long");
        m_text = list->GetOrAddProperty(textName, "string");
    }
    SetError(CError("No errors", 0));
}

void CErrorStatus::SetError(const CError& error) {
    SPropertyList::SetLong(m_code, static_cast<int32_t>(error.GetCode()));
    SPropertyList::FromString(m_text, error.GetText());
}

CError CErrorStatus::GetError() const {
    const uint32_t code = SPropertyList::GetULong(m_code);
    const std::string text = SPropertyList::GetString(m_text);
    return CError(text.c_str(), code);
}

CTypesInfo::CTypesInfo(bool fillBranchTypes, bool fillValueTypes) {
    if (fillBranchTypes)
        m_branchTypes.insert("branch");
    if (fillValueTypes)
        for (const char* type : {"double", "long", "bool", "date", "string", "variant", "uid"})
            m_valueTypes.insert(type);
}

} // namespace dez
