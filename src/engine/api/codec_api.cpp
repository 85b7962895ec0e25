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
  if (IsNamed(codec, "CN") || IsNamed(codec, "telephone-event") || IsNamed(codec, "RED"))
    return "invalid codec name";
  return codec.channels == 1 ? nullptr : "invalid number of channels";
}

constexpr bool IsVoiceDetectionMode(int mode) {
  return InRange<int>(mode, kVoiceDetectionCautious, kVoiceDetectionEager);
}

class OrvCodecImpl final : public Api<OrvCodec> {
 public:
  explicit OrvCodecImpl(SharedData& shared) : Api(shared, "OrvCodecImpl") {}

  int NumOfCodecs() override {
    _trace.ApiCall("NumOfCodecs()");
    const int count = AudioCodingModule::NumberOfCodecs();
    _trace.StateInfo("NumOfCodecs() => %d", count);
    return count;
  }

  int GetCodec(int index, CodecInst& codec) override {
    _trace.ApiCall("GetCodec(index=%d, codec=?)", index);
    CodecInst row;
    if (!InRange(index, 0, AudioCodingModule::NumberOfCodecs() - 1) ||
        AudioCodingModule::Codec(static_cast<uint8_t>(index), row) != 0) {
      return Refuse(ORV_INVALID_INDEX, "GetCodec", "invalid index");
    }
    return HandOut("GetCodec", row, codec);
  }

  int SetSendCodec(int channel, const CodecInst& codec) override {
    _trace.ApiCall("SetSendCodec(channel=%d, codec)", channel);
    TraceCodec(codec);
    constexpr const char* kCall = "SetSendCodec";
    const CodecInst wanted = ToModuleForm(codec);
    return WhenInitialized([&] {
      if (const char* fault = SendCodecFault(wanted))
        return Refuse(ORV_INVALID_ARGUMENT, kCall, fault);
      return OnChannel(channel, kCall, [&](Channel& c) {
        if (!AudioCodingModule::IsCodecValid(wanted))
          return Refuse(ORV_INVALID_ARGUMENT, kCall, "invalid codec");
        if (c.Codecs().SetSendCodec(wanted) == 0) return 0;
        return Refuse(ORV_CANNOT_SET_SEND_CODEC, kCall, "failed to set send codec");
      });
    });
  }

  int GetSendCodec(int channel, CodecInst& codec) override {
    _trace.ApiCall("GetSendCodec(channel=%d, codec=?)", channel);
    constexpr const char* kCall = "GetSendCodec";
    return WithChannel(channel, kCall, [&](Channel& c) {
      if (CodecInst found; c.Codecs().GetSendCodec(found) == 0) return HandOut(kCall, found, codec);
      return Refuse(ORV_CANNOT_GET_SEND_CODEC, kCall, "failed to get send codec");
    });
  }

  int GetRecCodec(int channel, CodecInst& codec) override {
    _trace.ApiCall("GetRecCodec(channel=%d, codec=?)", channel);
    constexpr const char* kCall = "GetRecCodec";
    return WithChannel(channel, kCall, [&](Channel& c) {
      if (CodecInst found; c.Codecs().GetRecCodec(found) == 0) return HandOut(kCall, found, codec);
      return Refuse(ORV_CANNOT_GET_REC_CODEC, kCall, "failed to get received codec");
    });
  }

  int SetXUNOInitTargetRate(int channel, int rateBps, bool useFixedFrameSize) override {
    _trace.ApiCall("SetXUNOInitTargetRate(channel=%d, rateBps=%d, useFixedFrameSize=%d)", channel,
                   rateBps, useFixedFrameSize);
    return WithChannel(channel, "SetXUNOInitTargetRate", [&](Channel& c) {
      return c.Codecs().SetXUNOInitTargetRate(rateBps, useFixedFrameSize);
    });
  }

  int SetXUNOMaxRate(int channel, int rateBps) override {
    _trace.ApiCall("SetXUNOMaxRate(channel=%d, rateBps=%d)", channel, rateBps);
    return WithChannel(channel, "SetXUNOMaxRate",
                       [&](Channel& c) { return c.Codecs().SetXUNOMaxRate(rateBps); });
  }

  int SetXUNOMaxPayloadSize(int channel, int sizeBytes) override {
    _trace.ApiCall("SetXUNOMaxPayloadSize(channel=%d, sizeBytes=%d)", channel, sizeBytes);
    return WithChannel(channel, "SetXUNOMaxPayloadSize",
                       [&](Channel& c) { return c.Codecs().SetXUNOMaxPayloadSize(sizeBytes); });
  }

