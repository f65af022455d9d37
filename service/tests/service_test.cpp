/*
 * Tests the service framework through CTestApp, a console application whose CCounting services
 * count their start-ups and pauses. The fixture traces at level 3 into a capture and, on teardown,
 * clears the console application's services before stopping the application. Run tests switch to
 * console mode through StartServices and then call StartService on the test thread. Install tests
 * read the service keys under HKEY_LOCAL_MACHINE directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/string_paths.h"
#include "foundation/win_text.h"
#include "platform/service/registry.h"
#include "platform/service/service_dispatcher.h"
#include "platform/service/service_manager.h"
#include "platform/service/tests/winsvc_test_util.h"
#include "platform/version/version_res.h"
#include "runtime/module_version.h"
#include "runtime/multi_task_app.h"
#include "runtime/tests/trace_capture.h"
#include "service/console_app.h"
#include "service/service.h"
#include "service/service_run.h"

namespace {

using winsvc_test::CTempRegistry;

class CCounting : public hul::CService {
public:
    explicit CCounting(const char* name) : hul::CService(name) {}
    void WhenStartUp() override { ++startUps; }
    void WhenPause() override { ++pauses; }
    // Atomic because WhenStartUp runs in a child task on another thread while the test thread
    // reads the count.
    std::atomic<int> startUps{0};
    std::atomic<int> pauses{0};
};

// Makes the protected AddService and ClearServices callable from the fixture.
class CTestApp : public hul::service::CServiceConsoleApp<CCounting> {
public:
    explicit CTestApp(const std::string& name) : CServiceConsoleApp(name) {}
    dez::application::CApplication* CreateApplication() override { return new hul::application::CMultiTaskApp(); }
    hul::CService* CreateService(const std::string& name) override { return new CCounting(name.c_str()); }
    using CConsoleApp::AddService;
    using CConsoleApp::ClearServices;
};

class ServiceFramework : public ::testing::Test {
protected:
    ServiceFramework() : m_swap(m_app.GetLogObject(), m_capture) {
        m_app.SetTraceLevel(3);
        platform::registry::GetDirectory();
    }
    ~ServiceFramework() override {
        m_console.ClearServices();
        m_app.Stop();
    }

    // The service is constructed before it is added, so its type reflects the count of services
    // held before it.
    std::shared_ptr<CCounting> Add(const std::string& name) {
        auto service = std::make_shared<CCounting>(name.c_str());
        m_console.AddService(name, service);
        return service;
    }
    bool Traced(const std::string& part) {
        for (const auto& line : m_capture->Lines())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    CTempRegistry m_registry;
    hul::application::CMultiTaskApp m_app;
    CTestApp m_console{"Test Service"};
    std::shared_ptr<vorn_test::CCaptureTarget> m_capture = std::make_shared<vorn_test::CCaptureTarget>();
    vorn_test::CTargetSwap m_swap;
};

constexpr const char16_t* kServices = u"SYSTEM\\CurrentControlSet\\Services";

struct SValue {
    LONG rc = -1;
    DWORD type = 0;
    std::vector<BYTE> data;
};

SValue ReadValue(const std::u16string& path, const char16_t* name) {
    SValue value;
    HKEY key = nullptr;
    if ((value.rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key)) != ERROR_SUCCESS)
        return value;
    DWORD size = 0;
    value.rc = RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size);
    value.data.assign(size, 0);
    if (value.rc == ERROR_SUCCESS)
        value.rc = RegQueryValueExW(key, name, nullptr, &value.type, value.data.data(), &size);
    RegCloseKey(key);
    return value;
}

// Takes each 16-bit unit's low byte up to the first null unit or the end of the data: {'k',0,0,0}
// gives "k".
std::string Text(const std::vector<BYTE>& data) {
    std::string text;
    for (size_t i = 0; i + 1 < data.size() && (data[i] || data[i + 1]); i += 2)
        text += static_cast<char>(data[i]);
    return text;
}

TEST_F(ServiceFramework, ServiceTypeFollowsTheNumberOfServicesAtConstruction) {
    auto first = Add("One");
    EXPECT_EQ(first->GetStatus().dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
    auto second = Add("Two");
    EXPECT_EQ(second->GetStatus().dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
    auto third = std::make_shared<CCounting>("Three");
    EXPECT_EQ(third->GetStatus().dwServiceType, static_cast<DWORD>(SERVICE_WIN32_SHARE_PROCESS));
    const SERVICE_STATUS status = first->GetStatus();
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(status.dwControlsAccepted, static_cast<DWORD>(SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN));
    EXPECT_EQ(first->GetName(), "One");
}

// With no services StartServices fails at once. With one, the console start returns true and
// leaves service mode.
TEST_F(ServiceFramework, StartServicesOnAnEmptyMapOrFromAConsole) {
    m_registry.Set("VORN_SCM_SERVICE", nullptr);
    EXPECT_FALSE(hul::StartServices());
    EXPECT_TRUE(Traced("!!! StartServices: LIST OF SERVICES IS EMPTY"));
    Add("One");
    EXPECT_TRUE(m_console.IsServiceMode());
    EXPECT_TRUE(hul::StartServices());
    EXPECT_FALSE(m_console.IsServiceMode());
    EXPECT_TRUE(Traced("SERVICE APPLICATION HAS STARTED IN A CONSOLE MODE"));
}

TEST_F(ServiceFramework, ConsoleRunStartsUpOnceAndReportsNoStatus) {
    m_registry.Set("VORN_SCM_SERVICE", nullptr);
    dez::application::RegisterLogMessage(200, "The service has started in %m mode", "def_lang");
    auto service = Add("One");
    ASSERT_TRUE(hul::StartServices());
    const unsigned before = platform::service::GetSetServiceStatusCount();
    bool started = false;
    // StartService blocks this thread in the console loop. The helper thread waits for the started
    // log line, then requests the stop that ends the loop.
    std::thread stopper([this, &started] {
        started = winsvc_test::WaitFor([this] { return Traced("The service has started in CONSOLE mode"); });
        m_app.RequestStop();
    });
    hul::StartService("One");
    stopper.join();
    EXPECT_TRUE(started);
    EXPECT_EQ(service->startUps.load(), 1);
    EXPECT_TRUE(Traced("StartService **One**: STARTED"));
    EXPECT_TRUE(Traced("StartService **One**: STOPPED"));
    // Console mode reports no stopped state, so the stored state stays running. The stop event is
    // set and no status report was made.
    EXPECT_EQ(service->GetStatus().dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_TRUE(service->GetStopEvent().GetEvent().GetState());
    EXPECT_EQ(platform::service::GetSetServiceStatusCount(), before);
    hul::StartService("Missing");
    EXPECT_TRUE(Traced("StartService **Missing**: !!! Cannot find a service"));
}

TEST_F(ServiceFramework, ControlHandlerStopsAndIgnoresInterrogate) {
    auto service = Add("One");
    // Interrogate neither sets the event nor traces anything.
    EXPECT_EQ(hul::ServiceControlHandler(SERVICE_CONTROL_INTERROGATE, 0, nullptr, service.get()), NO_ERROR);
    EXPECT_FALSE(service->GetStopEvent().GetEvent().GetState());
    EXPECT_EQ(m_capture->Lines().size(), 0u);
    EXPECT_EQ(hul::ServiceControlHandler(SERVICE_CONTROL_PAUSE, 0, nullptr, service.get()), NO_ERROR);
    EXPECT_EQ(service->pauses.load(), 1);
    EXPECT_TRUE(Traced("EVENT **One**: PAUSE"));
    // Shutdown stops the service like stop. The state stays at its initial SERVICE_STOPPED, since
    // the handler reports none.
    EXPECT_EQ(hul::ServiceControlHandler(SERVICE_CONTROL_SHUTDOWN, 0, nullptr, service.get()), NO_ERROR);
    EXPECT_TRUE(Traced("EVENT **One**: STOP"));
    EXPECT_TRUE(service->GetStopEvent().GetEvent().GetState());
    EXPECT_EQ(service->GetStatus().dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
}

TEST_F(ServiceFramework, ServiceMainNeedsItsName) {
    hul::ServiceMain(0, nullptr);
    EXPECT_TRUE(Traced("!!! ServiceMain: Empty argument list"));
}

TEST_F(ServiceFramework, InstallWritesTheRecordAndAutomaticStart) {
    const std::string exe = hul::GetModuleFilePath();
    // The in-memory record is not the program file's resource.
    dez::CModuleVersion::SetVersionInfo("Record", "", "In memory", "", "1", "");
    auto service = Add("Installed One");
    ASSERT_TRUE(service->Install());
    const std::u16string key = std::u16string(kServices) + u"\\Installed One";
    const struct {
        const char16_t* name;
        DWORD type;
        std::string text;
    } expected[] = {
        {u"ImagePath", REG_EXPAND_SZ, "\"" + exe + "\""},
        {u"DisplayName", REG_SZ, "Installed One"},
        {u"ObjectName", REG_SZ, "LocalSystem"},
        {u"", REG_SZ, ""},
    };
    for (const auto& e : expected) {
        SValue value = ReadValue(key, e.name);
        EXPECT_EQ(value.rc, ERROR_SUCCESS);
        EXPECT_EQ(value.type, e.type);
        EXPECT_EQ(Text(value.data), e.text);
    }
    SValue start = ReadValue(key, u"Start");
    EXPECT_EQ(start.type, REG_DWORD);
    EXPECT_EQ(start.data, (std::vector<BYTE>{2, 0, 0, 0}));
    // 0x10 is SERVICE_WIN32_OWN_PROCESS, the type of the only service held at construction.
    SValue type = ReadValue(key, u"Type");
    EXPECT_EQ(type.data, (std::vector<BYTE>{0x10, 0, 0, 0}));
    // No version resource: no description.
    EXPECT_EQ(ReadValue(key, u"Description").rc, static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // A second install fails.
    EXPECT_FALSE(service->Install());
}

TEST_F(ServiceFramework, InstallTakesTheDescriptionFromTheProgramFile) {
    win::SVersionResource resource;
    resource.strings["FileDescription"] = u"From the file";
    resource.strings["InternalName"] = u"Internal";
    // Written into the program file, so both CModuleVersion loads in GetServiceName and
    // SetServiceDescription find it.
    win::SetVersionResource(hul::GetModuleFilePath(), resource);
    EXPECT_EQ(hul::GetServiceName(nullptr), "Internal");
    EXPECT_EQ(hul::GetServiceName("Given"), "Given");
    ASSERT_TRUE(hul::InstallService("Described", SERVICE_WIN32_OWN_PROCESS));
    SValue description = ReadValue(std::u16string(kServices) + u"\\Described", u"Description");
    EXPECT_EQ(Text(description.data), "From the file");
    win::ClearVersionResources();
    EXPECT_EQ(hul::GetServiceName(nullptr), dez::GetFileBaseName(hul::GetModuleFilePath()));
}

TEST_F(ServiceFramework, UninstallRemovesTheKeyWithItsSubKeys) {
    ASSERT_TRUE(hul::InstallService("Gone", SERVICE_WIN32_OWN_PROCESS));
    const std::u16string key = std::u16string(kServices) + u"\\Gone";
    HKEY parameters = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (key + u"\\Parameters\\Deeper").c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &parameters, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(parameters);
    EXPECT_TRUE(hul::UninstallService("Gone"));
    EXPECT_EQ(ReadValue(key, u"").rc, static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // The manager no longer knows the name, so the second call fails at the open.
    EXPECT_FALSE(hul::UninstallService("Gone"));
}

TEST_F(ServiceFramework, UninstallLeavesAKeyTheManagerDidNotDelete) {
    // Data under the name of a service that the manager does not know.
    const std::u16string key = std::u16string(kServices) + u"\\Not A Service";
    HKEY data = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (key + u"\\Parameters").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &data, nullptr),
              ERROR_SUCCESS);
    const BYTE value[] = {'k', 0, 0, 0};
    ASSERT_EQ(RegSetValueExW(data, u"kept", 0, REG_SZ, value, sizeof(value)), ERROR_SUCCESS);
    RegCloseKey(data);
    // The manager has nothing to delete, so false and the Parameters value stays.
    EXPECT_FALSE(hul::UninstallService("Not A Service"));
    EXPECT_EQ(ReadValue(key + u"\\Parameters", u"kept").rc, ERROR_SUCCESS);
}

TEST(ServiceWithoutConsoleApp, ConstructionFails) {
    hul::application::CMultiTaskApp app;
    try {
        // Only the task manager of CMultiTaskApp exists here; without a console application the
        // constructor throws with code 1.
        CCounting service("x");
        FAIL() << "constructed";
    } catch (const dez::CException& e) {
        EXPECT_EQ(std::string(e.what()), "NULL pointer to hul::service::CConsoleApp");
        EXPECT_EQ(e.GetCode(), 1u);
    }
    app.Stop();
}

} // namespace
