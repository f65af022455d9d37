#include "config/cfg_class.h"

#include "runtime/application.h"

namespace dez::application {

void RegisterCfgClass(const char* name) {
    const std::string className = name ? std::string(name) : GetClassName<cfg::CCfgClass>();
    dynclass::CClassDesc::GetOrCreateClass(className);
    dynclass::RegisterBOCreator<cfg::CCfgClass>(className.c_str());
}

namespace {

void CfgClassHook(CApplication&) { RegisterCfgClass(); }

[[maybe_unused]] const bool g_installed =
    (SetConstructionHook(EConstructionStep::CfgClass, &CfgClassHook), true);

} // namespace

} // namespace dez::application

// Named by the link option of this target, so that the linker always takes
// this file and with it the construction step above.
extern "C" const int vorn_cfg_class_anchor = 0;
