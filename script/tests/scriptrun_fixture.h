// Runs scripts through the test driver scriptrun and gives back its whole
// output and exit code. Each script goes into a file of a temporary
// directory; TZ is fixed for the driver.
#pragma once

#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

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

// Several scripts, four drivers at a time; results in the order given.
inline std::vector<SRunResult> RunScripts(const std::vector<std::string>& sources, int level = 1) {
    std::vector<SRunResult> results(sources.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            for (size_t at = next++; at < sources.size(); at = next++)
                results[at] = RunScript(sources[at], level);
        });
    for (auto& worker : workers)
        worker.join();
    return results;
}

// The sources of a table of cases.
template <typename Cases>
std::vector<std::string> Sources(const Cases& cases) {
    std::vector<std::string> sources;
    for (const auto& c : cases)
        sources.emplace_back(c.source);
    return sources;
}

// The last line of a failed run.
inline std::string ErrorLine(uint32_t code, const std::string& text) {
    return "ErrorCode=" + std::to_string(code) + " ErrorMessage=" + text + "\n";
}

} // namespace script_test
