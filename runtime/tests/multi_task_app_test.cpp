/*
 * Checks that a multi-task application starts with a running task manager that executes a function
 * task, that a second instance in the same process throws, and that Stop removes the task manager
 * subsystem.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "foundation/core/exception.h"
#include "runtime/multi_task_app.h"
#include "runtime/task_manager.h"
#include "runtime/tests/task_fixture.h"

TEST(MultiTaskApp, HasRunningTaskManagerAndStops) {
    hul::application::CMultiTaskApp app;
    EXPECT_TRUE(app.IsConstructionComplete());
    auto sub = app.GetSubsystem<dez::tm::CTaskManagerSub>();
    ASSERT_TRUE(sub);
    EXPECT_TRUE(sub->GetTaskManager().HasExecutor());
    std::atomic<bool> ran{false};
    sub->GetTaskManager().Execute(dez::MakeFuncTask([&] { ran = true; }));
    EXPECT_TRUE(vorn_test::WaitUntil([&] { return ran.load(); }));
    EXPECT_THROW(hul::application::CMultiTaskApp(), dez::CException);
    sub.reset();
    app.Stop();
    EXPECT_FALSE(app.GetSubsystem<dez::tm::CTaskManagerSub>());
}
