/*
 * Carries one channel's captured audio from the mixer's frame to RTP. Demultiplex copies the
 * frame, PrepareEncodeAndSend changes the copy in place, and EncodeAndSend brings it to the
 * codec's rate, stamps it and gives it to the coding module, so the three must run in that order
 * for each frame. Encoded payloads come back through SendData, which passes them to the RTP module
 * and remembers the timestamp and payload type of the last one sent. InsertExtraRTPPacket borrows
 * those two values to slip an application's packet into the same stream, under the lock that
 * SendData also takes.
 */
#include "engine/channel/send_path.h"

#include <utility>

#include "engine/channel/packet_path.h"
#include "engine/channel/payloads.h"
#include "engine/channel/telephone_events.h"
#include "engine/mixer/audio_frame_operations.h"

namespace kavrel::engine {
namespace {

// Keeps the microphone file player's ID apart from that of the channel that owns it.
constexpr int32_t kFilePlayerIdOffset = 1024;
// The top bit of the RTP header byte whose lower seven bits hold the payload type. Type 96 with
// the marker set is 96 + 128 = 224.
constexpr uint8_t kMarkerBit = 0x80;

}  // namespace

// The base comes first because the file player's ID is made from its _trace. The modules are kept
// by reference and must outlive this object.
SendPath::SendPath(const ChannelLog& log, int channelId, const ChannelState& state,
                   AudioCodingModule& acm, RtpRtcp& rtp, PacketPath& packets,
                   TelephoneEvents& events)
    : ChannelPart(log),
      _channelId(channelId),
      _state(state),
      _acm(acm),
      _rtp(rtp),
      _packets(packets),
      _events(events),
      _micFilePlayer(FilePlayback::Use::kChannelMicrophone, _trace.Id() + kFilePlayerIdOffset,
                     _trace, _statistics) {}

void SendPath::Demultiplex(const AudioFrame& frame, uint8_t audioLevelDbov) {
  _trace.Stream("Channel::Demultiplex(audioLevel_dBov=%u)", audioLevelDbov);
  // A full copy, because the later steps write into the frame and the caller's must stay as it
  // was.
  _sendFrame = frame;
  _sendFrame._id = _channelId;
  _audioLevelDbov = audioLevelDbov;
  _framePending = true;
}

void SendPath::PrepareEncodeAndSend() {
  _trace.Stream("Channel::PrepareEncodeAndSend()");
  _micFilePlayer.MixOrReplaceAudioWithFile(_sendFrame);
  // Muting after the file step silences the file too. The in-band tone comes last, so a muted
  // channel can still send its digits.
  if (_inputMute) AudioFrameOperations::Mute(_sendFrame);
  _sendMediaProcessor.Process(_sendFrame);
  _events.InsertInbandTone(_sendFrame);
}

void SendPath::EncodeAndSend() {
  // The exchange stands first so that the flag is cleared even while the channel is not sending.
  // Otherwise a stale frame could be encoded once sending starts.
  if (!std::exchange(_framePending, false) || !_state.sending) return;
  _trace.Stream("Channel::EncodeAndSend()");
  if (_sendFrame._payloadDataLengthInSamples == 0) {
    _trace.Warning("Channel::EncodeAndSend() invalid audio frame");
    return;
  }

  AudioFrame& frame = FrameAtCodecRate();
  frame._id = _channelId;
  frame._timeStamp = _rtpTimestamp;
  if (_acm.Add10MsData(frame) != 0) {
    _trace.Error("Channel::EncodeAndSend() ACM encoding failed");
    return;
  }
  // The size is taken after conversion, so the timestamp counts in the codec's rate: 10 ms at
  // 16000 Hz adds 160. It is kept because AdvanceSendTimestamp goes on adding it during hold. The
  // early returns above leave both values alone, so the next frame reuses the timestamp.
  _samplesPerFrame = frame._payloadDataLengthInSamples;
  AdvanceSendTimestamp();
  static_cast<void>(_acm.Process());  // The coding module traces its own failures.
}

// The coding module could convert the frame itself, but it rescales the timestamp only while it
// does. The mixing rate follows the other channels' codecs, so this stream would jump whenever the
// conversion started or stopped.
AudioFrame& SendPath::FrameAtCodecRate() {
  const int32_t codecHz = CodecFrequency();
  // Equal rates skip the resampler. If a conversion is not completed, the frame goes on at its own
  // rate.
  const bool converted =
      codecHz != _sendFrame._frequencyInHz &&
      AudioFrameOperations::Resample(_resampler, _sendFrame, codecHz, _resampledFrame) ==
          AudioFrameOperations::Resampling::kDone;
  return converted ? _resampledFrame : _sendFrame;
}

int32_t SendPath::SendData(FrameType frameType, uint8_t payloadType, uint32_t timeStamp,
                           const uint8_t* payloadData, uint16_t payloadSize,
                           const FragmentationInfo* fragmentation) {
  _trace.Stream(
      "Channel::SendData(frameType=%d, payloadType=%u, timeStamp=%u, payloadSize=%u, "
      "fragmentation=%p)",
      frameType, payloadType, timeStamp, payloadSize, static_cast<const void*>(fragmentation));
  const ScopedLock lock(*_packetizerLock);
  // The level is that of the latest captured frame, so a payload built from several frames carries
  // the level of the last.
  if (_audioLevelIndication) static_cast<void>(_rtp.SetAudioLevel(_audioLevelDbov));  // In range.
  if (_rtp.SendOutgoingData(frameType, static_cast<int8_t>(payloadType), timeStamp, payloadData,
                            payloadSize, fragmentation, nullptr) == -1) {
    _statistics.Warn(ORV_RTP_RTCP_MODULE_ERROR,
                     "Channel::SendData() failed to send data to RTP/RTCP module");
    return -1;
  }
  // Stored after a successful send, so an extra packet copies the values of a packet that the
  // module accepted.
  _lastSentTimestamp = timeStamp;
  _lastSentPayloadType = payloadType;
  return 0;
}

int32_t SendPath::InFrameType(int16_t frameType) {
  _trace.DebugInfo("Channel::InFrameType(frameType=%d)", frameType);
  // Any other frame type clears the flag, so VoiceActivityIndicator reflects the last encoded
  // frame alone.
  _lastEncodedSpeech = frameType == kEncodingActiveSpeech;
  return 0;
}

void SendPath::SetMute(bool enable) {
  _trace.DebugInfo("Channel::SetMute(enable=%d)", enable);
  _inputMute = enable;
}

bool SendPath::IsPlayingFileAsMicrophone() const {
  _trace.DebugInfo("Channel::IsPlayingFileAsMicrophone()");
  return _micFilePlayer.IsPlaying();
}

int SendPath::VoiceActivityIndicator() const {
  const int activity = _lastEncodedSpeech ? 1 : 0;
  _trace.DebugInfo("Channel::VoiceActivityIndicator(indicator=%d)", activity);
  return activity;
}

int SendPath::SetRTPAudioLevelIndicationStatus(bool enable, uint8_t id) {
  _audioLevelIndication = enable;
  return _rtp.SetRTPAudioLevelIndicationStatus(enable, id);
}

int SendPath::GetRTPAudioLevelIndicationStatus(bool& enabled, uint8_t& id) const {
  const int result = _rtp.GetRTPAudioLevelIndicationStatus(enabled, id);
  _trace.StateInfo("GetRTPAudioLevelIndicationStatus() => enabled=%d, ID=%u", enabled, id);
  return result;
}

int SendPath::InsertExtraRTPPacket(uint8_t payloadType, bool markerBit, const char* payloadData,
                                   uint16_t payloadSize) {
  TraceEntry("InsertExtraRTPPacket");
  const auto fail = [&](EngineError error, const char* why) {
    return _statistics.Fail(error, "InsertExtraRTPPacket() %s", why);
  };
  // A type wider than seven bits would run into the marker bit when the two are joined below.
  if (payloadType > kMaxPayloadType) return fail(ORV_INVALID_PAYLOAD_TYPE, "invalid payload type");
  if (!payloadData) return fail(ORV_INVALID_ARGUMENT, "invalid payload data");
  if (payloadSize > _rtp.MaxDataPayloadLength()) {
    return fail(ORV_INVALID_ARGUMENT, "invalid payload size");
  }
  if (!_state.sending) return fail(ORV_NOT_SENDING, "not sending");

  // The module sends only types it knows, so the payload goes in under the encoder's and is
  // relabelled on the way out. Keepalives and telephone events have other types and pass untouched.
  const ScopedLock lock(*_packetizerLock);
  _packets.SetHeaderPatch(
      {_lastSentPayloadType, static_cast<uint16_t>(payloadType | (markerBit ? kMarkerBit : 0))});
  // Reusing the last timestamp leaves the speech stream's own clock where it was.
  const int32_t result = _rtp.SendOutgoingData(
      kAudioFrameSpeech, static_cast<int8_t>(_lastSentPayloadType), _lastSentTimestamp,
      reinterpret_cast<const uint8_t*>(payloadData), payloadSize, nullptr, nullptr);
  // Cleared before the result is looked at, so a failed send does not leave a patch that would
  // relabel the next speech packet. The lock is still held here.
  _packets.SetHeaderPatch({});
  return result == 0 ? 0 : fail(ORV_RTP_RTCP_MODULE_ERROR, "failed to send extra RTP packet");
}

}  // namespace kavrel::engine
