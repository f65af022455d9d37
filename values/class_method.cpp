/*
 * Implements the method object. Invoke runs the subclass's Execute and turns any exception into
 * the caller's error. AddParameter and FindParameter keep the parameter records in declaration
 * order, with one record per name.
 */
#include "values/class_method.h"

#include <algorithm>
#include <exception>

#include "foundation/core/exception.h"
#include "foundation/string_edit.h"
#include "values/property_list.h"

namespace dez::dynclass {

CDynamicClassMethod::CDynamicClassMethod(const std::string& resultType, const TParameters& parameters)
    : m_resultType(resultType), m_parameters(parameters) {}

CDynamicClassMethod::~CDynamicClassMethod() = default;

// When no exception is thrown, the body's own return value is passed on as it is. Only after a
// catch does the result come from the error code.
bool CDynamicClassMethod::Invoke(SPropertyList& object, SPropertyList& in, SPropertyList& out, CErrorArg error) {
    CError& target = error.GetObject();
    try {
        return Execute(object, in, out, target);
    } catch (const CException& e) {
        target.Set(e.what(), e.GetCode());
    } catch (const std::exception& e) {
        target.Set(e.what(), 1);
    } catch (...) {
        target.Set("Unexpected exception during the method executing for object " + Quote(object.GetName(), '"', false),
                   1);
    }
    return target.GetCode() == 0;
}

// The returned reference points into the vector. The next AddParameter may reallocate that vector
// and invalidate it.
SParameterRecord& CDynamicClassMethod::AddParameter(const std::string& name, const std::string& type, bool optional,
                                                    const std::string& defaultText) {
    auto it = std::find_if(m_parameters.begin(), m_parameters.end(),
                           [&](const SParameterRecord& record) { return record.name == name; });
    if (it != m_parameters.end())
        m_parameters.erase(it);
    m_parameters.push_back({name, type, optional, defaultText});
    return m_parameters.back();
}

// The pointer stays valid only until the next AddParameter.
const SParameterRecord* CDynamicClassMethod::FindParameter(const std::string& name) const {
    for (const auto& record : m_parameters)
        if (record.name == name)
            return &record;
    return nullptr;
}

} // namespace dez::dynclass
