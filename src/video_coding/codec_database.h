// The registered codecs, and the one encoder and one decoder that are open.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "platform/trace.h"
#include "video_coding/receive/generic_decoder.h"
#include "video_coding/send/generic_encoder.h"

namespace kavrel::video {

/// Has no lock: the module's send lock guards one half and its receive lock the other. Nothing else
/// keeps a pointer to a coder, as most calls may close it.
class CodecDatabase {
 public:
  explicit CodecDatabase(int32_t traceId) : _trace(kTraceVideoCoding, traceId) {}

  /// Writes the built-in encoders' version texts, unterminated, and advances past them.
  [[nodiscard]] static int32_t AppendEncoderVersions(char* buffer, uint32_t& remaining,
                                                     uint32_t& position);

  /// Checks and stores the settings.
  [[nodiscard]] int32_t RegisterSendCodec(const VideoCodec& settings, uint32_t numberOfCores,
                                          uint32_t maxPayloadSize);
  /// Closes the encoder and opens a new one. Null if that fails.
  [[nodiscard]] GenericEncoder* OpenEncoder(const VideoCodec& settings,
                                            EncodedFrameCallback& callback);
  GenericEncoder* Encoder() const { return _send.encoder.get(); }
  [[nodiscard]] int32_t SendCodec(VideoCodec& settings) const;
  VideoCodecType SendCodec() const;
  void RegisterExternalEncoder(VideoEncoder& encoder, uint8_t payloadType, bool internalSource);
  [[nodiscard]] int32_t DeregisterExternalEncoder(uint8_t payloadType);
  [[nodiscard]] int32_t SetPeriodicKeyFrames(bool enable);
  void ResetSendSide();

  [[nodiscard]] int32_t RegisterReceiveCodec(const VideoCodec& settings, int32_t numberOfCores,
                                             bool requireKeyFrame);
  bool HasReceiveCodecs() const { return !_receive.codecs.empty(); }
  void RegisterExternalDecoder(VideoDecoder& decoder, uint8_t payloadType,
                               bool internalRenderTiming);
  /// Also removes the payload type's receive codec.
  [[nodiscard]] int32_t DeregisterExternalDecoder(uint8_t payloadType);
  [[nodiscard]] int32_t SetCodecConfigParameters(uint8_t payloadType, const uint8_t* buffer,
                                                 int32_t length);
  /// Changes the decoder if the payload type asks for it; 0 never does. Null if there is none.
  [[nodiscard]] GenericDecoder* DecoderFor(uint8_t payloadType, DecodedFrameCallback& callback);
  GenericDecoder* Decoder() const { return _receive.decoder.get(); }
  /// A copy of the decoder in its present state, or null.
  [[nodiscard]] std::unique_ptr<GenericDecoder> CloneDecoder(DecodedFrameCallback& callback) const;
  /// Replaces the decoder with a copy of `source`, if one can be made.
  void AdoptDecoder(GenericDecoder& source, DecodedFrameCallback& callback);
  /// Whether pictures are held back behind the decoder, so that frames may be decoded early.
  bool UsesRenderTiming() const { return _receive.renderTiming; }
  [[nodiscard]] int32_t ReceiveCodec(VideoCodec& settings) const;
  VideoCodecType ReceiveCodec() const;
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
    uint32_t maxPayloadSize = 0;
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
    std::map<uint8_t, ReceiveCodecEntry> codecs;  ///< by payload type, as is the next
    std::map<uint8_t, ExternalDecoder> externals;
    std::unique_ptr<GenericDecoder> decoder;
    uint8_t decoderPayloadType = 0;
    VideoCodec settings;  ///< the decoder's; cleared when they are no longer registered
    bool renderTiming = true;
  };

  [[nodiscard]] std::unique_ptr<GenericEncoder> NewEncoder(const VideoCodec& settings) const;
  [[nodiscard]] std::unique_ptr<GenericDecoder> NewDecoder(const VideoCodec& settings) const;
  void DeregisterReceiveCodec(uint8_t payloadType);
  void CloseDecoder();

  Tracer _trace;
  SendSide _send;
  ReceiveSide _receive;
};

}  // namespace kavrel::video
