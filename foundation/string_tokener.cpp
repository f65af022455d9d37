/*
 * Cuts texts into tokens at a delimiter. NextToken searches the search text from the current
 * position and cuts from the source that SetText chose. GetToken, GetTokens and GetCount reset the
 * scan and then drive NextToken, so they move the position of the one shared scan.
 */
#include "foundation/string_tokener.h"

#include "foundation/quoted_string.h"
#include "foundation/string_split.h"

namespace dez {

CStringTokener::CStringTokener(const std::string& searchText, const std::string& delimiter,
                               const std::string& tokenText)
    : m_delimiter(delimiter) {
    SetText(searchText, tokenText);
}

void CStringTokener::SetText(const std::string& searchText, const std::string& tokenText) {
    m_searchText = searchText;
    m_tokenText = tokenText;
    // m_cutSource points at a member of this object, so it is set again whenever the texts are
    // stored.
    m_cutSource = m_tokenText.empty() ? &m_searchText : &m_tokenText;
    Reset();
}

std::string CStringTokener::NextToken() {
    const size_t p = m_position;
    // An empty delimiter would be found where the scan stands, forever.
    const size_t f = m_delimiter.empty() || p == std::string::npos ? std::string::npos
                                                                   : m_searchText.find(m_delimiter, p);
    m_position = f;
    // The count grows on every call, also after the end, where "" is returned.
    ++m_tokensRead;
    if (f == std::string::npos)
        return p == std::string::npos ? std::string() : m_cutSource->substr(p);
    m_position = f + m_delimiter.size();
    return m_cutSource->substr(p, f - p);
}

std::string CStringTokener::GetToken(size_t index) {
    Reset();
    std::string result;
    while (m_position != std::string::npos) {
        result = NextToken();
        // For "a,b,c" and index 1 the count reaches 2 on "b", which is returned. A larger index
        // runs out and keeps the last token.
        if (m_tokensRead > index)
            break;
    }
    return result;
}

std::string CStringTokener::GetTokens(int64_t first, int64_t last) {
    if (first < 0 || last < first)
        return "";
    std::string result = GetToken(static_cast<size_t>(first));
    for (int64_t i = first + 1; i <= last && m_position != std::string::npos; ++i)
        AppendWithSeparator(result, NextToken(), m_delimiter);
    return result;
}

size_t CStringTokener::GetCount() {
    Reset();
    while (m_position != std::string::npos)
        NextToken();
    return m_tokensRead;
}

CQuotedStringTokener::CQuotedStringTokener(const std::string& text, const std::string& delimiter,
                                           const std::string& openingMark, const std::string& closingMark, char fill)
    : CStringTokener(CQuotedString::Mask(text, openingMark, closingMark, fill, false), delimiter, text) {}

} // namespace dez
