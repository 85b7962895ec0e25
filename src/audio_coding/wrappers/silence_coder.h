// Voice activity detection (VAD) and discontinuous transmission (DTX) in front of an encoder: finds
// the pauses, and describes their noise in an occasional SID (RFC 3389) in place of encoding them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "audio_coding/audio_coding_types.h"
#include "codecs/comfort_noise/comfort_noise.h"
#include "platform/owned.h"
#include "platform/trace.h"
#include "signal_processing/vad.h"

namespace kavrel {

class SilenceCoder {
 public:
  struct Verdict {
    bool active = true;      ///< Of the frame's first 30 ms.
    int samplesAsNoise = 0;  ///< From the start of the frame; these need no encoding.
    int sidBytes = 0;        ///< Mostly 0: the receiver goes on with the noise that it has.
  };

  explicit SilenceCoder(const Tracer& trace) : _trace(trace) {}

  [[nodiscard]] int16_t EnableVAD(ACMVADMode mode);
  void DisableVAD() { _vad.reset(); }
  bool VadEnabled() const { return _vad != nullptr; }
  ACMVADMode VadMode() const { return _vadMode; }

  [[nodiscard]] int16_t EnableDTX(int rateHz);
  void DisableDTX() { _noiseEncoder.reset(); }
  bool DtxEnabled() const { return _noiseEncoder != nullptr; }

  /// Judges one interleaved frame of up to 60 ms, and may write a SID. Nothing on failure.
  [[nodiscard]] std::optional<Verdict> RunVADAndDTX(std::span<const int16_t> frame, int channels,
                                                    int rateHz, uint8_t* sid);

 private:
  [[nodiscard]] std::optional<int> EncodeNoise(std::span<const int16_t> mono, uint8_t* sid);

  const Tracer& _trace;
  Owned<VadInst, &KavrelVad_Free> _vad;
  ACMVADMode _vadMode = kVadModeNormal;
  Owned<CngEncoderInst, &KavrelCng_FreeEncoder> _noiseEncoder;
  int _noiseRateHz = 0;
};

}  // namespace kavrel
