// Runs scripts through the test driver scriptrun and gives back its whole
// output and exit code. Each script goes into a file of a temporary
// directory; TZ is fixed for the driver.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "foundation/tests/temp_dir.h"

namespace script_test {

struct SRunResult {
    std::string output;
    int exitCode = -1;
};

inline SRunResult RunScript(const std::string& source, int level = 1) {
    testutil::CTempDir dir;
    const std::string path = dir / "script.txt";
    testutil::WriteFile(path, source);
    const std::string command =
        "TZ=UTC " VORN_SCRIPTRUN " -l " + std::to_string(level) + " '" + path + "' 2>&1";
    SRunResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The last line of a failed run.
inline std::string ErrorLine(uint32_t code, const std::string& text) {
    return "ErrorCode=" + std::to_string(code) + " ErrorMessage=" + text + "\n";
}

} // namespace script_test
