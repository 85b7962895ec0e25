/*
 * Converts audio through one stage chain per channel, each carrying its own stream's history. A
 * reset picks the chain for the two rates and copies it fresh into both channels. A push checks
 * type, length and room before it touches any state, then converts mono directly, or splits stereo
 * into chunks that pass through fixed buffers on the stack.
 */
#include "signal_processing/resampler.h"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace kavrel {
namespace {

constexpr int kLayoutBits = 0xF0;
constexpr int kReservedBits = 0x0F;
constexpr int kHzPerKhz = 1000;

}  // namespace

Resampler::Resampler(int inFreqHz, int outFreqHz, int type) {
  static_cast<void>(Reset(inFreqHz, outFreqHz, type));  // A failure shows in Push.
}

int Resampler::Reset(int inFreqHz, int outFreqHz, int type) {
  _inFreqKhz = inFreqHz / kHzPerKhz;
  _outFreqKhz = outFreqHz / kHzPerKhz;
  const std::optional<StageChain> chain = StageChain::ForRates(inFreqHz, outFreqHz);
  if (!chain) {
    // This value has low bits set, which is what makes Push refuse to run.
    _type = kResamplerNotConfigured;
    return -1;
  }
  _type = type;
  _channels.fill(*chain);
  return 0;
}

// Rates are compared after truncation to kHz: 22050 and 22000 both count as 22, so changing
// between them keeps the stream and its history.
int Resampler::ResetIfNeeded(int inFreqHz, int outFreqHz, int type) {
  const bool unchanged =
      inFreqHz / kHzPerKhz == _inFreqKhz && outFreqHz / kHzPerKhz == _outFreqKhz && type == _type;
  return unchanged ? 0 : Reset(inFreqHz, outFreqHz, type);
}

int Resampler::Push(const int16_t* samplesIn, int lengthIn, int16_t* samplesOut, int maxLen,
                    int& outLen) {
  if ((_type & kReservedBits) != 0) return -1;
  const int channels = (_type & kLayoutBits) == kResamplerStereo ? 2 : 1;
  const int frames = lengthIn / channels;
  // Both channels hold the same chain, so the first answers for both.
  if (lengthIn % channels != 0 || !_channels[0].Accepts(frames)) return -1;
  // For 3:1 stereo, 960 samples are 480 frames, giving 160 per channel and 320 in all.
  const int64_t lengthOut = channels * _channels[0].OutputLength(frames);
  if (lengthOut > maxLen) return -1;

  if (channels == 2) {
    PushStereo(samplesIn, frames, samplesOut);
  } else {
    _channels[0].Convert(samplesIn, frames, samplesOut);
  }
  outLen = static_cast<int>(lengthOut);
  return 0;
}

void Resampler::PushStereo(const int16_t* in, int frames, int16_t* out) {
  std::array<int16_t, StageChain::kMaxChunkIn> channelIn;
  std::array<int16_t, StageChain::kMaxChunkOut> channelOut;
  while (frames > 0) {
    const int length = std::min(frames, _channels[0].ChunkLength());
    const auto framesIn = static_cast<size_t>(length);
    const auto framesOut = static_cast<size_t>(_channels[0].OutputLength(length));
    // The channels take turns on the same two buffers, so each result is interleaved into the
    // output before the next channel is read.
    for (size_t channel = 0; channel < 2; ++channel) {
      for (size_t i = 0; i < framesIn; ++i) channelIn[i] = in[2 * i + channel];
      _channels[channel].Convert(channelIn.data(), length, channelOut.data());
      for (size_t i = 0; i < framesOut; ++i) out[2 * i + channel] = channelOut[i];
    }
    in += 2 * framesIn;
    out += 2 * framesOut;
    frames -= length;
  }
}

}  // namespace kavrel
