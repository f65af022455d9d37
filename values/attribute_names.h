// The names of the attribute ids of "attr" values: 1 "Value" (the
// attribute that the container's own getters and setters act on) and 2
// "Quality". A process-wide constant table, built on first use from any
// thread and never destroyed.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "foundation/core/never_destroyed.h"

namespace dez {

using TAttributeIdNames = std::map<uint32_t, std::string>;

inline const TAttributeIdNames& GetAttributeIdNames() {
    static const TNeverDestroyed<TAttributeIdNames> names(TAttributeIdNames{{1, "Value"}, {2, "Quality"}});
    return names.Get();
}

} // namespace dez
