#include "jitter_buffer/control/automode.h"

#include <algorithm>

#include "platform/wrapping.h"

namespace kavrel::tesva {
namespace {

// The share of packets that may come too late.
constexpr int32_t kConversationTailQ30 = 53687091;  // 5 %
constexpr int32_t kStreamingTailQ30 = 536871;       // 0.05 %

// A deep buffer swings more, and is smoothed more.
constexpr int FilterFactorQ8(int level) {
  if (level <= 1) return 251;
  if (level <= 3) return 252;
  return level <= 7 ? 253 : 254;
}

}  // namespace

void Automode::Resume() {
  _flow = Flow::kSpeech;
  _samplesSincePacket = 0;
}

void Automode::SetPacketLength(int samples) {
  _packetLengthSamples = samples;
  _flow = Flow::kPaused;
  _samplesSincePacket = 0;
  _peaks.SetPacketLength(samples, _rate);
}

int64_t Automode::Update(const Packet& packet, const Limits& limits) {
  int sequenceStep = 1;
  int packetSamples = _packetLengthSamples;
  if (_lastArrival) {
    sequenceStep = WrapDiff16(packet.sequenceNumber, _lastArrival->sequenceNumber);
    const int32_t timestampStep = WrapDiff32(packet.timestamp, _lastArrival->timestamp);
    if (sequenceStep > 0 && timestampStep > 0) packetSamples = timestampStep / sequenceStep;
  }
  if (packetSamples > 0) Learn(packetSamples, sequenceStep, limits);

  const int64_t intervalMs = _rate.ToMs(_samplesSincePacket);
  _lastArrival = {packet.sequenceNumber, packet.timestamp};
  _samplesSincePacket = 0;
  return intervalMs;
}

void Automode::Learn(int packetSamples, int sequenceStep, const Limits& limits) {
  if (limits.streaming) {
    _cumulativeDelay.Add(_samplesSincePacket * 256 / packetSamples - sequenceStep * 256, _rate);
  }

  // The wait for lost packets is not jitter; a packet that was overtaken is later than it seems.
  int64_t packets = _samplesSincePacket / packetSamples;
  if (sequenceStep != 0) packets -= sequenceStep - 1;
  const int interval = static_cast<int>(std::clamp<int64_t>(packets, 0, kMaxIntervalPackets));

  _iatHistogram.Add(interval);
  const int usual =
      _iatHistogram.LevelFor(limits.streaming ? kStreamingTailQ30 : kConversationTailQ30);
  _levelFilterFactorQ8 = FilterFactorQ8(usual);

  int levelQ8 = _peaks.Update(interval, usual, _rate) * 256;
  if (limits.streaming) levelQ8 = std::max(levelQ8, _cumulativeDelay.MaxQ8());
  _optimalLevelQ8 = std::min(levelQ8, MaxLevelQ8(limits));
}

int Automode::MaxLevelQ8(const Limits& limits) const {
  int slots = limits.slots;
  if (_packetLengthSamples > 0) {
    slots += _rate.Hz() * (limits.extraDelayMs / _packetLengthSamples) / 1000;
  }
  return slots * 256 * 3 / 4;
}

void Automode::FilterLevel(int bufferedSamples) {
  const int packets = _packetLengthSamples > 0 ? bufferedSamples / _packetLengthSamples : 0;
  int levelQ8 =
      (_bufferLevelFilteredQ8 * _levelFilterFactorQ8 >> 8) + packets * (256 - _levelFilterFactorQ8);
  if (_removedSamples) {
    levelQ8 -= SamplesToLevelQ8(*_removedSamples);
    _removedSamples.reset();
    _timescaleHoldOff = kHoldOff;
  }
  _bufferLevelFilteredQ8 = SaturateTo<uint16_t>(levelQ8);

  _cumulativeDelay.Elapse(_rate.Block());
  ElapseBlock();
}

void Automode::ElapseBlock() {
  _samplesSincePacket += _rate.Block();
  _peaks.Elapse(_rate.Block());
  _timescaleHoldOff /= 2;
}

int Automode::SamplesToLevelQ8(int samples) const {
  return _packetLengthSamples > 0 ? samples * 256 / _packetLengthSamples : 0;
}

}  // namespace kavrel::tesva
