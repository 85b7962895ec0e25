// What the two halves of the jitter buffer say to each other once a block: the signal side reports
// its state, and the control side answers with an instruction.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "jitter_buffer/sample_rate.h"
#include "jitter_buffer/tesva_types.h"

namespace kavrel::tesva {

/// What the signal side did last.
enum class Mode {
  kNormal,
  kExpand,
  kMerge,
  kAccelerate,
  kAccelerateLowEnergy,
  kAccelerateFailed,
  kPreemptiveExpand,
  kPreemptiveExpandLowEnergy,
  kPreemptiveExpandFailed,
  kComfortNoise,   ///< From a silence descriptor (SID).
  kDecoderNoise,   ///< Comfort noise that a speech decoder made itself.
  kDecoderBridge,  ///< Decoder output without a payload.
  kDtmf,
  kExpandAfterFailure,  ///< Concealment of a payload that did not decode.
  kError,
};

constexpr bool IsConcealment(Mode mode) {
  return mode == Mode::kExpand || mode == Mode::kExpandAfterFailure;
}

constexpr bool IsNoise(Mode mode) {
  return mode == Mode::kComfortNoise || mode == Mode::kDecoderNoise;
}

/// Whether a pitch period was in fact removed or added.
constexpr bool IsTimeScaled(Mode mode) {
  return mode == Mode::kAccelerate || mode == Mode::kAccelerateLowEnergy ||
         mode == Mode::kPreemptiveExpand || mode == Mode::kPreemptiveExpandLowEnergy;
}

struct StatusReport {
  uint32_t playedOutTimestamp = 0;  ///< Of the sample after the decoded audio.
  int samplesLeft = 0;              ///< Decoded and not yet played, without the overlap.
  int lastFrameLength = 0;          ///< Samples in the last decoded frame; 0 if unknown.
  Mode mode = Mode::kNormal;
  bool noDecoder = true;
  bool decoderCanBridge = false;  ///< The answer of the decoder's status hook.
};

/// What the control side wants the next block to be, before it looks at the audio in hand.
enum class Decision {
  kNormal,
  kAccelerate,
  kPreemptiveExpand,
  kMerge,
  kExpand,
  kRestart,         ///< Jump to the next packet as if it began a stream.
  kRestartDecoder,  ///< Play the next packet through a fresh decoder.
  kNewSid,
  kContinueNoise,
  kDecoderNoise,
  kDtmf,
  kCodecPlc,
  kCodecPlcAdvance,  ///< The "advance" forms also move the timestamp, to cross a known gap.
  kRepeat,
  kRepeatAdvance,
};

enum class Operation {
  kNormal,
  kMerge,
  kExpand,
  kAccelerate,
  kPreemptiveExpand,
  kComfortNoise,
  kDtmf,
  kDecoderBridge,
  kDecoderNoise,
  kCodecPlc,
  kCodecPlcAdvance,
  kRepeat,
  kRepeatAdvance,
};

struct Tone {
  int event = 0;   ///< 0..9, *, #, A..D as 0..15.
  int volume = 0;  ///< Decibels below full level.
};

inline constexpr int kMaxToneEvent = 15;
inline constexpr int kMaxToneVolume = 36;

/// A view into the packet buffer, valid until the next packet arrives.
struct Payload {
  std::span<const uint8_t> bytes;
  bool redundant = false;
};

/// The payloads of one instruction. Two cover a block unless a peer sends tiny packets.
class PayloadList {
 public:
  bool Full() const { return _count == _payloads.size(); }
  void Add(const Payload& payload) { _payloads[_count++] = payload; }
  std::span<const Payload> All() const { return std::span(_payloads).first(_count); }

 private:
  std::array<Payload, 16> _payloads{};
  size_t _count = 0;
};

/// Makes the signal side begin anew.
struct StreamStart {
  const KavrelTesva_CodecDefinition* decoder = nullptr;  ///< Null if the stream opens with a SID.
  SampleRate rate;
  uint32_t timestamp = 0;
};

struct Instruction {
  Operation operation = Operation::kNormal;
  std::optional<StreamStart> start;
  bool restartDecoder = false;
  std::optional<Tone> tone;   ///< To be heard in this block, whatever the operation.
  uint32_t timestampGap = 0;  ///< Timestamps to skip before the payloads or the tone.
  PayloadList payloads;
};

}  // namespace kavrel::tesva
