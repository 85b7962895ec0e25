/*
 * Drives one codec through the function pointers of its definition and gathers the samples in a
 * buffer that the object owns. Start copies the definition, so the caller's may go away, and then
 * runs the codec's initialiser. Decode and DecodeNothing both go through DecodeOne, which appends
 * to what the output already holds. The returned spans point into the shared buffer, so each
 * further decoding or concealment overwrites them.
 */
#include "jitter_buffer/signal/decoder.h"

#include <algorithm>

namespace kavrel::tesva {

void Decoder::Start(const KavrelTesva_CodecDefinition* codec) {
  _codec = codec ? *codec : KavrelTesva_CodecDefinition{};
  _lastFrameLength = 0;
  Restart();
}

void Decoder::Restart() const {
  if (_codec.initDecoder) _codec.initDecoder(_codec.state);
}

void Decoder::Forget(KavrelTesva_CodecId codec) {
  if (codec == _codec.codec) _codec = {};
}

Decoder::Output Decoder::Decode(std::span<const Payload> payloads, SampleRate rate) {
  Output output;
  for (const Payload& payload : payloads) {
    // The limit is tested before a payload and not after, so the last one may overshoot. At 8 kHz
    // it is 240 samples: two payloads of 160 give 320, and a third is left alone.
    if (output.error || static_cast<int>(output.samples.size()) >= 3 * rate.Block()) break;
    // A result of zero is no failure here, unlike in DecodeNothing. Samples from earlier payloads
    // are kept beside the error.
    if (DecodeOne(payload, output) < 0) output.error = LastError();
  }
  return output;
}

Decoder::Output Decoder::DecodeNothing() {
  alignas(int16_t) static constexpr uint8_t kNothing[2] = {};
  Output output;
  // The codec gets a valid, aligned pointer with length zero, not a null one.
  if (DecodeOne({std::span(kNothing).first(0)}, output) <= 0) output.error = LastError();
  return output;
}

// Adds the payload's samples to `output` and returns the decoder's result.
int Decoder::DecodeOne(const Payload& payload, Output& output) {
  if (!Present()) return -1;
  const auto decode =
      payload.redundant && _codec.decodeRedundant ? _codec.decodeRedundant : _codec.decode;
  const size_t before = output.samples.size();
  int16_t speechType = 0;
  const int count =
      decode(_codec.state, payload.bytes.data(), static_cast<int16_t>(payload.bytes.size()),
             &_samples[before], &speechType);
  if (count <= 0) return count;

  output.isNoise = speechType == kTesvaSpeechTypeNoise;
  if (before + count > kMaxDecodedSamples) {
    // Drops the earlier payloads' samples too. The count returned is still positive, so the
    // callers do not replace this error with LastError.
    output = {.error = kTesvaErrorDecodedTooMuch};
  } else {
    output.samples = std::span(_samples).first(before + count);
    _lastFrameLength = count;
  }
  return count;
}

Samples Decoder::ConcealLoss() {
  const int count = _codec.concealLoss ? _codec.concealLoss(_codec.state, _samples.data(), 1) : 0;
  // A negative result becomes an empty span.
  return std::span(_samples).first(std::clamp(count, 0, kMaxDecodedSamples));
}

KavrelTesva_Error Decoder::LastError() const {
  const int16_t code = _codec.getErrorCode ? _codec.getErrorCode(_codec.state) : int16_t{0};
  // Without a codec or an error hook the code is 0, which gives the general decoding error.
  return code > 0 ? static_cast<KavrelTesva_Error>(code) : kTesvaErrorDecoding;
}

}  // namespace kavrel::tesva
