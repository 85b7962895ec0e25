// Recognising codecs by name.
#pragma once

#include <string_view>

#include "orvane/types.h"
#include "platform/text.h"

namespace kavrel::engine {

/// Without regard to case, and safe for a name that lacks its terminator.
inline bool IsNamed(const CodecInst& codec, std::string_view name) {
  return EqualsIgnoreCase(TextIn(codec.plname), name);
}

/// A copy of an application's record whose name can be used as a C string.
inline CodecInst WithTerminatedName(CodecInst codec) {
  codec.plname[kPayloadNameSize - 1] = '\0';
  return codec;
}

}  // namespace kavrel::engine
