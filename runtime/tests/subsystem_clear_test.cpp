#include <gtest/gtest.h>

#include <thread>

#include "runtime/application.h"

namespace {

// A subsystem whose destructor waits for another thread that looks a
// subsystem up, as a task manager stopping its workers does.
class CWaitingSubsystem : public dez::application::CSubsystem {
public:
    explicit CWaitingSubsystem(dez::application::CApplication& app) : m_app(app) {}
    ~CWaitingSubsystem() override {
        std::thread lookup([this] { m_found = m_app.FindSubsystemByName("other") != nullptr; });
        lookup.join();
    }
    void StopSubsystem() override {}

private:
    dez::application::CApplication& m_app;
    bool m_found = false;
};

class CPlainSubsystem : public dez::application::CSubsystem {
public:
    void StopSubsystem() override {}
};

TEST(ApplicationClear, SubsystemsAreDestroyedOutsideTheRegistryLock) {
    auto* app = new dez::application::CApplication();
    app->AddSubsystem(new CPlainSubsystem(), "other");
    app->AddSubsystem(new CWaitingSubsystem(*app), "waiting");
    // Destroyed without Stop: must not deadlock.
    delete app;
    SUCCEED();
}

} // namespace
