/*
 * Sets up the console application object. The constructor records the library version, registers
 * the console adaptor and colour creators with their concrete types, and installs the control
 * handler. The other members pass through to the platform helpers and the shared console loop.
 */
#include "runtime/win_application.h"

#include <memory>

#include "foundation/factory.h"
#include "foundation/win_text.h"
#include "runtime/console_adaptor.h"
#include "runtime/console_colour.h"
#include "runtime/console_control.h"
#include "runtime/console_loop.h"
#include "runtime/hul_module_version.h"
#include "runtime/module_version.h"

namespace hul::application {

CApplication::CApplication(bool constructionComplete, bool singleInstance)
    : dez::application::CApplication(false, singleInstance) {
    dez::CModuleVersion::SetLibraryVersion(kLibraryName, kLibraryVersion);
    RegisterCreator<dez::application::CConsoleAdaptor>(
        std::make_shared<dez::TObjectCreator<dez::application::CConsoleAdaptor, CWinConsoleAdaptor>>());
    RegisterCreator<dez::console::IColour>(
        std::make_shared<dez::TObjectCreator<dez::console::IColour, hul::console::IWColour>>());
    SetConstructionComplete(constructionComplete);
    win::SetConsoleCtrlHandler(ConsoleCtrlHandler, 1);
}

std::string CApplication::GetModuleFileName() { return hul::GetModuleFilePath(); }

void CApplication::GetModuleVersionInfo(dez::TVersionMap& map) {
    hul::CModuleVersion version;
    version.Load(nullptr);
    map = version.GetVersionItems();
}

int CApplication::RunConsole(bool requestOnly) { return dez::application::RunConsole(*this, requestOnly); }

} // namespace hul::application
