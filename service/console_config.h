// The configuration work of the console application: giving the
// configuration its default root and source and installing the trace file
// (Main), and the options "p"/"pforce" (display and set configuration
// parameters). Main thread only; failures of the options throw
// dez::CException, which ProcessCommandLine reports.
#pragma once

#include "runtime/command_options.h"

namespace dez::cfg {
class CSourceCreator;
} // namespace dez::cfg

namespace hul::service {

class CConsoleApp;

void SetUpConfiguration(CConsoleApp& app, dez::cfg::CSourceCreator& sourceCreator);
void ProcessParameters(CConsoleApp& app, const QCommandOptions& options);

} // namespace hul::service
