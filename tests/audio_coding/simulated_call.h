// One direction of a call between two audio coding modules, in simulated time.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "audio_coding/audio_coding_module.h"
#include "platform/owned.h"
#include "support/signals.h"
#include "support/simulated_network.h"

namespace kavrel::test {

using OwnedModule = Owned<AudioCodingModule, &AudioCodingModule::Destroy>;

/// A row of the codec table; a packet size of 0 keeps the row's.
CodecInst TableCodec(const char* name, int rateHz = -1, int packetSize = 0, int channels = 1);

AudioFrame MakeFrame(SampleView samples, int rateHz, uint32_t timestamp, int channels = 1);

struct RtpPacket {
  RTPHeaderInfo info;
  Bytes payload;
};

RtpPacket MakePacket(int payloadType, uint16_t sequenceNumber, uint32_t timestamp, Bytes payload,
                     int channel = 1);
int32_t Deliver(AudioCodingModule& module, const RtpPacket& packet);

/// Stands in for the RTP layer: numbers the packets, writes RED headers and splits stereo.
class SimulatedCall : private PacketizationCallback {
 public:
  struct Block {
    SpeechType type;
    VADActivity activity;
    uint32_t timestamp;
    int delayMs;
  };

  explicit SimulatedCall(const CodecInst& codec, NetworkConditions conditions = {},
                         uint64_t seed = 1);

  /// Registers the codec at both ends.
  void UseCodec(const CodecInst& codec);

  /// Sends all of `input`, which is at the codec's rate, and plays for as long as that takes.
  void Run(SampleView input);

  /// Sends a payload that is not the encoder's, with the next sequence number.
  void SendRaw(int payloadType, uint32_t timestamp, Bytes payload);

  int Count(SpeechType type, size_t fromBlock = 0) const;
  int MaxDelayMs(size_t fromBlock = 0) const;
  NetworkStatistics Network() const;
  JitterStatistics Jitter() const;

  const OwnedModule sender{AudioCodingModule::Create(1)};
  const OwnedModule receiver{AudioCodingModule::Create(2)};
  SimulatedNetwork<RtpPacket> network;

  // The state of the sender, which a test may change at any time.
  uint32_t ssrc = 1234;
  uint16_t sequenceNumber = 1000;
  uint32_t inputTimestamp = 1'000'000;
  std::function<bool(const RtpPacket&)> drop;  ///< Sees each packet of the encoder's.

  Samples output;  ///< Interleaved, at the rate of the codec in use at the time.
  std::vector<Block> blocks;

 private:
  int32_t SendData(FrameType frameType, uint8_t payloadType, uint32_t timeStamp,
                   const uint8_t* payloadData, uint16_t payloadSize,
                   const FragmentationInfo* fragmentation) override;
  void Receive(const RtpPacket& packet);
  void PlayBlock();

  CodecInst _codec;
  int64_t _nowMs = 0;
  int64_t _sentMs = 0;
};

}  // namespace kavrel::test
