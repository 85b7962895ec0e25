// The codecs registered with a video coding module, and the encoder and decoder that are open.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "platform/trace.h"
#include "video_coding/receive/generic_decoder.h"
#include "video_coding/send/generic_encoder.h"

namespace kavrel::video {

/// The send side is used under the module's send lock and the receive side under its receive lock.
/// Almost any call may close a coder, so callers do not keep pointers to them.
class CodecDatabase {
 public:
  explicit CodecDatabase(int32_t traceId) : _trace(kTraceVideoCoding, traceId) {}

  /// Appends the built-in encoders' texts, without a terminator.
  static int32_t AppendEncoderVersions(char* buffer, uint32_t& remaining, uint32_t& position);

  // Send side.

  int32_t RegisterSendCodec(const VideoCodec& settings, uint32_t numberOfCores,
                            uint32_t maxPayloadSize);
  /// Replaces the encoder. False, and none is open, when the new one cannot be set up.
  bool OpenEncoder(const VideoCodec& settings, EncodedFrameCallback& callback);
  GenericEncoder* Encoder() const { return _send.encoder.get(); }
  /// The settings of the open encoder, with the maximum rate filled in; null without one.
  const VideoCodec* SendCodec() const { return _send.encoder ? &_send.settings : nullptr; }
  /// There is one at a time.
  void RegisterExternalEncoder(VideoEncoder& encoder, uint8_t payloadType, bool internalSource);
  int32_t DeregisterExternalEncoder(uint8_t payloadType);
  int32_t SetPeriodicKeyFrames(bool enable);
  void ResetSendSide();

  // Receive side.

  int32_t RegisterReceiveCodec(const VideoCodec& settings, int32_t numberOfCores,
                               bool requireKeyFrame);
  void RegisterExternalDecoder(VideoDecoder& decoder, uint8_t payloadType,
                               bool internalRenderTiming);
  /// Also deregisters the receive codec of that payload type.
  int32_t DeregisterExternalDecoder(uint8_t payloadType);
  /// Changes the decoder if the payload type is new and not 0. Null when there is none for it.
  GenericDecoder* DecoderFor(uint8_t payloadType, DecodedFrameCallback& callback);
  GenericDecoder* Decoder() const { return _receive.decoder.get(); }
  /// The settings of the open decoder; null without one.
  const VideoCodec* ReceiveCodec() const { return _receive.decoder ? &_receive.settings : nullptr; }
  /// A copy of the open decoder, or null.
  std::unique_ptr<GenericDecoder> CloneDecoder(DecodedFrameCallback& callback) const;
  /// Replaces the open decoder by a copy of `source`, if one can be made.
  void AdoptDecoder(const GenericDecoder& source, DecodedFrameCallback& callback);
  bool HasReceiveCodecs() const { return !_receive.codecs.empty(); }
  /// Whether the decoder takes frames before they are due.
  bool UsesRenderTiming() const;
  int32_t SetCodecConfigParameters(uint8_t payloadType, const uint8_t* buffer, int32_t length);
  void ResetReceiveSide() { _receive = {}; }

 private:
  struct ExternalEncoder {
    VideoEncoder* encoder = nullptr;
    uint8_t payloadType = 0;
    bool internalSource = false;
  };

  struct SendSide {
    VideoCodec settings;
    uint32_t numberOfCores = 0;
    uint32_t maxPayloadBytes = 0;
    bool periodicKeyFrames = false;
    ExternalEncoder external;
    std::unique_ptr<GenericEncoder> encoder;
  };

  struct ReceiveCodecEntry {
    VideoCodec settings;
    int32_t numberOfCores;
    bool requireKeyFrame;
  };

  struct ExternalDecoder {
    VideoDecoder* decoder;
    bool internalRenderTiming;
  };

  struct ReceiveSide {
    std::map<uint8_t, ReceiveCodecEntry> codecs;  // by payload type, like the next
    std::map<uint8_t, ExternalDecoder> externals;
    VideoCodec settings;
    std::unique_ptr<GenericDecoder> decoder;
  };

  void CloseEncoder() { _send.encoder.reset(); }
  void CloseDecoder();
  void DeregisterReceiveCodec(uint8_t payloadType);
  std::unique_ptr<GenericDecoder> OpenDecoder(const ReceiveCodecEntry& entry,
                                              DecodedFrameCallback& callback) const;

  const Tracer _trace;
  SendSide _send;
  ReceiveSide _receive;
};

}  // namespace kavrel::video
