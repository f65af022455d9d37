// CStringParser reads values out of a text by a pattern made of names and
// tokens that a derived class lists in its constructor (the date parser's
// "day" or "YYYY", for example). Names are delimited fields of any width:
// the value of a name starts after as many occurrences of the byte before
// the name as the pattern has before it, and ends at the byte that follows
// the name. Tokens are fixed-width fields at the same offset as in the
// pattern. Names and tokens are found ignoring case; runs of blanks count as
// one blank in both texts. Empty names and tokens are ignored.
// Filled once in the constructor, then only read: one instance may be shared
// by threads that only call Parse. Nothing throws.
#pragma once

#include <map>
#include <set>
#include <string>

#include "foundation/core/noncopyable.h"
#include "foundation/string_compare.h"

namespace dez {

using CStringValueMap = std::map<std::string, std::string, CStrCmp>;

class CStringParser : public CNonCopyable {
public:
    ~CStringParser() override = default;

    // Stores under each name and token found in the pattern the text at its
    // place (inserted or overwritten); a field whose place the text does not
    // have gets no value.
    void Parse(CStringValueMap& values, const std::string& text, const std::string& pattern) const;

protected:
    CStringParser() = default;

    std::set<std::string, CStrCmp> m_tokens{CStrCmp(0)};
    std::set<std::string, CStrCmp> m_names{CStrCmp(0)};
};

// The value of the first key of the comma-separated list (blanks trimmed)
// that the map holds, else the default.
std::string GetFirstValue(const CStringValueMap& values, const std::string& keyList,
                          const std::string& defaultValue = "");

} // namespace dez
