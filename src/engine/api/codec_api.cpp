#include <algorithm>
#include <array>

#include "engine/api/interfaces.h"
#include "engine/channel/payloads.h"
#include "engine/codec_names.h"

namespace kavrel::engine {
namespace {

constexpr int kMaxL16PacketSamples = 959;
constexpr int kFirstDynamicPayloadType = 96;

/// The coding module counts a "SILK" packet at the next rate that it can mix.
struct SilkPacket {
  int32_t frequencyHz;
  int32_t apiSamples;
  int32_t moduleSamples;
};

constexpr std::array<SilkPacket, 6> kSilkPackets = {{{12000, 240, 320},
                                                     {12000, 480, 640},
                                                     {12000, 720, 960},
                                                     {24000, 480, 640},
                                                     {24000, 960, 1280},
                                                     {24000, 1440, 1920}}};

CodecInst Recounted(CodecInst codec, int32_t SilkPacket::*from, int32_t SilkPacket::*to) {
  const auto match = std::ranges::find_if(kSilkPackets, [&](const SilkPacket& packet) {
    return packet.frequencyHz == codec.plfreq && packet.*from == codec.pacsize;
  });
  if (match != kSilkPackets.end() && IsNamed(codec, "SILK")) codec.pacsize = (*match).*to;
  return codec;
}

CodecInst ToApiForm(const CodecInst& codec) {
  return Recounted(codec, &SilkPacket::moduleSamples, &SilkPacket::apiSamples);
}

CodecInst ToModuleForm(const CodecInst& codec) {
  return Recounted(WithTerminatedName(codec), &SilkPacket::apiSamples, &SilkPacket::moduleSamples);
}

/// Why the record cannot be a send codec on any channel, or null.
const char* SendCodecFault(const CodecInst& codec) {
  if (IsNamed(codec, "L16") && codec.pacsize > kMaxL16PacketSamples)
    return "invalid L16 packet size";
  if (IsNamed(codec, "CN") || IsNamed(codec, "TELEPHONE-EVENT") || IsNamed(codec, "RED"))
    return "invalid codec name";
  return codec.channels == 1 ? nullptr : "invalid number of channels";
}

constexpr bool IsVoiceDetectionMode(int mode) {
  return InRange<int>(mode, kVoiceDetectionCautious, kVoiceDetectionEager);
}

class OrvCodecImpl final : public Api<OrvCodec> {
 public:
  explicit OrvCodecImpl(SharedData& shared)
      : Api(shared, {"OrvCodecImpl", "OrvCodecImpl() - ctor", "~OrvCodecImpl() - dtor"}) {}

  int NumOfCodecs() override {
    TraceCall("NumOfCodecs()");
    const int count = AudioCodingModule::NumberOfCodecs();
    _trace.StateInfo("NumOfCodecs() => %d", count);
    return count;
  }

  [[nodiscard]] int GetCodec(int index, CodecInst& codec) override {
    const CallName call = TraceCall("GetCodec(index=%d, codec=?)", index);
    CodecInst row;
    if (!InRange(index, 0, AudioCodingModule::NumberOfCodecs() - 1) ||
        AudioCodingModule::Codec(static_cast<uint8_t>(index), row) != 0) {
      return Refuse(ORV_INVALID_INDEX, call, "invalid index");
    }
    codec = ToApiForm(row);
    _trace.StateInfo(
        "GetCodec() => plname=%s, pacsize=%d, plfreq=%d, pltype=%d, channels=%d, rate=%d",
        codec.plname, codec.pacsize, codec.plfreq, codec.pltype, codec.channels, codec.rate);
    return 0;
  }

