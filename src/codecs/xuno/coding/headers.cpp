/*
 * Codes the leading fields of both streams with flat distributions, so that each value of a field
 * costs about the same. Write and Read must take the fields in the same order, and Read changes
 * the header only once all its symbols have decoded.
 */
#include "codecs/xuno/coding/headers.h"

#include "signal_processing/table_math.h"

namespace kavrel::xuno {
namespace {

template <size_t Symbols>
constexpr auto kUniformCdf = MakeRoundedTable<uint16_t, Symbols + 1>([](double i) {
  // Three symbols get the edges 0, 21845, 43690 and 65535.
  return i * 65535 / Symbols;
});

/// The symbol is the number of frames; 0 is not used.
constexpr Cdf kFrameCountCdf = kUniformCdf<3>;
constexpr Cdf kBandwidthIndexCdf = kUniformCdf<kBandwidthIndexes>;
constexpr Cdf kFlagCdf = kUniformCdf<2>;

}  // namespace

void LowerBandHeader::Write(XunoBitstream& stream) const {
  stream.Write(Frames(), kFrameCountCdf);
  stream.Write(bandwidthIndex, kBandwidthIndexCdf);
}

XunoError LowerBandHeader::Read(XunoBitstreamReader& stream) {
  const auto frames = stream.ReadFrom(1, kFrameCountCdf);
  if (!frames) return kXunoDamagedFrameLength;
  // Symbol 0 owns a share of the table and decodes normally, so it has to be refused separately.
  if (*frames == 0) return kXunoUnknownFrameLength;
  const auto index = stream.ReadFrom(7, kBandwidthIndexCdf);
  if (!index) return kXunoDamagedBandwidthIndex;
  *this = {*frames * kFrameSamples, *index};
  return kXunoOk;
}

void UpperBandHeader::Write(XunoBitstream& stream) const {
  stream.Write(highJitter, kFlagCdf);
  stream.Write(bandwidth == Bandwidth::k16kHz, kFlagCdf);
}

XunoError UpperBandHeader::Read(XunoBitstreamReader& stream) {
  const auto jitter = stream.ReadFrom(1, kFlagCdf);
  const auto wide = stream.ReadFrom(1, kFlagCdf);
  if (!jitter || !wide) return kXunoDamagedUpperBandHeader;
  *this = {*jitter == 1, *wide == 1 ? Bandwidth::k16kHz : Bandwidth::k12kHz};
  return kXunoOk;
}

}  // namespace kavrel::xuno
