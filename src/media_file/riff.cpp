#include "media_file/riff.h"

#include "media_file/file_codec.h"
#include "platform/text.h"

namespace kavrel {
namespace {

constexpr uint32_t kG711RateHz = 8000;
constexpr int32_t kPcmuPayloadType = 0;
constexpr int32_t kPcmaPayloadType = 8;

/// The rate at which a file of `rateHz` is played, or 0.
int32_t CarriedRateHz(uint32_t rateHz) {
  switch (rateHz) {
    case 8000:
    case 16000:
    case 32000:
    case 48000: return static_cast<int32_t>(rateHz);
    case 11025:
    case 22050:
    case 44100: return static_cast<int32_t>(rateHz / 1000 * 1000);
    default: return 0;
  }
}

}  // namespace

std::optional<WaveFormat> WaveFormat::ForCodec(const CodecInst& codec, uint16_t channels) {
  WaveFormat format{.channels = channels, .samplesPerSecond = kG711RateHz, .bitsPerSample = 8};
  if (IsL16(codec)) {
    format.formatTag = kPcm;
    format.samplesPerSecond = static_cast<uint32_t>(codec.plfreq);
    format.bitsPerSample = 16;
  } else if (IsG711(codec)) {
    format.formatTag = CodecIsNamed(codec, "PCMA") ? kALaw : kMuLaw;
  } else {
    return std::nullopt;
  }
  format.blockAlign = static_cast<uint16_t>(format.BytesPerSample() * channels);
  format.averageBytesPerSecond = format.samplesPerSecond * format.blockAlign;
  return format;
}

WaveFormat WaveFormat::Read(ByteReader& reader) {
  return {reader.U16Le(), reader.U16Le(), reader.U32Le(),
          reader.U32Le(), reader.U16Le(), reader.U16Le()};
}

void WaveFormat::Write(ByteWriter& writer) const {
  writer.U16Le(formatTag);
  writer.U16Le(channels);
  writer.U32Le(samplesPerSecond);
  writer.U32Le(averageBytesPerSecond);
  writer.U16Le(blockAlign);
  writer.U16Le(bitsPerSample);
}

std::optional<CodecInst> InitWavCodec(const WaveFormat& format, const Tracer& trace) {
  const bool linear = format.formatTag == WaveFormat::kPcm;
  if (!linear && format.formatTag != WaveFormat::kALaw && format.formatTag != WaveFormat::kMuLaw) {
    trace.Error("unknown WAV format TAG!");
    return std::nullopt;
  }
  if (format.bitsPerSample != 8 && !(linear && format.bitsPerSample == 16)) {
    trace.Error("nBitsPerSample value=%d not supported!", format.bitsPerSample);
    return std::nullopt;
  }
  CodecInst codec;
  codec.plfreq = CarriedRateHz(format.samplesPerSecond);
  if (codec.plfreq == 0) {
    trace.Error("Unsupported PCM frequency!");
    return std::nullopt;
  }
  codec.channels = format.channels;
  codec.rate = static_cast<int32_t>(format.samplesPerSecond * format.bitsPerSample);
  codec.pacsize = codec.plfreq / 100;
  if (linear) {
    static_cast<void>(CopyText(codec.plname, "L16"));  // The name fits.
    // At the engine's own three rates, callers have always seen a count of bytes here.
    if (KindOfCodec(codec) != FileCodecKind::kNone)
      codec.pacsize *= static_cast<int32_t>(format.BytesPerSample());
  } else {
    const bool aLaw = format.formatTag == WaveFormat::kALaw;
    static_cast<void>(CopyText(codec.plname, aLaw ? "PCMA" : "PCMU"));  // The name fits.
    codec.pltype = aLaw ? kPcmaPayloadType : kPcmuPayloadType;
  }
  return codec;
}

}  // namespace kavrel
