// What the video coding module asks of an encoder or a decoder, built in or registered by the
// application. Results are the kVideo... codes. A codec is entered by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/media_records.h"
#include "video_coding/video_codec.h"
#include "video_coding/video_frame.h"

namespace kavrel {

class EncodeCompleteCallback {
 public:
  virtual ~EncodeCompleteCallback() = default;

  /// Takes one encoded frame; both pointers may be null. An encoder that is its own source gets 1
  /// when it should skip its next frame.
  [[nodiscard]] virtual int32_t Encoded(EncodedVideoImage& image,
                                        const CodecSpecificInfo* codecSpecificInfo,
                                        const FragmentationInfo* fragmentation) = 0;
};

/// Usable between a successful InitEncode and Release.
class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;

  /// Writes the codec's version text, terminated if there is room, and returns its length.
  /// kVideoBadArgument if `length` is too small for the text.
  [[nodiscard]] virtual int32_t Version(char* version, int32_t length) const = 0;
  [[nodiscard]] virtual int32_t InitEncode(const VideoCodec* settings, int32_t numberOfCores,
                                           uint32_t maxPayloadSize) = 0;
  /// Hands the frame it produces, if any, to the callback before returning.
  [[nodiscard]] virtual int32_t Encode(const RawVideoImage& input,
                                       const CodecSpecificInfo* codecSpecificInfo,
                                       VideoFrameType frameType) = 0;
  [[nodiscard]] virtual int32_t RegisterEncodeCompleteCallback(EncodeCompleteCallback*) = 0;
  [[nodiscard]] virtual int32_t Release() = 0;
  /// Starts a new stream with the same settings.
  [[nodiscard]] virtual int32_t Reset() = 0;
  /// `packetLoss` is in 1/255.
  [[nodiscard]] virtual int32_t SetPacketLoss(uint32_t packetLoss) = 0;
  [[nodiscard]] virtual int32_t SetRates(uint32_t newBitRateKbit, uint32_t frameRate) = 0;
  [[nodiscard]] virtual int32_t SetPeriodicKeyFrames(bool /*enable*/) { return kVideoError; }
  /// Writes what a decoder must be told out of band and returns its length.
  [[nodiscard]] virtual int32_t CodecConfigParameters(uint8_t* /*buffer*/, int32_t /*size*/) {
    return kVideoError;
  }
};

class DecodeCompleteCallback {
 public:
  virtual ~DecodeCompleteCallback() = default;

  /// Takes one picture, which carries its frame's timestamp. The image's buffer may be exchanged
  /// for another of any size.
  [[nodiscard]] virtual int32_t Decoded(RawVideoImage& image) = 0;
  [[nodiscard]] virtual int32_t ReceivedDecodedReferenceFrame(uint64_t /*pictureId*/) {
    return kVideoError;
  }
  [[nodiscard]] virtual int32_t ReceivedDecodedFrame(uint64_t /*pictureId*/) { return kVideoError; }
};

/// Usable between a successful InitDecode and Release.
class VideoDecoder {
 public:
  virtual ~VideoDecoder() = default;

  [[nodiscard]] virtual int32_t InitDecode(const VideoCodec* settings, int32_t numberOfCores) = 0;
  /// Hands the picture it produces, if any, to the callback before returning. `missingFrames`
  /// says that something between the previous input and this one was lost.
  [[nodiscard]] virtual int32_t Decode(const EncodedVideoImage& input, bool missingFrames,
                                       const CodecSpecificInfo* codecSpecificInfo,
                                       int64_t renderTimeMs) = 0;
  [[nodiscard]] virtual int32_t RegisterDecodeCompleteCallback(DecodeCompleteCallback*) = 0;
  [[nodiscard]] virtual int32_t Release() = 0;
  /// Forgets the stream so far.
  [[nodiscard]] virtual int32_t Reset() = 0;
  [[nodiscard]] virtual int32_t SetCodecConfigParameters(const uint8_t* /*buffer*/,
                                                         int32_t /*size*/) {
    return kVideoError;
  }
  /// A decoder, without a callback, that can continue the stream from here. Null if there is none.
  [[nodiscard]] virtual std::unique_ptr<VideoDecoder> Copy() { return nullptr; }
};

}  // namespace kavrel
