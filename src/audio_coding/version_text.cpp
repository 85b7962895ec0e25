#include "audio_coding/version_text.h"

#include "platform/text.h"

namespace kavrel {

int32_t AppendVersionText(std::string_view text, char* version, uint32_t& remainingBufferInBytes,
                          uint32_t& position) {
  if (!version) return -1;
  const auto added =
      static_cast<uint32_t>(CopyTextCut({version + position, remainingBufferInBytes}, text));
  position += added;
  remainingBufferInBytes -= added;
  return added == text.size() ? 0 : -1;
}

}  // namespace kavrel
