// The control loop of the buffer's delay. Arrivals set the level to aim for; playout measures the
// level there is. Levels are counted in packets, in Q8.
#pragma once

#include <cstdint>
#include <optional>

#include "jitter_buffer/control/arrival_model.h"
#include "jitter_buffer/control/packet.h"
#include "jitter_buffer/sample_rate.h"

namespace kavrel::tesva {

class Automode {
 public:
  /// How the packet just received stands to those before it. Only the time between two speech
  /// packets says anything about the network.
  enum class Flow { kSpeech, kPaused, kResuming };

  struct Limits {
    int slots = 0;  ///< Of the packet buffer.
    int extraDelayMs = 0;
    bool streaming = false;
  };

  explicit Automode(SampleRate rate = {}) : _rate(rate) {}

  // Arrivals.

  Flow CurrentFlow() const { return _flow; }
  void Pause() { _flow = Flow::kPaused; }
  void SpeechArrived() { _flow = _flow == Flow::kSpeech ? Flow::kSpeech : Flow::kResuming; }
  void Resume();

  void SetPacketLength(int samples);

  /// Revises the optimal level and returns the time since the previous packet in ms.
  int64_t Update(const Packet& packet, const Limits& limits);

  // Playout.

  /// Called for each block, except that in comfort noise an empty buffer is no sign of trouble and
  /// only the time passes.
  void FilterLevel(int bufferedSamples);
  void ElapseBlock();

  /// The filter would take seconds to notice a stretch, so the stretch is taken out of it at once.
  /// The arguments are the decoded samples in hand before and after.
  void BeginTimeScale(int samples) { _sampleMemory = samples; }
  void EndTimeScale(int samples) { _removedSamples = _sampleMemory - samples; }
  bool TimeScaleHeldOff() const { return _timescaleHoldOff != 0; }

  int PacketLength() const { return _packetLengthSamples; }
  int OptimalLevelQ8() const { return _optimalLevelQ8; }
  int FilteredLevelQ8() const { return _bufferLevelFilteredQ8; }

  /// A time as a level; 0 while the length of a packet is unknown.
  int MsToLevelQ8(int ms) const { return SamplesToLevelQ8(ms * 8 * _rate.Mult()); }

 private:
  /// Halved in each block, so it reaches 0 after six.
  static constexpr int kHoldOff = 32;

  struct Arrival {
    uint16_t sequenceNumber;
    uint32_t timestamp;
  };

  int SamplesToLevelQ8(int samples) const;
  void Learn(int packetSamples, int sequenceStep, const Limits& limits);
  int MaxLevelQ8(const Limits& limits) const;

  SampleRate _rate;
  int _packetLengthSamples = 0;

  Flow _flow = Flow::kPaused;
  std::optional<Arrival> _lastArrival;
  int64_t _samplesSincePacket = 0;
  IntervalHistogram _iatHistogram;
  PeakDetector _peaks;
  CumulativeDelay _cumulativeDelay;
  int _optimalLevelQ8 = 4;  ///< Next to nothing until there are arrivals to judge by.

  int _levelFilterFactorQ8 = 253;
  int _bufferLevelFilteredQ8 = 0;
  int _sampleMemory = 0;
  std::optional<int> _removedSamples;  ///< By a stretch in the previous block; negative if added.
  int _timescaleHoldOff = kHoldOff;
};

}  // namespace kavrel::tesva
