// An audio coding module driven synchronously: one call encodes or decodes 10 ms of a file.
#pragma once

#include <cstdint>
#include <span>

#include "audio_coding/audio_coding_module.h"
#include "platform/byte_io.h"
#include "platform/owned.h"

namespace kavrel {

/// Results are 0 or -1. For one thread at a time. Timestamps run on from one file to the next.
class AudioCoder final : private PacketizationCallback {
 public:
  explicit AudioCoder(uint32_t instanceId);

  /// Both begin a new file: nothing that the previous one left in the module is heard in it.
  [[nodiscard]] int32_t SetEncodeCodec(const CodecInst& codecInst);
  [[nodiscard]] int32_t SetDecodeCodec(const CodecInst& codecInst);

  /// Takes one packet of the codec's size, or none, and delivers the next 10 ms, concealed if need
  /// be.
  [[nodiscard]] int32_t Decode(AudioFrame& decodedAudio, int32_t sampFreqHz,
                               std::span<const uint8_t> payload);
  /// Takes 10 ms. The length is 0 while the codec collects a packet.
  [[nodiscard]] int32_t Encode(const AudioFrame& audio, std::span<uint8_t> encodedData,
                               uint32_t& encodedLengthInBytes);

 private:
  int32_t SendData(FrameType frameType, uint8_t payloadType, uint32_t timeStamp,
                   const uint8_t* payloadData, uint16_t payloadSize,
                   const FragmentationInfo* fragmentation) override;

  const Owned<AudioCodingModule, &AudioCodingModule::Destroy> _module;
  CodecInst _receiveCodec;
  uint32_t _decodeTimestamp = 0;
  uint32_t _encodeTimestamp = 0;
  ByteWriter _encodeTarget{std::span<uint8_t>()};  // the caller's buffer, during Encode
};

}  // namespace kavrel
