#include "codecs/g711/g711.h"

#include <algorithm>
#include <array>
#include <bit>

#include "codecs/decoded_speech.h"
#include "signal_processing/version.h"

namespace kavrel {
namespace {

// A code is a sign bit, a 3-bit segment and a 4-bit step, with some bits inverted for the line.
constexpr int kPositive = 0x80;
constexpr int kALawInversion = 0x55;
constexpr int kULawInversion = 0x7F;

// Added to a mu-law magnitude, it puts the segment boundaries on powers of two.
constexpr int kULawBias = 132;

// The one's complement, so that -1 mirrors 0 and -32768 mirrors 32767.
constexpr int Magnitude(int sample) { return sample < 0 ? ~sample : sample; }

constexpr int SegmentOf(int magnitude) {
  return 24 - std::countl_zero(static_cast<uint32_t>(magnitude | 0xFF));
}

constexpr uint8_t MakeCode(int sample, int segment, int step, int inversion) {
  return static_cast<uint8_t>(((sample < 0 ? 0 : kPositive) | segment << 4 | (step & 0x0F)) ^
                              inversion);
}

constexpr uint8_t EncodeALaw(int16_t sample) {
  const int magnitude = Magnitude(sample);
  const int segment = SegmentOf(magnitude);
  // The first two segments have the same step size.
  return MakeCode(sample, segment, magnitude >> (std::max(segment, 1) + 3), kALawInversion);
}

constexpr uint8_t EncodeULaw(int16_t sample) {
  const int biased = std::min(Magnitude(sample) + kULawBias, int{INT16_MAX});
  const int segment = SegmentOf(biased);
  return MakeCode(sample, segment, biased >> (segment + 3), kULawInversion);
}

constexpr int ALawMagnitude(int segment, int step) {
  const int middleOfStep = (step << 4) + 8;
  return segment == 0 ? middleOfStep : (middleOfStep + 0x100) << (segment - 1);
}

constexpr int ULawMagnitude(int segment, int step) {
  return (((step << 3) + kULawBias) << segment) - kULawBias;
}

using DecodingTable = std::array<int16_t, 256>;

constexpr DecodingTable MakeDecodingTable(int (*magnitudeOf)(int, int), int inversion) {
  DecodingTable table{};
  for (size_t code = 0; code < table.size(); ++code) {
    const int bits = static_cast<int>(code) ^ inversion;
    const int magnitude = magnitudeOf((bits >> 4) & 7, bits & 0x0F);
    table[code] = static_cast<int16_t>((bits & kPositive) != 0 ? magnitude : -magnitude);
  }
  return table;
}

constexpr DecodingTable kALawSamples = MakeDecodingTable(ALawMagnitude, kALawInversion);
constexpr DecodingTable kULawSamples = MakeDecodingTable(ULawMagnitude, kULawInversion);

template <uint8_t (*EncodeSample)(int16_t)>
int16_t Encode(const int16_t* samples, int16_t count, uint8_t* codes) {
  if (count < 0) return -1;
  for (int i = 0; i < count; ++i) codes[i] = EncodeSample(samples[i]);
  if (count % 2 != 0) codes[count] = 0;
  return count;
}

int16_t Decode(const DecodingTable& table, const uint8_t* codes, int16_t count, int16_t* samples,
               int16_t* speechType) {
  if (count < 0) return -1;
  for (int i = 0; i < count; ++i) samples[i] = table[codes[i]];
  *speechType = kDecodedNormalSpeech;
  return count;
}

}  // namespace

int16_t KavrelG711_EncodeALaw(void* /*state*/, const int16_t* samples, int16_t count,
                              uint8_t* codes) {
  return Encode<EncodeALaw>(samples, count, codes);
}

int16_t KavrelG711_EncodeULaw(void* /*state*/, const int16_t* samples, int16_t count,
                              uint8_t* codes) {
  return Encode<EncodeULaw>(samples, count, codes);
}

int16_t KavrelG711_DecodeALaw(void* /*state*/, const uint8_t* codes, int16_t count,
                              int16_t* samples, int16_t* speechType) {
  return Decode(kALawSamples, codes, count, samples, speechType);
}

int16_t KavrelG711_DecodeULaw(void* /*state*/, const uint8_t* codes, int16_t count,
                              int16_t* samples, int16_t* speechType) {
  return Decode(kULawSamples, codes, count, samples, speechType);
}

int16_t KavrelG711_Version(char* buffer, int16_t length) {
  CopyTextPadded("2.0.0", buffer, length);
  return 0;
}

}  // namespace kavrel
