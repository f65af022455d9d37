// Log objects. A log object receives trace texts and log items from any
// thread, builds each line once per line style (plain, structured) and
// hands it to its targets. Its lock guards the target list, the prefix
// table and the line prefix; lines are built under it and written to the
// targets outside it. Message texts and the locked categories and message
// ids have locks of their own, taken alone. The application owns one
// CcoutLogObject, the current log object of the process.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/core/noncopyable.h"
#include "foundation/range_set.h"
#include "runtime/log_item.h"
#include "runtime/log_target.h"
#include "runtime/sync/critical.h"
#include "runtime/trace_table.h"

namespace dez {

class CBaseLogObject : public CNonCopyable {
public:
    explicit CBaseLogObject(bool withLock);

    virtual void Log(const CLogItem& item) = 0;
    virtual void Trace(const std::string& text, int32_t id, int32_t marker) = 0;
    // The line body: line prefix, category head, log tag, prefixes, text.
    virtual std::string FormatMessage(const std::string& text, int32_t id, int32_t marker, bool structured);

    void AddTarget(std::shared_ptr<CLogTarget> target);
    void RemoveTarget(const CLogTarget* target);
    std::vector<std::shared_ptr<CLogTarget>> GetTargets();
    void SetLinePrefix(const std::string& text);

    // left + prefix + right under a new id; a null right repeats left.
    uint64_t PushPrefix(const std::string& prefix, const char* left = nullptr, const char* right = nullptr);
    // An unknown id is ignored.
    void PopPrefix(uint64_t id);

protected:
    CLockInterface* GetLock() { return m_lock.get(); }

private:
    std::string PrefixText();

    std::unique_ptr<CLockObject> m_lock;
    std::vector<std::shared_ptr<CLogTarget>> m_targets;
    // Newest entry first.
    std::vector<std::pair<uint64_t, std::string>> m_prefixes;
    std::string m_linePrefix;
};

class CLogObject : public CBaseLogObject {
public:
    CLogObject() : CBaseLogObject(true) {}

    void Log(const CLogItem& item) override;
    void Trace(const std::string& text, int32_t id, int32_t marker) override;

    // False when the id's category is locked.
    bool IsIdAllowed(int32_t id);
    // False when the log message id is locked.
    bool IsLogIdAllowed(uint32_t id);
    // Each replaced as a whole under its own lock.
    void SetLockedCategories(const tools::CRangeSet& ids);
    void SetLockedLogIds(const tools::CRangeSet& ids);

    void RegisterMessage(uint32_t id, const std::string& text, const std::string& language);
    std::string GetMessageText(uint32_t id, const std::string& language);

private:
    CCriticalObject<std::map<std::string, std::map<uint32_t, std::string>>> m_messages;
    CCriticalObject<tools::CRangeSet> m_lockedCategories;
    CCriticalObject<tools::CRangeSet> m_lockedLogIds;
};

// With the process-wide console target when the process has a console.
class CcoutLogObject : public CLogObject {
public:
    CcoutLogObject();
};

// Lays its lines out as "name: text" and passes them to its parent.
class CDependentLogObject : public CBaseLogObject {
public:
    CDependentLogObject(const std::string& name, int32_t indentStep, int32_t blankLinesBefore, bool ownLine,
                        CBaseLogObject* parent);

    void Log(const CLogItem& item) override;
    void Trace(const std::string& text, int32_t id, int32_t marker) override;
    std::string FormatMessage(const std::string& text, int32_t id, int32_t marker, bool structured) override;

private:
    CBaseLogObject* m_parent;
    CTraceTable m_table;
    std::string m_name;
    bool m_ownLine;
};

// Holds a log object; SetLog with none makes its own on the console.
class CLogHolder : public CNonCopyable {
public:
    std::shared_ptr<CLogObject> SetLog(std::shared_ptr<CLogObject> log);
    std::shared_ptr<CLogObject> GetLog() const { return m_log; }

private:
    std::shared_ptr<CLogObject> m_log;
};

namespace application {

void RegisterLogMessage(uint32_t id, const std::string& text, const std::string& language);
// "" without an application.
std::string GetLogMessage(uint32_t id, const std::string& language);
void Log(const CLogItem& item);

} // namespace application
} // namespace dez