  [[nodiscard]] int SetSendCodec(int channel, const CodecInst& codec) override {
    const CallName call = TraceCall("SetSendCodec(channel=%d, codec)", channel);
    TraceSendCodec(WithTerminatedName(codec));
    const CodecInst wanted = ToModuleForm(codec);
    return WhenInitialized([&] {
      if (const char* fault = SendCodecFault(wanted))
        return Refuse(ORV_INVALID_ARGUMENT, call, fault);
      return OnChannel(channel, call, [&](Channel& c) {
        if (!AudioCodingModule::IsCodecValid(wanted))
          return Refuse(ORV_INVALID_ARGUMENT, call, "invalid codec");
        if (c.Codecs().SetSendCodec(wanted) == 0) return 0;
        return Refuse(ORV_CANNOT_SET_SEND_CODEC, call, "failed to set send codec");
      });
    });
  }

  [[nodiscard]] int GetSendCodec(int channel, CodecInst& codec) override {
    const CallName call = TraceCall("GetSendCodec(channel=%d, codec=?)", channel);
    return WithChannel(channel, call, [&](Channel& c) {
      if (CodecInst found; c.Codecs().GetSendCodec(found) == 0) return HandOut(call, found, codec);
      return Refuse(ORV_CANNOT_GET_SEND_CODEC, call, "failed to get send codec");
    });
  }

  [[nodiscard]] int GetRecCodec(int channel, CodecInst& codec) override {
    const CallName call = TraceCall("GetRecCodec(channel=%d, codec=?)", channel);
    return WithChannel(channel, call, [&](Channel& c) {
      if (CodecInst found; c.Codecs().GetRecCodec(found) == 0) return HandOut(call, found, codec);
      return Refuse(ORV_CANNOT_GET_REC_CODEC, call, "failed to get received codec");
    });
  }

  [[nodiscard]] int SetXUNOInitTargetRate(int channel, int rateBps,
                                          bool useFixedFrameSize) override {
    const CallName call =
        TraceCall("SetXUNOInitTargetRate(channel=%d, rateBps=%d, useFixedFrameSize=%d)", channel,
                  rateBps, useFixedFrameSize);
    return WithChannel(channel, call, [&](Channel& c) {
      return c.Codecs().SetXUNOInitTargetRate(rateBps, useFixedFrameSize);
    });
  }

  [[nodiscard]] int SetXUNOMaxRate(int channel, int rateBps) override {
    const CallName call = TraceCall("SetXUNOMaxRate(channel=%d, rateBps=%d)", channel, rateBps);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Codecs().SetXUNOMaxRate(rateBps); });
  }

