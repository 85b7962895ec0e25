// Builds the module's version text in a caller's buffer.
#pragma once

#include <cstdint>
#include <string_view>

namespace kavrel {

/// Appends `text` at `version + position` and moves both counters by what was added. The result is
/// terminated whenever there is room for anything; -1 if `text` had to be cut.
[[nodiscard]] int32_t AppendVersionText(std::string_view text, char* version,
                                        uint32_t& remainingBufferInBytes, uint32_t& position);

}  // namespace kavrel
