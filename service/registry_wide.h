// Byte texts to the wide texts of the registry and back, one byte per
// 16-bit code unit (as the framework's VARIANT texts do). Stateless.
#pragma once

#include <string>

namespace hul {

std::u16string ToWide(const std::string& text);
// Each code unit's low byte.
std::string ToNarrow(const std::u16string& text);

} // namespace hul
