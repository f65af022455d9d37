/*
 * Builds multi-line trace blocks as two parallel vectors, a text and an indent in four-blank units
 * for each line, and every editing method keeps the two the same length. Lines are added at the
 * current indent. Separators and frames are inserted between them afterwards. ToString then puts
 * each line's indent blanks in front of it and surrounds the block with blank lines. Widths are
 * counted in visible characters, so colour tags never widen a line.
 */
#include "runtime/trace_table.h"

#include <algorithm>

#include "foundation/string_edit.h"

namespace dez {

namespace {

int32_t Visible(const std::string& text) { return static_cast<int32_t>(console::VisibleLength(text)); }

// Negative unit counts give an empty string, and 2 units give eight blanks.
std::string Blanks(int32_t units) { return std::string(static_cast<size_t>(std::max(units, 0)) * 4, ' '); }

// Pads to width visible characters with blanks (front for mode 0, back
// for mode 1), the colour tags kept.
std::string PadVisible(const std::string& text, int32_t width, uint32_t alignMode) {
    int32_t missing = width - Visible(text);
    if (missing <= 0)
        return text;
    std::string pad(static_cast<size_t>(missing), ' ');
    if (alignMode == 0)
        return pad + text;
    if (alignMode == 1)
        return text + pad;
    // Centred: alternately at the back and at the front, starting at the back.
    size_t back = static_cast<size_t>(missing + 1) / 2;
    return std::string(static_cast<size_t>(missing) - back, ' ') + text + std::string(back, ' ');
}

} // namespace

CTraceTable::CTraceTable(int32_t indentStep, int32_t blankLinesBefore)
    : m_blankLinesBefore(blankLinesBefore), m_indentStep(indentStep), m_currentIndent(indentStep) {}

std::string CTraceTable::Coloured(const std::string& text) const {
    return m_colour.IsNone() ? text : ColourText(text, m_colour);
}

void CTraceTable::AddLine(const std::string& text) {
    if (m_lines.empty() && !m_colour.IsNone())
        m_lines.push_back(GetColourTag(m_colour) + text);
    else
        m_lines.push_back(text);
    m_indents.push_back(m_currentIndent);
}

void CTraceTable::AddItem(const std::string& name, const std::string& value, TColourPair colour) {
    AddLine(name + " " + (colour.IsNone() ? value : ColourText(value, colour)));
}

void CTraceTable::AddItems(const std::vector<std::pair<std::string, std::string>>& items, TColourPair colour,
                           uint32_t alignMode) {
    size_t longest = 0;
    for (const auto& item : items)
        longest = std::max(longest, item.first.size());
    for (const auto& [name, value] : items)
        AddItem(Align(name, longest, ' ', alignMode), value, colour);
}

int32_t CTraceTable::Indent(int32_t delta) {
    m_currentIndent = std::max(m_currentIndent + delta, 0);
    return m_currentIndent;
}

void CTraceTable::Clear() {
    m_lines.clear();
    m_indents.clear();
    // Clearing returns the current indent to the step given at construction, not to 0.
    m_currentIndent = m_indentStep;
}

int32_t CTraceTable::GetWidth() const {
    // Widths are taken relative to the indent step. A line at indent step+2 with 10 visible
    // characters counts 10 + 8 = 18, and a negative step counts as 0.
    int32_t step = std::max(m_indentStep, 0);
    int32_t width = 0;
    for (size_t i = 0; i < m_lines.size(); ++i)
        width = std::max(width, Visible(m_lines[i]) + 4 * (m_indents[i] - step));
    return width;
}

void CTraceTable::InsertSeparator(int32_t after, int32_t length) {
    auto count = static_cast<int32_t>(m_lines.size());
    if (after == 2147483647)
        after = count - 1;
    // If after is at or past the end, nothing is inserted. A negative after on an empty block has
    // no line to copy a length or indent from; on a non-empty block it uses the first line's
    // values and inserts at index 0.
    if (after >= count || (after < 0 && count == 0))
        return;
    size_t line = static_cast<size_t>(std::max(after, 0));
    if (length == 0)
        length = Visible(m_lines[line]);
    std::string separator = Coloured(std::string(static_cast<size_t>(std::max(length, 0)), m_fill));
    int32_t indent = m_indents[line];
    size_t at = after < 0 ? 0 : static_cast<size_t>(after) + 1;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), separator);
    m_indents.insert(m_indents.begin() + static_cast<std::ptrdiff_t>(at), indent);
}

