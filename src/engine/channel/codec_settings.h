// A channel's codecs and payload types, which its coding and RTP/RTCP modules must agree on.
#pragma once

#include <optional>

#include "engine/channel/channel_core.h"

namespace kavrel::engine {

/// Codec names must be terminated.
class CodecSettings : private ChannelPart {
 public:
  CodecSettings(const ChannelLog& log, const ChannelState& state, AudioCodingModule& acm,
                RtpRtcp& rtp)
      : ChannelPart(log), _state(state), _acm(acm), _rtp(rtp) {}

  /// For a new channel: it receives every codec of the table and sends PCMU.
  void RegisterDefaultCodecs();
  /// Tells the RTP receiver the table's payload types.
  void RegisterReceiveCodecsToRTPModule();

  // These three fail without a code.
  int SetSendCodec(const CodecInst& codec);
  int GetSendCodec(CodecInst& codec) const { return _acm.SendCodec(codec); }
  int GetRecCodec(CodecInst& codec) const { return _acm.ReceiveCodec(codec); }

  int SetVADStatus(bool enable, int mode, bool disableDTX);
  int GetVADStatus(bool& enabled, int& mode, bool& disabledDTX) const;

  int SetRecPayloadType(const CodecInst& codec);
  int GetRecPayloadType(CodecInst& codec) const;
  int SetSendCNPayloadType(int type, int frequency);

  int SetXUNOInitTargetRate(int rateBps, bool useFixedFrameSize);
  int SetXUNOMaxRate(int rateBps);
  int SetXUNOMaxPayloadSize(int sizeBytes);

 private:
  struct XunoLimit;

  bool RegisterCompanionCodec(const CodecInst& codec);
  // These take the payload type from whichever codec has it.
  bool ClaimSendPayloadType(const CodecInst& codec);
  bool ClaimReceivePayloadType(const CodecInst& codec);
  int RemoveRecPayloadType(const CodecInst& codec);
  /// The send codec, if it is xUNO and `value` is within its limit; else the error is recorded.
  std::optional<CodecInst> XunoAccepting(const XunoLimit& limit, int value) const;

  const ChannelState& _state;
  AudioCodingModule& _acm;
  RtpRtcp& _rtp;
};

}  // namespace kavrel::engine
