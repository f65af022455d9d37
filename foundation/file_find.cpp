/*
 * Lists the entries of one directory whose names match a wildcard pattern, sorted ignoring case.
 * FindFiles splits the mask into directory and pattern, filters readdir names through
 * MatchFileMask (a memoized CMaskMatcher), sorts them with NameLess, then drops entries by status
 * mode and dot names. Entries of one call share one directory string and read their status lazily.
 */
#include "foundation/file_find.h"

#include <dirent.h>

#include <algorithm>

#include "foundation/char_class.h"
#include "foundation/string_compare.h"
#include "foundation/string_paths.h"

namespace dez {

const CFileStat& CFileEntry::GetStat() const {
    // A missing file reads as all zeros, so its status is fetched again on every call.
    if (m_stat.ctime == 0 && !m_name.empty())
        m_stat = GetFileStat(GetPath());
    return m_stat;
}

std::string CFileEntry::GetPath() const {
    const std::string& dir = *m_directory;
    if (dir.empty())
        return m_name;
    // Adds a '/' only when the directory lacks one: "/" and "a" give "/a", "dir" and "a" give
    // "dir/a".
    return dir.back() == '/' ? dir + m_name : dir + "/" + m_name;
}

namespace {

class CMaskMatcher {
public:
    CMaskMatcher(std::string_view name, std::string_view pattern)
        : m_name(name), m_pattern(pattern), m_lastDot(name.rfind('.')),
          m_memo((pattern.size() + 1) * (name.size() + 1), kUnknown) {}

    bool Match(size_t p, size_t n) {
        // One cell per pair of pattern and name positions, each running up to its length
        // inclusive.
        char& memo = m_memo[p * (m_name.size() + 1) + n];
        if (memo == kUnknown)
            memo = Step(p, n) ? kYes : kNo;
        return memo == kYes;
    }

private:
    static constexpr char kUnknown = 0, kYes = 1, kNo = 2;

    bool Step(size_t p, size_t n) {
        const bool nameEnd = n == m_name.size();
        if (p == m_pattern.size())
            return nameEnd;
        switch (m_pattern[p]) {
        case '*': {
            // Before a '.', a star does not swallow the name's last '.'.
            const bool beforeDot = p + 1 < m_pattern.size() && m_pattern[p + 1] == '.';
            if (Match(p + 1, n))
                return true;
            if (nameEnd || (beforeDot && n == m_lastDot))
                return false;
            return Match(p, n + 1);
        }
        case '?':
            // At a '.' or at the name's end, '?' matches nothing and leaves the dot to the
            // pattern: "a?.txt" matches "a.txt".
            if (nameEnd || m_name[n] == '.')
                return Match(p + 1, n);
            return Match(p + 1, n + 1);
        case '.':
            // A '.' at the name's end matches nothing, so "abc." matches "abc".
            if (nameEnd)
                return Match(p + 1, n);
            return m_name[n] == '.' && Match(p + 1, n + 1);
        default:
            return !nameEnd && ToUpperAscii(m_pattern[p]) == ToUpperAscii(m_name[n]) && Match(p + 1, n + 1);
        }
    }

    std::string_view m_name;
    std::string_view m_pattern;
    size_t m_lastDot;
    std::vector<char> m_memo;
};

bool NameLess(const std::string& a, const std::string& b) {
    if (CStrCmp::Less(a, b, 0))
        return true;
    if (CStrCmp::Less(b, a, 0))
        return false;
    return a < b; // names equal but for case: a fixed order all the same
}

} // namespace

bool MatchFileMask(std::string_view name, std::string_view pattern) {
    if (pattern == "*.*")
        pattern = "*";
    return CMaskMatcher(name, pattern).Match(0, 0);
}

bool FindFiles(const std::string& mask, std::vector<CFileEntry>& entries, uint32_t modeMask, bool skipDots) {
    const std::string slashed = ToSlashes(mask);
    // "/name" lies in the root, not in the working directory.
    const bool inRoot = slashed.size() > 1 && slashed.front() == '/' && slashed.find('/', 1) == std::string::npos;
    std::string dir = inRoot ? std::string(1, '/') : GetFileDir(slashed);
    const std::string pattern = GetFileName(slashed);

    std::vector<std::string> names;
    // An empty directory part means the working directory; one that cannot be opened yields no
    // names.
    if (DIR* handle = ::opendir(dir.empty() ? "." : dir.c_str())) {
        while (const dirent* item = ::readdir(handle))
            if (MatchFileMask(item->d_name, pattern))
                names.emplace_back(item->d_name);
        ::closedir(handle);
    }
    std::sort(names.begin(), names.end(), NameLess);

    const auto shared = std::make_shared<const std::string>(std::move(dir));
    for (std::string& name : names) {
        CFileEntry entry(shared, std::move(name));
        // Only a non-zero mode mask reads the status here, and every bit must be set: kDirectory
        // keeps entries whose mode holds 0x4000.
        if (modeMask != 0 && (entry.GetStat().mode & modeMask) != modeMask)
            continue;
        if (skipDots && entry.IsDotEntry())
            continue;
        entries.push_back(std::move(entry));
    }
    return !entries.empty();
}

} // namespace dez
