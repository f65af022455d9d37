// Lookup helpers for the standard maps used everywhere. They take no locks:
// callers hold the lock of a guarded map.
#pragma once

#include <cstdint>
#include <iterator>
#include <memory>

namespace dez {

// Pointer to the mapped value, or null; uses the map's own order.
template <typename M, typename K>
auto FindValue(M& map, const K& key) -> decltype(&map.begin()->second) {
    auto it = map.lower_bound(key);
    if (it == map.end() || map.key_comp()(key, it->first))
        return nullptr;
    return &it->second;
}

// A copy of the shared pointer stored under the key, or the default.
template <typename M, typename K>
typename M::mapped_type GetMapValue(M& map, const K& key, const typename M::mapped_type& def = {}) {
    auto* value = FindValue(map, key);
    return value ? *value : def;
}

template <typename It>
uint64_t MaxValueInRange(It first, It last) {
    uint64_t best = 0;
    for (; first != last; ++first)
        if (static_cast<uint64_t>(first->second) > best)
            best = static_cast<uint64_t>(first->second);
    return best;
}

template <typename M>
uint64_t MaxValue(const M& map) {
    return MaxValueInRange(map.begin(), map.end());
}

} // namespace dez
