// A jitter buffer with its memory and with decoders whose output a test can predict.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "codecs/comfort_noise/comfort_noise.h"
#include "jitter_buffer/tesva.h"
#include "platform/byte_io.h"
#include "platform/owned.h"
#include "support/signals.h"

namespace kavrel::test {

/// The payload of the plain codec, which holds samples as they lie in memory.
inline Bytes PlainPayload(SampleView samples) {
  const auto bytes = AsBytes(samples.data(), static_cast<int64_t>(samples.size_bytes()));
  return {bytes.begin(), bytes.end()};
}

/// The payload of the frame codec, which decodes to `count` samples of a sawtooth with the given
/// period. A negative count makes it fail.
inline Bytes FramePayload(int count, uint8_t period = 40) {
  return {static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count), period};
}

class JitterBufferRig {
 public:
  static constexpr uint8_t kPlainType = 96;
  static constexpr uint8_t kFrameType = 97;
  static constexpr uint8_t kToneType = 101;
  static constexpr uint8_t kRedType = 127;
  static constexpr uint8_t kSidType = 13;
  static constexpr int16_t kFrameCodecError = 6730;
  static constexpr int kSawtoothStep = 100;

  /// What the frame codec has been asked to do.
  struct FrameCodec {
    int inits = 0;
    int redundantFrames = 0;
    int latePackets = 0;
    int phase = 0;
    Bytes estimatorSaw;
    uint32_t estimatorTimestamp = 0;
  };

  /// Both codecs run at `rateHz`.
  explicit JitterBufferRig(int rateHz = 8000) : _rateHz(static_cast<int16_t>(rateHz)) {
    int bytes = 0;
    // With memory and settings that are valid, none of the set-up fails.
    static_cast<void>(KavrelTesva_AssignSize(&bytes));
    _memory.resize(bytes);
    static_cast<void>(KavrelTesva_Assign(&inst, _memory.data()));
    static_cast<void>(KavrelTesva_Init(inst, 8000));

    const KavrelTesva_CodecId largest[] = {kTesvaCodecPCMU, kTesvaCodecL16_32k};
    int packets = 0;
    static_cast<void>(KavrelTesva_GetRecommendedBufferSize(
        inst, largest, 2, kTesvaNetworkTcpLargeJitter, &packets, &bytes));
    _packetMemory.resize(bytes);
    static_cast<void>(KavrelTesva_AssignBuffer(inst, packets, _packetMemory.data(), bytes));

    CngDecoderInst* noise = nullptr;
    // The rig is shared with the benchmarks; a new decoder fails only when memory runs out.
    static_cast<void>(KavrelCng_CreateDecoder(&noise));
    static_cast<void>(KavrelCng_DecoderInit(noise));
    _noiseDecoder.reset(noise);

    Add(PlainDefinition());
    Add(FrameDefinition());
    Add(NoiseDefinition());
    Add({.codec = kTesvaCodecTelephoneEvent, .payloadType = kToneType, .sampleRateHz = 8000});
    Add({.codec = kTesvaCodecRED, .payloadType = kRedType, .sampleRateHz = 8000});
  }

  KavrelTesva_CodecDefinition PlainDefinition() const {
    const auto decode = [](void*, const uint8_t* payload, int16_t length, int16_t* out, int16_t*) {
      std::memcpy(out, payload, length - length % 2);
      return static_cast<int16_t>(length / 2);
    };
    return {.codec = static_cast<KavrelTesva_CodecId>(kTesvaCodecL16_8k + _rateHz / 16000),
            .payloadType = kPlainType,
            .decode = decode,
            .sampleRateHz = _rateHz};
  }

  KavrelTesva_CodecDefinition FrameDefinition() {
    return {
        .codec = kTesvaCodecXuno,
        .payloadType = kFrameType,
        .decode = DecodeFrame,
        .decodeRedundant =
            [](void* state, auto... args) {
              ++Codec(state).redundantFrames;
              return DecodeFrame(state, args...);
            },
        .initDecoder = [](void* state) { return Counted(Codec(state).inits); },
        .latePacketHook = [](void* state, auto...) { return Counted(Codec(state).latePackets); },
        .updateBandwidthEstimate = Estimate,
        .getErrorCode = [](void*) { return kFrameCodecError; },
        .state = &frameCodec,
        .sampleRateHz = _rateHz};
  }

