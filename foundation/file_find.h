// Directory listing with the wildcard rules of the Windows file search:
// '*' any run of characters, '?' one character (or none at a '.' or at the
// end of the name), letters compare ignoring case, "*.*" matches every name
// and a trailing "." matches names without an extension. Entries come
// sorted by name ignoring case (the framework's ignore-case order), as the
// Windows file system lists them. A CFileEntry reads its status on first
// use; all entries of one listing share one directory text.
// Entries are plain copyable values for one thread; FindFiles keeps no
// state and reports a directory it cannot read as "nothing found".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_status.h"

namespace dez {

class CFileEntry {
public:
    CFileEntry(std::shared_ptr<const std::string> directory, std::string name)
        : m_directory(std::move(directory)), m_name(std::move(name)) {}

    // Filled from the file on first use (while the creation time is 0).
    const CFileStat& GetStat() const;
    bool IsDotEntry() const { return m_name == "." || m_name == ".."; }

    const std::string& GetName() const { return m_name; }
    const std::string& GetDirectory() const { return *m_directory; }
    // The name alone when there is no directory (a file of the working
    // directory), else directory, '/', name.
    std::string GetPath() const;

private:
    mutable CFileStat m_stat;
    std::shared_ptr<const std::string> m_directory;
    std::string m_name;
};

// Whether the name matches the wildcard pattern (no directory part).
bool MatchFileMask(std::string_view name, std::string_view pattern);

// Appends the entries of the mask's directory whose names match its last
// part; with a non-zero mode mask only those whose status mode holds all its
// bits, with skipDots not "." and "..". True when the vector is not empty
// afterwards (also when nothing was appended to a non-empty one).
bool FindFiles(const std::string& mask, std::vector<CFileEntry>& entries, uint32_t modeMask, bool skipDots);

} // namespace dez
