/*
 * Drives a service program from its console. Main builds the application when none exists, sets up
 * the configuration and two log messages, and passes to Run. Run creates the named service, stores
 * it in the locked services map and hands the command line to ProcessCommandLine.
 * ProcessCommandLine gathers every service's options with its own and handles version, help,
 * uninstall, install, parameters and configuration export or import. When nothing else was asked,
 * it starts a service. The instance is published through the atomic g_instance for code that
 * reaches it by GetInstance.
 */
#include "service/console_app.h"

#include <atomic>
#include <cstdio>

#include "foundation/core/exception.h"
#include "foundation/string_compare.h"
#include "foundation/string_paths.h"
#include "foundation/type_name.h"
#include "runtime/hul_module_version.h"
#include "runtime/log_item.h"
#include "runtime/log_object.h"
#include "runtime/log_target.h"
#include "runtime/multi_task_app.h"
#include "runtime/trace.h"
#include "service/console_config.h"
#include "service/service_run.h"

namespace hul::service {

namespace {

// Each constructor stores itself here, so the last one constructed is the one GetInstance returns.
std::atomic<CConsoleApp*> g_instance{nullptr};

const char* const kLine = "--------------------------\n";

void Print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

} // namespace

CConsoleApp::CConsoleApp(const std::string& name) : m_name(name.empty() ? hul::GetServiceName(nullptr) : name) {
    g_instance.store(this);
}

// Clears the instance only while it still points to this object, so destroying an older
// application leaves a newer one registered.
CConsoleApp::~CConsoleApp() {
    CConsoleApp* self = this;
    g_instance.compare_exchange_strong(self, nullptr);
}

CConsoleApp& CConsoleApp::GetInstance() {
    CConsoleApp* app = g_instance.load();
    if (!app)
        throw dez::CException("NULL pointer to " + dez::GetTypeName<CConsoleApp>(), 1);
    return *app;
}

CConsoleApp::TServices CConsoleApp::GetServices() {
    dez::CLockGuard guard(&m_services);
    return *m_services;
}

size_t CConsoleApp::GetServicesCount() { return m_services.GetSize(); }

std::shared_ptr<hul::CService> CConsoleApp::FindService(const std::string& name) {
    dez::CLockGuard guard(&m_services);
    auto it = m_services->find(name);
    return it == m_services->end() ? nullptr : it->second;
}

void CConsoleApp::AddService(const std::string& name, std::shared_ptr<hul::CService> service) {
    dez::CLockGuard guard(&m_services);
    (*m_services)[name] = std::move(service);
}

void CConsoleApp::ClearServices() {
    TServices services;
    {
        dez::CLockGuard guard(&m_services);
        services.swap(*m_services);
    }
    // The services go outside the lock: their destructors wait for their tasks.
    services.clear();
}

// With any argument the console log target is muted until services are started. An application
// created here is deleted on return, and an existing one is left alone. Without any application
// the result is 0.
int CConsoleApp::Main(int argc, const char* const* argv, dez::cfg::CSourceCreator& sourceCreator) {
    if (argc > 1)
        dez::GetStaticConsoleTarget().SetMute(true);
    dez::application::CApplication* app = dez::application::GetApplicationPtr();
    dez::application::CApplication* created = nullptr;
    if (!app)
        app = created = CreateApplication();
    int result = 0;
    if (app) {
        SetUpConfiguration(*this, sourceCreator);
        dez::application::RegisterLogMessage(200, "The service has started in %m mode", "def_lang");
        dez::application::RegisterLogMessage(201, "The service has stopped", "def_lang");
        result = Run(*app, argc, argv);
    }
    delete created;
    return result;
}

int CConsoleApp::Run(dez::application::CApplication& app, int argc, const char* const* argv) {
    // Any other application type prints a notice and returns 0 without calling StopApplication.
    if (!dynamic_cast<hul::application::CMultiTaskApp*>(&app)) {
        Print("!!! Only applications based on hul::application::CMultiTaskApp are supported\n");
        return 0;
    }
    std::shared_ptr<hul::CService> service;
    try {
        AddSubsystems();
        service.reset(CreateService(m_name));
    } catch (const std::exception& e) {
        // Nothing to run without its service; the program still ends in order.
        dez::application::StopApplication();
        Print(std::string("!!! ") + e.what() + "\n");
        return 1;
    }
    if (!service) {
        dez::application::StopApplication();
        Print("!!! Service is NULL\n");
        return 0;
    }
    // From here the map holds the service, and the local pointer lets go of it before the command
    // line runs.
    AddService(m_name, service);
    service.reset();

    // Reset before each command line, since RunActions only ever sets it.
    m_actionFailed = false;
    const bool processed = ProcessCommandLine(argc, argv);
    // Message 201 is logged once the command line returns, whether it succeeded or not.
    dez::CLogItem stopped(201, "", 0);
    stopped.ResolveText();
    dez::application::Log(stopped);

    int result = 0;
    {
        // The map orders by name, so with services "alpha" and "beta" alpha's Win32 exit code is
        // the result, unless it is overridden by 1 below.
        TServices services = GetServices();
        if (!services.empty())
            result = static_cast<int>(services.begin()->second->GetStatus().dwWin32ExitCode);
    }
    // A failed command line or action is a failure of the program.
    if (!processed || m_actionFailed)
        result = 1;
    ClearServices();
    dez::application::StopApplication();
    return result;
}

// Static, so it works on GetInstance. Every exception inside is caught at the end and turned into
// false.
bool CConsoleApp::ProcessCommandLine(int argc, const char* const* argv) {
    try {
        CConsoleApp& self = GetInstance();
        QCommandOptions options;
        const TServices services = self.GetServices();
        for (const auto& entry : services)
            entry.second->AddCommandOptions(options);
        options.AddOption("i", "[service name (default=all)] Service to install", false);
        options.AddOption("u", "[service name (default=all)] Service to uninstall", false);
        options.AddOption("v", "Version info", false);
        options.AddOption("p",
                          "[service name):] [<param_name=param_value>, <param_name=param_value>...] "
                          "Display/set paramers",
                          false);
        options.AddOption("pforce", "works only with -p: forces creatring cfg item if does not exist", false);
        options.AddOption("cfgexp",
                          "<filename[,destbranch[,srcbranch]] Exports configuration from <srcbranch> in a text "
                          "file <filename> in file's branch <destbranch>> ",
                          false);
        options.AddOption("cfgimp",
                          "<filename[,destbranch[,srcbranch]] Imports configuration from <srcbranch> from a text "
                          "file <filename> in configuration branch <destbranch>> ",
                          false);
        options.AddOption("h", "Help", false);
        // A parse failure is thrown with the options' own text and code, and the catch below
        // reports it.
        if (!options.Parse(argc, argv, '-'))
            throw dez::CException(options.GetTextString(), options.GetCode());

        std::string toStart;
        // Without arguments the first service by name is started. With arguments a service is
        // started only when its ProcessCommandOptions returns true.
        if (argc < 2) {
            if (!services.empty())
                toStart = services.begin()->first;
        } else {
            if (options.GetOption("v")) {
                std::string text = std::string(kLine) + "Registered services:\n";
                Print(text);
                for (const auto& entry : services)
                    Print("   -" + entry.second->GetName() + "\n");
                hul::CModuleVersion version;
                version.Load(nullptr);
                Print(std::string(kLine) + version.GetVersionText() + "\n" + kLine);
            }
            if (options.GetOption("h"))
                Print("Usage: " + dez::GetFileBaseName(argc > 0 && argv[0] ? argv[0] : "") + " " +
                      options.PrintUsage("\t") + "\n");
            // Uninstall runs before install, so "-u -i" first removes and then installs every
            // service. A name that is not found throws and skips the later steps.
            self.RunActions(options, "u", "removed", &hul::CService::Uninstall);
            self.RunActions(options, "i", "installed", &hul::CService::Install);
            if (options.GetOption("p"))
                ProcessParameters(self, options);
            self.ProcessConfigExportImport(options);
            // When several services claim the options, the last one by name is started.
            for (const auto& entry : services)
                if (entry.second->ProcessCommandOptions(options))
                    toStart = entry.first;
            if (toStart.empty())
                return true;
        }

        dez::GetStaticConsoleTarget().SetMute(false);
        if (!StartServices())
            throw dez::CException("Cannot start services", 1);
        // In service mode StartServices is all that is done; console mode goes on to
        // hul::StartService with the chosen name.
        if (self.IsServiceMode())
            return true;
        dez::Trace(dez::TTraceParams(), "STARTING CONSOLE SERVICE %s", toStart.c_str());
        if (self.GetServicesCount() == 0)
            throw dez::CException("There are no services to start", 1);
        hul::StartService(toStart);
        return true;
    } catch (const std::exception& e) {
        // Without arguments the error goes to the trace at level 1 with the error marker. With
        // arguments it is printed after "!!! " to the standard output.
        if (argc == 1) {
            dez::TTraceParams params(dez::MarkerError);
            params.level = 1;
            dez::Trace(params, "%s", e.what());
        } else {
            Print(std::string("!!! ") + e.what() + "\n");
        }
        return false;
    }
}

void CConsoleApp::RunActions(const QCommandOptions& options, const char* option, const char* done,
                             bool (hul::CService::*action)()) {
    const QCommandOptions::TOption* given = options.GetOption(option);
    if (!given)
        return;
    std::vector<std::shared_ptr<hul::CService>> targets;
    // An empty value or "all" (compared by dez::StrEqual with 0) selects every service. Any other
    // value must name a service in the map.
    if (given->value.empty() || dez::StrEqual(given->value, "all", 0)) {
        for (const auto& entry : GetServices())
            targets.push_back(entry.second);
    } else {
        std::shared_ptr<hul::CService> service = FindService(given->value);
        if (!service)
            throw dez::CException("Cannot find a service " + given->value, 1);
        targets.push_back(service);
    }
    // A failing action sets m_actionFailed but does not stop the remaining services, so Run
    // returns 1 afterwards.
    for (const auto& service : targets) {
        if (((*service).*action)()) {
            Print(service->GetName() + " has been " + done + " sucessfully\n");
        } else {
            m_actionFailed = true;
            Print("!!! " + service->GetName() + " has been not " + done + "\n");
        }
    }
}

} // namespace hul::service
