// The configuration class: the business object made with every object of
// the script-visible configuration class, and its registration in the
// application's constructor. Its methods on the configuration's items
// ("GetItem", "SetDescriptor", "GetDescriptor", "RemoveItem",
// "RemoveBranch", "CreateBranch") arrive with the full configuration;
// until then the class has only the built-in class methods. It is made on
// the thread that creates its object, holds no lock and does not fail.
#pragma once

#include "values/business_object.h"

namespace dez::cfg {

class CCfgClass : public dynclass::CBusinessObject {
public:
    explicit CCfgClass(dynclass::CDynamicClass* object) : CBusinessObject(object) {}
};

} // namespace dez::cfg

namespace dez::application {

// Makes sure the class description of the name exists and stores a creator
// of CCfgClass under it (replacing one). A null name means the registry
// name of CCfgClass.
void RegisterCfgClass(const char* name = nullptr);

} // namespace dez::application
