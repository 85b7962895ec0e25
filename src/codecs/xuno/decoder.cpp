/*
 * Splits a packet into its lower band and the chunks behind it, checks both, and only then runs
 * the synthesis filters. At 32 kHz the upper band is decoded first and merged with the lower one
 * by a QMF pair; otherwise the lower band is the output. The filter states and the count of muted
 * frames carry over from packet to packet, so packets must come in playing order.
 */
#include "codecs/xuno/decoder.h"

#include "platform/trace.h"

namespace kavrel::xuno {
namespace {

constinit const Tracer trace(kTraceAudioCoding);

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
  if (const XunoError error = lower.Read(stream)) {
    trace.Debug("xUNO: a packet of %zu bytes whose lower band does not decode (%d)", packet.size(),
                error);
    return Failure(kXunoInconsistentPacket);
  }
  // The reader can count more bytes than it was given. This has to be ruled out before subspan,
  // whose offset must lie within the packet.
  if (stream.BytesUsed() > std::ssize(head)) {
    trace.Debug("xUNO: a lower band that would need %d of the packet's %zu bytes",
                stream.BytesUsed(), head.size());
    return Failure(kXunoInconsistentPacket);
  }
  const auto chunks = ReceivedChunks::Read(packet.subspan(stream.BytesUsed()));
  if (!chunks) return Failure(kXunoInconsistentPacket);

  const bool superWideband = _rates.decoder == SampleRate::k32kHz;
  Frame upper{};
  if (superWideband) {
    // This comes before the loop because a bad upper band must fail the packet while the lower
    // band's filters are still untouched.
    if (const XunoError error = DecodeUpperBand(*chunks, lower.header, redundant, upper)) {
      return Failure(error);
    }
  }

  int samples = 0;
  // An upper band is accepted only beside a single frame, so with several frames `upper` is silent
  // and is not played twice.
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
  // A packet without chunks starts the muting afresh; one whose chunks hold no valid upper band
  // does not.
  if (!chunks.any) _mutedFramesLeft = kSettlingFrames;
  if (chunks.upperBand.empty()) {
    if (chunks.any) trace.Debug("xUNO: no upper band with a valid checksum; it stays silent");
    return kXunoOk;
  }
  if (lowerHeader.Frames() > 1) {
    trace.Debug("xUNO: an upper band beside a lower band of %d frames", lowerHeader.Frames());
    return kXunoInconsistentPacket;
  }

  XunoBitstreamReader stream(chunks.upperBand);
  ReceivedUpperBand band;
  if (const XunoError error = band.Read(stream)) {
    trace.Debug("xUNO: an upper band of %zu bytes that does not decode (%d)",
                chunks.upperBand.size(), error);
    return error;
  }
  // Checked before the estimator and the synthesis filters see anything of this band.
  if (!chunks.UpperBandEndsAfter(stream.BytesUsed())) {
    trace.Debug("xUNO: an upper band of %d bytes whose padding does not fill its %zu",
                stream.BytesUsed(), chunks.upperBand.size());
    return kXunoInconsistentPacket;
  }

  const UpperBandHeader& header = band.model.header;
  if (_rates.encoder == SampleRate::k32kHz) _estimator.OnJitterFlag(header.highJitter);
  out = _upper.decoder.Synthesize(band, redundant);
  // The synthesis above runs even when its output is dropped, as that is what settles the filters.
  // After a packet without chunks, two 12 kHz frames are silent and the third is heard; a 16 kHz
  // frame is heard at once and leaves the count alone.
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
  // Each block of both bands yields twice as many samples, hence the offset of 2 * start. A frame
  // must be a whole number of blocks.
  for (int start = 0; start < kFrameSamples; start += kQmfBandSamples) {
    KavrelSpl_MergeBandsQmf(&low[start], &high[start], speech + 2 * start, _upper.mergeSum.data(),
                            _upper.mergeDifference.data());
  }
}

}  // namespace kavrel::xuno
