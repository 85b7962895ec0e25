#include "audio_device/windows/core/stream_format.h"

#include "audio_device/windows/core/com.h"
#include "audio_device/windows/pcm_format.h"

namespace kavrel {
namespace {

constexpr uint32_t kRatesByPreferenceHz[] = {48000, 44100, 16000, 96000, 32000, 8000};

void TraceFormat(const Tracer& trace, const WAVEFORMATEX& format, int labelWidth) {
  const auto field = [&](const char* label, unsigned value) {
    trace.DebugInfo("%-*s: %u", labelWidth, label, value);
  };
  trace.DebugInfo("%-*s: 0x%X (%u)", labelWidth, "wFormatTag", format.wFormatTag,
                  format.wFormatTag);
  field("nChannels", format.nChannels);
  field("nSamplesPerSec", format.nSamplesPerSec);
  field("nAvgBytesPerSec", format.nAvgBytesPerSec);
  field("nBlockAlign", format.nBlockAlign);
  field("wBitsPerSample", format.wBitsPerSample);
  field("cbSize", format.cbSize);
}

void TraceMixFormat(const Tracer& trace, Direction direction, IAudioClient& client) {
  WAVEFORMATEX* mix = nullptr;
  const HRESULT result = client.GetMixFormat(&mix);
  const TaskMemory<WAVEFORMATEX> owned(mix);
  if (SUCCEEDED(result) && mix != nullptr) {
    trace.DebugInfo("Audio Engine's current %s mix format:",
                    Pick(direction, "rendering", "capturing"));
    TraceFormat(trace, *mix, 15);
  }
}

void TraceChoice(const Tracer& trace, Direction direction, const StreamFormat& format) {
  trace.DebugInfo("Orv selected this %s format:", Pick(direction, "rendering", "capturing"));
  TraceFormat(trace, Pcm16Format(format.deviceRateHz, format.channels), Pick(direction, 19, 18));
  const char* const side = Pick(direction, "play", "rec");
  trace.DebugInfo("Additional settings:");
  trace.DebugInfo("_%sAudioFrameSize: %u", side, format.FrameBytes());
  trace.DebugInfo("_%sBlockSize     : %u", side, format.BlockFrames());
  trace.DebugInfo("_%sChannels      : %u", side, format.channels);
}

struct Answer {
  bool supported;
  TaskMemory<WAVEFORMATEX> closest;
};

Answer Offer(IAudioClient& client, const StreamFormat& format) {
  const WAVEFORMATEX wanted = Pcm16Format(format.deviceRateHz, format.channels);
  WAVEFORMATEX* closest = nullptr;
  const HRESULT result = client.IsFormatSupported(AUDCLNT_SHAREMODE_SHARED, &wanted, &closest);
  return {result == S_OK, TaskMemory<WAVEFORMATEX>(closest)};
}

}  // namespace

std::optional<StreamFormat> ChooseStreamFormat(const Tracer& trace, Direction direction,
                                               IAudioClient& client, uint8_t preferredChannels) {
  TraceMixFormat(trace, direction, client);
  const uint8_t otherChannels = preferredChannels == 2 ? 1 : 2;
  for (const uint32_t rateHz : kRatesByPreferenceHz) {
    for (const uint8_t channels : {preferredChannels, otherChannels}) {
      const StreamFormat format{rateHz, channels};
      if (format.BlockSamples() > AudioDeviceBuffer::kMaxBlockSamples) {
        continue;
      }
      if (Offer(client, format).supported) {
        TraceChoice(trace, direction, format);
        return format;
      }
      trace.DebugInfo("nChannels=%u, nSamplesPerSec=%u is not supported", channels, rateHz);
    }
  }
  return std::nullopt;
}

void TraceClosestFormat(const Tracer& trace, IAudioClient& client, const StreamFormat& format) {
  if (const TaskMemory<WAVEFORMATEX> closest = Offer(client, format).closest) {
    trace.Error("closest mix format: #channels=%d, samples/sec=%d, bits/sample=%d",
                closest->nChannels, static_cast<int>(closest->nSamplesPerSec),
                closest->wBitsPerSample);
  } else {
    trace.Error("no format suggested");
  }
}

float SampleDriftPerBlock(const StreamFormat& playout, const StreamFormat& recording) {
  const bool playsCd = playout.deviceRateHz == StreamFormat::kCdRateHz;
  const bool recordsCd = recording.deviceRateHz == StreamFormat::kCdRateHz;
  if (playsCd == recordsCd) return 0;
  return playsCd ? 480.0F / 440.0F : -480.0F / 441.0F;
}

}  // namespace kavrel
