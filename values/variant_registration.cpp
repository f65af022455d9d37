#include "runtime/multi_task_app.h"
#include "values/variant_container.h"

namespace {

void RegisterWithMultiTaskApp(dez::application::CApplication&) { hul::RegisterVARIANTDataType(); }

[[maybe_unused]] const bool g_hookInstalled =
    (hul::application::SetMultiTaskHook(hul::application::EMultiTaskStep::VariantType, &RegisterWithMultiTaskApp),
     true);

} // namespace

// Named by the link option of this target so that the linker always takes
// this file, and with it the multi-task application's hook installed above.
extern "C" const int vorn_values_anchor = 0;