  KavrelTesva_CodecDefinition NoiseDefinition() const {
    return {.codec = kTesvaCodecCN,
            .payloadType = kSidType,
            .state = _noiseDecoder.get(),
            .sampleRateHz = 8000};
  }

  // These return 0 or the error code.

  int Add(const KavrelTesva_CodecDefinition& definition) {
    return Outcome(KavrelTesva_CodecDB_Add(inst, &definition));
  }

  int Put(uint8_t payloadType, uint16_t sequenceNumber, uint32_t timestamp,
          std::span<const uint8_t> payload) {
    const KavrelTesva_RTPStruct header{payloadType, sequenceNumber, timestamp, ssrc};
    return Outcome(KavrelTesva_RecInRTPStruct(inst, &header, payload.data(),
                                              static_cast<int16_t>(payload.size()), 0));
  }

  int Pull() { return Outcome(KavrelTesva_RecOut(inst, _block, &_blockLength)); }

  int Pull(KavrelTesva_MasterSlaveInfo* info, bool isMaster) {
    return Outcome(KavrelTesva_RecOutMasterSlave(inst, _block, &_blockLength, info, isMaster));
  }

  int Outcome(int result) const { return result == 0 ? 0 : KavrelTesva_GetErrorCode(inst); }

  /// The result of the last Pull.
  SampleView Block() const { return {_block, static_cast<size_t>(_blockLength)}; }

  template <typename T>
  T Get(int (*getter)(void*, T*)) const {
    T value{};
    getter(inst, &value);
    return value;
  }
  KavrelTesva_OutputType Type() const { return Get(KavrelTesva_GetSpeechOutputType); }

  void* inst = nullptr;
  uint32_t ssrc = 1;
  FrameCodec frameCodec;

 private:
  static FrameCodec& Codec(void* state) { return *static_cast<FrameCodec*>(state); }

  static int16_t Counted(int& counter) {
    ++counter;
    return 0;
  }

  static int16_t DecodeFrame(void* state, const uint8_t* payload, int16_t length, int16_t* out,
                             int16_t*) {
    constexpr int16_t kLongestFrame = 2000;  // A little more than the jitter buffer accepts.
    ByteReader reader(AsBytes(payload, length));
    const auto count = std::min(static_cast<int16_t>(reader.U16()), kLongestFrame);
    const int period = reader.U8();
    if (count < 0 || period == 0) return -1;
    int& phase = Codec(state).phase;
    for (int i = 0; i < count; ++i) {
      phase = (phase + 1) % period;
      out[i] = static_cast<int16_t>((phase - period / 2) * kSawtoothStep);
    }
    return count;
  }

  static int16_t Estimate(void* state, const uint8_t* payload, int32_t, uint16_t,
                          uint32_t timestamp, uint32_t) {
    Codec(state).estimatorSaw.assign(payload, payload + 10);
    Codec(state).estimatorTimestamp = timestamp;
    return 0;
  }

  const int16_t _rateHz;
  std::vector<std::byte> _memory;
  std::vector<std::byte> _packetMemory;
  Owned<CngDecoderInst, &KavrelCng_FreeDecoder> _noiseDecoder;
  int16_t _block[kTesvaMaxBlockSamples] = {};
  int16_t _blockLength = 0;
};

/// Memory for the record that a master and its slave share.
class MasterSlaveRecord {
 public:
  KavrelTesva_MasterSlaveInfo* Get() {
    return reinterpret_cast<KavrelTesva_MasterSlaveInfo*>(_memory.data());
  }

 private:
  std::vector<std::byte> _memory = std::vector<std::byte>(KavrelTesva_GetMasterSlaveInfoSize());
};

}  // namespace kavrel::test
