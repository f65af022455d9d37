// The Windows application: the application object as a console program
// needs it. It names the running program and reads its version resource,
// registers the console adaptor and the colour object that other parts
// create by interface name, and installs the console control handler that
// turns Ctrl+C, close, logoff and shutdown into a stop request. Built and
// destroyed on the main thread; failures as those of the base (a second
// single-instance application throws CException, code 1).
#pragma once

#include <string>

#include "runtime/application.h"

namespace hul::application {

constexpr const char* kLibraryName = "HUL";
constexpr const char* kLibraryVersion = "1.91.8.100 (22.06.2021 {}) -=***=-";

class CApplication : public dez::application::CApplication {
public:
    explicit CApplication(bool constructionComplete = true, bool singleInstance = false);

    // The full path of the running program; "" when it cannot be read.
    std::string GetModuleFileName() override;
    // The running program's version items (empty standard items and the
    // library defaults when it has no version resource).
    void GetModuleVersionInfo(dez::TVersionMap& map) override;

    // The console loop on this application (runtime/console_loop.h).
    int RunConsole(bool requestOnly);
};

} // namespace hul::application
