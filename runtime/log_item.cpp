#include "runtime/log_item.h"

#include <cstring>

#include "runtime/colour.h"
#include "runtime/log_object.h"

namespace dez {

void CLogItem::ResolveText() {
    if (text.empty())
        text = application::GetLogMessage(messageId, "def_lang");
}

std::string CLogItem::GetText(bool strip) const { return strip ? console::StripColourTags(text) : text; }

TLogParams CLogItem::GetParameters(bool strip) const {
    TLogParams copy = parameters;
    if (strip)
        for (auto& [name, value] : copy)
            value = console::StripColourTags(value);
    return copy;
}

std::string CLogItem::GetResolvedText(bool strip) const {
    std::string resolved = SubstituteLogParams(console::StripColourTags(text), parameters);
    return strip ? console::StripColourTags(resolved) : resolved;
}

std::string SubstituteLogParams(std::string text, const TLogParams& parameters) {
    static const char* const followers = " !?,.;:+-=/\\<>*[]()&|~";
    for (const auto& [name, value] : parameters) {
        std::string key = "%" + name;
        size_t at = text.find(key);
        if (at == std::string::npos)
            continue;
        size_t after = at + key.size();
        if (after == text.size() || (text[after] != 0 && std::strchr(followers, text[after]) != nullptr))
            text.replace(at, key.size(), value);
    }
    return text;
}

void WriteLogItem(uint32_t messageId, const std::string& text, uint32_t kind) {
    CLogItem item(messageId, text, kind);
    item.ResolveText();
    application::Log(item);
}

} // namespace dez
