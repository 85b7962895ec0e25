// The video coding module: raw I420 pictures to encoded frames at a target rate, and RTP packets or
// stored frames back to pictures.
#pragma once

#include <cstdint>

#include "orvane/module.h"
#include "platform/media_records.h"
#include "video_coding/codec_interface.h"
#include "video_coding/content_metrics.h"
#include "video_coding/video_codec.h"
#include "video_coding/video_coding_callbacks.h"
#include "video_coding/video_frame.h"

namespace kavrel {

enum VideoProtection : int32_t {
  ProtectionNack = 0,          ///< both of the next two
  ProtectionNackSender = 1,    ///< leave room in the bit rate for retransmissions
  ProtectionNackReceiver = 2,  ///< ask for lost packets and wait for them
  ProtectionDualDecoder = 3,   ///< decode at once; a second decoder waits and repairs the picture
  ProtectionFEC = 4,
  ProtectionNackFEC = 5,
  ProtectionKeyOnLoss = 6,     ///< ask for a key frame after any damaged frame
  ProtectionKeyOnKeyLoss = 7,  ///< ask for a key frame after a damaged key frame
  ProtectionPeriodicKeyFrames = 8,
};

/// Results are the kVideo... codes. The module has no thread of its own: sending, packet input,
/// Decode, DecodeDualFrame and Process may each run on a different one. Callbacks and external
/// codecs stay the caller's; registering null removes them.
class VideoCodingModule : public Module {
 public:
  /// Null without memory.
  [[nodiscard]] static VideoCodingModule* Create(int32_t id);
  static void Destroy(VideoCodingModule* module);

  /// The built-in codecs: VP8 and I420.
  static uint8_t NumberOfCodecs();
  /// The default settings of one of them. kVideoBadArgument for null or an index past the end.
  [[nodiscard]] static int32_t Codec(uint8_t listIndex, VideoCodec* settings);

  virtual int32_t Id() const = 0;

  // Sending. What needs an encoder gives kVideoUninitialized without one.

  /// Closes the encoder and forgets the transport callback, the statistics and the protection.
  [[nodiscard]] virtual int32_t InitializeSender() = 0;
  [[nodiscard]] virtual int32_t ResetEncoder() = 0;
  /// Opens a new encoder. kVideoBadArgument for settings that make no sense, which leaves the old
  /// encoder; kVideoCodecError if the codec refuses them, which leaves none. A `maxPayloadSize` of
  /// 0 means 1440 bytes.
  [[nodiscard]] virtual int32_t RegisterSendCodec(const VideoCodec* settings,
                                                  uint32_t numberOfCores,
                                                  uint32_t maxPayloadSize) = 0;
  /// kVideoCodecNone without an encoder.
  virtual VideoCodecType SendCodec() const = 0;
  [[nodiscard]] virtual int32_t SendCodec(VideoCodec* settings) const = 0;
  /// The one encoder to use in place of a built-in one when a send codec with this payload type is
  /// registered. An `internalSource` produces frames without AddVideoFrame.
  [[nodiscard]] virtual int32_t RegisterExternalEncoder(VideoEncoder* encoder, uint8_t payloadType,
                                                        bool internalSource) = 0;
  /// The encoder's out-of-band configuration. Returns its length.
  [[nodiscard]] virtual int32_t CodecConfigParameters(uint8_t* buffer, int32_t size) = 0;
  /// The encoder's current target in kbit/s.
  [[nodiscard]] virtual int32_t Bitrate() const = 0;
  [[nodiscard]] virtual int32_t FrameRate() const = 0;
  /// Gives the encoder what loss protection leaves of the bandwidth. `lossRate` is in 1/255.
  [[nodiscard]] virtual int32_t SetChannelParameters(uint32_t availableBandwidthKbit,
                                                     uint8_t lossRate, uint32_t rttMs) = 0;
  [[nodiscard]] virtual int32_t RegisterTransportCallback(
      VideoPacketizationCallback* transport) = 0;
  [[nodiscard]] virtual int32_t RegisterSendStatisticsCallback(
      VideoSendStatisticsCallback* callback) = 0;
  /// Switches quality-mode selection on, until a frame comes without content metrics.
  [[nodiscard]] virtual int32_t RegisterVideoQMCallback(VideoQMSettingsCallback* callback) = 0;
  [[nodiscard]] virtual int32_t RegisterProtectionCallback(VideoProtectionCallback* callback) = 0;
  /// kVideoBadArgument for an unknown method, or for switching off a key-request method that is
  /// not the one in use.
  [[nodiscard]] virtual int32_t SetVideoProtection(VideoProtection method, bool enable) = 0;
  /// Encodes the picture unless it has to be dropped to hold the bit rate, which is no failure.
  [[nodiscard]] virtual int32_t AddVideoFrame(
      const VideoFrame& frame, const ContentMetrics* contentMetrics = nullptr,
      const CodecSpecificInfo* codecSpecificInfo = nullptr) = 0;
  /// The type of the next encoded frame. kFrameEmpty pauses encoding until another is requested.
  [[nodiscard]] virtual int32_t FrameTypeRequest(FrameType frameType) = 0;
  /// Registering a send codec switches the dropper on again.
  [[nodiscard]] virtual int32_t EnableFrameDropper(bool enable) = 0;
  [[nodiscard]] virtual int32_t SentFrameCount(FrameCount& count) const = 0;

