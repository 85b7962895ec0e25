#include "jitter_buffer/control/codec_database.h"

#include <utility>

#include "jitter_buffer/control/codec_traits.h"

namespace kavrel::tesva {

bool CodecDatabase::Replaces(const Binding& added, const Binding& old) {
  return old.codec == added.codec && (added.codec != kTesvaCodecCN || old.rate == added.rate);
}

KavrelTesva_Error CodecDatabase::Add(const KavrelTesva_CodecDefinition& definition) {
  if (!IsValidTesvaCodecId(definition.codec)) return kTesvaErrorUnsupportedCodec;
  if (!SampleRate::IsSupported(definition.sampleRateHz)) return kTesvaErrorUnsupportedRate;
  if (!IsSupportedCodec(definition.codec)) return kTesvaErrorUnsupportedCodec;
  if (!std::in_range<uint8_t>(definition.payloadType)) return kTesvaErrorUnknownPayload;

  const Binding added{definition.codec, SampleRate(definition.sampleRateHz)};
  Binding& binding = _bindings[definition.payloadType];
  if (binding.codec != kTesvaCodecNone && !Replaces(added, binding)) {
    return kTesvaErrorPayloadTypeTaken;
  }
  for (Binding& old : _bindings) {
    if (Replaces(added, old)) old = {};
  }
  binding = added;

  // The wideband comfort-noise types share the decoder that is already there.
  const bool shares = added.codec == kTesvaCodecCN && added.rate.Hz() > 8000 && Find(added.codec);
  if (!shares) _definitions[added.codec] = definition;
  return kTesvaOk;
}

KavrelTesva_Error CodecDatabase::Remove(KavrelTesva_CodecId codec) {
  if (!IsValidTesvaCodecId(codec)) return kTesvaErrorUnsupportedCodec;
  if (!Find(codec)) return kTesvaErrorNothingToRemove;
  _definitions[codec] = {};
  for (Binding& binding : _bindings) {
    if (binding.codec == codec) binding = {};
  }
  return kTesvaOk;
}

const KavrelTesva_CodecDefinition* CodecDatabase::Find(KavrelTesva_CodecId codec) const {
  const bool present = IsValidTesvaCodecId(codec) && _definitions[codec].codec == codec;
  return present ? &_definitions[codec] : nullptr;
}

}  // namespace kavrel::tesva
