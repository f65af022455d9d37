/*
 * Builds the multi-task application. It adds the task-manager subsystem when none exists, runs the
 * registered socket and variant hooks in that order, then marks construction complete.
 */
#include "runtime/multi_task_app.h"

#include <atomic>

#include "runtime/task_manager.h"

namespace hul::application {

namespace {

// The array is indexed by step value, so it reaches steps 3 and 4; the entries are atomic so hooks
// may be set from any thread.
std::atomic<TMultiTaskHook> g_hooks[5];

} // namespace

void SetMultiTaskHook(EMultiTaskStep step, TMultiTaskHook hook) { g_hooks[static_cast<int>(step)].store(hook); }

CMultiTaskApp::CMultiTaskApp() : CApplication(false, true) {
    if (!GetSubsystem<dez::tm::CTaskManagerSub>())
        AddSubsystem(new dez::tm::CTaskManagerSub(), dez::tm::GetTaskManagerSubName());
    if (TMultiTaskHook hook = g_hooks[static_cast<int>(EMultiTaskStep::SocketSubsystem)].load())
        hook(*this);
    if (TMultiTaskHook hook = g_hooks[static_cast<int>(EMultiTaskStep::VariantType)].load())
        hook(*this);
    SetConstructionComplete(true);
}

} // namespace hul::application
