/*
 * Keeps an ordered list of name/value header items in a lock-protected container and renders them
 * as a bordered text block. Each method that reads or changes m_items holds a CLockGuard on it,
 * except IsEmpty, which only asks for its size. ToTextBlock and the copy assignment work on a
 * snapshot taken through GetItems, so the rendering is done without holding the lock.
 */
#include "runtime/text_file_header.h"

namespace dez {

CTextFileHeader& CTextFileHeader::operator=(const CTextFileHeader& other) {
    if (&other == this)
        return *this;
    // The snapshot is taken under the other object's lock before this object's lock is taken, so
    // the two locks are never held at once.
    std::vector<THeaderItem> items = other.GetItems();
    CLockGuard guard(&m_items);
    m_items.GetData() = std::move(items);
    return *this;
}

void CTextFileHeader::AddItem(const std::string& name, const std::string& value, size_t position) {
    CLockGuard guard(&m_items);
    auto& items = m_items.GetData();
    // A position at or past the end appends, e.g. position 5 on two items adds a third item at the
    // end.
    if (position >= items.size())
        items.push_back({name, value});
    else
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(position), {name, value});
}

void CTextFileHeader::RemoveItem(const std::string& name) {
    CLockGuard guard(&m_items);
    auto& items = m_items.GetData();
    // Only the first item with the name is removed; if none matches, nothing changes.
    for (auto it = items.begin(); it != items.end(); ++it)
        if (it->name == name) {
            items.erase(it);
            return;
        }
}

bool CTextFileHeader::IsEmpty() { return m_items.GetSize() == 0; }

std::vector<CTextFileHeader::THeaderItem> CTextFileHeader::GetItems() const {
    CLockGuard guard(&m_items);
    return m_items.GetData();
}

std::vector<std::string> CTextFileHeader::ToTextBlock(uint32_t width, char fill) const {
    // Any width above 200 is replaced by 80 rather than capped at 200.
    if (width > 200)
        width = 80;
    const std::vector<THeaderItem> items = GetItems();
    size_t nameWidth = 0;
    // Items with an empty value are written as the bare name and do not widen the name column.
    // With ("ab","1") and ("long",""), the width is 2, giving "ab: 1" and "long".
    for (const THeaderItem& item : items)
        if (!item.value.empty() && item.name.size() > nameWidth)
            nameWidth = item.name.size();

    std::vector<std::string> lines;
    const std::string border(width, fill);
    lines.push_back(border);
    for (const THeaderItem& item : items) {
        if (item.value.empty()) {
            lines.push_back(item.name);
            continue;
        }
        std::string line = item.name;
        line.resize(nameWidth, ' ');
        lines.push_back(line + ": " + item.value);
    }
    lines.push_back(border);
    return lines;
}

} // namespace dez
