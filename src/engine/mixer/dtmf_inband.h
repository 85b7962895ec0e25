// Keypad tones as PCM (ITU-T Q.23), and the queue of tones that wait to be sent.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/audio_frame.h"
#include "platform/critical_section.h"
#include "platform/trace.h"

namespace kavrel::engine {

/// Codes 0..9 are the digits, 10 is *, 11 is # and 12..15 are A to D.
inline constexpr int kMaxDtmfCode = 15;
inline constexpr int kMaxDtmfAttenuationDb = 36;
/// A tone that is played back to its sender is this much shorter, so that its echo is over before
/// the microphone is heard again.
inline constexpr int kDtmfFeedbackShorteningMs = 80;

/// Generates one tone at a time, in blocks of 10 ms. Any thread may call.
class DtmfInband {
 public:
  explicit DtmfInband(int32_t traceId) : _trace(kTraceVoice, traceId) {}

  /// Starts a tone in place of any other; its length is rounded up to whole blocks. Both starts
  /// return -1 for a code or an attenuation out of range.
  [[nodiscard]] int32_t AddTone(int eventCode, int lengthMs, int attenuationDb);
  /// Starts a tone that lasts until StopTone. Refused while another sounds.
  [[nodiscard]] int32_t StartTone(int eventCode, int attenuationDb);
  void StopTone();
  bool IsAddingTone() const;

  /// Replaces the frame's audio with the tone's next block: on the left only, if it is stereo. At
  /// a new rate the tone starts over. -1 unless the frame is 10 ms at 8, 16 or 32 kHz.
  [[nodiscard]] int32_t Get10msTone(AudioFrame& frame);

  /// To be called for every 10 ms without a tone.
  void UpdateDelaySinceLastTone();
  uint32_t DelaySinceLastTone() const;  ///< In ms.

 private:
  static constexpr uint32_t kLongAgoMs = 1000;

  /// The recurrence y[n] = 2 cos(w) y[n-1] - y[n-2].
  struct Oscillator {
    int16_t Next();

    int16_t coefficientQ14 = 0;
    int16_t previous = 0;
    int16_t latest = 0;
  };

  /// Winds the tone back to its start at the current rate.
  void ResetTone();

  const Tracer _trace;
  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  int32_t _sampleRateHz = 8000;
  int _eventCode = 0;
  int _attenuationDb = 0;
  int _lengthMs = 0;
  int _remainingMs = 0;
  bool _continuous = false;
  Oscillator _low;
  Oscillator _high;
  uint32_t _delaySinceLastToneMs = kLongAgoMs;
};

/// First in, first out. Any thread may call.
class DtmfInbandQueue {
 public:
  struct Tone {
    uint8_t eventCode = 0;
    uint16_t lengthMs = 0;
    uint8_t attenuationDb = 0;
  };

  explicit DtmfInbandQueue(int32_t traceId) : _trace(kTraceVoice, traceId) {}

  /// -1 when the queue is full.
  [[nodiscard]] int32_t AddDtmf(const Tone& tone);
  std::optional<Tone> NextDtmf();

 private:
  const Tracer _trace;
  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  std::array<Tone, 20> _tones;
  size_t _first = 0;
  size_t _count = 0;
};

}  // namespace kavrel::engine
