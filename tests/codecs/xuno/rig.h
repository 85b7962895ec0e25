// An xUNO instance with both directions initialised, for tests, the fuzzer and the benchmark.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "codecs/xuno/xuno.h"
#include "platform/owned.h"
#include "support/signals.h"

namespace kavrel::test {

class XunoRig {
 public:
  static constexpr int kAdaptive = -1;

  explicit XunoRig(int kHz = 16, int rateBps = 32000, int16_t frameMs = 30) : _owner(Create()) {
    // The rig is shared with the benchmarks, and its tests check these settings' effects.
    static_cast<void>(KavrelXuno_SetEncSampRate(inst, kHz));
    static_cast<void>(KavrelXuno_SetDecSampRate(inst, kHz));
    static_cast<void>(KavrelXuno_EncoderInit(
        inst, rateBps == kAdaptive ? kXunoAdaptiveMode : kXunoInstantaneousMode));
    if (rateBps != kAdaptive) static_cast<void>(KavrelXuno_Control(inst, rateBps, frameMs));
    static_cast<void>(KavrelXuno_DecoderInit(inst));
  }

  static XunoInst* Create() {
    XunoInst* created = nullptr;
    // A null instance fails every later call.
    static_cast<void>(KavrelXuno_Create(&created));
    return created;
  }

  /// What `write(buffer)` produces; empty if it fails.
  template <typename Write>
  static Bytes Written(Write write) {
    Bytes packet(kXunoMaxPacketBytes);
    packet.resize(std::max<int>(write(packet.data()), 0));
    return packet;
  }

  size_t BlockSamples() const { return 10 * KavrelXuno_EncSampRate(inst); }

  Bytes EncodeBlock(const int16_t* block) {
    return Written([&](uint8_t* out) { return KavrelXuno_Encode(inst, block, out); });
  }

  /// Calls `onPacket(packet)` as each comes out.
  template <typename OnPacket>
  void Encode(SampleView signal, OnPacket onPacket) {
    for (; signal.size() >= BlockSamples(); signal = signal.subspan(BlockSamples())) {
      if (const Bytes packet = EncodeBlock(signal.data()); !packet.empty()) onPacket(packet);
    }
  }

  std::vector<Bytes> Encode(SampleView signal) {
    std::vector<Bytes> packets;
    Encode(signal, [&](const Bytes& packet) { packets.push_back(packet); });
    return packets;
  }

  Bytes Redundant() {
    return Written([&](uint8_t* out) { return KavrelXuno_GetRedPayload(inst, out); });
  }

  Bytes Recoded(int rateBps, bool redundant = false, int16_t index = 0, int16_t jitter = 0) {
    return Written([&](uint8_t* out) {
      return KavrelXuno_GetNewBitStream(inst, index, jitter, rateBps, out, redundant);
    });
  }

  /// Empty on failure.
  Samples Decode(const Bytes& packet, bool redundant = false) {
    Samples out(kXunoMaxDecodedSamples);
    int16_t type = -1;
    const int count = (redundant ? KavrelXuno_DecodeRcu : KavrelXuno_Decode)(
        inst, packet.data(), static_cast<int16_t>(packet.size()), out.data(), &type);
    out.resize(type == 0 ? std::max(count, 0) : 0);
    return out;
  }

  Samples DecodeAll(const std::vector<Bytes>& packets, bool redundant = false) {
    Samples all;
    for (const Bytes& packet : packets) {
      const Samples out = Decode(packet, redundant);
      all.insert(all.end(), out.begin(), out.end());
    }
    return all;
  }

  int Error() const { return KavrelXuno_GetErrorCode(inst); }

  int UplinkBps() const {
    int32_t rateBps = 0;
    // A refusal reports a rate of 0.
    static_cast<void>(KavrelXuno_GetUplinkBw(inst, &rateBps));
    return rateBps;
  }

 private:
  Owned<XunoInst, &KavrelXuno_Free> _owner;

 public:
  XunoInst* const inst = _owner.get();
};

/// A steady vowel: all harmonics below 3500 Hz, falling by 6 dB an octave.
inline Samples Vowel(double pitchHz, int rateHz, size_t count) {
  Samples vowel(count);
  for (size_t n = 0; n < count; ++n) {
    double sum = 0;
    for (int h = 1; h * pitchHz < 3500; ++h) {
      sum += std::sin(2 * std::numbers::pi * h * pitchHz * n / rateHz + h * h) / h;
    }
    vowel[n] = ToSample(3000 * sum);
  }
  return vowel;
}

}  // namespace kavrel::test
