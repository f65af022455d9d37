/*
 * Emulates the Windows registry calls over a folder tree. Each key is a folder named by EncodeName
 * under GetDirectory()/<root name>, and each folder holds a binary "values" table, the key's own
 * "name" and an optional "access" file of deny flags. Opened keys are SKey objects tracked in the
 * process-wide State().handles, while the predefined roots are recognised by pointer. Writers take
 * CWriteLock, which is the recursive mutex plus a flock on ".lock" shared between processes, and
 * readers take only the mutex. Each change signals the matching watchers that
 * RegNotifyChangeKeyValue registered, and each watcher fires once and is then removed.
 */
#include "platform/service/registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/service/registry_store.h"
#include "platform/service/win_event.h"

namespace {

// An opened key: its folder and the rights it was opened with.
struct SKey : HKEY__ {
    // The absolute folder path of the key.
    std::string dir;
    // The rights asked for at open. The query, set and notify calls check these, and they do not
    // read the access file again.
    REGSAM access = 0;
};

// One pending notification: `handle` lets RegCloseKey drop it, and `dir` is resolved when it is
// registered.
struct SWatcher {
    HKEY handle;
    std::string dir;
    bool subtree;
    DWORD filter;
    HANDLE event;
};

struct SState {
    // Recursive so that a thread holding CWriteLock may take it again, as a nested CWriteLock or a
    // lock_guard. lockDepth counts that nesting so that only the outermost level takes and
    // releases the file lock.
    std::recursive_mutex mutex;
    // Lets KeyDir and RegCloseKey confirm that a pointer is a live SKey before casting it.
    std::set<HKEY> handles;
    std::vector<SWatcher> watchers;
    int lockDepth = 0;
    int lockFd = -1;
};

// Never destroyed: keys may be closed by static objects at exit.
SState& State() {
    static SState* state = new SState();
    return *state;
}

// kMaxKeyName limits each path part; kMaxTableSize also caps how much of a values file is read.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;
constexpr size_t kMaxValueSize = 16u * 1024u * 1024u;
constexpr size_t kMaxTableSize = 64u * 1024u * 1024u;
// Denies tests the desired rights against these two groups separately.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;
constexpr REGSAM kReadRights = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;

// Matches by pointer identity and returns null for every opened handle.
const char* RootName(HKEY key) {
    if (key == HKEY_CLASSES_ROOT)
        return "HKEY_CLASSES_ROOT";
    if (key == HKEY_CURRENT_USER)
        return "HKEY_CURRENT_USER";
    if (key == HKEY_LOCAL_MACHINE)
        return "HKEY_LOCAL_MACHINE";
    if (key == HKEY_USERS)
        return "HKEY_USERS";
    if (key == HKEY_CURRENT_CONFIG)
        return "HKEY_CURRENT_CONFIG";
    return nullptr;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder name of one key name.
std::string EncodeName(const std::u16string& name) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out = "k_";
    for (char16_t unit : platform::registry::UpperCase(name)) {
        if (unit >= 0x20 && unit < 0x7F && unit != '/' && unit != '%') {
            out += static_cast<char>(unit);
        } else if (unit <= 0xFF) {
            out += '%';
            out += hex[(unit >> 4) & 0xF];
            out += hex[unit & 0xF];
        } else {
            out += "%u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hex[(unit >> shift) & 0xF];
        }
    }
    // An encoding longer than 200 characters is replaced by "h_" and the 16 hex digits of
    // NameHash. The readable name survives only in the key's "name" file.
    if (out.size() > 200)
        out = "h_" + platform::registry::NameHash(name);
    return out;
}

// The parts of a key path; false for an empty part or a name too long.
bool SplitPath(LPCWSTR path, std::vector<std::u16string>& parts) {
    parts.clear();
    // A null or empty path gives no parts and means the key itself.
    if (!path || !*path)
        return true;
    std::u16string text(path);
    // Only one trailing backslash is dropped, so "A\\B\\" gives {A, B}, while a doubled or leading
    // backslash produces an empty part and fails.
    if (text.back() == u'\\')
        text.pop_back();
    size_t start = 0;
    for (;;) {
        size_t end = text.find(u'\\', start);
        std::u16string part = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        if (part.empty() || part.size() > kMaxKeyName)
            return false;
        parts.push_back(part);
        if (end == std::u16string::npos)
            return true;
        start = end + 1;
    }
}

// A null name is the key's default value, which is stored under the empty name.
std::u16string ValueName(LPCWSTR name) { return name ? std::u16string(name) : std::u16string(); }

// With base "/s/reg", "/s/reg/HKEY_USERS" is a root folder even before it exists on disk, while
// "/s/reg/HKEY_USERS/k_A" is not.
bool IsRootDir(const std::string& dir) {
    std::string base = platform::registry::GetDirectory();
    return dir.size() > base.size() && dir.compare(0, base.size(), base) == 0 &&
           dir.find('/', base.size() + 1) == std::string::npos;
}

// A root key's folder exists once anything is written below it.
bool KeyExists(const std::string& dir) { return IsDirectory(dir) || IsRootDir(dir); }

// The folder of a handle; ERROR_SUCCESS or the failure. The caller holds
// the state's mutex.
LONG KeyDir(HKEY key, std::string& dir, REGSAM& access) {
    // Roots always carry full rights and need no folder on disk, and an empty base directory means
    // there is no registry at all.
    if (const char* root = RootName(key)) {
        std::string base = platform::registry::GetDirectory();
        if (base.empty())
            return ERROR_PATH_NOT_FOUND;
        dir = base + "/" + root;
        access = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    SState& state = State();
    if (!key || state.handles.count(key) == 0)
        return ERROR_INVALID_HANDLE;
    const SKey* opened = static_cast<const SKey*>(key);
    // A handle whose folder has gone, for example after SHDeleteKeyW in this or another process,
    // reports ERROR_KEY_DELETED.
    if (!KeyExists(opened->dir))
        return ERROR_KEY_DELETED;
    dir = opened->dir;
    access = opened->access;
    return ERROR_SUCCESS;
}

void ReadAccessFlags(const std::string& dir, bool& denyRead, bool& denyWrite) {
    std::string flags;
    denyRead = denyWrite = false;
    // A missing access file denies nothing. An 'r' or a 'w' anywhere in the file sets the matching
    // flag.
    if (!platform::registry::ReadWholeFile(dir + "/access", flags))
        return;
    denyRead = flags.find('r') != std::string::npos;
    denyWrite = flags.find('w') != std::string::npos;
}

// With the flags "w", KEY_SET_VALUE is refused while KEY_QUERY_VALUE is allowed.
bool Denies(const std::string& dir, REGSAM desired) {
    bool denyRead = false, denyWrite = false;
    ReadAccessFlags(dir, denyRead, denyWrite);
    return (denyWrite && (desired & kWriteRights) != 0) || (denyRead && (desired & kReadRights) != 0);
}

bool DeniesWriteInTree(const std::string& dir) {
    if (Denies(dir, KEY_SET_VALUE))
        return true;
    DIR* folder = ::opendir(dir.c_str());
    if (!folder)
        return false;
    bool denied = false;
    while (dirent* entry = ::readdir(folder)) {
        std::string name = entry->d_name;
        // Only subkey folders, whose names start with "k_" or "h_", are searched. The search stops
        // at the first key that denies writing.
        if ((name.rfind("k_", 0) == 0 || name.rfind("h_", 0) == 0) && DeniesWriteInTree(dir + "/" + name)) {
            denied = true;
            break;
        }
    }
    ::closedir(folder);
    return denied;
}

bool RemoveTree(const std::string& path) {
    struct stat st {};
    // lstat is used so that a symbolic link is unlinked rather than followed, and an entry that is
    // already gone counts as removed.
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path.c_str()) == 0;
    DIR* folder = ::opendir(path.c_str());
    if (!folder)
        return false;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(folder)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(folder);
    bool ok = true;
    for (const std::string& name : names)
        ok = RemoveTree(path + "/" + name) && ok;
    return ::rmdir(path.c_str()) == 0 && ok;
}

bool IsInside(const std::string& dir, const std::string& top) {
    // The '/' check keeps "/a/bc" from counting as inside "/a/b".
    return dir == top || (dir.size() > top.size() && dir.compare(0, top.size(), top) == 0 && dir[top.size()] == '/');
}

// Signals and drops the watchers a change of `kind` at `dir` concerns. The
// caller holds the state's mutex.
void Notify(const std::string& dir, DWORD kind) {
    SState& state = State();
    for (auto it = state.watchers.begin(); it != state.watchers.end();) {
        // A change hits a watcher on the same folder, or a subtree watcher on an ancestor: a
        // change at /r/A/k_B reaches a subtree watcher on /r/A.
        bool hit = (it->filter & kind) != 0 && (dir == it->dir || (it->subtree && IsInside(dir, it->dir)));
        if (hit) {
            SetEvent(it->event);
            // Watchers are one-shot, so a caller has to register again after each signal.
            it = state.watchers.erase(it);
        } else {
            ++it;
        }
    }
}

void NotifyDeleted(const std::string& top) {
    SState& state = State();
    for (auto it = state.watchers.begin(); it != state.watchers.end();) {
        // Every watcher at or below the deleted key fires whatever its filter is.
        if (IsInside(it->dir, top)) {
            SetEvent(it->event);
            it = state.watchers.erase(it);
        } else {
            ++it;
        }
    }
}

// Key folders are always absolute paths below the base, so a '/' is always found.
std::string ParentDir(const std::string& dir) { return dir.substr(0, dir.rfind('/')); }

// The value table of a key.
struct SValue {
    std::u16string name;
    DWORD type = REG_NONE;
    std::string data;
};

// Little-endian, matching GetU32.
void PutU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool GetU32(const std::string& in, size_t& at, uint32_t& value) {
    // Written so that `at + 4` is never computed past the end of the data.
    if (at > in.size() || in.size() - at < 4)
        return false;
    value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    at += 4;
    return true;
}

// A table is this 8-byte magic, a value count, and then for each value the name length in units,
// the name in UTF-16LE, the type, the data size and the data, with every number a little-endian
// 32-bit integer.
constexpr const char kTableMagic[] = "VORNREG1";

// ERROR_SUCCESS with the table (empty when the key has no values yet), or
// ERROR_REGISTRY_CORRUPT.
LONG ReadTable(const std::string& dir, std::vector<SValue>& table) {
    table.clear();
    std::string bytes;
    // A key with no values file has an empty table.
    if (!platform::registry::ReadWholeFile(dir + "/values", bytes))
        return ERROR_SUCCESS;
    if (bytes.size() > kMaxTableSize || bytes.compare(0, 8, kTableMagic) != 0)
        return ERROR_REGISTRY_CORRUPT;
    size_t at = 8;
    uint32_t count = 0;
    if (!GetU32(bytes, at, count))
        return ERROR_REGISTRY_CORRUPT;
    for (uint32_t i = 0; i < count; ++i) {
        SValue value;
        uint32_t nameLength = 0, size = 0;
        // Capping nameLength first keeps 2u * nameLength from overflowing.
        if (!GetU32(bytes, at, nameLength) || nameLength > kMaxValueName || bytes.size() - at < 2u * nameLength)
            return ERROR_REGISTRY_CORRUPT;
        for (uint32_t c = 0; c < nameLength; ++c, at += 2)
            value.name += static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                                (static_cast<unsigned char>(bytes[at + 1]) << 8));
        if (!GetU32(bytes, at, value.type) || !GetU32(bytes, at, size) || bytes.size() - at < size)
            return ERROR_REGISTRY_CORRUPT;
        value.data = bytes.substr(at, size);
        at += size;
        table.push_back(std::move(value));
    }
    // Bytes left over after the last value also mark the table as corrupt.
    return at == bytes.size() ? ERROR_SUCCESS : ERROR_REGISTRY_CORRUPT;
}

