#include "utility/audio_coder.h"

#include "media_file/file_codec.h"

namespace kavrel {
namespace {

/// The RTP clock of G.722 runs at half its sampling rate (RFC 3551, 4.5.2).
uint32_t TicksPerPacket(const CodecInst& codec) {
  return static_cast<uint32_t>(CodecIsNamed(codec, "G722") ? codec.pacsize / 2 : codec.pacsize);
}

bool IsAdaptiveXuno(const CodecInst& codec) {
  return CodecIsNamed(codec, "XUNO") && codec.rate == -1;
}

}  // namespace

AudioCoder::AudioCoder(uint32_t instanceId)
    : _module(AudioCodingModule::Create(static_cast<int32_t>(instanceId))) {}

int32_t AudioCoder::SetEncodeCodec(const CodecInst& codecInst) {
  static_cast<void>(_module->InitializeSender());  // Neither of these two can fail.
  static_cast<void>(_module->RegisterTransportCallback(this));
  if (_module->RegisterSendCodec(codecInst) != 0) return -1;
  if (!IsAdaptiveXuno(codecInst)) return 0;
  // A file holds no times and is played at one packet per pacsize, so the length must not adapt.
  const auto packetMs = static_cast<uint8_t>(codecInst.pacsize / (codecInst.plfreq / 1000));
  return _module->ConfigXUNOBandwidthEstimator(packetMs, /*initRateBps=*/0,
                                               /*enforceFrameSize=*/true);
}

int32_t AudioCoder::SetDecodeCodec(const CodecInst& codecInst) {
  static_cast<void>(_module->InitializeReceiver());  // The registration that follows decides.
  if (_module->RegisterReceiveCodec(codecInst) != 0) return -1;
  _receiveCodec = codecInst;
  // A file has no jitter, so the jitter buffer must not stretch it to build up a reserve.
  return _module->SetPlayoutMode(kPlayoutRepeat);
}

int32_t AudioCoder::Decode(AudioFrame& decodedAudio, int32_t sampFreqHz,
                           std::span<const uint8_t> payload) {
  if (!payload.empty()) {
    _decodeTimestamp += TicksPerPacket(_receiveCodec);
    if (_module->IncomingPacket(payload.data(), static_cast<int32_t>(payload.size()),
                                static_cast<uint8_t>(_receiveCodec.pltype),
                                _decodeTimestamp) != 0) {
      return -1;
    }
  }
  return _module->PlayoutData10Ms(sampFreqHz, decodedAudio);
}

int32_t AudioCoder::Encode(const AudioFrame& audio, std::span<uint8_t> encodedData,
                           uint32_t& encodedLengthInBytes) {
  AudioFrame stamped = audio;
  stamped._timeStamp = _encodeTimestamp;
  _encodeTimestamp += audio._payloadDataLengthInSamples;

  encodedLengthInBytes = 0;
  _encodeTarget = ByteWriter(encodedData);
  if (_module->Add10MsData(stamped) != 0 || _module->Process() < 0 || !_encodeTarget.Ok())
    return -1;
  encodedLengthInBytes = static_cast<uint32_t>(_encodeTarget.Position());
  return 0;
}

int32_t AudioCoder::SendData(FrameType /*frameType*/, uint8_t /*payloadType*/,
                             uint32_t /*timeStamp*/, const uint8_t* payloadData,
                             uint16_t payloadSize, const FragmentationInfo* /*fragmentation*/) {
  _encodeTarget.Bytes(AsBytes(payloadData, payloadSize));
  return 0;
}

}  // namespace kavrel