  int SetRecPayloadType(int channel, const CodecInst& codec) override {
    _trace.ApiCall("SetRecPayloadType(channel=%d, codec)", channel);
    TraceCodec(codec);
    return WithChannel(channel, "SetRecPayloadType", [&](Channel& c) {
      return c.Codecs().SetRecPayloadType(WithTerminatedName(codec));
    });
  }

  int GetRecPayloadType(int channel, CodecInst& codec) override {
    _trace.ApiCall("GetRecPayloadType(channel=%d, codec)", channel);
    return WithChannel(channel, "GetRecPayloadType",
                       [&](Channel& c) { return c.Codecs().GetRecPayloadType(codec); });
  }

  int SetSendCNPayloadType(int channel, int type, int frequency) override {
    _trace.ApiCall("SetSendCNPayloadType(channel=%d, type=%d, frequency=%d)", channel, type,
                   frequency);
    constexpr const char* kCall = "SetSendCNPayloadType";
    return WhenInitialized([&] {
      if (!InRange(type, kFirstDynamicPayloadType, kMaxPayloadType)) {
        return Refuse(ORV_INVALID_PAYLOAD_TYPE, kCall, "invalid payload type");
      }
      // At 8 kHz the type is fixed (RFC 3389, 4).
      if (frequency != 16000 && frequency != 32000) {
        return Refuse(ORV_INVALID_PAYLOAD_FREQUENCY, kCall, "invalid payload frequency");
      }
      return OnChannel(channel, kCall, [&](Channel& c) {
        if (!c.Sending()) return c.Codecs().SetSendCNPayloadType(type, frequency);
        return Refuse(ORV_CHANGE_WHILE_SENDING, kCall, "unable to set payload type while sending");
      });
    });
  }

  int SetVADStatus(int channel, bool enable, int mode, bool disableDTX) override {
    _trace.ApiCall("SetVADStatus(channel=%i, enable=%i, mode=%i, disableDTX=%i)", channel, enable,
                   mode, disableDTX);
    return WithChannel(channel, "SetVADStatus", [&](Channel& c) {
      if (IsVoiceDetectionMode(mode)) return c.Codecs().SetVADStatus(enable, mode, disableDTX);
      return Refuse(ORV_INVALID_ARGUMENT, "SetVADStatus", "invalid VAD mode");
    });
  }

  int GetVADStatus(int channel, bool& enabled, int& mode, bool& disabledDTX) override {
    _trace.ApiCall("GetVADStatus(channel=%i)", channel);
    constexpr const char* kCall = "GetVADStatus";
    return WithChannel(channel, kCall, [&](Channel& c) {
      if (c.Codecs().GetVADStatus(enabled, mode, disabledDTX) != 0) {
        return Refuse(ORV_INVALID_OPERATION, kCall, "failed to get VAD mode");
      }
      if (IsVoiceDetectionMode(mode)) return 0;
      return Refuse(ORV_AUDIO_CODING_MODULE_ERROR, kCall, "invalid VAD mode");
    });
  }

  int SetAMREncFormat(int channel, int mode) override {
    return NoSuchCodec("SetAMREncFormat", "AMR", channel, mode);
  }

  int SetAMRDecFormat(int channel, int mode) override {
    return NoSuchCodec("SetAMRDecFormat", "AMR", channel, mode);
  }

  int SetAMRWbEncFormat(int channel, int mode) override {
    return NoSuchCodec("SetAMRWbEncFormat", "AMR-wb", channel, mode);
  }

  int SetAMRWbDecFormat(int channel, int mode) override {
    return NoSuchCodec("SetAMRWbDecFormat", "AMR-wb", channel, mode);
  }

 private:
  void TraceCodec(const CodecInst& codec) const {
    _trace.DebugInfo("codec: plname=%s, pacsize=%d, plfreq=%d, pltype=%d, channels=%d, rate=%d",
                     WithTerminatedName(codec).plname, codec.pacsize, codec.plfreq, codec.pltype,
                     codec.channels, codec.rate);
  }

  int HandOut(const char* call, const CodecInst& found, CodecInst& codec) const {
    codec = ToApiForm(found);
    _trace.StateInfo("%s() => plname=%s, pacsize=%d, plfreq=%d, pltype=%d, channels=%d, rate=%d",
                     call, codec.plname, codec.pacsize, codec.plfreq, codec.pltype, codec.channels,
                     codec.rate);
    return 0;
  }

  int NoSuchCodec(const char* call, const char* codec, int channel, int mode) const {
    _trace.ApiCall("%s(channel=%d, mode=%d)", call, channel, mode);
    return _statistics.Fail(ORV_NOT_SUPPORTED, "%s() %s codec is not supported", call, codec);
  }
};

}  // namespace

ApiPtr<OrvCodec> MakeCodecApi(SharedData& shared) { return std::make_unique<OrvCodecImpl>(shared); }

}  // namespace kavrel::engine
