#include "service/console_config.h"

#include "foundation/core/exception.h"
#include "service/console_app.h"

namespace hul::service {

// The configuration's items, sources and export come with the
// configuration layer; until then these ends refuse clearly.
void SetUpConfiguration(CConsoleApp&, dez::cfg::CSourceCreator&) {}

void ProcessParameters(CConsoleApp& app, const QCommandOptions&) {
    if (app.GetServicesCount() == 0)
        throw dez::CException("There are no installed services", 1);
    throw dez::CException("Configuration parameters are not available", 1);
}

void CConsoleApp::ProcessConfigExportImport(QCommandOptions& options) {
    if (!options.GetOption("cfgexp") && !options.GetOption("cfgimp"))
        return;
    throw dez::CException("Configuration export and import are not available", 1);
}

} // namespace hul::service
