#include "codecs/xuno/decoder.h"

namespace kavrel::xuno {
namespace {

/// A 12 kHz band that comes back is silent until the filters at both ends have settled.
constexpr int kSettlingFrames = 2;

void ToSamples(const Frame& frame, int16_t* samples) {
  std::ranges::transform(frame, samples, [](float value) {
    return static_cast<int16_t>(NearestWithin(value, INT16_MIN, INT16_MAX));
  });
}

}  // namespace

Outcome Decoder::Decode(std::span<const uint8_t> packet, bool redundant, int16_t* speech) {
  const auto head = packet.first(std::min<size_t>(packet.size(), kMaxStreamBytes));
  XunoBitstreamReader stream(head);
  ReceivedLowerBand lower;
  if (lower.Read(stream) != kXunoOk || stream.BytesUsed() > std::ssize(head)) {
    return Failure(kXunoInconsistentPacket);
  }
  const auto chunks = ReceivedChunks::Read(packet.subspan(stream.BytesUsed()));
  if (!chunks) return Failure(kXunoInconsistentPacket);

  const bool superWideband = _rates.decoder == SampleRate::k32kHz;
  Frame upper{};
  if (superWideband) {
    if (const XunoError error = DecodeUpperBand(*chunks, lower.header, redundant, upper)) {
      return Failure(error);
    }
  }

  int samples = 0;
  for (const auto& received : std::span(lower.frames).first(lower.header.Frames())) {
    const Frame frame = _lower.Synthesize(received, redundant);
    if (superWideband) {
      Merge(frame, upper, speech + samples);
    } else {
      ToSamples(frame, speech + samples);
    }
    samples += superWideband ? 2 * kFrameSamples : kFrameSamples;
  }
  return {samples};
}

XunoError Decoder::DecodeUpperBand(const ReceivedChunks& chunks, const LowerBandHeader& lowerHeader,
                                   bool redundant, Frame& out) {
  if (!chunks.any) _mutedFramesLeft = kSettlingFrames;
  if (chunks.upperBand.empty()) return kXunoOk;
  if (lowerHeader.Frames() > 1) return kXunoInconsistentPacket;

  XunoBitstreamReader stream(chunks.upperBand);
  ReceivedUpperBand band;
  if (const XunoError error = band.Read(stream)) return error;
  if (!chunks.UpperBandEndsAfter(stream.BytesUsed())) return kXunoInconsistentPacket;

  const UpperBandHeader& header = band.model.header;
  if (_rates.encoder == SampleRate::k32kHz) _estimator.OnJitterFlag(header.highJitter);
  out = _upper.decoder.Synthesize(band, redundant);
  if (header.bandwidth == Bandwidth::k12kHz && _mutedFramesLeft > 0) {
    --_mutedFramesLeft;
    out = {};
  }
  return kXunoOk;
}

void Decoder::Merge(const Frame& lower, const Frame& upper, int16_t* speech) {
  std::array<int16_t, kFrameSamples> low;
  std::array<int16_t, kFrameSamples> high;
  ToSamples(lower, low.data());
  ToSamples(upper, high.data());
  for (int start = 0; start < kFrameSamples; start += kQmfBandSamples) {
    KavrelSpl_MergeBandsQmf(&low[start], &high[start], speech + 2 * start, _upper.mergeSum.data(),
                            _upper.mergeDifference.data());
  }
}

}  // namespace kavrel::xuno
