// Text blocks for multi-line trace output: lines with indents (in units of
// four blanks), blank lines around the block, separator and frame lines in
// a fill character, colour tags allowed in lines (never counted in widths).
// A block is built, rendered and dropped by one thread; nothing fails.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/colour.h"

namespace dez {

class CTraceTable {
public:
    CTraceTable(int32_t indentStep = 0, int32_t blankLinesBefore = 0);
    virtual ~CTraceTable() = default;

    // The first line of a coloured block gets the block's colour tag.
    void AddLine(const std::string& text);
    void AddItem(const std::string& name, const std::string& value, TColourPair colour = {});
    void AddItems(const std::vector<std::pair<std::string, std::string>>& items, TColourPair colour,
                  uint32_t alignMode);
    // Never below 0; returns the new indent.
    int32_t Indent(int32_t delta);
    void Clear();
    int32_t GetWidth() const;
    // after = 2147483647 is the last line, a negative after is before the
    // first; length 0 is the visible length of that line.
    void InsertSeparator(int32_t after, int32_t length);
    // to = -1 is the last line.
    void Frame(int32_t from, int32_t to, bool withSides, uint32_t alignMode);
    std::string ToString(int32_t extraIndent = 0) const;

    void SetFill(char fill) { m_fill = fill; }
    void SetPrefix(const std::string& prefix) { m_prefix = prefix; }
    void SetColour(TColourPair colour) { m_colour = colour; }
    void SetBlankLinesAfter(int32_t lines) { m_blankLinesAfter = lines; }
    const std::vector<std::string>& GetLines() const { return m_lines; }
    const std::vector<int32_t>& GetIndents() const { return m_indents; }

protected:
    std::string Coloured(const std::string& text) const;

    std::vector<std::string> m_lines;
    std::vector<int32_t> m_indents;
    char m_fill = ' ';
    std::string m_prefix;
    TColourPair m_colour;
    int32_t m_blankLinesBefore;
    int32_t m_blankLinesAfter = -1;
    int32_t m_indentStep;
    int32_t m_currentIndent;
};

// A titled table of name/value pairs between separator lines.
class CTraceItemTable : public CTraceTable {
public:
    CTraceItemTable(const std::string& title, int32_t indentStep, int32_t blankLinesBefore, TColourPair colour,
                    char fill, const std::string& prefix);

    void AddPair(const std::string& name, const std::string& value) { m_items.emplace_back(name, value); }
    // Adds the item lines and separators to the block each time.
    std::string ToString(TColourPair colour, int32_t extraIndent = 0);

private:
    std::vector<std::pair<std::string, std::string>> m_items;
};

std::string MakeTraceBanner(const std::string& text, int32_t indentStep, int32_t blankLinesBefore);
std::string MakeTraceTitle(const std::string& title, const std::string& text, int32_t indentStep,
                           int32_t blankLinesBefore, TColourPair colour);
std::string MakeTraceBannerEx(const std::string& text, bool withSides, char fill, const std::string& prefix,
                              int32_t indentStep, int32_t blankLinesBefore);
std::string MakeTraceTitleEx(const std::string& title, const std::string& text, bool withSides, TColourPair colour,
                             char fill, const std::string& prefix, int32_t indentStep, int32_t blankLinesBefore);

} // namespace dez
