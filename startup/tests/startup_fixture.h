// Test helpers for the start-up: standard output captured into a file for
// a scope, the process's thread count, masking of what varies in trace
// lines, and the check that lines are an interleaving of sequences (each
// thread's lines in order, the threads' lines mixed in any order).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/tests/test_env.h"

namespace startup_test {

// Standard output goes to a file while the scope lives; nothing of the
// test framework's may be printed meanwhile, so checks come after it.
class CStdoutCapture {
public:
    explicit CStdoutCapture(const std::string& path) : m_path(path) {
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (m_saved >= 0 && fd >= 0)
            ::dup2(fd, STDOUT_FILENO);
        if (fd >= 0)
            ::close(fd);
    }
    ~CStdoutCapture() { Restore(); }
    void Restore() {
        if (m_saved < 0)
            return;
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    std::string Text() const { return vorn_test::ReadFile(m_path); }

private:
    std::string m_path;
    int m_saved = -1;
};

inline size_t ThreadCount() {
    size_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

// Splits at "\r\n" (the console's line end and the one inside blocks) and
// at "\n" (the trace file's).
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        } else {
            line += text[i];
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// Replaces every run of digits after one of the markers by "N".
inline std::string MaskNumbersAfter(std::string line, const std::vector<std::string>& markers) {
    for (const std::string& marker : markers) {
        for (size_t at = line.find(marker); at != std::string::npos; at = line.find(marker, at + 1)) {
            size_t from = at + marker.size();
            size_t to = from;
            while (to < line.size() && line[to] >= '0' && line[to] <= '9')
                ++to;
            if (to > from)
                line.replace(from, to - from, "N");
        }
    }
    return line;
}

// Whether `actual` is an interleaving of the sequences: each sequence's
// lines appear in its order, lines of different sequences in any order,
// and no other line appears. On failure `why` names the first line that
// fits no sequence, or the first line missing.
inline bool IsInterleaving(const std::vector<std::string>& actual,
                           const std::vector<std::vector<std::string>>& sequences, std::string& why) {
    std::vector<size_t> next(sequences.size(), 0);
    for (size_t i = 0; i < actual.size(); ++i) {
        bool matched = false;
        for (size_t s = 0; s < sequences.size() && !matched; ++s) {
            if (next[s] < sequences[s].size() && sequences[s][next[s]] == actual[i]) {
                ++next[s];
                matched = true;
            }
        }
        if (!matched) {
            why = "line " + std::to_string(i) + " unexpected: \"" + actual[i] + "\"";
            for (size_t s = 0; s < sequences.size(); ++s)
                if (next[s] < sequences[s].size() && sequences[s].size() > 1)
                    why += "\n  next of sequence " + std::to_string(s) + ": \"" + sequences[s][next[s]] + "\"";
            return false;
        }
    }
    for (size_t s = 0; s < sequences.size(); ++s) {
        if (next[s] < sequences[s].size()) {
            why = "missing: \"" + sequences[s][next[s]] + "\"";
            return false;
        }
    }
    return true;
}

} // namespace startup_test
