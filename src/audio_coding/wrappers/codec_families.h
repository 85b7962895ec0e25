// How the codec table reaches the wrappers. Each family is defined beside its wrappers and listed
// once, in codec_db.cpp.
#pragma once

#include <memory>
#include <new>
#include <string>

#include "audio_coding/wrappers/codec_wrapper.h"

namespace kavrel {

struct CodecFamily {
  /// The wrapper for an instance row of the table; null for the rows of other families.
  std::unique_ptr<ACMCodecWrapper> (*create)(int row);

  /// Such as "G.711\t\t2.0.0\n".
  std::string (*versionLine)();
};

extern const CodecFamily kXunoFamily;
extern const CodecFamily kL16Family;
extern const CodecFamily kG711Family;
extern const CodecFamily kIlbcFamily;
extern const CodecFamily kG722Family;
extern const CodecFamily kComfortNoiseFamily;
extern const CodecFamily kSignallingFamily;

/// The `create` of a family with one class, which is constructed from its row.
template <typename Wrapper, int... kRows>
std::unique_ptr<ACMCodecWrapper> CreateWrapper(int row) {
  const bool ours = ((row == kRows) || ...);
  return std::unique_ptr<ACMCodecWrapper>(ours ? new (std::nothrow) Wrapper(row) : nullptr);
}

/// Lets the jitter buffer, which knows a state only as `void*`, call a codec's function:
/// `definition.decode = kWithState<G722Inst, &KavrelG722_Decode>`.
template <typename State, auto Function>
inline constexpr auto kWithState = [](void* state, auto... args) {
  return static_cast<int16_t>(Function(static_cast<State*>(state), args...));
};

}  // namespace kavrel