LONG WriteTable(const std::string& dir, const std::vector<SValue>& table) {
    std::string bytes = kTableMagic;
    PutU32(bytes, static_cast<uint32_t>(table.size()));
    for (const SValue& value : table) {
        PutU32(bytes, static_cast<uint32_t>(value.name.size()));
        for (char16_t unit : value.name) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        PutU32(bytes, value.type);
        PutU32(bytes, static_cast<uint32_t>(value.data.size()));
        bytes += value.data;
    }
    // The whole table is written again, in table order, for every change.
    return platform::registry::WriteFileReplacing(dir + "/values", bytes) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

std::vector<SValue>::iterator FindValue(std::vector<SValue>& table, const std::u16string& name) {
    // The match ignores case for a-z only and is a linear scan, and the first match wins.
    const std::u16string upper = platform::registry::UpperCase(name);
    for (auto it = table.begin(); it != table.end(); ++it)
        if (platform::registry::UpperCase(it->name) == upper)
            return it;
    return table.end();
}

// The caller holds the mutex. The handle stays owned by State().handles until RegCloseKey deletes
// it.
HKEY NewHandle(const std::string& dir, REGSAM access) {
    auto* key = new SKey();
    key->predefined = 0;
    key->dir = dir;
    key->access = access;
    State().handles.insert(key);
    return key;
}

// The same UTF-16LE layout as the names in the values table. It is stored as the key's "name"
// file.
std::string EncodeWide(const std::u16string& name) {
    std::string bytes;
    for (char16_t unit : name) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

} // namespace

namespace platform::registry {

CWriteLock::CWriteLock() {
    // The mutex is held from here until the destructor, which makes all registry writes in this
    // process run one at a time.
    SState& state = State();
    state.mutex.lock();
    if (state.lockDepth++ > 0)
        return;
    std::string dir = GetDirectory();
    // Without a base folder, or when the .lock file cannot be opened, only the in-process mutex is
    // held.
    if (dir.empty() || !MakeDirectories(dir))
        return;
    state.lockFd = ::open((dir + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (state.lockFd >= 0) {
        // A flock interrupted by a signal is retried, so the lock is held once the loop ends
        // unless flock failed for another reason.
        while (::flock(state.lockFd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
}

CWriteLock::~CWriteLock() {
    SState& state = State();
    // Only the outermost lock releases and closes the lock file.
    if (--state.lockDepth == 0 && state.lockFd >= 0) {
        ::flock(state.lockFd, LOCK_UN);
        ::close(state.lockFd);
        state.lockFd = -1;
    }
    state.mutex.unlock();
}

// ASCII letters only: u"straße" becomes u"STRAßE".
std::u16string UpperCase(std::u16string text) {
    for (char16_t& unit : text)
        if (unit >= u'a' && unit <= u'z')
            unit = static_cast<char16_t>(unit - u'a' + u'A');
    return text;
}

std::string Narrow(const std::u16string& text, bool* exact) {
    std::string out;
    out.reserve(text.size());
    if (exact)
        *exact = true;
    for (char16_t unit : text) {
        // Units that do not fit a byte become '?', and `exact` reports whether that happened.
        if (unit > 0xFF) {
            out += '?';
            if (exact)
                *exact = false;
        } else {
            out += static_cast<char>(unit);
        }
    }
    return out;
}

std::u16string Widen(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    // Each byte becomes the code unit of the same value.
    for (char c : text)
        out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

std::string NameHash(const std::u16string& name) {
    uint64_t hash = 1469598103934665603ull;
    // Both bytes of each unit of the upper-cased name are mixed in, so names that differ only in
    // case hash the same, as they do in EncodeName.
    for (char16_t unit : UpperCase(name)) {
        hash = (hash ^ (unit & 0xFF)) * 1099511628211ull;
        hash = (hash ^ (unit >> 8)) * 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

bool MakeDirectories(const std::string& path) {
    if (path.empty())
        return false;
    if (IsDirectory(path))
        return true;
    size_t slash = path.rfind('/');
    // Parents are created first. A concurrent creator that wins the race counts as success as long
    // as the path is a directory.
    if (slash != std::string::npos && slash > 0 && !MakeDirectories(path.substr(0, slash)))
        return false;
    return ::mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && IsDirectory(path));
}

bool WriteFileReplacing(const std::string& path, const std::string& bytes) {
    static std::atomic<unsigned> counter{0};
    // The temporary name is unique per process and per call, so concurrent writers never share
    // one.
    std::string temp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ok = ::close(fd) == 0 && ok;
    // rename replaces the target in one step, so a reader sees the old file or the new one, never
    // a partial one. On failure the temporary file is removed and the target stays as it was.
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
        // Reading stops once the data is past kMaxTableSize, so ReadTable still sees an oversized
        // table and rejects it.
        if (bytes.size() > kMaxTableSize)
            break;
    }
    ::close(fd);
    return true;
}

std::string GetDirectory() {
    std::string dir;
    const char* setting = std::getenv("VORN_REGISTRY_DIR");
    // An explicit environment setting comes first, then XDG_STATE_HOME if it is absolute, then
    // HOME; with none of these the result is empty.
    if (setting && *setting) {
        dir = setting;
    } else {
        const char* state = std::getenv("XDG_STATE_HOME");
        const char* home = std::getenv("HOME");
        if (state && *state == '/')
            dir = std::string(state) + "/vorn/registry";
        else if (home && *home)
            dir = std::string(home) + "/.local/state/vorn/registry";
        else
            return {};
    }
    // A relative setting is taken from the current directory, and trailing slashes are stripped,
    // so "/x/reg//" gives "/x/reg".
    if (dir[0] != '/') {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof(cwd)))
            return {};
        dir = std::string(cwd) + "/" + dir;
    }
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

// The key must already exist. Passing false for both flags removes the access file, and otherwise
// the file holds "r", "w" or "rw".
LONG SetKeyAccess(HKEY root, LPCWSTR subKey, bool denyRead, bool denyWrite) {
    CWriteLock lock;
    std::string dir;
    REGSAM access = 0;
    LONG rc = KeyDir(root, dir, access);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::vector<std::u16string> parts;
    if (!SplitPath(subKey, parts))
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    for (const auto& part : parts)
        dir += "/" + EncodeName(part);
    if (!IsDirectory(dir))
        return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    std::string flags = std::string(denyRead ? "r" : "") + (denyWrite ? "w" : "");
    if (flags.empty())
        return ::unlink((dir + "/access").c_str()) == 0 || errno == ENOENT ? ERROR_SUCCESS
                                                                          : static_cast<LONG>(ERROR_CANTWRITE);
    return WriteFileReplacing(dir + "/access", flags) ? ERROR_SUCCESS : static_cast<LONG>(ERROR_CANTWRITE);
}

} // namespace platform::registry

using platform::registry::CWriteLock;

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM desired, PHKEY result) {
    if (!result)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    std::lock_guard<std::recursive_mutex> guard(State().mutex);
    std::string dir;
    REGSAM access = 0;
    LONG rc = KeyDir(key, dir, access);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::vector<std::u16string> parts;
    if (!SplitPath(subKey, parts))
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    // Each part must already exist; nothing is created here.
    for (const auto& part : parts) {
        dir += "/" + EncodeName(part);
        if (!IsDirectory(dir))
            return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    }
    // Only the final key's access file is consulted. The handle then records `desired`, which
    // later calls check.
    if (Denies(dir, desired))
        return static_cast<LONG>(ERROR_ACCESS_DENIED);
    *result = NewHandle(dir, desired);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM desired, const SECURITY_ATTRIBUTES*,
                     PHKEY result, LPDWORD disposition) {
    if (!result)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    CWriteLock lock;
    std::string dir;
    REGSAM access = 0;
    LONG rc = KeyDir(key, dir, access);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::vector<std::u16string> parts;
    if (!SplitPath(subKey, parts))
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    bool created = false;
    for (const auto& part : parts) {
        std::string child = dir + "/" + EncodeName(part);
        if (!IsDirectory(child)) {
            // The handle needs KEY_CREATE_SUB_KEY only for the first missing part, and the
            // parent's access file is consulted for every missing part. For A\B\C with only A
            // present, B needs the right and A must not deny it, while C sits under the new B.
            if ((!created && (access & KEY_CREATE_SUB_KEY) == 0) || Denies(dir, KEY_CREATE_SUB_KEY))
                return static_cast<LONG>(ERROR_ACCESS_DENIED);
            if (!platform::registry::MakeDirectories(child))
                return static_cast<LONG>(ERROR_CANTWRITE);
            platform::registry::WriteFileReplacing(child + "/name", EncodeWide(part));
            // Watchers on the parent learn of each new subkey.
            Notify(dir, REG_NOTIFY_CHANGE_NAME);
            created = true;
        }
        dir = child;
    }
    // A key that already existed is checked against `desired`, while a new key has no access file
    // yet.
    if (!created && Denies(dir, desired))
        return static_cast<LONG>(ERROR_ACCESS_DENIED);
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(dir, desired);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (data && !size)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::recursive_mutex> guard(State().mutex);
    std::string dir;
    REGSAM access = 0;
    LONG rc = KeyDir(key, dir, access);
    if (rc != ERROR_SUCCESS)
        return rc;
    if ((access & KEY_QUERY_VALUE) == 0)
        return static_cast<LONG>(ERROR_ACCESS_DENIED);
    std::vector<SValue> table;
    if ((rc = ReadTable(dir, table)) != ERROR_SUCCESS)
        return rc;
    auto it = FindValue(table, ValueName(valueName));
    if (it == table.end())
        return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    if (type)
        *type = it->type;
    const auto needed = static_cast<DWORD>(it->data.size());
    // A null buffer asks for the size only. A buffer that is too small gets ERROR_MORE_DATA and
    // the needed size: a 10-byte value with *size 4 sets *size to 10.
    if (!data) {
        if (size)
            *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return static_cast<LONG>(ERROR_MORE_DATA);
    }
    std::memcpy(data, it->data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
    // Arguments are checked before the lock is taken.
    if ((!data && size != 0) || size > kMaxValueSize || ValueName(valueName).size() > kMaxValueName)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    CWriteLock lock;
    std::string dir;
    REGSAM access = 0;
    LONG rc = KeyDir(key, dir, access);
    if (rc != ERROR_SUCCESS)
        return rc;
    if ((access & KEY_SET_VALUE) == 0)
        return static_cast<LONG>(ERROR_ACCESS_DENIED);
    std::vector<SValue> table;
    if ((rc = ReadTable(dir, table)) != ERROR_SUCCESS)
        return rc;
    auto it = FindValue(table, ValueName(valueName));
    if (it == table.end()) {
        // A value that already exists keeps the case of the name it was stored under.
        table.push_back({ValueName(valueName), type, {}});
        it = table.end() - 1;
    }
    it->type = type;
    it->data.assign(reinterpret_cast<const char*>(data), size);
    // Needed because a root key's folder may not exist until its first value is written.
    if (!platform::registry::MakeDirectories(dir))
        return static_cast<LONG>(ERROR_CANTWRITE);
    if ((rc = WriteTable(dir, table)) != ERROR_SUCCESS)
        return rc;
    Notify(dir, REG_NOTIFY_CHANGE_LAST_SET);
    return ERROR_SUCCESS;
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    CWriteLock lock;
    std::string dir;
    REGSAM access = 0;
    LONG rc = KeyDir(key, dir, access);
    if (rc != ERROR_SUCCESS)
        return rc;
    if ((access & KEY_SET_VALUE) == 0)
        return static_cast<LONG>(ERROR_ACCESS_DENIED);
    std::vector<SValue> table;
    if ((rc = ReadTable(dir, table)) != ERROR_SUCCESS)
        return rc;
    auto it = FindValue(table, ValueName(valueName));
    if (it == table.end())
        return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    table.erase(it);
    if ((rc = WriteTable(dir, table)) != ERROR_SUCCESS)
        return rc;
    Notify(dir, REG_NOTIFY_CHANGE_LAST_SET);
    return ERROR_SUCCESS;
}

LSTATUS SHDeleteKeyW(HKEY key, LPCWSTR subKey) {
    std::vector<std::u16string> parts;
    // A non-empty subkey is required, so a key can never delete itself or a root.
    if (!SplitPath(subKey, parts) || parts.empty())
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    CWriteLock lock;
    std::string dir;
    REGSAM access = 0;
    LONG rc = KeyDir(key, dir, access);
    if (rc != ERROR_SUCCESS)
        return rc;
    for (const auto& part : parts) {
        dir += "/" + EncodeName(part);
        if (!IsDirectory(dir))
            return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    }
    // The whole tree is checked before anything is touched, so a denial leaves it intact.
    if (DeniesWriteInTree(dir))
        return static_cast<LONG>(ERROR_ACCESS_DENIED);
    // Out of sight in one step, then removed.
    static std::atomic<unsigned> counter{0};
    const std::string parent = ParentDir(dir);
    const std::string doomed =
        parent + "/.deleting." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
    // After the rename, lookups of the key fail at once, and open handles get ERROR_KEY_DELETED.
    // The ".deleting." name does not start with "k_" or "h_", so no key name maps to it and
    // DeniesWriteInTree skips it.
    if (::rename(dir.c_str(), doomed.c_str()) != 0)
        return static_cast<LONG>(ERROR_ACCESS_DENIED);
    RemoveTree(doomed);
    NotifyDeleted(dir);
    Notify(parent, REG_NOTIFY_CHANGE_NAME);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    // Closing a root key does nothing.
    if (RootName(key))
        return ERROR_SUCCESS;
    SState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.mutex);
    if (!key || state.handles.erase(key) == 0)
        return static_cast<LONG>(ERROR_INVALID_HANDLE);
    // Watchers on the handle are signalled and dropped before the SKey they refer to is deleted.
    for (auto it = state.watchers.begin(); it != state.watchers.end();) {
        if (it->handle == key) {
            SetEvent(it->event);
            it = state.watchers.erase(it);
        } else {
            ++it;
        }
    }
    delete static_cast<SKey*>(key);
    return ERROR_SUCCESS;
}

LONG RegNotifyChangeKeyValue(HKEY key, BOOL watchSubtree, DWORD notifyFilter, HANDLE event, BOOL asynchronous) {
    // Only asynchronous watches with an event are accepted, and at least one of the four filter
    // bits must be set.
    if (!asynchronous || !event || (notifyFilter & 0xF) == 0)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    SState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.mutex);
    std::string dir;
    REGSAM access = 0;
    LONG rc = KeyDir(key, dir, access);
    if (rc != ERROR_SUCCESS)
        return rc;
    if ((access & KEY_NOTIFY) == 0)
        return static_cast<LONG>(ERROR_ACCESS_DENIED);
    // The watcher fires on its first matching change and is then removed.
    state.watchers.push_back({key, dir, watchSubtree != FALSE, notifyFilter, event});
    return ERROR_SUCCESS;
}
