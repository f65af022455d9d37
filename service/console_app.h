// The console application of a service program: it builds the
// application, its configuration and trace file, creates the program's
// services and processes the command line (install, uninstall, version,
// help, configuration parameters, configuration export and import); without
// arguments it starts the services, under the control manager or, when the
// program was started from a console, in console mode. A program derives
// from CServiceConsoleApp<T>, constructs it in main and calls Main.
//
// The last console application constructed is the process's
// (GetInstance). Main and ProcessCommandLine run on the main thread; the
// services map and the service-mode flag have locks of their own, since
// the dispatcher's threads read them while the main thread waits.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "foundation/core/noncopyable.h"
#include "runtime/application.h"
#include "runtime/command_options.h"
#include "runtime/sync/critical.h"
#include "service/service.h"

namespace dez::cfg {
class CSourceCreator;
} // namespace dez::cfg

namespace hul::service {

class CConsoleApp : public dez::CNonCopyable {
public:
    using TServices = std::map<std::string, std::shared_ptr<hul::CService>>;

    // An empty name: the program's service name (hul::GetServiceName).
    explicit CConsoleApp(const std::string& name);
    ~CConsoleApp() override;

    virtual dez::application::CApplication* CreateApplication() = 0;
    virtual hul::CService* CreateService(const std::string& name) = 0;
    virtual void AddSubsystems() {}

    // The program's whole run; the Win32 exit code of the first service,
    // or 1 when the command line failed (see console_app.cpp).
    int Main(int argc, const char* const* argv, dez::cfg::CSourceCreator& sourceCreator);
    // On GetInstance; true when it ran to its end, false after an error.
    static bool ProcessCommandLine(int argc, const char* const* argv);
    std::shared_ptr<hul::CService> FindService(const std::string& name);
    void ProcessConfigExportImport(QCommandOptions& options);

    // Throws CException "NULL pointer to hul::service::CConsoleApp" (1).
    static CConsoleApp& GetInstance();

    const std::string& GetName() const { return m_name; }
    TServices GetServices();
    size_t GetServicesCount();
    bool IsServiceMode() const { return m_serviceMode.Get(); }
    void SetServiceMode(bool on) { m_serviceMode.Set(on); }

protected:
    void AddService(const std::string& name, std::shared_ptr<hul::CService> service);
    void ClearServices();

private:
    // Main's steps from the application's type check on.
    int Run(dez::application::CApplication& app, int argc, const char* const* argv);
    // Option "u" or "i": the action on the services the value names.
    void RunActions(const QCommandOptions& options, const char* option, const char* done,
                    bool (hul::CService::*action)());

    std::string m_name;
    dez::CCriticalObject<TServices> m_services;
    dez::CCriticalValue<bool> m_serviceMode{true};
    // Whether an install or uninstall line of the last command line failed.
    bool m_actionFailed = false;
};

template <typename T>
class CServiceConsoleApp : public CConsoleApp {
public:
    using CConsoleApp::CConsoleApp;
};

} // namespace hul::service
