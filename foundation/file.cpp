/*
 * Builds the file errors, CFILE and the file-system helpers on C stdio and POSIX calls. CFILE
 * keeps its state in its CError base: Read and Write do nothing once an error is set, and Close
 * sets one. ReplaceFileContents resolves links, writes a uniquely named temporary file beside the
 * target, syncs it and renames it over the target; WriteLinesToFile joins the lines and goes
 * through it.
 */
#include "foundation/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>

#include "foundation/string_edit.h"
#include "foundation/string_format.h"
#include "foundation/string_paths.h"
#include "foundation/string_split.h"

namespace dez {

namespace {

// A program text that becomes part of a format: its '%' must stay literal.
std::string EscapePercent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        // Each '%' is doubled so the formatter prints it literally: "50%" becomes "50%%".
        if (c == '%')
            out += '%';
    }
    return out;
}

bool IsDirectoryPath(const std::string& path) {
    struct stat st {};
    // False also for an empty path and for a path that stat cannot reach.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

CErrorFile::CErrorFile(std::string_view path, const char* format, uint32_t code) {
    Set(Format(format, std::string(path).c_str(), static_cast<int>(code)), code);
}

// With action open and kind config the template reads Cannot open a config file "%s", and the path
// fills the %s.
CErrorFileAction::CErrorFileAction(std::string_view path, std::string_view action, uint32_t code,
                                   std::string_view kind)
    : CErrorFile(path,
                 ("Cannot " + EscapePercent(action) + " a " +
                  (kind.empty() ? std::string() : EscapePercent(kind) + " ") + "file \"%s\"")
                     .c_str(),
                 code) {}

CErrorCannotOpenFile::CErrorCannotOpenFile(std::string_view path, std::string_view kind)
    : CErrorFileAction(path, "open", kCode, kind) {}

CFILE::CFILE(const std::string& path, const char* mode) {
    // A null mode or an empty path skips fopen, so m_file stays null and the open error is set
    // below.
    if (!path.empty() && mode)
        m_file = std::fopen(path.c_str(), mode);
    if (m_file) {
        // Linux opens a directory for reading; Windows does not, and no
        // caller means a directory.
        struct stat st {};
        // A failed fstat is treated like a directory: the file is closed and the open error set.
        if (::fstat(fileno(m_file), &st) != 0 || S_ISDIR(st.st_mode)) {
            std::fclose(m_file);
            m_file = nullptr;
        }
    }
    if (!m_file)
        SetErrorFrom(CErrorCannotOpenFile(path));
}

CFILE::~CFILE() { Close(); }

size_t CFILE::Read(void* data, size_t n) {
    // An error set by the constructor or by Close makes every read return 0.
    if (IsError() || !m_file || n == 0)
        return 0;
    return std::fread(data, 1, n, m_file);
}

uint64_t CFILE::ReadAll(QBuffer& buffer) {
    QMemBuffer block(kReadBlock);
    uint64_t total = 0;
    for (;;) {
        const size_t n = Read(block.GetData(), kReadBlock);
        if (n)
            buffer.Add(block.GetData(), n);
        total += n;
        // A short read ends the loop: a 2500-byte file reads 1000, 1000 and 500; a 2000-byte file
        // needs a third read that returns 0.
        if (n < kReadBlock)
            break;
    }
    return total;
}

size_t CFILE::Write(std::string_view text, const char* suffix) {
    if (IsError() || !m_file)
        return 0;
    std::string bytes(text);
    if (suffix)
        bytes += suffix;
    if (bytes.empty())
        return 0;
    return std::fwrite(bytes.data(), 1, bytes.size(), m_file);
}

bool CFILE::Close() {
    if (!m_file)
        return true;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    // The error makes later Read and Write calls return 0; a second Close finds m_file null and
    // returns true.
    Set("Closed", 1);
    return closed;
}

bool CreateDirectoryPath(const std::string& path, CErrorArg err) {
    if (IsDirectoryPath(path))
        return true;
    const std::string slashed = ToSlashes(path);
    std::vector<std::string> parts;
    Split(parts, slashed, "/", true, true);
    // Splitting drops the leading '/', which must stay: an absolute path is
    // not to be created below the working directory.
    std::string partial = !slashed.empty() && slashed.front() == '/' ? "/" : "";
    for (const std::string& part : parts) {
        // A separator goes between parts but not after a leading "/": "/a/b" builds "/a", then
        // "/a/b".
        if (!partial.empty() && partial.back() != '/')
            partial += '/';
        partial += part;
        // A part ending in ':' is a drive name such as "C:", which mkdir cannot create.
        if (partial.back() == ':' || IsDirectoryPath(partial))
            continue;
        // Someone else may create it at the same moment: that is no failure.
        if (::mkdir(partial.c_str(), 0777) != 0 && !IsDirectoryPath(partial))
            return err.SetError("Cannot create a directory " + Quote(partial, '"', false), 1);
    }
    return true;
}

bool RemoveFile(const std::string& path, CErrorArg err) {
    if (path.empty() || ::unlink(path.c_str()) != 0)
        return err.SetError("Cannot remove file " + path, 1);
    return true;
}

bool IsFileReadable(const std::string& path, int mode) {
    if (path.empty() || IsDirectoryPath(path))
        return false;
    std::ifstream stream(path, static_cast<std::ios_base::openmode>(mode) | std::ios_base::in);
    return stream.good();
}

namespace {

// The file that the path finally names, following symbolic links (also a
// dangling one: its target is then created). False on a loop.
bool ResolveLinks(std::string path, std::string& target) {
    // At most 40 links are followed; a longer chain, such as a loop, gives false.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        // A path that lstat cannot reach, or that is not a link, is the target, so a dangling link
        // yields the missing file it names.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = path;
            return true;
        }
        // One byte more than st_size, or 257 when the size reads 0; a result filling the buffer
        // means a truncated name and is refused.
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<size_t>(n) >= link.size())
            return false;
        link.resize(static_cast<size_t>(n));
        if (link.front() == '/') {
            path = link;
        } else {
            // A relative link is read from the link's directory: "conf/app" pointing to "real"
            // becomes "conf/real".
            const size_t slash = path.rfind('/');
            path = slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
        }
    }
    return false;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        // An interrupted write is retried; a zero count counts as failure, so the loop cannot
        // spin.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

} // namespace

