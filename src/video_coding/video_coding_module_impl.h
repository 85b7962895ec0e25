// The video coding module: its parts, and the two locks that guard them.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/critical_section.h"
#include "platform/tick_counter.h"
#include "platform/trace.h"
#include "video_coding/codec_database.h"
#include "video_coding/receive/video_receiver.h"
#include "video_coding/send/media_optimization.h"
#include "video_coding/video_coding_module.h"

namespace kavrel::video {

/// When a damaged frame that did decode is a reason to ask for a key frame.
enum KeyRequestMode {
  KeyRequestOnDecodeError = 0,  ///< never
  KeyRequestOnKeyLoss = 1,      ///< when it was a key frame
  KeyRequestOnAnyLoss = 2,
};

class ProcessTimer {
 public:
  explicit ProcessTimer(int32_t periodMs) : _periodMs(periodMs) {}

  int32_t TimeUntilProcess() const {
    return static_cast<int32_t>(
        std::clamp<int64_t>(_lastMs + _periodMs - TickCounter::NowMs(), 0, _periodMs));
  }

  /// True once in each period.
  bool TakeTurn() {
    if (TimeUntilProcess() > 0) return false;
    _lastMs = TickCounter::NowMs();
    return true;
  }

 private:
  const int32_t _periodMs;
  int64_t _lastMs = TickCounter::NowMs();
};

/// `_sendLock` guards the send side and `_receiveLock` the decoders. The receivers and timings
/// guard themselves, so packets arrive without either lock, and Process reads its callbacks without
/// one.
class VideoCodingModuleImpl final : public VideoCodingModule {
 public:
  explicit VideoCodingModuleImpl(int32_t id);

  int32_t Id() const;
  int32_t Version(char* version, uint32_t& remainingBufferInBytes,
                  uint32_t& position) const override;
  int32_t ChangeUniqueId(int32_t id) override;
  int32_t TimeUntilNextProcess() override;
  int32_t Process() override;

  int32_t InitializeSender() override;
  int32_t ResetEncoder() override;
  int32_t RegisterSendCodec(const VideoCodec* settings, uint32_t numberOfCores,
                            uint32_t maxPayloadSize) override;
  VideoCodecType SendCodec() const override;
  int32_t SendCodec(VideoCodec* settings) const override;
  int32_t RegisterExternalEncoder(VideoEncoder* encoder, uint8_t payloadType,
                                  bool internalSource) override;
  int32_t CodecConfigParameters(uint8_t* buffer, int32_t size) override;
  int32_t Bitrate() const override;
  int32_t FrameRate() const override;
  int32_t SetChannelParameters(uint32_t availableBandwidthKbit, uint8_t lossRate,
                               uint32_t rttMs) override;
  int32_t RegisterTransportCallback(VideoPacketizationCallback* transport) override;
  int32_t RegisterSendStatisticsCallback(VideoSendStatisticsCallback* callback) override;
  int32_t RegisterVideoQMCallback(VideoQMSettingsCallback* callback) override;
  int32_t RegisterProtectionCallback(VideoProtectionCallback* callback) override;
  int32_t SetVideoProtection(VideoProtection method, bool enable) override;
  int32_t AddVideoFrame(const VideoFrame& frame, const ContentMetrics* contentMetrics,
                        const CodecSpecificInfo* codecSpecificInfo) override;
  int32_t FrameTypeRequest(FrameType frameType) override;
  int32_t EnableFrameDropper(bool enable) override;
  int32_t SentFrameCount(FrameCount& count) const override;

