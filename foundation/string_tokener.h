// CStringTokener cuts a text into tokens at a delimiter text. The delimiter
// is looked for in the search text; the tokens are cut, at the same offsets,
// from the token text when one is given (so a masked copy can steer the cuts
// of the original), else from the search text. Consecutive delimiters give
// empty tokens, an empty text is one empty token, and an empty delimiter
// does not split (the whole text is one token). The position is
// std::string::npos once the last token was read.
// CQuotedStringTokener does not split inside quoted parts; its tokens keep
// their quotes.
// One thread at a time. A token text shorter than the search text makes
// NextToken throw std::out_of_range when a token would start past its end.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/noncopyable.h"

namespace dez {

class CStringTokener : public CNonCopyable {
public:
    CStringTokener(const std::string& searchText, const std::string& delimiter, const std::string& tokenText = "");
    ~CStringTokener() override = default;

    // Stores both texts and restarts the scan.
    void SetText(const std::string& searchText, const std::string& tokenText = "");

    // The next token; "" once the scan is over.
    std::string NextToken();
    // The token with that 0-based index, or the last one when there are fewer.
    std::string GetToken(size_t index);
    // Tokens first to last joined with the delimiter (an empty first token
    // adds no separator); "" when first < 0 or last < first.
    std::string GetTokens(int64_t first, int64_t last);
    // Reads all tokens from the start and counts them; the scan stays at its end.
    size_t GetCount();

    size_t GetPosition() const { return m_position; }
    size_t GetTokensRead() const { return m_tokensRead; }
    const std::string& GetDelimiter() const { return m_delimiter; }
    const std::string& GetSearchText() const { return m_searchText; }
    const std::string& GetTokenText() const { return m_tokenText; }

private:
    void Reset() {
        m_position = 0;
        m_tokensRead = 0;
    }

    std::string m_searchText;
    std::string m_tokenText;
    const std::string* m_cutSource = &m_searchText;
    std::string m_delimiter;
    size_t m_position = 0;
    size_t m_tokensRead = 0;
};

class CQuotedStringTokener : public CStringTokener {
public:
    // Delimiters inside closed parts between the marks do not split.
    CQuotedStringTokener(const std::string& text, const std::string& delimiter, const std::string& openingMark = "\"",
                         const std::string& closingMark = "\"", char fill = '\x01');
};

} // namespace dez