bool ReplaceFileContents(const std::string& path, std::string_view bytes, CErrorArg err) {
    std::string target;
    if (path.empty() || !ResolveLinks(path, target))
        return err.SetErrorFrom(CErrorCannotOpenFile(path));

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return err.SetErrorFrom(CErrorCannotOpenFile(path));

    // Beside the target, so that the rename stays on one file system. A new
    // file gets the mode a plain create would give it (0666 less the umask).
    const size_t slash = target.rfind('/');
    // "/etc/app.conf" gives the stem "/etc/.app.conf" and the temporary name
    // "/etc/.app.conf.<pid>.<n>.tmp".
    const std::string stem = slash == std::string::npos ? "." + target
                                                        : target.substr(0, slash + 1) + "." + target.substr(slash + 1);
    // The process id and this shared counter keep the names of concurrent writers, in other
    // processes or threads, apart.
    static std::atomic<uint32_t> counter{0};
    std::string temp;
    int fd = -1;
    // O_EXCL never reuses an existing file; only a name clash (EEXIST) is retried, up to 100
    // times.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = Format("%s.%d.%u.tmp", stem.c_str(), static_cast<int>(::getpid()), ++counter);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return err.SetErrorFrom(CErrorCannotOpenFile(path));

    bool ok = true;
    if (exists) {
        // The low 12 mode bits, permissions plus setuid, setgid and sticky, are copied from the
        // old file.
        ok = ::fchmod(fd, old.st_mode & 07777) == 0;
        if (ok && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
            // Keeping the owner needs privileges; without them the writer owns it.
            if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            }
        }
    }
    // fsync before rename puts the bytes on disk before the new name can point at them.
    ok = ok && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(temp.c_str());
        return err.SetErrorFrom(CErrorFileAction(path, "write", 1, ""));
    }
    // rename replaces the target in one step, so readers see either the old or the new content.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return err.SetErrorFrom(CErrorFileAction(path, "replace", 1, ""));
    }
    return true;
}

bool WriteLinesToFile(const std::vector<std::string>& lines, const char* path) {
    if (!path || !*path)
        return false;
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line;
        bytes += '\n';
    }
    CError error;
    if (!ReplaceFileContents(path, bytes, error)) {
        // trace the error here once tracing exists
        return false;
    }
    return true;
}

} // namespace dez
