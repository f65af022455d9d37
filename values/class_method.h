// The method object of the reflection layer: a body run as (object list,
// input list, output list, error) -> bool, with a result type name and
// parameter records that the call binding checks the inputs against.
// Methods live on the heap and are shared by the class descriptions that
// register them; a call runs while another thread may look the method up.
// The records are filled before the method is registered and only read
// afterwards, so they carry no lock. Invoke turns every exception of a
// body into the error argument and never lets one pass.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/core/error.h"
#include "foundation/core/noncopyable.h"

namespace dez {
class SPropertyList;
}

namespace dez::dynclass {

// One declared parameter; type "variant" accepts any argument.
struct SParameterRecord {
    std::string name;
    std::string type;
    bool optional = false;
    // The text an absent optional argument takes; empty for none.
    std::string defaultText;
};

class CDynamicClassMethod : public CNonCopyable {
public:
    using TParameters = std::vector<SParameterRecord>;

    explicit CDynamicClassMethod(const std::string& resultType = "void", const TParameters& parameters = {});
    ~CDynamicClassMethod() override;

    virtual bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) = 0;

    // Runs Execute; an exception becomes the error. True when the error's
    // code is 0 afterwards (an exception with code 0 counts as success).
    bool Invoke(SPropertyList& object, SPropertyList& in, SPropertyList& out, CErrorArg error = CErrorArg());

    // Drops an earlier record of that name (byte-exact) and appends the new
    // one, so a redeclared parameter moves to the end.
    SParameterRecord& AddParameter(const std::string& name, const std::string& type, bool optional = false,
                                   const std::string& defaultText = std::string());
    // Byte-exact; null when there is none.
    const SParameterRecord* FindParameter(const std::string& name) const;

    const std::string& GetResultType() const { return m_resultType; }
    const TParameters& GetParameters() const { return m_parameters; }

private:
    std::string m_resultType;
    TParameters m_parameters;
};

using TDynamicClassMethodPtr = std::shared_ptr<CDynamicClassMethod>;

} // namespace dez::dynclass
