#include "codecs/g722/codec.h"

#include <algorithm>
#include <array>

namespace kavrel::g722 {
namespace {

constexpr int kByteBits = 8;
constexpr int kHigherBits = 2;

using Block = std::array<BandSamples, FilterBank::kMaxPairs>;

constexpr uint32_t LowBits(uint32_t value, int count) { return value & ((1U << count) - 1); }

// The bands have one bit less than the audio.
constexpr int16_t ToBandScale(int16_t sample) { return static_cast<int16_t>(sample >> 1); }
constexpr int16_t ToAudioScale(int16_t sample) { return static_cast<int16_t>(sample * 2); }

}  // namespace

Format Format::For(int bitRate, int options) {
  Format format;
  if (bitRate == 48000) format.bitsPerSample = 6;
  if (bitRate == 56000) format.bitsPerSample = 7;
  format.eightK = (options & kOptionEightK) != 0;
  format.packed = (options & kOptionPacked) != 0 && format.bitsPerSample != kByteBits;
  return format;
}

size_t Codec::Encode(std::span<const int16_t> speech, uint8_t* payload) {
  uint8_t* next = payload;
  Block block;
  while (const size_t codes = std::min(speech.size() / SamplesPerCode(), block.size())) {
    const std::span bands(block.data(), codes);
    ToBands(speech.data(), bands);
    for (const BandSamples samples : bands) next = WriteCode(EncodeBands(samples), next);
    speech = speech.subspan(codes * SamplesPerCode());
  }
  return static_cast<size_t>(next - payload);
}

size_t Codec::Decode(std::span<const uint8_t> payload, int16_t* speech) {
  size_t written = 0;
  Block block;
  for (;;) {
    size_t codes = 0;
    uint32_t code = 0;
    while (codes < block.size() && ReadCode(payload, code)) block[codes++] = DecodeBands(code);
    if (codes == 0) return written;
    FromBands({block.data(), codes}, speech + written);
    written += codes * SamplesPerCode();
  }
}

void Codec::ToBands(const int16_t* speech, std::span<BandSamples> bands) {
  if (!_format.ituTestMode && !_format.eightK) {
    _filterBank.Split(speech, bands);
    return;
  }
  for (BandSamples& samples : bands) {
    samples.lower = ToBandScale(*speech++);
    samples.higher = _format.ituTestMode ? ToBandScale(*speech++) : int16_t{0};
  }
}

void Codec::FromBands(std::span<const BandSamples> bands, int16_t* speech) {
  if (!_format.ituTestMode && !_format.eightK) {
    _filterBank.Merge(bands, speech);
    return;
  }
  for (const BandSamples samples : bands) {
    *speech++ = ToAudioScale(samples.lower);
    if (_format.ituTestMode) *speech++ = ToAudioScale(samples.higher);
  }
}

inline uint32_t Codec::EncodeBands(BandSamples bands) {
  const uint32_t lower = _lower.Encode(bands.lower);
  const uint32_t higher = _format.eightK ? HigherBand::kIdleCode : _higher.Encode(bands.higher);
  return (higher << (kByteBits - kHigherBits) | lower) >> (kByteBits - _format.bitsPerSample);
}

inline BandSamples Codec::DecodeBands(uint32_t code) {
  const int lowerBits = _format.bitsPerSample - kHigherBits;
  return {.lower = _lower.Decode(LowBits(code, lowerBits), lowerBits),
          .higher = _format.eightK ? int16_t{0}
                                   : _higher.Decode(LowBits(code >> lowerBits, kHigherBits))};
}

// Returns where the next byte goes.
inline uint8_t* Codec::WriteCode(uint32_t code, uint8_t* payload) {
  if (_format.packed) {
    _bitBuffer |= code << _bitCount;
    _bitCount += _format.bitsPerSample;
    if (_bitCount < kByteBits) return payload;
    code = _bitBuffer;
    _bitBuffer >>= kByteBits;
    _bitCount -= kByteBits;
  }
  *payload = static_cast<uint8_t>(code);
  return payload + 1;
}

// Takes a code off the front of the payload; false when none is left. The code's own bits may have
// others above them.
inline bool Codec::ReadCode(std::span<const uint8_t>& payload, uint32_t& code) {
  const int width = _format.packed ? _format.bitsPerSample : kByteBits;
  if (_bitCount < width) {
    if (payload.empty()) return false;
    _bitBuffer |= uint32_t{payload.front()} << _bitCount;
    _bitCount += kByteBits;
    payload = payload.subspan(1);
  }
  code = _bitBuffer;
  _bitBuffer >>= width;
  _bitCount -= width;
  return true;
}

}  // namespace kavrel::g722
