// Property sources keep one property list filled from outside; the base
// sets the list's value from a text. The list is reached through a
// lock-guarded pointer and changed only under the list's guard, with
// change detection. CErrorStatus shows an error as two properties of a
// list (code and text); CTypesInfo is a pair of sets of type names.
// CTextFilePropertySource keeps its list's value equal to a text file: its
// periodic run on the monitor polls the file (time, then content) and
// reloads it, calling the list's listeners once per reload on the monitor
// thread; SetText writes the file through a temporary file renamed over
// it, so a failed write loses nothing. The last error is lock-guarded.
// Nothing here throws for bad input.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "foundation/core/error.h"
#include "foundation/core/noncopyable.h"
#include "foundation/string_compare.h"
#include "foundation/file_monitor.h"
#include "runtime/monitor.h"
#include "runtime/sync/critical.h"
#include "values/property_list.h"

namespace dez {

class CPropertySource : public CNonCopyable {
public:
    // A null list: the source makes its own "variant" list.
    explicit CPropertySource(const TPropertyListPtr& list = nullptr);
    ~CPropertySource() override = default;

    virtual CError GetError() const { return CError(); }
    virtual bool SetText(const std::string& text, CErrorArg error = CErrorArg());
    virtual void Reserved() {}

    CCriticalValue<TPropertyListPtr>& GetSourceList() { return m_list; }
    TPropertyListPtr GetList() const { return m_list.Get(); }

protected:
    CCriticalValue<TPropertyListPtr> m_list;
};

class CTextFilePropertySource : public CPropertySource, public tm::CMonitorRepeatObject {
public:
    // A null list: a "string" list named after the file.
    CTextFilePropertySource(const std::string& fileName, const TPropertyListPtr& list, uint64_t checkPeriodMs);
    ~CTextFilePropertySource() override;

    bool Execute() override;
    // The source's last read error; the repeat task's own error state stays
    // reachable through the task base.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
    CError GetError() const override { return m_lastError.Get(); }
#pragma GCC diagnostic pop
    bool SetText(const std::string& text, CErrorArg error = CErrorArg()) override;

private:
    uint64_t m_checkPeriod;
    CCriticalValue<CError> m_lastError;
    CFileChangeMonitor m_fileMonitor;
};

class CErrorStatus : public CNonCopyable {
public:
    CErrorStatus(const TPropertyListPtr& list, const std::string& codeName, const std::string& textName);

    void SetError(const CError& error);
    CError GetError() const;

private:
    TPropertyListPtr m_code;
    TPropertyListPtr m_text;
};

class CTypesInfo {
public:
    using TTypes = std::set<std::string, CStrCmp>;

    CTypesInfo(bool fillBranchTypes, bool fillValueTypes);

    TTypes m_branchTypes;
    TTypes m_valueTypes;
};

} // namespace dez
