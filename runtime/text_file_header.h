// The header block of a text file: named values written between two
// borders at the top of trace files and configuration files. Items keep
// their insertion order; the list has its own lock, so an owner may fill it
// on one thread while a writer copies it on another. Nothing here fails.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "runtime/sync/critical.h"

namespace dez {

class CTextFileHeader {
public:
    struct THeaderItem {
        std::string name;
        std::string value;
    };
    static constexpr size_t kAppend = std::numeric_limits<size_t>::max();

    CTextFileHeader() = default;
    CTextFileHeader(const CTextFileHeader& other) { *this = other; }
    CTextFileHeader& operator=(const CTextFileHeader& other);
    virtual ~CTextFileHeader() = default;

    // Appends when position is not below the count.
    void AddItem(const std::string& name, const std::string& value, size_t position = kAppend);
    // Every pair in the map's order; pairs with an empty value only when all is set.
    template <typename Map>
    void AddItems(const Map& map, bool all) {
        for (const auto& [name, value] : map)
            if (all || !value.empty())
                AddItem(name, value);
    }
    // The first item with exactly this name.
    void RemoveItem(const std::string& name);
    bool IsEmpty();
    std::vector<THeaderItem> GetItems() const;

    // Border, one line per item, border. A width above 200 counts as 80.
    std::vector<std::string> ToTextBlock(uint32_t width, char fill) const;

private:
    mutable CCriticalObject<std::vector<THeaderItem>> m_items;
};

} // namespace dez
