/*
 * Opens or creates one registry key per group, arms an asynchronous change notification on it, and
 * sets or deletes values on that key. Values are set through temporary CRegistryItem objects, and
 * names and paths are widened byte by byte with ToWide before each registry call.
 */
#include "service/registry_group.h"

#include "foundation/string_edit.h"
#include "foundation/string_format.h"
#include "foundation/string_paths.h"
#include "foundation/win_text.h"
#include "runtime/task.h"
#include "runtime/trace.h"
#include "service/registry_item.h"
#include "service/registry_wide.h"

namespace hul {

// Each byte becomes one code unit of the same number, for example 0xE9 becomes u+00E9. No
// multi-byte decoding is done.
std::u16string ToWide(const std::string& text) {
    std::u16string wide(text.size(), u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        wide[i] = static_cast<unsigned char>(text[i]);
    return wide;
}

// Keeps only the low byte of each unit, so u+0141 becomes 0x41.
std::string ToNarrow(const std::u16string& text) {
    std::string narrow(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i)
        narrow[i] = static_cast<char>(text[i] & 0xFF);
    return narrow;
}

CRegistryGroup::CRegistryGroup(const std::string& path, HKEY root, bool readOnly) : m_path(path), m_root(root) {
    const std::u16string widePath = ToWide(path);
    REGSAM access = readOnly ? KEY_READ : KEY_ALL_ACCESS;
    LONG rc = ERROR_SUCCESS;
    // A read-write group makes at most three attempts: a read-write open, then a create, then a
    // read-only open. A read-only request stops after its one open.
    for (;;) {
        rc = RegOpenKeyExW(root, widePath.c_str(), 0, access, &m_key);
        if (rc == ERROR_SUCCESS)
            break;
        if (access == KEY_ALL_ACCESS) {
            rc = RegCreateKeyExW(root, widePath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                 nullptr, &m_key, nullptr);
            if (rc == ERROR_SUCCESS)
                break;
        }
        if (access == KEY_READ)
            break;
        // Writing denied: open it for reading only.
        access = KEY_READ;
    }
    // On failure the key is nulled and the error (code 1) is both stored and traced. IsOk then
    // keeps the destructor and ArmNotification away from the registry.
    if (rc != ERROR_SUCCESS) {
        m_key = nullptr;
        const std::string text =
            "Cannot open/create the group " + dez::Quote(path, '"', true) + ", error code=" + std::to_string(rc);
        SetErrorText(text, 1);
        dez::TTraceParams params(dez::MarkerError);
        params.level = 1;
        dez::Trace(params, "%s", text.c_str());
    }
    ArmNotification();
}

CRegistryGroup::~CRegistryGroup() {
    if (!IsOk())
        return;
    if (RegCloseKey(m_key) != ERROR_SUCCESS) {
        dez::TTraceParams params(dez::MarkerWarning);
        dez::Trace(params, "Cannot close the handle for the Registry group %s", m_path.c_str());
    }
}

void CRegistryGroup::ArmNotification() {
    if (!IsOk())
        return;
    // The event is reset first so a signal from an earlier change is not taken for a new one. The
    // watch covers the whole subtree and both name and value changes, and it signals the event
    // asynchronously. A null event handle counts as not armed.
    ResetEvent(m_changeEvent.GetHandle());
    const bool armed = m_changeEvent.GetHandle() &&
                       RegNotifyChangeKeyValue(m_key, TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET,
                                               m_changeEvent.GetHandle(), TRUE) == ERROR_SUCCESS;
    m_notification.Set(armed);
    if (!armed) {
        dez::TTraceParams params(dez::MarkerWarning);
        dez::Trace(params, "Cannot attach notification event to the group %s", m_path.c_str());
    }
}

bool CRegistryGroup::SetValue(const std::string& name, const VARIANT& value) {
    VARIANT empty;
    VariantInit(&empty);
    empty.vt = VT_BSTR;
    empty.bstrVal = nullptr;
    // The item's default is an empty text, written only when the value cannot be read. A missing
    // value is thus created as text before being set, while an existing value keeps its type for
    // the conversion.
    CRegistryItem item(dez::NonOwning(this), name, empty, 10000);
    item.SetValue(value);
    return item.IsOk();
}

std::shared_ptr<CRegistryGroup> CRegistryGroup::GetSubGroup(const std::string& subPath, const VARIANT& unnamedValue) {
    return GetRegistryGroup(dez::JoinPath(m_path, subPath, '\\'), m_root, unnamedValue);
}

void CRegistryGroup::Delete(const std::string& name, bool subKey, dez::CErrorArg err) {
    // A group in error copies its error into err and leaves the registry untouched. A registry
    // failure gives the system text with code 1.
    const dez::CError state = GetError();
    if (state.GetCode() != 0) {
        err.SetErrorFrom(state);
        return;
    }
    const std::u16string wide = ToWide(name);
    const LONG rc = subKey ? SHDeleteKeyW(m_key, wide.c_str()) : RegDeleteValueW(m_key, wide.c_str());
    if (rc != ERROR_SUCCESS)
        err.SetError(hul::GetErrorText(static_cast<uint32_t>(rc)), 1);
}

std::shared_ptr<CRegistryGroup> GetRegistryGroup(const std::string& path, HKEY root, const VARIANT& unnamedValue) {
    // The group is returned whatever SetValue reports; its error state tells whether the key
    // opened.
    auto group = std::make_shared<CRegistryGroup>(path, root, false);
    group->SetValue("", unnamedValue);
    return group;
}

} // namespace hul
