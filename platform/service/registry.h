// The Windows registry, standing in for the calls the service host and the
// control manager make: open, create, query, set and delete a value, delete
// a key with its tree, close, and the change notification, with Windows'
// results (ERROR_SUCCESS or a Win32 error code as the LONG result).
//
// Storage: files under the directory that VORN_REGISTRY_DIR names (made
// absolute against the working directory); unset, $XDG_STATE_HOME/vorn/
// registry, else ~/.local/state/vorn/registry. Each root key is a folder
// named after it ("HKEY_LOCAL_MACHINE"), each key a folder below its
// parent. Key names ignore ASCII case and keep it (the name a key was made
// with is kept in the key), may hold blanks and any other character, and
// are stored encoded ("k_" and the upper-cased name with '%', '/' and
// characters outside printable ASCII as %XX or %uXXXX; a long name as its
// hash), so no name leaves the directory or names "." or "..". Key names
// are at most 255 characters; a path is cut at '\', one trailing '\' is
// allowed, an empty part is ERROR_INVALID_PARAMETER.
// A key's values live in one file of (name, type, bytes) records, value
// names also ignoring case; every write goes to a temporary file that is
// then renamed over it, so a reader (of any process) sees the old or the
// new table, never a part. Writers of all processes are serialised by a
// lock file (flock) in the directory, the calls of one process also by one
// mutex. REG_SZ is stored as the caller gives it (UTF-16LE, normally with
// its NUL); no type is checked or converted.
//
// Access: a handle keeps the rights it was opened with (KEY_READ,
// KEY_WRITE, KEY_ALL_ACCESS, ...); a call that needs a right the handle
// lacks fails with ERROR_ACCESS_DENIED. A per-key flag
// (platform::registry::SetKeyAccess) denies writing or reading the key, so
// that "access denied" (5) can be tested also as root: opening or creating
// with a right it denies, creating a sub-key below a key that denies
// writing, and deleting a tree that holds such a key fail with 5.
//
// Handles are checked against a table of open handles (a closed or unknown
// handle gives ERROR_INVALID_HANDLE); a handle whose key was deleted gives
// ERROR_KEY_DELETED. The five predefined root keys of registry_keys.h are
// always open. RegNotifyChangeKeyValue supports the asynchronous form with
// an event only; changes made through this process signal the event once
// (REG_NOTIFY_CHANGE_NAME: a sub-key made or deleted, _LAST_SET: a value
// set or deleted; closing the handle signals too); changes by other
// processes are not seen. Any thread.
#pragma once

#include "platform/registry_keys.h"
#include "platform/service/win_base.h"

using PHKEY = HKEY*;
using REGSAM = DWORD;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr DWORD REG_NOTIFY_CHANGE_NAME = 0x1;
constexpr DWORD REG_NOTIFY_CHANGE_ATTRIBUTES = 0x2;
constexpr DWORD REG_NOTIFY_CHANGE_LAST_SET = 0x4;
constexpr DWORD REG_NOTIFY_CHANGE_SECURITY = 0x8;

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM desired,
                     const SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition);
// A null or empty name is the key's unnamed value. With data null and
// size given: the size. With a buffer too small: ERROR_MORE_DATA and the
// size needed.
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValueW(HKEY key, LPCWSTR valueName);
// The sub-key with all its sub-keys and values; an empty sub-key name is
// refused (ERROR_INVALID_PARAMETER) rather than taking the key itself.
LSTATUS SHDeleteKeyW(HKEY key, LPCWSTR subKey);
LONG RegCloseKey(HKEY key);
LONG RegNotifyChangeKeyValue(HKEY key, BOOL watchSubtree, DWORD notifyFilter, HANDLE event, BOOL asynchronous);

namespace platform::registry {

// The directory the registry lives in (absolute), "" when none can be
// named (no setting and no home directory).
std::string GetDirectory();

// Sets the key's flags that deny writing and reading (the stand-in's
// access control); the key must exist.
LONG SetKeyAccess(HKEY root, LPCWSTR subKey, bool denyRead, bool denyWrite);

} // namespace platform::registry