  [[nodiscard]] int SetXUNOMaxPayloadSize(int channel, int sizeBytes) override {
    const CallName call =
        TraceCall("SetXUNOMaxPayloadSize(channel=%d, sizeBytes=%d)", channel, sizeBytes);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Codecs().SetXUNOMaxPayloadSize(sizeBytes); });
  }

  [[nodiscard]] int SetRecPayloadType(int channel, const CodecInst& codec) override {
    const CallName call = TraceCall("SetRecPayloadType(channel=%d, codec)", channel);
    const CodecInst named = WithTerminatedName(codec);
    TraceReceiveCodec(named);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Codecs().SetRecPayloadType(named); });
  }

  [[nodiscard]] int GetRecPayloadType(int channel, CodecInst& codec) override {
    const CallName call = TraceCall("GetRecPayloadType(channel=%d, codec)", channel);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Codecs().GetRecPayloadType(codec); });
  }

  [[nodiscard]] int SetSendCNPayloadType(int channel, int type, int frequency) override {
    const CallName call = TraceCall("SetSendCNPayloadType(channel=%d, type=%d, frequency=%d)",
                                    channel, type, frequency);
    return WhenInitialized([&] {
      if (!InRange(type, kFirstDynamicPayloadType, kMaxPayloadType)) {
        return Refuse(ORV_INVALID_PAYLOAD_TYPE, call, "invalid payload type");
      }
      // At 8 kHz the type is fixed (RFC 3389, 4).
      if (frequency != 16000 && frequency != 32000) {
        return Refuse(ORV_INVALID_PAYLOAD_FREQUENCY, call, "invalid payload frequency");
      }
      return OnChannel(channel, call, [&](Channel& c) {
        if (!c.Sending()) return c.Codecs().SetSendCNPayloadType(type, frequency);
        return _statistics.Fail(ORV_CHANGE_WHILE_SENDING,
                                "SetSendCNPayloadType unable so set payload type while sending");
      });
    });
  }

  [[nodiscard]] int SetVADStatus(int channel, bool enable, int mode, bool disableDTX) override {
    const CallName call = TraceCall("SetVADStatus(channel=%i, enable=%i, mode=%i, disableDTX=%i)",
                                    channel, enable, mode, disableDTX);
    return WhenInitialized([&] {
      return OnChannel(channel, "SetVADStatus failed to locate channel", [&](Channel& c) {
        if (IsVoiceDetectionMode(mode)) return c.Codecs().SetVADStatus(enable, mode, disableDTX);
        return Refuse(ORV_INVALID_ARGUMENT, call, "invalid VAD mode");
      });
    });
  }

  [[nodiscard]] int GetVADStatus(int channel, bool& enabled, int& mode,
                                 bool& disabledDTX) override {
    const CallName call = TraceCall("GetVADStatus(channel=%i)", channel);
    return WhenInitialized([&] {
      return OnChannel(channel, "GetVADStatus failed to locate channel", [&](Channel& c) {
        if (c.Codecs().GetVADStatus(enabled, mode, disabledDTX) != 0) {
          return _statistics.Fail(ORV_INVALID_OPERATION, "GetVADStatus failed to get VAD mode");
        }
        if (IsVoiceDetectionMode(mode)) return 0;
        return Refuse(ORV_AUDIO_CODING_MODULE_ERROR, call, "invalid VAD mode");
      });
    });
  }

  [[nodiscard]] int SetAMREncFormat(int channel, int mode) override {
    return NoSuchCodec(TraceCall("SetAMREncFormat(channel=%d, mode=%d)", channel, mode), "AMR");
  }

  [[nodiscard]] int SetAMRDecFormat(int channel, int mode) override {
    return NoSuchCodec(TraceCall("SetAMRDecFormat(channel=%i, mode=%i)", channel, mode), "AMR");
  }

  [[nodiscard]] int SetAMRWbEncFormat(int channel, int mode) override {
    return NoSuchCodec(TraceCall("SetAMRWbEncFormat(channel=%d, mode=%d)", channel, mode),
                       "AMR-wb");
  }

  [[nodiscard]] int SetAMRWbDecFormat(int channel, int mode) override {
    return NoSuchCodec(TraceCall("SetAMRWbDecFormat(channel=%i, mode=%i)", channel, mode),
                       "AMR-wb");
  }

 private:
  // The two calls that take a record show its fields in different orders.

  void TraceSendCodec(const CodecInst& c) const {
    _trace.DebugInfo("codec: plname=%s, pacsize=%d, plfreq=%d, pltype=%d, channels=%d, rate=%d",
                     c.plname, c.pacsize, c.plfreq, c.pltype, c.channels, c.rate);
  }

  void TraceReceiveCodec(const CodecInst& c) const {
    _trace.DebugInfo("codec: plname=%s, plfreq=%d, pltype=%d, channels=%d, pacsize=%d, rate=%d",
                     c.plname, c.plfreq, c.pltype, c.channels, c.pacsize, c.rate);
  }

  /// For the send and receive codecs, which the trace shows without their payload type.
  [[nodiscard]] int HandOut(const CallName& call, const CodecInst& found, CodecInst& codec) const {
    codec = ToApiForm(found);
    _trace.StateInfo("%s() => plname=%s, pacsize=%d, plfreq=%d, channels=%d, rate=%d", call.Text(),
                     codec.plname, codec.pacsize, codec.plfreq, codec.channels, codec.rate);
    return 0;
  }

  [[nodiscard]] int NoSuchCodec(const CallName& call, const char* codec) const {
    return _statistics.Fail(ORV_NOT_SUPPORTED, "%s() %s codec is not supported", call.Text(),
                            codec);
  }
};

}  // namespace

ApiPtr<OrvCodec> MakeCodecApi(SharedData& shared) { return std::make_unique<OrvCodecImpl>(shared); }

}  // namespace kavrel::engine
