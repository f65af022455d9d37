/*
 * Keeps one registry value in a VARIANT, in step with its key. The constructor reads the value or
 * writes the default, and GetValue rereads after the refresh period. SetValue converts to the held
 * type and writes, and Read tells listeners of changes. Value work runs under the group's lock,
 * while the listener list has a lock of its own.
 */
#include "service/registry_item.h"

#include <vector>

#include "foundation/win_text.h"
#include "foundation/win_variant.h"
#include "platform/com_error.h"
#include "runtime/trace.h"
#include "runtime/trace_bounder.h"
#include "service/registry_wide.h"

namespace hul {

namespace {

// A VARIANT cleared at the end of its scope.
struct CScoped {
    CScoped() { VariantInit(&v); }
    ~CScoped() { VariantClear(&v); }
    CScoped(const CScoped&) = delete;
    CScoped& operator=(const CScoped&) = delete;
    VARIANT v;
};

// Failures come out as _com_error through _com_issue_error, not as error state.
void CopyOrThrow(VARIANT& to, const VARIANT& from) {
    const HRESULT hr = VariantCopy(&to, &from);
    if (FAILED(hr))
        _com_issue_error(hr);
}

// Converts in place; a refused conversion throws the COM error (texts to
// VT_R4/VT_R8 take the framework's number reading).
void ChangeOrThrow(VARIANT& value, VARTYPE vt) {
    if (value.vt == vt)
        return;
    if (value.vt == VT_BSTR && (vt == VT_R4 || vt == VT_R8)) {
        hul::ChangeVariantType(value, vt);
        return;
    }
    const HRESULT hr = VariantChangeType(&value, &value, 0, vt);
    if (FAILED(hr))
        _com_issue_error(hr);
}

void TraceError(const std::string& text) {
    dez::TTraceParams params(dez::MarkerError);
    params.level = 1;
    dez::Trace(params, "%s", text.c_str());
}

} // namespace

CRegistryItem::CRegistryItem(std::shared_ptr<CRegistryGroup> group, const std::string& name,
                             const VARIANT& defaultValue, uint32_t refreshPeriodMs)
    : m_name(name), m_refreshPeriod(refreshPeriodMs), m_group(std::move(group)) {
    VariantInit(&m_value);
    CopyOrThrow(m_value, defaultValue);
    dez::CLockGuard guard(&m_group->GetLock());
    // Write is tried only when Read fails, and a failure of both is traced, not thrown.
    if (!Read() && !Write())
        TraceError(GetError().GetTextString());
}

CRegistryItem::~CRegistryItem() { VariantClear(&m_value); }

std::string CRegistryItem::GetFullName() const { return m_group->GetPath() + "\\" + m_name; }

bool CRegistryItem::Read() {
    ClearError();
    const std::u16string name = ToWide(m_name);
    DWORD type = 0, size = 0;
    // The first query gets the size and the second the data, into a buffer two zero bytes longer
    // than that size.
    if (RegQueryValueExW(m_group->GetKey(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return SetErrorText("Cannot access to '" + GetFullName() + "'", 1);
    std::vector<BYTE> data(static_cast<size_t>(size) + 2, 0);
    if (RegQueryValueExW(m_group->GetKey(), name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        return SetErrorText("Cannot get value from '" + GetFullName() + "'", 1);

    CScoped fresh;
    // DWORD and QWORD both become VT_I4 from their first four bytes, little-endian: 2C 01 00 00
    // gives 300, and fewer than four bytes give 0.
    if (type == REG_DWORD || type == REG_QWORD) {
        fresh.v.vt = VT_I4;
        fresh.v.lVal = size < 4 ? 0
                                : static_cast<LONG>(data[0] | data[1] << 8 | data[2] << 16 |
                                                    static_cast<uint32_t>(data[3]) << 24);
    } else {
        // The text up to its NUL, never past the bytes read.
        std::u16string text;
        // Other types are read as UTF-16 little-endian units: with size 7 the units come from
        // bytes 0 to 5, and the odd byte is dropped.
        for (DWORD i = 0; i + 1 < size; i += 2) {
            const char16_t unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
            if (unit == 0)
                break;
            text += unit;
        }
        fresh.v.vt = VT_BSTR;
        fresh.v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (!fresh.v.bstrVal)
            _com_issue_error(E_OUTOFMEMORY);
    }
    // An unchanged value returns without tracing or calling listeners.
    if (fresh.v.vt == m_value.vt && platform::VariantEqual(fresh.v, m_value))
        return true;

    if (!m_firstRead) {
        dez::TTraceParams params;
        dez::Trace(params, "-=REG=- Registry parameter %s has been changed from \"%s\" to \"%s\"",
                   GetFullName().c_str(), VariantToString(m_value).c_str(), VariantToString(fresh.v).c_str());
    }
    // Listeners are copied under their lock and called outside it. Each receives the old value,
    // still in m_value, and the new one.
    TListeners listeners;
    {
        dez::CLockGuard guard(&m_listeners);
        listeners = *m_listeners;
    }
    for (const auto& listener : listeners) {
        dez::CTraceBounder bounder("Event CALL", 3);
        listener->OnChange(m_value, fresh.v);
    }
    // m_value takes over fresh's contents, and reinitialising fresh keeps its destructor from
    // freeing the new BSTR.
    VariantClear(&m_value);
    m_value = fresh.v;
    VariantInit(&fresh.v);
    m_firstRead = false;
    return true;
}

bool CRegistryItem::Write() {
    ClearError();
    const std::u16string name = ToWide(m_name);
    LONG rc = ERROR_SUCCESS;
    CScoped copy;
    CopyOrThrow(copy.v, m_value);
    // Integer types are written as REG_DWORD through VT_I4, for example 300 as 2C 01 00 00.
    // Anything else is written as REG_SZ, for example "ab" as the six bytes 61 00 62 00 00 00.
    if (IsIntegerVarType(m_value.vt)) {
        ChangeOrThrow(copy.v, VT_I4);
        const DWORD number = static_cast<DWORD>(copy.v.lVal);
        const BYTE bytes[4] = {static_cast<BYTE>(number), static_cast<BYTE>(number >> 8),
                               static_cast<BYTE>(number >> 16), static_cast<BYTE>(number >> 24)};
        rc = RegSetValueExW(m_group->GetKey(), name.c_str(), 0, REG_DWORD, bytes, 4);
    } else {
        CBstr text = VariantToBstr(m_value);
        std::vector<BYTE> bytes;
        const UINT length = text.Length();
        for (UINT i = 0; i < length; ++i) {
            bytes.push_back(static_cast<BYTE>(text.Get()[i] & 0xFF));
            bytes.push_back(static_cast<BYTE>(text.Get()[i] >> 8));
        }
        bytes.push_back(0);
        bytes.push_back(0);
        rc = RegSetValueExW(m_group->GetKey(), name.c_str(), 0, REG_SZ, bytes.data(),
                            static_cast<DWORD>(bytes.size()));
    }
    if (rc == ERROR_SUCCESS)
        return true;
    const std::string text = "Cannot set a registry value " + GetFullName() + " to " + VariantToString(m_value) +
                             ": " + GetErrorText(static_cast<uint32_t>(rc));
    SetErrorText(text, 1);
    TraceError(text);
    return false;
}

bool CRegistryItem::SetValue(const VARIANT& value) {
    dez::CLockGuard guard(&m_group->GetLock());
    // An equal value writes nothing. Otherwise the value is converted to the held type unless that
    // type is VT_EMPTY: with VT_I4 held, the text "42" stores 42, and a text that is not a number
    // throws.
    if (VariantsEqual(value, m_value))
        return true;
    CScoped copy;
    CopyOrThrow(copy.v, value);
    if (m_value.vt != VT_EMPTY)
        ChangeOrThrow(copy.v, m_value.vt);
    VariantClear(&m_value);
    m_value = copy.v;
    VariantInit(&copy.v);
    return Write();
}

VARIANT CRegistryItem::GetValue() {
    dez::CLockGuard guard(&m_group->GetLock());
    // Rereads only once the period has passed since m_lastRead was last restarted; in between, the
    // cached value is returned.
    if (m_lastRead.GetElapsed() > static_cast<int64_t>(m_refreshPeriod)) {
        m_lastRead.Restart();
        Read();
    }
    VARIANT out;
    VariantInit(&out);
    // An item in error returns VT_EMPTY. The caller owns the returned VARIANT and must clear it.
    if (IsOk())
        CopyOrThrow(out, m_value);
    return out;
}

void CRegistryItem::AddListener(std::shared_ptr<CRegistryItemChangeEvent> listener) {
    // A null listener is ignored, and a listener added twice is called twice.
    if (!listener)
        return;
    dez::CLockGuard guard(&m_listeners);
    m_listeners->push_back(std::move(listener));
}

} // namespace hul
