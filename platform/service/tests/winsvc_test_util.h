// Helpers of the stand-ins' tests (header-only, also used by the service
// host's tests): a temporary registry directory that the process's
// settings point to for one test, and running a program with a bounded
// wait, its output captured.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace winsvc_test {

// A fresh directory as VORN_REGISTRY_DIR, with the service output file and
// a short control time-out; everything removed and put back at the end.
class CTempRegistry {
public:
    explicit CTempRegistry(const char* timeoutMs = "10000") {
        std::string pattern = (std::filesystem::temp_directory_path() / "vorn_reg_XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        m_root = made ? made : "";
        m_dir = m_root + "/registry";
        Save("VORN_REGISTRY_DIR", m_dir.c_str());
        Save("VORN_SCM_OUTPUT", OutputFile().c_str());
        Save("VORN_SCM_TIMEOUT_MS", timeoutMs);
    }
    ~CTempRegistry() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->had)
                ::setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                ::unsetenv(it->name.c_str());
        }
        std::error_code ignored;
        if (!m_root.empty())
            std::filesystem::remove_all(m_root, ignored);
    }
    CTempRegistry(const CTempRegistry&) = delete;
    CTempRegistry& operator=(const CTempRegistry&) = delete;

    const std::string& Root() const { return m_root; }
    const std::string& Dir() const { return m_dir; }
    std::string OutputFile() const { return m_root + "/service_output.txt"; }
    std::string Output() const {
        std::ifstream in(OutputFile());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Sets a variable for this test only.
    void Set(const char* name, const char* value) { Save(name, value); }

private:
    struct SSaved {
        std::string name;
        bool had;
        std::string value;
    };
    void Save(const char* name, const char* value) {
        const char* old = std::getenv(name);
        m_saved.push_back({name, old != nullptr, old ? old : ""});
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }

    std::string m_root;
    std::string m_dir;
    std::vector<SSaved> m_saved;
};

struct SRun {
    int exitCode = -1; // -1: killed after the time limit
    std::string out;
    std::string err;
};

// Runs the program with the arguments and this process's environment;
// waits at most `limitMs`, then kills it (exitCode -1). Standard input is
// the text given.
inline SRun RunProgram(const std::string& program, const std::vector<std::string>& arguments, int limitMs = 60000,
                const std::string& input = {}) {
    SRun result;
    int out[2], err[2], in[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    ::close(in[0]);
    if (rc != 0) {
        ::close(out[0]);
        ::close(err[0]);
        ::close(in[1]);
        return result;
    }
    if (!input.empty()) {
        ssize_t written = ::write(in[1], input.data(), input.size());
        (void)written;
    }
    ::close(in[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    bool killed = false;
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left.count())) <= 0)
            continue;
        for (pollfd& p : fds) {
            if (p.fd < 0 || p.revents == 0)
                continue;
            char chunk[4096];
            ssize_t n = ::read(p.fd, chunk, sizeof(chunk));
            if (n <= 0) {
                ::close(p.fd);
                p.fd = -1;
                --open;
            } else {
                (p.fd == out[0] ? result.out : result.err).append(chunk, static_cast<size_t>(n));
            }
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0)
            ::close(p.fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = killed ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Polls `done` every 10 ms for at most `limitMs`.
template <typename F>
bool WaitFor(F done, int limitMs = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace winsvc_test
