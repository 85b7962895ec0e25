// From blocks of speech to packets.
#include "codecs/xuno/encoder.h"

#include "codecs/xuno/packet.h"

namespace kavrel::xuno {
namespace {

/// The tiny offsets keep silence from being exactly zero, where the filters would turn denormal.
Block ToBlock(const int16_t* samples) {
  Block block;
  std::copy_n(samples, kBlockSamples, block.begin());
  block[0] += 0.0012345533f;
  block[1] -= 0.0020432423f;
  block[2] += 0.0019085496f;
  block[9] += 0.0018485488f;
  return block;
}

PacketParts PartsOf(const XunoBitstream& lower, const std::optional<XunoBitstream>& upper) {
  return {lower.Bytes(), upper ? upper->Bytes() : std::span<const uint8_t>()};
}

/// A recoded stream can grow a little with its new dither; then the upper band gives way.
int WriteRecoded(const XunoBitstream& lower, const std::optional<XunoBitstream>& upper,
                 std::span<uint8_t> packet) {
  PacketParts parts = PartsOf(lower, upper);
  if (parts.UnpaddedBytes() > std::ssize(packet)) parts.upperBand = {};
  return parts.Write(packet);
}

}  // namespace

int Encoder::Encode(const int16_t* speech, std::span<uint8_t> packet) {
  const Block block = TakeInput(speech);
  if (_adaptive && _lower.Collected() == 0) FollowEstimator();

  XunoBandwidthEstimator::Report report;
  if (_lower.Collected() + kBlockSamples == kFrameSamples) {
    report = _estimator.NextReport(_rates.decoder);
  }
  const LowerBandEncoder::Result result = _lower.Encode(block, report.bandwidthIndex);
  if (result == LowerBandEncoder::Result::kNoPacket) return 0;
  if (result == LowerBandEncoder::Result::kLimitNotMet) return -1;

  const auto upper = EncodeUpperBand(report.highJitter);
  const PacketParts parts = PartsOf(_lower.Stream(), upper);
  return parts.Write(packet, MinPacketBytes(parts.UnpaddedBytes()));
}

// The upper band is collected even while it is not coded, so it is in step when it is wanted.
Block Encoder::TakeInput(const int16_t* speech) {
  if (!IsSuperWideband()) return ToBlock(speech);

  std::array<int16_t, kBlockSamples> low;
  std::array<int16_t, kBlockSamples> high;
  KavrelSpl_SplitBandsQmf(speech, low.data(), high.data(), _upper.splitOdd.data(),
                          _upper.splitEven.data());
  std::ranges::copy(ToBlock(high.data()),
                    _upper.input.begin() + _lower.Collected() % kFrameSamples);
  return ToBlock(low.data());
}

// A 60 ms packet that was under way when the bandwidth was raised cannot take an upper band.
bool Encoder::CodesUpperBand() const {
  return IsSuperWideband() && _bandwidth != Bandwidth::k8kHz && _lower.Header().Frames() == 1;
}

std::optional<XunoBitstream> Encoder::EncodeUpperBand(bool highJitter) {
  if (!CodesUpperBand()) {
    _upper.encoder.Skip();
    return std::nullopt;
  }
  const int roomBytes = _upper.packetLimitBytes - _lower.Stream().Size() - kUpperBandFramingBytes;
  return _upper.encoder.Encode(_upper.input, {highJitter, _bandwidth}, _upper.rateBps, roomBytes);
}

int Encoder::MinPacketBytes(int packetBytes) {
  const int samples = _lower.Header().packetSamples;
  if (!_adaptive) {
    _rateModel.CountUnpadded(packetBytes, samples, _fixedRateBps);
    return 0;
  }
  const int wanted = _rateModel.MinBytes(packetBytes, samples, _estimator.SendRateBps(),
                                         _estimator.SendMaxDelayMs(), _bandwidth);
  return std::min(wanted,
                  CodesUpperBand() ? _upper.packetLimitBytes : _lower.settings.LimitBytes(samples));
}

int Encoder::RedundantPayload(std::span<uint8_t> packet) const {
  const auto lower = _lower.Recode(_lower.Header().bandwidthIndex, kRedundantLowerScale);
  if (!lower) return -1;
  const UpperBandHeader* header = _upper.encoder.StoredHeader();
  return WriteRecoded(
      *lower, header ? _upper.encoder.Recode(header->highJitter, 1, true) : std::nullopt, packet);
}

int Encoder::Recode(int bandwidthIndex, int jitterFlag, int rateBps, bool redundant,
                    std::span<uint8_t> packet) const {
  const auto split = AllocateRate(std::min(_estimator.SendRateBps(), rateBps));
  if (!split) return -1;
  const UpperBandHeader* header = _upper.encoder.StoredHeader();
  const bool withUpperBand = header && split->bandwidth != Bandwidth::k8kHz;
  if (withUpperBand && (jitterFlag < 0 || jitterFlag > 1)) return -1;

  // A spectrum of the whole upper band cannot be cut down to its first half.
  if (withUpperBand && header->bandwidth > split->bandwidth) return -1;

  const double lowerScale =
      ScaleBetweenRates(_lower.settings.rateBps, split->lowerBps, _lower.Header().packetSamples);
  const auto lower =
      _lower.Recode(bandwidthIndex, redundant ? lowerScale * kRedundantLowerScale : lowerScale);
  if (!lower) return -1;
  if (!withUpperBand) return WriteRecoded(*lower, std::nullopt, packet);

  const double upperScale = ScaleBetweenRates(_upper.rateBps, split->upperBps, kFrameSamples);
  return WriteRecoded(*lower, _upper.encoder.Recode(jitterFlag == 1, upperScale, redundant),
                      packet);
}

}  // namespace kavrel::xuno
