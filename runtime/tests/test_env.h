// Test helpers: a temporary directory removed with its contents, the TZ of
// a scope, file modification times set to a chosen second.
#pragma once

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vorn_test {

// mkdtemp fills in the XXXXXX to make a unique directory under the system temporary path; if it
// fails, Path stays empty and the destructor removes nothing.
class CTempDir {
public:
    CTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vorn_rt_XXXXXX").string();
        // data() gives the writable buffer that mkdtemp changes in place.
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~CTempDir() {
        // The error_code form of remove_all reports failure through ec instead of throwing out of
        // the destructor.
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

    // Names of the directory's entries, sorted.
    std::vector<std::string> List(const std::string& sub = {}) const {
        std::vector<std::string> names;
        std::error_code ec;
        // A directory that cannot be opened gives an empty list instead of an exception; sorting
        // makes the result comparable with an expected vector.
        for (const auto& entry : std::filesystem::directory_iterator(sub.empty() ? m_path : m_path + "/" + sub, ec))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string m_path;
};

// Sets TZ for one scope and calls tzset, so local-time conversions use the new zone at once.
class CTzScope {
public:
    explicit CTzScope(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~CTzScope() {
        // Puts back the previous TZ, or removes it if none was set, then calls tzset again.
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> m_old;
};

// The stream state reflects a failure to open as well as a failure to write.
inline bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// getline drops each newline, and a final line without one is still returned.
inline std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Whether "hh:mi:ss.TTT" (digits in place) starts at the position.
inline bool IsTimeStamp(const std::string& text, size_t at) {
    // Each '0' in the form marks a position that must hold a digit; every other character must
    // match exactly.
    static const char form[] = "00:00:00.000";
    // Fewer than 12 characters from at cannot hold a stamp.
    if (at + 12 > text.size())
        return false;
    for (size_t i = 0; i < 12; ++i) {
        const char c = text[at + i];
        if (form[i] == '0' ? (c < '0' || c > '9') : c != form[i])
            return false;
    }
    return true;
}

// Access and modification times are both set to the whole second; flags 0 means a symbolic link is
// followed.
inline bool SetModificationTime(const std::string& path, int64_t seconds) {
    timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

} // namespace vorn_test
