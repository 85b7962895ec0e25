// The video coding module's state.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/callback_slot.h"
#include "platform/critical_section.h"
#include "platform/trace.h"
#include "video_coding/codec_database.h"
#include "video_coding/process_timer.h"
#include "video_coding/receive/video_receiver.h"
#include "video_coding/video_coding_module.h"

namespace kavrel::video {

/// The two sides have a lock each and never take the other's. Packet input and Process keep clear
/// of the receive lock, which is held while a frame is decoded: the receivers and timings guard
/// themselves, and what else Process reads is atomic.
class VideoCodingModuleImpl final : public VideoCodingModule {
 public:
  explicit VideoCodingModuleImpl(int32_t id);

  [[nodiscard]] int32_t Version(char* version, uint32_t& remainingBufferInBytes,
                                uint32_t& position) const override;
  int32_t ChangeUniqueId(int32_t id) override;
  // In milliseconds: the shortest wait among the timers that matter at present.
  int32_t TimeUntilNextProcess() override;
  // Does the work of the timers that are due. The callbacks for statistics, resending and key
  // frames run on the calling thread, so a slow one delays the rest.
  [[nodiscard]] int32_t Process() override;
  [[nodiscard]] int32_t SetVideoProtection(VideoProtection method, bool enable) override;
  int32_t Id() const override;

  // In module_send.cpp.
  [[nodiscard]] int32_t InitializeSender() override;
  [[nodiscard]] int32_t ResetEncoder() override;
  [[nodiscard]] int32_t RegisterSendCodec(const VideoCodec* settings, uint32_t numberOfCores,
                                          uint32_t maxPayloadSize) override;
  VideoCodecType SendCodec() const override;
  [[nodiscard]] int32_t SendCodec(VideoCodec* settings) const override;
  [[nodiscard]] int32_t RegisterExternalEncoder(VideoEncoder* encoder, uint8_t payloadType,
                                                bool internalSource) override;
  [[nodiscard]] int32_t CodecConfigParameters(uint8_t* buffer, int32_t size) override;
  [[nodiscard]] int32_t Bitrate() const override;
  [[nodiscard]] int32_t FrameRate() const override;
  [[nodiscard]] int32_t SetChannelParameters(uint32_t availableBandwidthKbit, uint8_t lossRate,
                                             uint32_t rttMs) override;
  [[nodiscard]] int32_t RegisterTransportCallback(VideoPacketizationCallback* transport) override;
  [[nodiscard]] int32_t RegisterSendStatisticsCallback(VideoSendStatisticsCallback*) override;
  [[nodiscard]] int32_t RegisterVideoQMCallback(VideoQMSettingsCallback* callback) override;
  [[nodiscard]] int32_t RegisterProtectionCallback(VideoProtectionCallback* callback) override;
  [[nodiscard]] int32_t AddVideoFrame(const VideoFrame& frame, const ContentMetrics* contentMetrics,
                                      const CodecSpecificInfo* codecSpecificInfo) override;
  [[nodiscard]] int32_t FrameTypeRequest(FrameType frameType) override;
  [[nodiscard]] int32_t EnableFrameDropper(bool enable) override;
  [[nodiscard]] int32_t SentFrameCount(FrameCount& count) const override;

  // In module_receive.cpp.
  [[nodiscard]] int32_t InitializeReceiver() override;
  [[nodiscard]] int32_t RegisterReceiveCodec(const VideoCodec* settings, int32_t numberOfCores,
                                             bool requireKeyFrame) override;
  [[nodiscard]] int32_t RegisterExternalDecoder(VideoDecoder* decoder, uint8_t payloadType,
                                                bool internalRenderTiming) override;
  [[nodiscard]] int32_t RegisterReceiveCallback(VideoReceiveCallback* callback) override;
  [[nodiscard]] int32_t RegisterReceiveStatisticsCallback(VideoReceiveStatisticsCallback*) override;
  [[nodiscard]] int32_t RegisterFrameTypeCallback(VideoFrameTypeCallback* callback) override;
  [[nodiscard]] int32_t RegisterFrameStorageCallback(VideoFrameStorageCallback* callback) override;
  [[nodiscard]] int32_t RegisterPacketRequestCallback(VideoPacketRequestCallback*) override;
  [[nodiscard]] int32_t SetReceiveChannelParameters(uint32_t rttMs) override;
  [[nodiscard]] int32_t IncomingPacket(const uint8_t* payload, uint32_t payloadLength,
                                       const RTPHeaderInfo& header) override;
  // Waits up to `maxWaitTimeMs` for a frame. That none came in time is no error and gives
  // kVideoOk.
  [[nodiscard]] int32_t Decode(uint16_t maxWaitTimeMs) override;
  // Returns 1 after decoding a frame, 0 when there was nothing to decode, and kVideoCodecError
  // when the decoder did not accept the frame.
  [[nodiscard]] int32_t DecodeDualFrame(uint16_t maxWaitTimeMs) override;
  [[nodiscard]] int32_t DecodeFromStorage(const StoredVideoFrame& frame) override;
  [[nodiscard]] int32_t ResetDecoder() override;
  VideoCodecType ReceiveCodec() const override;
  [[nodiscard]] int32_t ReceiveCodec(VideoCodec* settings) const override;
  [[nodiscard]] int32_t SetCodecConfigParameters(uint8_t payloadType, const uint8_t* buffer,
                                                 int32_t length) override;
  [[nodiscard]] int32_t SetMininumPlayoutDelay(uint32_t delayMs) override;
  [[nodiscard]] int32_t SetRenderDelay(uint32_t delayMs) override;
  int32_t Delay() const override;
  [[nodiscard]] int32_t ReceivedFrameCount(FrameCount& count) const override;
  // `size` is the capacity of `list` on the way in and the number of entries wanted on the way
  // out, even when they do not fit.
  [[nodiscard]] int32_t NackList(uint16_t* list, uint16_t& size) override;
  [[nodiscard]] int32_t RequestKeyFrame() override;
  [[nodiscard]] int32_t RegisterSliceLossIndication(uint64_t pictureId) override;