void CTraceTable::Frame(int32_t from, int32_t to, bool withSides, uint32_t alignMode) {
    auto count = static_cast<int32_t>(m_lines.size());
    if (to == -1)
        to = count - 1;
    // A range that is reversed or lies outside the lines leaves the block untouched.
    if (from < 0 || to < from || from >= count || to >= count)
        return;
    int32_t least = m_indents[from], greatest = m_indents[from], width = 0;
    for (int32_t i = from; i <= to; ++i) {
        least = std::min(least, m_indents[i]);
        greatest = std::max(greatest, m_indents[i]);
        width = std::max(width, Visible(m_lines[i]));
    }
    std::string left, right;
    if (withSides) {
        left = Coloured(m_prefix + " ");
        right = Coloured(" " + m_prefix);
    }
    for (int32_t i = from; i <= to; ++i) {
        // Inside the range, indents become leading blanks relative to the least indent, so nested
        // lines keep their offset inside the frame. Every line is then padded to the widest one.
        std::string inner = Blanks(m_indents[i] - least) + m_lines[i];
        m_lines[i] = left + PadVisible(inner, width + 4 * (greatest - least), alignMode) + right;
        m_indents[i] = least;
    }
    // The border spans the padded lines plus both sides. With width 3, equal indents and prefix
    // "**" with sides, it is 3 + 3 + 3 = 9 fill characters.
    int32_t borderLength = 4 * (greatest - least) + width + Visible(left) + Visible(right);
    std::string border = Coloured(std::string(static_cast<size_t>(borderLength), m_fill));
    // The lower border goes in first, so from still points at the first framed line when the upper
    // border is inserted.
    m_lines.insert(m_lines.begin() + to + 1, border);
    m_indents.insert(m_indents.begin() + to + 1, least);
    m_lines.insert(m_lines.begin() + from, border);
    m_indents.insert(m_indents.begin() + from, least);
}

std::string CTraceTable::ToString(int32_t extraIndent) const {
    std::string text;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (i > 0)
            text += "\r\n";
        if (extraIndent >= 1)
            text += Blanks(extraIndent);
        text += Blanks(m_indents[i]) + m_lines[i];
    }
    std::string out;
    for (int32_t i = 0; i < m_blankLinesBefore; ++i)
        out += "\r\n";
    out += text;
    // A negative blank-lines-after means the lines before minus one: 2 blank lines before give 1
    // after. Lines are joined without a trailing line break.
    int32_t after = m_blankLinesAfter < 0 ? m_blankLinesBefore - 1 : m_blankLinesAfter;
    for (int32_t i = 0; i < after; ++i)
        out += "\r\n";
    return out;
}

CTraceItemTable::CTraceItemTable(const std::string& title, int32_t indentStep, int32_t blankLinesBefore,
                                 TColourPair colour, char fill, const std::string& prefix)
    : CTraceTable(indentStep, blankLinesBefore) {
    m_colour = colour;
    m_fill = fill;
    m_prefix = prefix;
    AddLine(title);
}

std::string CTraceItemTable::ToString(TColourPair colour, int32_t extraIndent) {
    AddItems(m_items, colour, 1);
    // The width is taken after the items are in, so the separators span the widest title or item
    // line.
    int32_t width = GetWidth();
    // The three insertions give separator, title, separator, items, separator. The first goes
    // before the title and moves it to index 1, and the second goes right after it.
    InsertSeparator(-1, width);
    InsertSeparator(1, width);
    InsertSeparator(2147483647, width);
    return CTraceTable::ToString(extraIndent);
}

std::string MakeTraceBanner(const std::string& text, int32_t indentStep, int32_t blankLinesBefore) {
    CTraceTable table(indentStep, blankLinesBefore);
    table.SetFill('-');
    table.SetPrefix("--");
    table.AddLine(text);
    return table.ToString(0);
}

std::string MakeTraceTitle(const std::string& title, const std::string& text, int32_t indentStep,
                           int32_t blankLinesBefore, TColourPair colour) {
    return MakeTraceBanner(title + " " + ColourText(text, colour), indentStep, blankLinesBefore);
}

std::string MakeTraceBannerEx(const std::string& text, bool withSides, char fill, const std::string& prefix,
                              int32_t indentStep, int32_t blankLinesBefore) {
    CTraceTable table(indentStep, blankLinesBefore);
    table.SetFill(fill);
    table.SetPrefix(prefix);
    table.AddLine(text);
    // Frames the single line. With mode 0 a narrower line would be padded at the front, but one
    // line is never narrower than itself.
    table.Frame(0, -1, withSides, 0);
    return table.ToString(0);
}

std::string MakeTraceTitleEx(const std::string& title, const std::string& text, bool withSides, TColourPair colour,
                             char fill, const std::string& prefix, int32_t indentStep, int32_t blankLinesBefore) {
    return MakeTraceBannerEx(title + " " + ColourText(text, colour), withSides, fill, prefix, indentStep,
                             blankLinesBefore);
}

} // namespace dez
