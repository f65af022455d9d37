// Structured log entries. A log item has a kind (a trace marker), a message
// id, a text that may hold "%name" placeholders and colour tags, and named
// parameters. An item is built and logged by one thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "foundation/core/noncopyable.h"
#include "foundation/string_compare.h"

namespace dez {

using TLogParams = std::map<std::string, std::string, CStrCmp>;

// The fields of a log entry.
class CLogBasic {
public:
    uint32_t kind = 0;
    uint32_t messageId = 0;
    std::string text;
    TLogParams parameters;
};

class CLogItem : public CLogBasic, public CNonCopyable {
public:
    CLogItem() = default;
    CLogItem(uint32_t messageId_, const std::string& text_, uint32_t kind_) {
        messageId = messageId_;
        text = text_;
        kind = kind_;
    }

    CLogItem& SetParam(const std::string& name, const std::string& value) {
        parameters[name] = value;
        return *this;
    }
    // An empty text takes the text registered for the id in "def_lang".
    void ResolveText();
    std::string GetText(bool strip) const;
    TLogParams GetParameters(bool strip) const;
    std::string GetResolvedText(bool strip) const;
};

// Replaces the first "%name" of each parameter when it ends the text or is
// followed by one of " !?,.;:+-=/\<>*[]()&|~".
std::string SubstituteLogParams(std::string text, const TLogParams& parameters);

// Builds an item without parameters, resolves its text and logs it.
void WriteLogItem(uint32_t messageId, const std::string& text, uint32_t kind);

} // namespace dez
