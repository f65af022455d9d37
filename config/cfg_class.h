// The configuration class: the business object of the script-visible class
// whose object is the configuration's root. Its six methods ("GetDescriptor",
// "RemoveItem", "RemoveBranch", "CreateBranch", "GetItem", "SetDescriptor")
// work on the application's configuration whichever object they are called
// on; the first object of the class registers them on the class, later
// objects keep them. Other components call them by name and check little,
// so the methods refuse what would corrupt the configuration: a name with
// an empty segment where a list would be made or a branch removed, and a
// write into an existing item whose permissions lack Write (the
// configuration's own calls are not checked). The methods run on the
// caller's thread and take only the configuration's locks (config.h);
// failures are code 1 in the method's error.
#pragma once

#include <string>

#include "foundation/core/error.h"
#include "values/business_object.h"
#include "values/class_method.h"

namespace dez::cfg {

class CCfgClass : public dynclass::CBusinessObject {
public:
    explicit CCfgClass(dynclass::CDynamicClass* object);

    bool Method_GetDescriptor(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error);
    bool Method_RemoveItem(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error);
    bool Method_RemoveBranch(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error);
    bool Method_CreateBranch(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error);
    bool Method_GetItem(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error);
    bool Method_SetDescriptor(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error);
};

// Adds a "string" parameter, first removing one of the same name.
dynclass::SParameterRecord& AddStringParameter(dynclass::CDynamicClassMethod::TParameters& parameters,
                                               const std::string& name, bool optional,
                                               const std::string& defaultText);

} // namespace dez::cfg

namespace dez::application {

// Makes sure the class description of the name exists and stores a creator
// of CCfgClass under it (replacing one). A null name means the registry
// name of CCfgClass.
void RegisterCfgClass(const char* name = nullptr);

} // namespace dez::application
