/*
 * Encodes or decodes one picture per call by giving the wrapped module a destination and letting
 * the module call back into this object. Encode and Decode each set their target pointer before
 * entering the module, and SendData and FrameToRender write through that pointer. A codec has to
 * be registered first, and Reset drops it again while keeping this object connected as the
 * callback.
 */
#include "utility/video_coder.h"

#include "platform/byte_io.h"

namespace kavrel {

VideoCoder::VideoCoder(uint32_t instanceId)
    : _module(VideoCodingModule::Create(static_cast<int32_t>(instanceId))) {
  Reset();
}

std::optional<uint8_t> VideoCoder::DefaultPayloadType(std::string_view payloadName) {
  // Indexes whose lookup fails are skipped, and the first codec with exactly this name decides.
  for (uint8_t index = 0; index < VideoCodingModule::NumberOfCodecs(); ++index) {
    VideoCodec codec;
    if (VideoCodingModule::Codec(index, &codec) == kVideoOk && codec.Name() == payloadName)
      return codec.payloadType;
  }
  return std::nullopt;
}

void VideoCoder::Reset() {
  // None of these can fail.
  static_cast<void>(_module->InitializeSender());
  static_cast<void>(_module->InitializeReceiver());
  static_cast<void>(_module->RegisterTransportCallback(this));
  static_cast<void>(_module->RegisterReceiveCallback(this));
}

int32_t VideoCoder::SetEncodeCodec(const VideoCodec& codec, uint32_t numberOfCores,
                                   uint32_t maxPayloadSize) {
  return _module->RegisterSendCodec(&codec, numberOfCores, maxPayloadSize) == kVideoOk ? 0 : -1;
}

int32_t VideoCoder::SetDecodeCodec(VideoCodec& codec, int32_t numberOfCores) {
  // The number found is written into the caller's codec, so the caller can label its frames with
  // the same payload type that is registered here.
  if (codec.payloadType == 0) {
    const auto payloadType = DefaultPayloadType(codec.Name());
    if (!payloadType) return -1;
    codec.payloadType = *payloadType;
  }
  return _module->RegisterReceiveCodec(&codec, numberOfCores, false) == kVideoOk ? 0 : -1;
}

int32_t VideoCoder::SetCodecConfigParameters(uint8_t payloadType, std::span<const uint8_t> bytes) {
  return _module->SetCodecConfigParameters(payloadType, bytes.data(),
                                           static_cast<int32_t>(bytes.size())) == kVideoOk
             ? 0
             : -1;
}

int32_t VideoCoder::Decode(VideoFrame& decodedVideo, const StoredVideoFrame& encodedData) {
  decodedVideo.buffer.Clear();
  // The output is cleared before this check, so a rejected input does not leave the previous
  // picture behind.
  if (encodedData.payload.Empty()) return -1;
  _decodeTarget = &decodedVideo;
  return _module->DecodeFromStorage(encodedData) == kVideoOk ? 0 : -1;
}

int32_t VideoCoder::FrameToRender(VideoFrame& videoFrame) {
  return _decodeTarget->CopyFrame(videoFrame);
}

int32_t VideoCoder::Encode(const VideoFrame& videoFrame, StoredVideoFrame& videoEncodedData) {
  // Clearing first lets the caller tell a dropped frame, which is 0 with an empty payload, from a
  // new one.
  videoEncodedData.payload.Clear();
  _encodeTarget = &videoEncodedData;
  return _module->AddVideoFrame(videoFrame) == kVideoOk ? 0 : -1;
}

int32_t VideoCoder::SendData(FrameType frameType, uint8_t payloadType, uint32_t timeStamp,
                             const uint8_t* payloadData, uint32_t payloadSize,
                             const FragmentationInfo& fragmentationHeader,
                             const RTPVideoCodecHeader* /*rtpVideoHdr*/) {
  _encodeTarget->frameType = frameType;
  _encodeTarget->payloadType = payloadType;
  _encodeTarget->timeStamp = timeStamp;
  _encodeTarget->fragmentation.CopyFrom(fragmentationHeader);
  return _encodeTarget->payload.Assign(AsBytes(payloadData, payloadSize)) ? 0 : -1;
}

}  // namespace kavrel
