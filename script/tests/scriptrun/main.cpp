// scriptrun [-l LEVEL] FILE: the test driver of the script language. It
// makes the application (its log object writing bare lines to standard
// output), compiles FILE into a program and runs it. What `cout` writes and
// the traced lines (the compile listing, `trace`) show as they come; after
// a failed read, compile or run a last line "ErrorCode=<code>
// ErrorMessage=<text>". Exit code 0 on success, 1 otherwise.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/statement_reader.h"
#include "runtime/application.h"
#include "runtime/log_target.h"
#include "script/program.h"

namespace {

class CRunApplication : public dez::application::CApplication {
public:
    std::string GetModuleFileName() override {
        char path[PATH_MAX];
        const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
        return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
    }
};

int Fail(const dez::CError& error) {
    std::printf("ErrorCode=%u ErrorMessage=%s\n", error.GetCode(), error.GetText());
    std::fflush(stdout);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    uint32_t level = 1;
    int arg = 1;
    if (arg + 1 < argc && std::strcmp(argv[arg], "-l") == 0) {
        level = static_cast<uint32_t>(std::strtoul(argv[arg + 1], nullptr, 10));
        arg += 2;
    }
    if (arg + 1 != argc) {
        std::fprintf(stderr, "usage: scriptrun [-l LEVEL] FILE\n");
        return 2;
    }
    CRunApplication app;
    dez::CBaseLogObject& log = app.GetLogObject();
    for (const auto& target : log.GetTargets())
        log.RemoveTarget(target.get());
    log.AddTarget(std::make_shared<dez::CBaseCoutTraceTarget>(stdout));
    app.SetTraceLevel(level);

    dez::CError error;
    std::vector<std::string> lines;
    if (!dez::ReadLinesFromFile(lines, argv[arg], false, &error))
        return Fail(error);
    dez::script::CProgram program;
    if (!program.Compile(lines, &error, false) || !program.Execute(error))
        return Fail(error);
    std::fflush(stdout);
    return 0;
}
