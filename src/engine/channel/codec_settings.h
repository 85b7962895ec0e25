// A channel's codecs and payload types, which its coding and RTP/RTCP modules must agree on.
#pragma once

#include <optional>

#include "engine/channel/channel_core.h"

namespace kavrel::engine {

/// Codec names must be terminated.
class CodecSettings : private ChannelPart {
 public:
  CodecSettings(const ChannelLog& log, const ChannelState& state, AudioCodingModule& acm,
                RtpRtcp& rtp);

  /// For a new channel: it receives every codec of the table and sends PCMU.
  void RegisterDefaultCodecs();
  /// Tells the RTP receiver the table's payload types.
  void RegisterReceiveCodecsToRTPModule();

  // These three fail without a code.
  [[nodiscard]] int SetSendCodec(const CodecInst& codec);
  [[nodiscard]] int GetSendCodec(CodecInst& codec) const { return _acm.SendCodec(codec); }
  [[nodiscard]] int GetRecCodec(CodecInst& codec) const { return _acm.ReceiveCodec(codec); }

  [[nodiscard]] int SetVADStatus(bool enable, int mode, bool disableDTX);
  [[nodiscard]] int GetVADStatus(bool& enabled, int& mode, bool& disabledDTX) const;

  [[nodiscard]] int SetRecPayloadType(const CodecInst& codec);
  [[nodiscard]] int GetRecPayloadType(CodecInst& codec) const;
  [[nodiscard]] int SetSendCNPayloadType(int type, int frequency);

  [[nodiscard]] int SetXUNOInitTargetRate(int rateBps, bool useFixedFrameSize);
  [[nodiscard]] int SetXUNOMaxRate(int rateBps);
  [[nodiscard]] int SetXUNOMaxPayloadSize(int sizeBytes);

 private:
  struct XunoLimit;

  /// Traces a failure.
  void RegisterCompanionCodec(const CodecInst& codec);
  /// Each payload's registration is traced in the words of the operation that asked for it.
  void RegisterReceivePayloads(bool forInit);
  // These take the payload type from whichever codec has it.
  [[nodiscard]] bool ClaimSendPayloadType(const CodecInst& codec);
  [[nodiscard]] bool ClaimReceivePayloadType(const CodecInst& codec);
  [[nodiscard]] int RemoveRecPayloadType(const CodecInst& codec);
  /// The send codec, if it is xUNO and `value` is within its limit; else the error is recorded.
  [[nodiscard]] std::optional<CodecInst> XunoAccepting(const XunoLimit& limit, int value) const;

  const ChannelState& _state;
  AudioCodingModule& _acm;
  RtpRtcp& _rtp;
};

}  // namespace kavrel::engine
