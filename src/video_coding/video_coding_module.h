// The video coding module: rate-controlled encoding of raw I420 frames on one side; reassembly,
// timing and decoding of RTP video packets on the other.
#pragma once

#include <cstdint>

#include "orvane/module.h"
#include "video_coding/content_metrics.h"
#include "video_coding/video_callbacks.h"
#include "video_coding/video_codec.h"
#include "video_coding/video_codec_interface.h"
#include "video_coding/video_frame.h"

namespace kavrel {

enum VideoProtection : int {
  ProtectionNack = 0,          ///< both of the next two
  ProtectionNackSender = 1,    ///< leave room in the bit rate for retransmissions
  ProtectionNackReceiver = 2,  ///< ask for lost packets and wait for them
  ProtectionDualDecoder =
      3,  ///< decode without waiting; a second decoder waits, then repairs the first
  ProtectionFEC = 4,
  ProtectionNackFEC = 5,       ///< retransmission on short round trips, FEC on long ones
  ProtectionKeyOnLoss = 6,     ///< ask for a key frame after any damaged frame
  ProtectionKeyOnKeyLoss = 7,  ///< ask for a key frame after a damaged key frame
  ProtectionPeriodicKeyFrames = 8,
};

/// Results are the kVideo... codes of video_codec.h. The module has no thread: frames are added on
/// one thread, packets on another, a third decodes, and a process thread may drive the statistics,
/// retransmission requests and key-frame requests. Callbacks and external codecs are not owned;
/// null removes one.
class VideoCodingModule : public Module {
 public:
  static VideoCodingModule* Create(int32_t id);
  static void Destroy(VideoCodingModule* module);

  static uint8_t NumberOfCodecs();
  /// The default settings of a built-in codec: 0 is VP8, 1 is I420.
  static int32_t Codec(uint8_t listIndex, VideoCodec* settings);

  // Sending.

  /// Drops the encoder, the transport callback and all measurements.
  virtual int32_t InitializeSender() = 0;
  virtual int32_t ResetEncoder() = 0;
  /// Replaces the encoder. A `maxPayloadSize` of 0 means 1440 bytes.
  virtual int32_t RegisterSendCodec(const VideoCodec* settings, uint32_t numberOfCores,
                                    uint32_t maxPayloadSize) = 0;
  virtual VideoCodecType SendCodec() const = 0;
  virtual int32_t SendCodec(VideoCodec* settings) const = 0;
  /// Serves the next send codec of that payload type. An encoder with an `internalSource` takes its
  /// pictures from elsewhere than AddVideoFrame.
  virtual int32_t RegisterExternalEncoder(VideoEncoder* encoder, uint8_t payloadType,
                                          bool internalSource) = 0;
  virtual int32_t CodecConfigParameters(uint8_t* buffer, int32_t size) = 0;
  /// The encoder's target in kbit/s.
  virtual int32_t Bitrate() const = 0;
  virtual int32_t FrameRate() const = 0;
  /// Gives the encoder what remains of the bandwidth after loss protection. `lossRate` is in 1/255.
  virtual int32_t SetChannelParameters(uint32_t availableBandwidthKbit, uint8_t lossRate,
                                       uint32_t rttMs) = 0;
  virtual int32_t RegisterTransportCallback(VideoPacketizationCallback* transport) = 0;
  virtual int32_t RegisterSendStatisticsCallback(VideoSendStatisticsCallback* callback) = 0;
  /// Switches quality-mode selection on, until a frame comes without content metrics.
  virtual int32_t RegisterVideoQMCallback(VideoQMSettingsCallback* callback) = 0;
  virtual int32_t RegisterProtectionCallback(VideoProtectionCallback* callback) = 0;
  virtual int32_t SetVideoProtection(VideoProtection method, bool enable) = 0;
  /// Encodes the frame, or drops it to hold the bit rate, which also counts as success.
  virtual int32_t AddVideoFrame(const VideoFrame& frame,
                                const ContentMetrics* contentMetrics = nullptr,
                                const CodecSpecificInfo* codecSpecificInfo = nullptr) = 0;
  /// Sets the type of the next frame. kFrameEmpty suspends encoding until another type is
  /// requested.
  virtual int32_t FrameTypeRequest(FrameType frameType) = 0;
  /// Registering a send codec switches the dropper on again.
  virtual int32_t EnableFrameDropper(bool enable) = 0;
  virtual int32_t SentFrameCount(FrameCount& count) const = 0;

  // Receiving.

  /// Starts the receiver afresh, without codecs or callbacks.
  virtual int32_t InitializeReceiver() = 0;
  virtual int32_t SetReceiveChannelParameters(uint32_t rttMs) = 0;
  /// With `requireKeyFrame` the decoder refuses delta frames until it has had a key frame.
  virtual int32_t RegisterReceiveCodec(const VideoCodec* settings, int32_t numberOfCores,
                                       bool requireKeyFrame) = 0;
  /// A decoder with `internalRenderTiming` gets frames as soon as they are complete; any other gets
  /// them when they are due.
  virtual int32_t RegisterExternalDecoder(VideoDecoder* decoder, uint8_t payloadType,
                                          bool internalRenderTiming) = 0;
  virtual int32_t RegisterReceiveCallback(VideoReceiveCallback* callback) = 0;
  virtual int32_t RegisterReceiveStatisticsCallback(VideoReceiveStatisticsCallback* callback) = 0;
  virtual int32_t RegisterFrameTypeCallback(VideoFrameTypeCallback* callback) = 0;
  virtual int32_t RegisterFrameStorageCallback(VideoFrameStorageCallback* callback) = 0;
  virtual int32_t RegisterPacketRequestCallback(VideoPacketRequestCallback* callback) = 0;
  /// Decodes the next frame if one is ready within the time. Having none is a success too.
  virtual int32_t Decode(uint16_t maxWaitTimeMs) = 0;
  /// Lets the second decoder of ProtectionDualDecoder catch up by one frame. 1 when it had one.
  virtual int32_t DecodeDualFrame(uint16_t maxWaitTimeMs) = 0;
  virtual int32_t DecodeFromStorage(const StoredVideoFrame& frame) = 0;
  virtual int32_t ResetDecoder() = 0;
  /// The codec of the last frame decoded.
  virtual VideoCodecType ReceiveCodec() const = 0;
  virtual int32_t ReceiveCodec(VideoCodec* settings) const = 0;
  virtual int32_t IncomingPacket(const uint8_t* payload, uint32_t payloadLength,
                                 const RTPHeaderInfo& header) = 0;
  /// Up to 128 out-of-band bytes for an MPEG-4 receive codec.
  virtual int32_t SetCodecConfigParameters(uint8_t payloadType, const uint8_t* buffer,
                                           int32_t length) = 0;
  /// Holds pictures back for at least this long, to keep them in step with audio.
  virtual int32_t SetMininumPlayoutDelay(uint32_t delayMs) = 0;
  /// The time that the renderer needs.
  virtual int32_t SetRenderDelay(uint32_t delayMs) = 0;
  /// The ms that jitter, decoding and rendering need together.
  virtual int32_t Delay() const = 0;
  virtual int32_t ReceivedFrameCount(FrameCount& count) const = 0;
};

}  // namespace kavrel
