/*
 * Lists the codecs that a call can send and scores how much of one signal is found in another. For
 * the score, both signals are filtered and brought to 8000 Hz, and one overall delay is found.
 * Each quarter second of the first is then sought near that delay, and the correlations are
 * averaged by energy, so that quiet pieces hardly count.
 */
#include "system/listening.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <string_view>

#include "support/measures.h"

namespace kavrel::test {
namespace {

constexpr int kBandRateHz = 8000;

double Dot(SampleView a, SampleView b) {
  return std::inner_product(a.begin(), a.end(), b.begin(), 0.0);
}

/// The highest correlation of `piece` with any stretch of `signal`.
double BestMatch(SampleView piece, SampleView signal) {
  if (signal.size() < piece.size()) return 0;
  const size_t delay = BestDelay(piece, signal, signal.size() - piece.size());
  const SampleView match = signal.subspan(delay, piece.size());
  // The added 1 keeps silence from dividing by zero; the result is then 0.
  return Dot(piece, match) / std::sqrt(Dot(piece, piece) * Dot(match, match) + 1);
}

/// Stresses the middle of the telephone band, which every codec carries and where the engine's
/// high-pass filter no longer shifts the phase. The result is at kBandRateHz.
Samples MidBand(SampleView signal, int rateHz) {
  // The step of a one-pole low-pass: at 8000 Hz, a corner of 400 Hz gives about 0.27 and one of
  // 2000 Hz about 0.79.
  const auto smoothing = [&](double cornerHz) {
    return 1 - std::exp(-2 * std::numbers::pi * cornerHz / rateHz);
  };
  const double lowStep = smoothing(400);
  const double highStep = smoothing(2000);
  Samples band(signal.begin(), signal.end());
  for (int order = 0; order < 2; ++order) {
    double bass = 0;
    double smooth = 0;
    for (int16_t& sample : band) {
      bass += lowStep * (sample - bass);
      smooth += highStep * (sample - bass - smooth);
      sample = ToSample(smooth);
    }
  }
  const size_t stride = rateHz / kBandRateHz;
  // Works in place because the read index is never behind the write index. At 16000 Hz the stride
  // is 2.
  for (size_t i = 0; i < band.size() / stride; ++i) band[i] = band[i * stride];
  band.resize(band.size() / stride);
  return band;
}

}  // namespace

std::vector<CodecInst> SendCodecs(const TestEngine& engine) {
  std::vector<CodecInst> codecs(engine.codec.NumOfCodecs());
  for (int index = 0; index < std::ssize(codecs); ++index) {
    engine.Must(engine.codec.GetCodec(index, codecs[index]));
  }
  // Comfort noise, events and redundancy have no rate of their own.
  std::erase_if(codecs, [](const CodecInst& codec) { return codec.rate == 0; });
  return codecs;
}

std::string NameOf(const CodecInst& codec) {
  return std::string(codec.plname) + "/" + std::to_string(codec.plfreq);
}

int RtpClockHz(const CodecInst& codec) {
  return std::string_view(codec.plname) == "G722" ? codec.plfreq / 2 : codec.plfreq;
}

double Likeness(SampleView said, SampleView heard, int rateHz) {
  const Samples saidBand = MidBand(said, rateHz);
  const Samples heardBand = MidBand(heard, rateHz);
  said = saidBand;
  heard = heardBand;

  constexpr size_t kPiece = kBandRateHz / 4;
  constexpr size_t kReach = kBandRateHz / 4;  // To either side of the overall delay.
  const size_t overallDelay = BestDelay(said, heard, heard.size());
  double matched = 0;
  double total = 0;
  for (size_t at = 0; at + kPiece <= said.size(); at += kPiece) {
    const SampleView piece = said.subspan(at, kPiece);
    // With an overall delay of 800, the piece at 4000 is sought from 2800 to 8800.
    const size_t end = std::min(at + overallDelay + kPiece + kReach, heard.size());
    // The maximum is taken first because the unsigned difference would wrap near the start. The
    // minimum leaves an empty window, which scores 0, once `heard` has run out.
    const size_t begin = std::min(std::max(at + overallDelay, kReach) - kReach, end);
    const double energy = Dot(piece, piece);
    matched += energy * BestMatch(piece, heard.subspan(begin, end - begin));
    total += energy;
  }
  return matched / total;
}

void Append(Samples& signal, SampleView more) {
  signal.insert(signal.end(), more.begin(), more.end());
}

}  // namespace kavrel::test
