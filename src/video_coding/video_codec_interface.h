// What the video coding module needs of a codec. Applications implement these to bring their own.
// Results are the kVideo... codes of video_codec.h.
#pragma once

#include <cstdint>
#include <memory>

#include "video_coding/video_codec.h"
#include "video_coding/video_frame.h"

namespace kavrel {

class EncodeCompleteCallback {
 public:
  virtual ~EncodeCompleteCallback() = default;

  /// Takes one encoded frame. To an encoder with its own picture source, a result of 1 says that it
  /// should skip the next picture.
  virtual int32_t Encoded(const EncodedVideoImage& image,
                          const CodecSpecificInfo* codecSpecificInfo,
                          const FragmentationInfo* fragmentation) = 0;
};

class DecodeCompleteCallback {
 public:
  virtual ~DecodeCompleteCallback() = default;

  /// Takes one picture, which carries its frame's timestamp. The callback may exchange the
  /// picture's buffer for another one, which the decoder then owns.
  virtual int32_t Decoded(RawVideoImage& image) = 0;
  virtual int32_t ReceivedDecodedReferenceFrame(uint64_t pictureId) = 0;
  virtual int32_t ReceivedDecodedFrame(uint64_t pictureId) = 0;
};

class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;

  /// Copies the version text, without a terminator, and returns its length.
  virtual int32_t Version(char* version, int32_t length) const = 0;
  virtual int32_t InitEncode(const VideoCodec* settings, int32_t numberOfCores,
                             uint32_t maxPayloadSize) = 0;
  /// Calls the registered callback, before it returns, for the frame that it produces.
  virtual int32_t Encode(const RawVideoImage& image, const CodecSpecificInfo* codecSpecificInfo,
                         VideoFrameType frameType) = 0;
  virtual int32_t RegisterEncodeCompleteCallback(EncodeCompleteCallback* callback) = 0;
  /// Frees what InitEncode set up.
  virtual int32_t Release() = 0;
  /// Starts a new stream with the current settings.
  virtual int32_t Reset() = 0;
  /// `packetLoss` is in 1/255.
  virtual int32_t SetPacketLoss(uint32_t packetLoss) = 0;
  virtual int32_t SetRates(uint32_t newBitRateKbit, uint32_t frameRate) = 0;
  virtual int32_t SetPeriodicKeyFrames(bool /*enable*/) { return kVideoError; }
  /// Copies the bytes that a decoder needs out of band and returns their count.
  virtual int32_t CodecConfigParameters(uint8_t* /*buffer*/, int32_t /*size*/) {
    return kVideoError;
  }
};

class VideoDecoder {
 public:
  virtual ~VideoDecoder() = default;

  virtual int32_t InitDecode(const VideoCodec* settings, int32_t numberOfCores) = 0;
  /// Calls the registered callback, before it returns, for the picture that it produces.
  virtual int32_t Decode(const EncodedVideoImage& image, bool missingFrames,
                         const CodecSpecificInfo* codecSpecificInfo, int64_t renderTimeMs) = 0;
  virtual int32_t RegisterDecodeCompleteCallback(DecodeCompleteCallback* callback) = 0;
  /// Frees what InitDecode set up.
  virtual int32_t Release() = 0;
  /// Forgets the stream decoded so far.
  virtual int32_t Reset() = 0;
  virtual int32_t SetCodecConfigParameters(const uint8_t* /*buffer*/, int32_t /*size*/) {
    return kVideoError;
  }
  /// A decoder, without a callback, that continues the stream from this one's state; null when the
  /// codec cannot provide one.
  virtual std::unique_ptr<VideoDecoder> Copy() { return nullptr; }
};

}  // namespace kavrel
