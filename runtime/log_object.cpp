#include "runtime/log_object.h"

#include <cstdlib>

#include "foundation/string_edit.h"
#include "foundation/string_format.h"
#include "runtime/application.h"
#include "runtime/colour.h"
#include "runtime/next_id.h"
#include "runtime/trace.h"

namespace dez {

CBaseLogObject::CBaseLogObject(bool withLock) {
    if (withLock)
        m_lock = std::make_unique<CLockObject>();
}

void CBaseLogObject::AddTarget(std::shared_ptr<CLogTarget> target) {
    CLockGuard guard(m_lock.get());
    m_targets.push_back(std::move(target));
}

void CBaseLogObject::RemoveTarget(const CLogTarget* target) {
    CLockGuard guard(m_lock.get());
    for (auto it = m_targets.begin(); it != m_targets.end(); ++it) {
        if (it->get() == target) {
            m_targets.erase(it);
            return;
        }
    }
}

std::vector<std::shared_ptr<CLogTarget>> CBaseLogObject::GetTargets() {
    CLockGuard guard(m_lock.get());
    return m_targets;
}

void CBaseLogObject::SetLinePrefix(const std::string& text) {
    CLockGuard guard(m_lock.get());
    m_linePrefix = text;
}

uint64_t CBaseLogObject::PushPrefix(const std::string& prefix, const char* left, const char* right) {
    CLockGuard guard(m_lock.get());
    auto id = static_cast<uint64_t>(application::GetNextID());
    m_prefixes.insert(m_prefixes.begin(), {id, Enclose(prefix, left, right)});
    return id;
}

void CBaseLogObject::PopPrefix(uint64_t id) {
    CLockGuard guard(m_lock.get());
    for (auto it = m_prefixes.begin(); it != m_prefixes.end(); ++it) {
        if (it->first == id) {
            m_prefixes.erase(it);
            return;
        }
    }
}

// Runs of equal prefixes collapse into the prefix and "X" with the count.
std::string CBaseLogObject::PrefixText() {
    std::string text, previous;
    int count = 0;
    auto append = [&text](const std::string& item) {
        if (!text.empty())
            text += "/";
        text += item;
    };
    for (const auto& entry : m_prefixes) {
        if (entry.second == previous) {
            ++count;
            continue;
        }
        if (count > 0) {
            append(std::string("X").append(std::to_string(count + 1)));
            count = 0;
        }
        append(entry.second);
        previous = entry.second;
    }
    if (count > 0)
        append(std::string("X").append(std::to_string(count + 1)));
    return text;
}

namespace {

TColourPair CategoryColour(int32_t category) {
    if (category == 0)
        return {7, 0};
    if (category == 999)
        return {1, 8};
    if (category < 0)
        return {8, 2};
    if (category < 999)
        return {8, 3};
    return {9, 2};
}

} // namespace

std::string CBaseLogObject::FormatMessage(const std::string& text, int32_t id, int32_t marker, bool structured) {
    CLockGuard guard(m_lock.get());
    std::string prefixes = PrefixText();

    int32_t category = 0;
    uint32_t level = 0;
    SplitTraceId(id, category, level);
    int64_t logNumber = -1;
    if (category < -1000) {
        logNumber = std::llabs(static_cast<int64_t>(category) + 1000);
        category = 999;
    }

    std::string body = prefixes.empty() && !structured ? text : prefixes + "|" + text;

    std::string logTag;
    if (logNumber >= 0)
        logTag = GetColourTag(GetMarkerColour(marker)) + (logNumber <= 5000 ? "WF-" : "LOG-") +
                 Int64ToStringPadded(logNumber, 5, '0') + "|";
    else if (structured)
        logTag = "|";

    std::string head;
    if (category < 0 && level == 0) {
        if (structured)
            head = "|";
    } else {
        head = GetColourTag(CategoryColour(category)) + "#" + (category < 0 ? "" : std::to_string(category)) +
               (level == 0 ? "" : ":" + std::to_string(level)) + GetColourTag({0, 0}) + "|";
    }

    std::string linePrefix = !m_linePrefix.empty() || structured ? m_linePrefix + "|" : std::string();
    return linePrefix + head + logTag + body;
}

void CLogObject::Trace(const std::string& text, int32_t id, int32_t marker) {
    if (!IsIdAllowed(id))
        return;
    std::vector<std::shared_ptr<CLogTarget>> targets = GetTargets();
    std::string plain, structured;
    bool havePlain = false, haveStructured = false;
    for (const auto& target : targets) {
        if (target->IsMuted())
            continue;
        if (target->IsStructured()) {
            if (!haveStructured) {
                structured = FormatMessage(text, id, marker, true);
                haveStructured = true;
            }
            WriteLineToTarget(*target, structured, marker);
        } else {
            if (!havePlain) {
                plain = FormatMessage(text, id, marker, false);
                havePlain = true;
            }
            WriteLineToTarget(*target, plain, marker);
        }
    }
}

void CLogObject::Log(const CLogItem& item) {
    if (!IsLogIdAllowed(item.messageId))
        return;
    std::string text = item.GetResolvedText(false);
    for (const auto& target : GetTargets()) {
        target->BeforeWriteLog(item);
        target->WriteLog(item);
    }
    if (application::GetTraceLevel() == 0)
        return;
    std::string markerText = GetMarkerText(static_cast<int32_t>(item.kind));
    std::string line = markerText.empty() ? text : markerText + " " + text;
    Trace(line, static_cast<int32_t>(-1000 - static_cast<int64_t>(item.messageId)), static_cast<int32_t>(item.kind));
}

bool CLogObject::IsIdAllowed(int32_t id) {
    CLockGuard guard(&m_lockedCategories);
    const tools::CRangeSet& locked = *m_lockedCategories;
    return locked.IsEmpty() || locked.Find(GetTraceCategory(id)) == locked.GetRanges().end();
}

bool CLogObject::IsLogIdAllowed(uint32_t id) {
    CLockGuard guard(&m_lockedLogIds);
    const tools::CRangeSet& locked = *m_lockedLogIds;
    // Ids above the 32-bit signed range cannot be in a range set.
    return locked.IsEmpty() || id > 2147483647u ||
           locked.Find(static_cast<int32_t>(id)) == locked.GetRanges().end();
}

void CLogObject::SetLockedCategories(const tools::CRangeSet& ids) {
    CLockGuard guard(&m_lockedCategories);
    *m_lockedCategories = ids;
}

void CLogObject::SetLockedLogIds(const tools::CRangeSet& ids) {
    CLockGuard guard(&m_lockedLogIds);
    *m_lockedLogIds = ids;
}

void CLogObject::RegisterMessage(uint32_t id, const std::string& text, const std::string& language) {
    CLockGuard guard(&m_messages);
    (*m_messages)[language][id] = text;
}

std::string CLogObject::GetMessageText(uint32_t id, const std::string& language) {
    CLockGuard guard(&m_messages);
    auto lang = m_messages->find(language);
    if (lang == m_messages->end())
        return {};
    auto it = lang->second.find(id);
    return it == lang->second.end() ? std::string() : it->second;
}

CcoutLogObject::CcoutLogObject() {
    if (HasConsole())
        AddTarget(GetConsoleTraceTarget());
}

CDependentLogObject::CDependentLogObject(const std::string& name, int32_t indentStep, int32_t blankLinesBefore,
                                         bool ownLine, CBaseLogObject* parent)
    : CBaseLogObject(false), m_parent(parent), m_table(indentStep, blankLinesBefore), m_name(name),
      m_ownLine(ownLine) {
    m_table.SetFill('-');
    m_table.SetPrefix("--");
}

std::string CDependentLogObject::FormatMessage(const std::string& text, int32_t, int32_t, bool) {
    m_table.Clear();
    // The name is text, not a format: it goes in as it is.
    m_table.AddLine(m_name + ": " + (m_ownLine ? std::string() : text));
    if (m_ownLine) {
        m_table.Indent(1);
        m_table.AddLine(text);
    }
    return m_table.ToString(0);
}

void CDependentLogObject::Trace(const std::string& text, int32_t id, int32_t marker) {
    if (m_parent)
        m_parent->Trace(FormatMessage(text, -1, 0, false), id, marker);
}

void CDependentLogObject::Log(const CLogItem& item) {
    if (m_parent)
        m_parent->Log(item);
}

std::shared_ptr<CLogObject> CLogHolder::SetLog(std::shared_ptr<CLogObject> log) {
    std::shared_ptr<CLogObject> previous = std::move(m_log);
    m_log = std::move(log);
    if (!m_log) {
        m_log = std::make_shared<CLogObject>();
        m_log->AddTarget(std::make_shared<CBaseCoutTraceTarget>());
    }
    return previous;
}

namespace application {

void RegisterLogMessage(uint32_t id, const std::string& text, const std::string& language) {
    GetLogObject()->RegisterMessage(id, text, language);
}

std::string GetLogMessage(uint32_t id, const std::string& language) {
    CApplication* app = GetApplicationPtr();
    return app ? app->GetLogObject().GetMessageText(id, language) : std::string();
}

void Log(const CLogItem& item) { GetLogObject()->Log(item); }

} // namespace application
} // namespace dez
