// A channel's way from the captured frame, through the encoder, to its RTP/RTCP module.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/channel/channel_core.h"
#include "engine/file_playback.h"
#include "engine/media_hook.h"
#include "signal_processing/resampler.h"

namespace kavrel::engine {

class PacketPath;
class TelephoneEvents;

/// The four per-frame steps run on the capture thread, which alone touches the frames and the
/// timestamp. The rest is for API threads.
class SendPath : private ChannelPart, public PacketizationCallback, public VADCallback {
 public:
  SendPath(const ChannelLog& log, int channelId, const ChannelState& state, AudioCodingModule& acm,
           RtpRtcp& rtp, PacketPath& packets, TelephoneEvents& events);

  /// In place of the other three steps while on hold: RTP time runs on although nothing is sent.
  void AdvanceSendTimestamp() { _rtpTimestamp += _samplesPerFrame; }
  /// Takes the channel's own copy of the captured frame.
  void Demultiplex(const AudioFrame& frame, uint8_t audioLevelDbov);
  /// Applies the file, the mute, the application's processor and in-band tones, in that order.
  void PrepareEncodeAndSend();
  /// Does nothing unless a frame has been taken since the last call.
  void EncodeAndSend();

  /// The send codec's rate in Hz, or -1.
  int32_t CodecFrequency() const { return _acm.SendFrequency(); }

  bool InputIsOnHold() const { return _sendOnHold; }
  void SetOnHold(bool hold) { _sendOnHold = hold; }
  void SetMute(bool enable);
  bool Mute() const { return _inputMute; }
  int VoiceActivityIndicator() const;

  [[nodiscard]] int SetRTPAudioLevelIndicationStatus(bool enable, uint8_t id);
  [[nodiscard]] int GetRTPAudioLevelIndicationStatus(bool& enabled, uint8_t& id) const;
  [[nodiscard]] int InsertExtraRTPPacket(uint8_t payloadType, bool markerBit,
                                         const char* payloadData, uint16_t payloadSize);

  FilePlayback& File() { return _micFilePlayer; }
  bool IsPlayingFileAsMicrophone() const;
  MediaHook& Hook() { return _sendMediaProcessor; }

 private:
  AudioFrame& FrameAtCodecRate();

  int32_t SendData(FrameType frameType, uint8_t payloadType, uint32_t timeStamp,
                   const uint8_t* payloadData, uint16_t payloadSize,
                   const FragmentationInfo* fragmentation) override;
  int32_t InFrameType(int16_t frameType) override;

  const int _channelId;
  const ChannelState& _state;
  AudioCodingModule& _acm;
  RtpRtcp& _rtp;
  PacketPath& _packets;
  TelephoneEvents& _events;
  FilePlayback _micFilePlayer;
  MediaHook _sendMediaProcessor{_channelId, kProcessChannelRecording};
  std::atomic<bool> _sendOnHold = false;
  std::atomic<bool> _inputMute = false;
  std::atomic<bool> _audioLevelIndication = false;
  std::atomic<bool> _lastEncodedSpeech = false;

  AudioFrame _sendFrame;
  bool _framePending = false;
  uint8_t _audioLevelDbov = 0;
  AudioFrame _resampledFrame;
  Resampler _resampler;
  uint32_t _rtpTimestamp = 0;  ///< In samples at the codec's rate.
  uint32_t _samplesPerFrame = 0;

  /// Held while a payload is packetised, so that no speech packet meets an extra packet's patch. It
  /// guards the two values below.
  const std::unique_ptr<CriticalSection> _packetizerLock = CriticalSection::Create();
  uint32_t _lastSentTimestamp = 0;
  uint8_t _lastSentPayloadType = 0;
};

}  // namespace kavrel::engine
