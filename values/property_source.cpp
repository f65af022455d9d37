/*
 * Implements property sources that keep a property list's value filled from a text. The base
 * writes a given text into its list. The text-file source is a repeating monitor task: its Execute
 * polls a file-change monitor, reloads the file into the list under the list's guard and notifies
 * value-change traces, and its SetText updates the list and then rewrites the file. CErrorStatus
 * mirrors a CError as a "long" code property and a "string" text property of one list, and
 * CTypesInfo fills two sets of type names.
 */
#include "values/property_source.h"

#include "foundation/file.h"
#include "foundation/string_format.h"
#include "runtime/application.h"
#include "runtime/log_object.h"
#include "runtime/trace.h"

namespace dez {

// A null list is replaced by a fresh unnamed "variant" list.
CPropertySource::CPropertySource(const TPropertyListPtr& list)
    : m_list(list ? list : dynclass::CreateObject(std::string(), "variant")) {}

// The error argument is ignored; the list's value is replaced by the text and true is returned.
bool CPropertySource::SetText(const std::string& text, CErrorArg) {
    SPropertyList::FromString(m_list.Get(), text);
    return true;
}

// The repeat task starts with a 1000 ms period, which Execute swaps for checkPeriodMs. A null list
// becomes a "string" list named after the file.
CTextFilePropertySource::CTextFilePropertySource(const std::string& fileName, const TPropertyListPtr& list,
                                                 uint64_t checkPeriodMs)
    : CPropertySource(list ? list : dynclass::CreateObject(fileName, "string")),
      tm::CMonitorRepeatObject(1000),
      m_checkPeriod(checkPeriodMs),
      m_fileMonitor(fileName, 0, true) {
    SetName(Format("CTextFilePropertySource for \"%s\"", fileName.c_str()));
    ConstructionDone();
}

// Stops the repeating task before this object's members are destroyed.
CTextFilePropertySource::~CTextFilePropertySource() { StopRepeat(); }

bool CTextFilePropertySource::Execute() {
    // A zero period is left as it is; any other period differing from m_checkPeriod is replaced,
    // e.g. 1000 becomes 5000 on the first run when 5000 was given.
    if (GetPeriod() != 0 && GetPeriod() != static_cast<int64_t>(m_checkPeriod))
        ChangePeriod(static_cast<int64_t>(m_checkPeriod));
    application::CApplication* app = application::GetApplicationPtr();
    std::unique_ptr<CDependentLogObject> log;
    // Without an application object the log stays null, and the traces below get a null log
    // object.
    if (app)
        log = std::make_unique<CDependentLogObject>("CTextFilePropertySource::Execute", 0, 0, false,
                                                    &app->GetLogObject());
    const std::string& fileName = m_fileMonitor.GetFileName();
    TPropertyListPtr list = m_list.Get();
    // When Check reports nothing to reload, a non-zero monitor code is kept as the last error
    // instead.
    if (m_fileMonitor.Check()) {
        // Reset before each reload, so a successful read clears an earlier failure.
        m_lastError.Set(CError());
        CFILE file(fileName, "rb");
        if (!file.IsOpen()) {
            m_lastError.Set(file);
            TTraceParams params(MarkerError);
            params.logObject = log.get();
            params.level = 1;
            Trace(params, "%s", file.GetText());
        } else {
            QBuffer buffer;
            file.ReadAll(buffer);
            file.Close();
            const std::string text(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
            // The text ends at its first NUL, as a C text would.
            const std::string value = text.substr(0, text.find('\0'));
            {
                CPropertyListGuard guard(list);
                // The load and the notification both run under the list's guard, so value-change
                // traces are told once per reload.
                list->FromStringUnlocked(value);
                list->NotifyValueChangeTraces(true);
            }
            TTraceParams params(MarkerInfo);
            params.logObject = log.get();
            Trace(params, "File \"%s\" has been loaded successfully", fileName.c_str());
        }
    } else if (m_fileMonitor.GetCode() != 0) {
        m_lastError.Set(m_fileMonitor);
    }
    // Any recorded error empties the list's value: a failed open, a monitor failure, or an error
    // left from an earlier run that has not been reloaded since.
    if (m_lastError.Get().GetCode() != 0)
        SPropertyList::FromString(list, std::string());
    return true;
}

bool CTextFilePropertySource::SetText(const std::string& text, CErrorArg error) {
    // The list is updated first, so it holds the new text even when writing the file fails.
    SPropertyList::FromString(m_list.Get(), text);
    // Through a temporary file renamed over the old one: a failed write
    // leaves the old content in place.
    CError written;
    if (!ReplaceFileContents(m_fileMonitor.GetFileName(), text, written)) {
        error.SetErrorFrom(written);
        TTraceParams params(MarkerError);
        params.level = 1;
        Trace(params, "CTextFilePropertySource: %s", written.GetText());
        return false;
    }
    // After a successful write the result is whatever error already holds.
    return error.IsOk();
}

// Both properties are fetched or created under one guard, then set to "No errors" with code 0.
CErrorStatus::CErrorStatus(const TPropertyListPtr& list, const std::string& codeName, const std::string& textName) {
    {
        CPropertyListGuard guard(list);
        m_code = list->GetOrAddProperty(codeName, "long");
        m_text = list->GetOrAddProperty(textName, "string");
    }
    SetError(CError("No errors", 0));
}

void CErrorStatus::SetError(const CError& error) {
    // The unsigned code is stored as a signed long, and GetError reads it back with GetULong.
    SPropertyList::SetLong(m_code, static_cast<int32_t>(error.GetCode()));
    SPropertyList::FromString(m_text, error.GetText());
}

CError CErrorStatus::GetError() const {
    const uint32_t code = SPropertyList::GetULong(m_code);
    const std::string text = SPropertyList::GetString(m_text);
    return CError(text.c_str(), code);
}

// Either set can be left empty. The value set lists the seven scalar type names given here.
CTypesInfo::CTypesInfo(bool fillBranchTypes, bool fillValueTypes) {
    if (fillBranchTypes)
        m_branchTypes.insert("branch");
    if (fillValueTypes)
        for (const char* type : {"double", "long", "bool", "date", "string", "variant", "uid"})
            m_valueTypes.insert(type);
}

} // namespace dez
