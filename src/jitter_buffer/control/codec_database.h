// The registered decoders and the payload types that lead to them.
#pragma once

#include <array>
#include <cstdint>

#include "jitter_buffer/sample_rate.h"
#include "jitter_buffer/tesva_types.h"

namespace kavrel::tesva {

/// Each codec has one payload type, except comfort noise, which has one decoder and a type for each
/// rate.
class CodecDatabase {
 public:
  [[nodiscard]] KavrelTesva_Error Add(const KavrelTesva_CodecDefinition& definition);
  [[nodiscard]] KavrelTesva_Error Remove(KavrelTesva_CodecId codec);

  /// Null unless the codec is registered.
  const KavrelTesva_CodecDefinition* Find(KavrelTesva_CodecId codec) const;

  /// kTesvaCodecNone for an unknown type.
  KavrelTesva_CodecId CodecOf(uint8_t payloadType) const { return _bindings[payloadType].codec; }
  SampleRate RateOf(uint8_t payloadType) const { return _bindings[payloadType].rate; }
  bool IsComfortNoise(uint8_t payloadType) const { return CodecOf(payloadType) == kTesvaCodecCN; }

 private:
  struct Binding {
    KavrelTesva_CodecId codec = kTesvaCodecNone;
    SampleRate rate;
  };

  /// Whether a registration of `added` takes the place of `old`.
  static bool Replaces(const Binding& added, const Binding& old);

  std::array<KavrelTesva_CodecDefinition, kTesvaCodecEnd> _definitions{};
  std::array<Binding, UINT8_MAX + 1> _bindings{};
};

}  // namespace kavrel::tesva
