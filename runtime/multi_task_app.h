// The multi-task application: the application class both programs create.
// It equips the application with the task-manager subsystem (added first,
// so it is stopped after every subsystem the program adds later), then the
// socket subsystem and the "VARIANT" data type, which their own layers
// register through the hooks below (an empty hook is skipped). It stands on
// the Windows application (console adaptor, colour object, console control
// handler). Only one instance per process: a second one throws CException
// "Only one instance of the Application is allowed" (code 1).
#pragma once

#include "runtime/win_application.h"

namespace hul::application {

enum class EMultiTaskStep {
    SocketSubsystem = 3,
    VariantType = 4,
};
using TMultiTaskHook = void (*)(dez::application::CApplication&);
void SetMultiTaskHook(EMultiTaskStep step, TMultiTaskHook hook);

class CMultiTaskApp : public CApplication {
public:
    CMultiTaskApp();
};

} // namespace hul::application
