// Calls the current speech decoder and collects its output for one block.
#pragma once

#include <array>
#include <cstdint>

#include "jitter_buffer/instruction.h"
#include "jitter_buffer/signal/speech_buffer.h"

namespace kavrel::tesva {

class Decoder {
 public:
  struct Output {
    Samples samples;  ///< What decoded well; valid until the next call.
    bool isNoise = false;
    KavrelTesva_Error error = kTesvaOk;
  };

  /// Takes over a codec and initialises it; null leaves none.
  void Start(const KavrelTesva_CodecDefinition* codec);
  void Restart() const;
  void Forget(KavrelTesva_CodecId codec);

  bool Present() const { return _codec.decode != nullptr; }
  bool CanBridge() const { return _codec.statusHook && _codec.statusHook(_codec.state) > 0; }
  int LastFrameLength() const { return _lastFrameLength; }

  /// Decodes the payloads in turn until there are 30 ms or one fails.
  [[nodiscard]] Output Decode(std::span<const Payload> payloads, SampleRate rate);

  /// Asks for audio without giving a payload. Getting none is a failure.
  [[nodiscard]] Output DecodeNothing();

  /// One frame of the codec's own concealment; empty if it has none.
  Samples ConcealLoss();

 private:
  /// A piece of a sample-based payload lasts less than 80 ms, and a frame at most 60.
  static constexpr int kMaxPayloadSamples = 8 * kTesvaMaxBlockSamples;

  [[nodiscard]] int DecodeOne(const Payload& payload, Output& output);
  KavrelTesva_Error LastError() const;

  KavrelTesva_CodecDefinition _codec;
  int _lastFrameLength = 0;
  std::array<int16_t, 3 * kTesvaMaxBlockSamples + kMaxPayloadSamples> _samples{};
};

}  // namespace kavrel::tesva
