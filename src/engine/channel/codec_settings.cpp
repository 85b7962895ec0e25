/*
 * Keeps the coding module and the RTP/RTCP module agreed on the send codec and on the payload type
 * of each codec. A new channel first registers the codec table for receiving, then its default
 * send codec and the payloads that travel beside speech. Later changes go to the two modules in
 * turn, and a registration that is refused is tried once more after the payload type has been
 * released. The setters stop at the first step that fails for good and do not undo the earlier
 * ones. The xUNO setters share one check of codec and value before they reach the coding module.
 */
#include "engine/channel/codec_settings.h"

#include "engine/channel/payloads.h"
#include "engine/codec_names.h"

namespace kavrel::engine {
namespace {

// Walks the coding module's table in row order. A row that cannot be read is skipped, so the
// visitor sees only settings the module has filled in.
template <typename Visit>
void ForEachKnownCodec(Visit visit) {
  for (uint8_t row = 0; row < AudioCodingModule::NumberOfCodecs(); ++row) {
    if (CodecInst codec; AudioCodingModule::Codec(row, codec) == 0) visit(codec);
  }
}

}  // namespace

CodecSettings::CodecSettings(const ChannelLog& log, const ChannelState& state,
                             AudioCodingModule& acm, RtpRtcp& rtp)
    : ChannelPart(log), _state(state), _acm(acm), _rtp(rtp) {}

// What one xUNO setter accepts: a range from `min` to a maximum that depends on the codec's
// sampling rate, with zero let through separately if `zeroAllowed` is set. `operation` and
// `quantity` only supply words for the trace and the errors.
struct CodecSettings::XunoLimit {
  const char* operation;
  const char* quantity;
  int min;
  int maxAt16kHz;
  int maxAt32kHz;
  bool zeroAllowed;
};

void CodecSettings::RegisterDefaultCodecs() {
  RegisterReceivePayloads(/*forInit=*/true);
  ForEachKnownCodec([&](const CodecInst& codec) {
    if (IsNamed(codec, "PCMU")) {
      static_cast<void>(SetSendCodec(codec));  // A failure is traced; the API may set another.
    } else {
      // Gets every other row of the table; a name it does not handle has no effect.
      RegisterCompanionCodec(codec);
    }
  });
}

// Speech decoders are made when their first packet arrives. These three travel beside the speech
// without being announced, so they are set up in advance.
void CodecSettings::RegisterCompanionCodec(const CodecInst& codec) {
  CodecInst payload = codec;
  // Only the RTP/RTCP module gets this copy with rate 0. The coding module is given the table's
  // own settings.
  payload.rate = 0;
  if (IsNamed(codec, "telephone-event")) {
    if (!RegisterSendPayload(_rtp, payload) || _acm.RegisterReceiveCodec(codec) != 0) {
      _trace.Warning(
          "Channel::Init() failed to register outband 'telephone-event' (%d/%d) correctly",
          codec.pltype, codec.plfreq);
    }
  } else if (IsNamed(codec, "CN")) {
    if (_acm.RegisterSendCodec(codec) != 0 || _acm.RegisterReceiveCodec(codec) != 0 ||
        !RegisterSendPayload(_rtp, payload)) {
      _trace.Warning("Channel::Init() failed to register CN (%d/%d) correctly - 1", codec.pltype,
                     codec.plfreq);
    }
  } else if (IsNamed(codec, "RED") && _acm.RegisterReceiveCodec(codec) != 0) {
    // RED is set up for receiving only; no send payload is registered for it here.
    _trace.Warning("Channel::Init() failed to register RED (%d/%d) correctly", codec.pltype,
                   codec.plfreq);
  }
}

void CodecSettings::RegisterReceiveCodecsToRTPModule() {
  TraceEntry("RegisterReceiveCodecsToRTPModule");
  RegisterReceivePayloads(/*forInit=*/false);
}

void CodecSettings::RegisterReceivePayloads(bool forInit) {
  ForEachKnownCodec([&](const CodecInst& codec) {
    if (RegisterReceivePayload(_rtp, codec)) {
      _trace.DebugInfo(
          forInit ? "Channel::Init() %s (%d/%d/%d/%d) has been added to the RTP/RTCP receiver"
                  : "Channel::RegisterReceiveCodecsToRTPModule() %s (%d/%d/%d/%d) has been added "
                    "to the RTP/RTCPreceiver",
          codec.plname, codec.pltype, codec.plfreq, codec.channels, codec.rate);
    } else {
      // A refusal does not end the loop, so the remaining codecs are still registered.
      _trace.Warning(
          forInit ? "Channel::Init() unable to register %s (%d/%d/%d/%d) to RTP/RTCP receiver"
                  : "Channel::RegisterReceiveCodecsToRTPModule() unable to register %s "
                    "(%d/%d/%d/%d) to RTP/RTCP receiver",
          codec.plname, codec.pltype, codec.plfreq, codec.channels, codec.rate);
    }
  });
}

// The coding module is asked first, so a codec it refuses leaves the RTP/RTCP module untouched.
int CodecSettings::SetSendCodec(const CodecInst& codec) {
  TraceEntry("SetSendCodec");
  if (_acm.RegisterSendCodec(codec) != 0) {
    return _trace.Fail("SetSendCodec() failed to register codec to ACM");
  }
  if (!ClaimSendPayloadType(codec)) {
    return _trace.Fail("SetSendCodec() failed to register codec to RTP/RTCP module");
  }
  if (_rtp.SetAudioPacketSize(static_cast<uint16_t>(codec.pacsize)) != 0) {
    return _trace.Fail("SetSendCodec() failed to set audio packet size");
  }
  return 0;
}

// The present holder of the type is removed only after a plain registration has been refused. The
// second attempt then decides the result.
bool CodecSettings::ClaimSendPayloadType(const CodecInst& codec) {
  if (RegisterSendPayload(_rtp, codec)) return true;
  // The type may be free already.
  static_cast<void>(_rtp.DeRegisterSendPayload(static_cast<int8_t>(codec.pltype)));
  return RegisterSendPayload(_rtp, codec);
}

// For example, 264 narrowed to int8_t is 8, so without the range check the codec on type 8 would
// lose its registration.
bool CodecSettings::ClaimReceivePayloadType(const CodecInst& codec) {
  // Narrowed to a byte, a type out of range would evict some other codec.
  if (codec.pltype < 0 || codec.pltype > kMaxPayloadType) return false;
  if (RegisterReceivePayload(_rtp, codec)) return true;
  // The type may be free already.
  static_cast<void>(_rtp.DeRegisterReceivePayload(static_cast<int8_t>(codec.pltype)));
  return RegisterReceivePayload(_rtp, codec);
}

int CodecSettings::SetVADStatus(bool enable, int mode, bool disableDTX) {
  _trace.DebugInfo("Channel::SetVADStatus(mode=%d)", mode);
  // DTX is switched on only together with VAD: with `enable` false both are off, whatever
  // `disableDTX` says. With `enable` and `disableDTX` both true, VAD runs without DTX.
  if (_acm.SetVAD(enable && !disableDTX, enable, static_cast<ACMVADMode>(mode)) == 0) return 0;
  return _statistics.Fail(ORV_AUDIO_CODING_MODULE_ERROR, "SetVADStatus() failed to set VAD");
}

int CodecSettings::GetVADStatus(bool& enabled, int& mode, bool& disabledDTX) const {
  _trace.DebugInfo("Channel::GetVADStatus");
  bool dtx = false;
  ACMVADMode vadMode = kVadModeNormal;
  if (_acm.VAD(dtx, enabled, vadMode) != 0) {
    return _statistics.Fail(ORV_AUDIO_CODING_MODULE_ERROR,
                            "GetVADStatus() failed to get VAD status");
  }
  mode = vadMode;
  // The module reports whether DTX is on, the API whether it is disabled.
  disabledDTX = !dtx;
  return 0;
}

int CodecSettings::SetRecPayloadType(const CodecInst& codec) {
  TraceEntry("SetRecPayloadType");
  const auto fail = [&](EngineError error, const char* why) {
    return _statistics.Fail(error, "SetRecPayloadType() %s", why);
  };
  if (_state.playing) return fail(ORV_ALREADY_PLAYING, "unable to set PT while playing");
  if (_state.receiving) return fail(ORV_ALREADY_RECEIVING, "unable to set PT while listening");
  // A type of -1 asks for removal. It must be caught before ClaimReceivePayloadType(), which
  // refuses negative types. Removal too needs playout and receiving to be stopped.
  if (codec.pltype == -1) return RemoveRecPayloadType(codec);

  if (!ClaimReceivePayloadType(codec)) {
    return fail(ORV_RTP_RTCP_MODULE_ERROR, "RTP/RTCP-module registration failed");
  }
  if (_acm.RegisterReceiveCodec(codec) != 0) {
    // Registered or not, the type is free afterwards, and the second attempt decides.
    static_cast<void>(_acm.UnregisterReceiveCodec(static_cast<int16_t>(codec.pltype)));
    if (_acm.RegisterReceiveCodec(codec) != 0) {
      return fail(ORV_AUDIO_CODING_MODULE_ERROR, "ACM registration failed - 1");
    }
  }
  return 0;
}

int CodecSettings::RemoveRecPayloadType(const CodecInst& codec) {
  // The caller's `pltype` is -1 here, so the type in force is looked up in the RTP/RTCP module. It
  // must be read before the deregistration, as the coding module needs it afterwards.
  const int8_t type = ReceivePayloadType(_rtp, codec);
  if (_rtp.DeRegisterReceivePayload(type) != 0) {
    return _statistics.Fail(ORV_RTP_RTCP_MODULE_ERROR,
                            "SetRecPayloadType() RTP/RTCP-module deregistration failed");
  }
  if (_acm.UnregisterReceiveCodec(type) != 0) {
    return _statistics.Fail(ORV_AUDIO_CODING_MODULE_ERROR,
                            "SetRecPayloadType() ACM deregistration failed - 1");
  }
  return 0;
}

int CodecSettings::GetRecPayloadType(CodecInst& codec) const {
  TraceEntry("GetRecPayloadType");
  const int8_t type = ReceivePayloadType(_rtp, WithTerminatedName(codec));
  if (type == -1) {
    return _statistics.Fail(ORV_RTP_RTCP_MODULE_ERROR,
                            "GetRecPayloadType() failed to retrieve RX payload type");
  }
  codec.pltype = type;
  _trace.StateInfo("Channel::GetRecPayloadType() => pltype=%d", codec.pltype);
  return 0;
}

int CodecSettings::SetSendCNPayloadType(int type, int frequency) {
  TraceEntry("SetSendCNPayloadType");
  const auto fail = [&](EngineError error, const char* why) {
    return _statistics.Fail(error, "SetSendCNPayloadType() failed to %s", why);
  };
  CodecInst noise;
  // The table supplies the CN settings for this frequency; the caller's payload type then replaces
  // the table's.
  if (AudioCodingModule::Codec("CN", noise, frequency) != 0) {
    return fail(ORV_AUDIO_CODING_MODULE_ERROR, "retrieve default CN codec settings");
  }
  noise.pltype = type;
  if (_acm.RegisterSendCodec(noise) != 0) {
    return fail(ORV_AUDIO_CODING_MODULE_ERROR, "register CN to ACM");
  }
  // Cleared only after the coding module has taken the table's rate, so that both modules get CN
  // in the same form as in RegisterCompanionCodec().
  noise.rate = 0;
  if (!ClaimSendPayloadType(noise)) {
    return fail(ORV_RTP_RTCP_MODULE_ERROR, "register CN to RTP/RTCP module");
  }
  return 0;
}

int CodecSettings::SetXUNOInitTargetRate(int rateBps, bool useFixedFrameSize) {
  const auto codec =
      XunoAccepting({"SetXUNOInitTargetRate", "target rate", 10000, 32000, 56000, true}, rateBps);
  if (!codec) return -1;
  // Samples per packet divided by samples per millisecond: 480 samples at 16 kHz give 480 / 16 =
  // 30 ms.
  const auto frameMs = static_cast<uint8_t>(codec->pacsize / (codec->plfreq / 1000));
  // The rate fits in 16 bits because the highest one let through is 56000.
  if (_acm.ConfigXUNOBandwidthEstimator(frameMs, static_cast<uint16_t>(rateBps),
                                        useFixedFrameSize) != 0) {
    return _statistics.Fail(ORV_AUDIO_CODING_MODULE_ERROR,
                            "SetXUNOInitTargetRate() xUNO BWE config failed");
  }
  return 0;
}

int CodecSettings::SetXUNOMaxRate(int rateBps) {
  if (!XunoAccepting({"SetXUNOMaxRate", "max rate", 32000, 53400, 107000, false}, rateBps)) {
    return -1;
  }
  // The value is checked before the sending state, so a bad value is reported as an invalid
  // argument even while the channel sends.
  if (_state.sending) {
    return _statistics.Fail(ORV_CHANGE_WHILE_SENDING,
                            "SetXUNOMaxRate() unable to set max rate while sending");
  }
  if (_acm.SetXUNOMaxRate(rateBps) == 0) return 0;
  return _statistics.Fail(ORV_AUDIO_CODING_MODULE_ERROR, "SetXUNOMaxRate() failed to set max rate");
}

int CodecSettings::SetXUNOMaxPayloadSize(int sizeBytes) {
  if (!XunoAccepting({"SetXUNOMaxPayloadSize", "max payload", 120, 400, 600, false}, sizeBytes)) {
    return -1;
  }
  if (_state.sending) {
    return _statistics.Fail(ORV_CHANGE_WHILE_SENDING,
                            "SetXUNOMaxPayloadSize() unable to set max rate while sending");
  }
  if (_acm.SetXUNOMaxPayloadSize(static_cast<uint16_t>(sizeBytes)) == 0) return 0;
  return _statistics.Fail(ORV_AUDIO_CODING_MODULE_ERROR,
                          "SetXUNOMaxPayloadSize() failed to set max payload size");
}

// Reads the send codec anew on each call, so the limits follow the codec in force. A target rate
// of 40000 is refused at 16 kHz, where the maximum is 32000, but accepted at 32 kHz, where it is
// 56000.
std::optional<CodecInst> CodecSettings::XunoAccepting(const XunoLimit& limit, int value) const {
  TraceEntry(limit.operation);
  CodecInst codec;
  if (_acm.SendCodec(codec) != 0) {
    _statistics.Fail(ORV_SEND_CODEC_ERROR, "%s() failed to retrieve send codec", limit.operation);
    return std::nullopt;
  }
  if (!IsNamed(codec, "XUNO")) {
    _statistics.Fail(ORV_SEND_CODEC_ERROR, "%s() send codec is not xUNO", limit.operation);
    return std::nullopt;
  }
  // Any sampling rate other than 32 kHz is held to the 16 kHz maximum.
  const bool at32kHz = codec.plfreq == 32000;
  const int max = at32kHz ? limit.maxAt32kHz : limit.maxAt16kHz;
  if ((value >= limit.min && value <= max) || (value == 0 && limit.zeroAllowed)) return codec;
  // The number at the end of the message tells which maximum applied, 2 for 32 kHz and 1
  // otherwise; it is not the refused value.
  _statistics.Fail(ORV_INVALID_ARGUMENT, "%s() invalid %s - %d", limit.operation, limit.quantity,
                   at32kHz ? 2 : 1);
  return std::nullopt;
}

}  // namespace kavrel::engine