  int32_t InitializeReceiver() override;
  int32_t SetReceiveChannelParameters(uint32_t rttMs) override;
  int32_t RegisterReceiveCodec(const VideoCodec* settings, int32_t numberOfCores,
                               bool requireKeyFrame) override;
  int32_t RegisterExternalDecoder(VideoDecoder* decoder, uint8_t payloadType,
                                  bool internalRenderTiming) override;
  int32_t RegisterReceiveCallback(VideoReceiveCallback* callback) override;
  int32_t RegisterReceiveStatisticsCallback(VideoReceiveStatisticsCallback* callback) override;
  int32_t RegisterFrameTypeCallback(VideoFrameTypeCallback* callback) override;
  int32_t RegisterFrameStorageCallback(VideoFrameStorageCallback* callback) override;
  int32_t RegisterPacketRequestCallback(VideoPacketRequestCallback* callback) override;
  int32_t Decode(uint16_t maxWaitTimeMs) override;
  int32_t DecodeDualFrame(uint16_t maxWaitTimeMs) override;
  int32_t DecodeFromStorage(const StoredVideoFrame& frame) override;
  int32_t ResetDecoder() override;
  VideoCodecType ReceiveCodec() const override;
  int32_t ReceiveCodec(VideoCodec* settings) const override;
  int32_t IncomingPacket(const uint8_t* payload, uint32_t payloadLength,
                         const RTPHeaderInfo& header) override;
  int32_t SetCodecConfigParameters(uint8_t payloadType, const uint8_t* buffer,
                                   int32_t length) override;
  int32_t SetMininumPlayoutDelay(uint32_t delayMs) override;
  int32_t SetRenderDelay(uint32_t delayMs) override;
  int32_t Delay() const override;
  int32_t ReceivedFrameCount(FrameCount& count) const override;

 private:
  /// Both trace the call and take the side's lock.
  [[nodiscard]] ScopedLock EnterSendSide(const char* call) const;
  [[nodiscard]] ScopedLock EnterReceiveSide(const char* call) const;

  int32_t ReportReceiveStatistics();
  void ReportSendStatistics();
  int32_t RequestRetransmissions();
  NackRequest NackList();
  int32_t RequestKeyFrame();
  int32_t RegisterSliceLossIndication(uint64_t pictureId);
  template <typename Request>
  int32_t AskRemoteSender(Request request);

  void EnableSendProtection(ProtectionType type, bool enable);
  void EnableReceiveNack(NackMode mode, bool enable);
  int32_t SetKeyRequestMode(KeyRequestMode mode, bool enable);
  int32_t DecodeFrame(const EncodedFrame& frame);

  std::atomic<int32_t> _id;
  Tracer _trace;

  const std::unique_ptr<CriticalSection> _sendLock = CriticalSection::Create();
  MediaOptimization _optimization;
  EncodedFrameCallback _encodedFrames{_optimization};
  FrameType _nextFrameType = kVideoFrameDelta;
  std::atomic<VideoSendStatisticsCallback*> _sendStatisticsCallback = nullptr;

  const std::unique_ptr<CriticalSection> _receiveLock = CriticalSection::Create();
  bool _receiverInitialized = false;
  TimestampExtrapolator _extrapolator;
  VideoTiming _timing;
  VideoTiming _dualTiming;
  VideoReceiver _receiver;
  VideoReceiver _dualReceiver;
  DecodedFrameCallback _decodedFrames{_timing};
  DecodedFrameCallback _dualDecodedFrames{_dualTiming};
  EncodedFrame _storedFrame;
  KeyRequestMode _keyRequestMode = KeyRequestOnDecodeError;
  std::atomic<bool> _keyRequestScheduled = false;
  VideoFrameStorageCallback* _frameStorageCallback = nullptr;
  std::atomic<VideoFrameTypeCallback*> _frameTypeCallback = nullptr;
  std::atomic<VideoReceiveStatisticsCallback*> _receiveStatisticsCallback = nullptr;
  std::atomic<VideoPacketRequestCallback*> _packetRequestCallback = nullptr;

  // The coders come after the callbacks that they point to, and so go first.
  CodecDatabase _codecs;
  std::unique_ptr<GenericDecoder> _dualDecoder;

  ProcessTimer _receiveStatisticsTimer{1000};
  ProcessTimer _sendStatisticsTimer{1000};
  ProcessTimer _retransmissionTimer{10};
  ProcessTimer _keyRequestTimer{500};
};

}  // namespace kavrel::video