 private:
  /// When to ask for a key frame, besides after a frame that the decoder refuses.
  enum class KeyRequestMode { kOnDecodeError, kOnKeyLoss, kOnAnyLoss };

  /// These trace the operation and take their side's lock. RegisterVideoQMCallback and
  /// EnableFrameDropper take the send lock without a trace.
  [[nodiscard]] ScopedLock EnterSend(const char* operation) const;
  [[nodiscard]] ScopedLock EnterReceive(const char* operation) const;

  [[nodiscard]] int32_t ReportReceiveStatistics();
  void ReportSendStatistics();
  [[nodiscard]] int32_t RequestRetransmissions();
  void EnableSendProtection(ProtectionType type, bool enable);
  [[nodiscard]] int32_t EnableKeyRequests(KeyRequestMode mode, bool enable);

  // Needs the receive lock, which Decode and DecodeFromStorage hold when they call it.
  [[nodiscard]] int32_t DecodeFrame(const EncodedFrame& frame);
  // Reads `_keyRequestMode`, so it needs the receive lock too.
  bool WantsKeyFrameAfter(const EncodedFrame& frame) const;
  // Passes the registered frame type callback to `request` and turns any result from 0 up into
  // kVideoOk. The body is in module_receive.cpp, so only code there can use it.
  template <typename Request>
  [[nodiscard]] int32_t AskRemoteEncoder(Request request);

  // Atomic because Id() and ChangeUniqueId() take no lock.
  std::atomic<int32_t> _id;
  Tracer _trace;

  const std::unique_ptr<CriticalSection> _sendLock = CriticalSection::Create();
  MediaOptimization _optimization;
  // Built from `_optimization`, so it must be declared after it.
  EncodedFrameCallback _encodedFrames{_optimization};
  FrameType _nextFrameType = kVideoFrameDelta;

  // Guards the decoders, `_keyRequestMode` and `_frameFromStorage`. Decode gives it up while it
  // waits for a frame.
  const std::unique_ptr<CriticalSection> _receiveLock = CriticalSection::Create();
  // Decode answers kVideoUninitialized until InitializeReceiver has set this.
  bool _receiverInitialized = false;
  // Members are built from top to bottom and destroyed in reverse. The timings must therefore stay
  // above the receivers and decoded-frame callbacks that are built from them, and this one above
  // `_dualTiming`, which gets its address.
  VideoTiming _timing;
  VideoTiming _dualTiming;
  VideoReceiver _receiver;
  VideoReceiver _dualReceiver;
  DecodedFrameCallback _decodedFrames{_timing};
  // RegisterReceiveCallback does not reach this one; it sets the user's callback in
  // `_decodedFrames` alone.
  DecodedFrameCallback _dualDecodedFrames{_dualTiming};
  // A copy of the main decoder, made when the dual receiver wakes. It is null before that and
  // again once the copy has been adopted. Declared after `_dualDecodedFrames`, with which it is
  // created, so that it is destroyed first.
  std::unique_ptr<GenericDecoder> _dualDecoder;
  // Loaded anew by each call of DecodeFromStorage.
  EncodedFrame _frameFromStorage;
  // Offered each received frame before it is decoded.
  CallbackSlot<VideoFrameStorageCallback> _storageCallback;
  KeyRequestMode _keyRequestMode = KeyRequestMode::kOnDecodeError;

  /// After the callbacks that its coders point to, so that it goes before them.
  CodecDatabase _codecs;

  // Process uses these slots outside the receive lock, while a Register call may be replacing a
  // callback. A true IsSet is therefore only a hint that saves work, and the call that follows
  // must still cope with an empty slot.
  CallbackSlot<VideoSendStatisticsCallback> _sendStatisticsCallback;
  CallbackSlot<VideoReceiveStatisticsCallback> _receiveStatisticsCallback;
  CallbackSlot<VideoFrameTypeCallback> _frameTypeCallback;
  CallbackSlot<VideoPacketRequestCallback> _packetRequestCallback;
  // Set by DecodeFrame under the receive lock and read by Process without it, hence atomic. A
  // successful RequestKeyFrame clears it.
  std::atomic<bool> _keyRequestScheduled = false;
  ProcessTimer _receiveStatisticsTimer{1000};
  ProcessTimer _sendStatisticsTimer{1000};
  ProcessTimer _retransmissionTimer{10};
  // Spaces out the requests that losses schedule. Ten damaged frames within one interval set the
  // same flag and lead to one request. Those made straight after a failed decode do not wait for
  // this timer.
  ProcessTimer _keyRequestTimer{500};
};

}  // namespace kavrel::video
