// console_demo [-dir <trace directory>] [-name <trace file stem>]
// Runs the console loop of a multi-task application with a trace file:
// every key but q is echoed; q, Ctrl+C or SIGTERM ends it.
#include <cstdio>
#include <memory>
#include <string>

#include "runtime/command_options.h"
#include "runtime/multi_task_app.h"
#include "runtime/trace.h"
#include "runtime/trace_file.h"

int main(int argc, char** argv) {
    QCommandOptions options;
    options.AddOption("dir", "<directory>   where the trace files go (default: demo_trace)", true);
    options.AddOption("name", "<stem>       the trace files' name (default: demo)", true);
    if (!options.Parse(argc, argv, '-', 0)) {
        std::printf("%s\nUsage: %s\n", options.GetText(), options.PrintUsage("  ").c_str());
        return 2;
    }
    const auto* dir = options.GetOption("dir");
    const auto* name = options.GetOption("name");

    hul::application::CMultiTaskApp app;
    auto trace = std::make_shared<dez::CFileTrace>(dir && !dir->value.empty() ? dir->value : "demo_trace",
                                                   name && !name->value.empty() ? name->value : "demo", 24, 1000, 60);
    app.GetLogObject().AddTarget(trace);
    dez::TTraceParams params(dez::MarkerInfo);
    params.level = 1;
    dez::Trace(params, "console demo started, trace file in \"%s\"", trace->GetDirectory().c_str());
    const int result = app.RunConsole(false);
    const std::string path = trace->GetFilePath();
    app.GetLogObject().RemoveTarget(trace.get());
    trace.reset();
    if (path.empty()) {
        std::printf("no trace file was written\n");
        return 1;
    }
    std::printf("trace file: %s\n", path.c_str());
    return result;
}