  // Receiving.

  /// Empties the receiver and forgets every receive codec, external decoder and receive callback.
  [[nodiscard]] virtual int32_t InitializeReceiver() = 0;
  /// With `requireKeyFrame` the decoder refuses everything before its first key frame.
  [[nodiscard]] virtual int32_t RegisterReceiveCodec(const VideoCodec* settings,
                                                     int32_t numberOfCores,
                                                     bool requireKeyFrame = false) = 0;
  /// A decoder to use in place of a built-in one; its receive codec is registered afterwards.
  /// Without `internalRenderTiming`, Decode holds each frame back until it is due.
  [[nodiscard]] virtual int32_t RegisterExternalDecoder(VideoDecoder* decoder, uint8_t payloadType,
                                                        bool internalRenderTiming) = 0;
  [[nodiscard]] virtual int32_t RegisterReceiveCallback(VideoReceiveCallback* callback) = 0;
  [[nodiscard]] virtual int32_t RegisterReceiveStatisticsCallback(
      VideoReceiveStatisticsCallback* callback) = 0;
  [[nodiscard]] virtual int32_t RegisterFrameTypeCallback(VideoFrameTypeCallback* callback) = 0;
  [[nodiscard]] virtual int32_t RegisterFrameStorageCallback(
      VideoFrameStorageCallback* callback) = 0;
  [[nodiscard]] virtual int32_t RegisterPacketRequestCallback(
      VideoPacketRequestCallback* callback) = 0;
  [[nodiscard]] virtual int32_t SetReceiveChannelParameters(uint32_t rttMs) = 0;
  /// Takes one RTP payload without its payload-format header. Late packets are ignored.
  [[nodiscard]] virtual int32_t IncomingPacket(const uint8_t* payload, uint32_t payloadLength,
                                               const RTPHeaderInfo& header) = 0;
  /// Decodes the next frame if there is one within `maxWaitTimeMs`; none is no failure. A frame
  /// that the decoder refuses leads to a key-frame request, whose result is returned.
  [[nodiscard]] virtual int32_t Decode(uint16_t maxWaitTimeMs) = 0;
  /// Lets the dual decoder take its next frame. 1 if it did, 0 if it had none.
  [[nodiscard]] virtual int32_t DecodeDualFrame(uint16_t maxWaitTimeMs) = 0;
  /// Decodes a frame that bypasses the jitter buffer. kVideoNoCodecRegistered for an unknown
  /// payload type; otherwise as Decode.
  [[nodiscard]] virtual int32_t DecodeFromStorage(const StoredVideoFrame& frame) = 0;
  [[nodiscard]] virtual int32_t ResetDecoder() = 0;
  /// The codec of the last decoded frame: kVideoCodecNone or kVideoNoFrameDecoded before the first.
  virtual VideoCodecType ReceiveCodec() const = 0;
  [[nodiscard]] virtual int32_t ReceiveCodec(VideoCodec* settings) const = 0;
  /// Up to 128 configuration bytes for an MPEG-4 receive codec. kVideoError for any other codec.
  [[nodiscard]] virtual int32_t SetCodecConfigParameters(uint8_t payloadType, const uint8_t* buffer,
                                                         int32_t length) = 0;
  /// A floor for the delay from arrival to rendering, for lip sync.
  [[nodiscard]] virtual int32_t SetMininumPlayoutDelay(uint32_t delayMs) = 0;
  /// The time that the renderer needs.
  [[nodiscard]] virtual int32_t SetRenderDelay(uint32_t delayMs) = 0;
  /// The milliseconds that jitter, decoding and rendering call for.
  virtual int32_t Delay() const = 0;
  /// Complete frames, modulo 256 for each frame type.
  [[nodiscard]] virtual int32_t ReceivedFrameCount(FrameCount& count) const = 0;

  /// The sequence numbers to ask for again; `size` is the capacity going in and the count coming
  /// out. kVideoNoMemory if they do not fit. If too much is missing, requests a key frame instead.
  [[nodiscard]] virtual int32_t NackList(uint16_t* list, uint16_t& size) = 0;
  /// These two give kVideoMissingCallback without a frame-type callback.
  [[nodiscard]] virtual int32_t RequestKeyFrame() = 0;
  [[nodiscard]] virtual int32_t RegisterSliceLossIndication(uint64_t pictureId) = 0;
};

}  // namespace kavrel
