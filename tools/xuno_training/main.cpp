// Trains the tables of the xUNO codec. Each stage runs the codec's own analysis with the tables of
// the stages before it, never with the committed ones, so one run is enough.
#include <fstream>
#include <iostream>
#include <numeric>

#include "codecs/xuno/bands/lower_band_analysis.h"
#include "codecs/xuno/bands/upper_band_analysis.h"
#include "codecs/xuno/coding/spectrum_coding.h"
#include "codecs/xuno/rate_control.h"
#include "support/signals.h"
#include "xuno_training/corpus.h"
#include "xuno_training/table_writer.h"

namespace kavrel::xuno::training {
namespace {

// A scale multiplies a value's deviation from its mean before the transform, and the coefficients
// are then rounded to whole numbers. A scale is thus the inverse of a step: 2.1 means steps of
// about 0.48. The two upper band constants are steps, and are inverted where they are used.
constexpr double kLowLarScale = 2.1;
constexpr double kHighLarScale = 0.45;
constexpr double kLowerGainScale = 4;
constexpr double kUpperLarStep = 0.15;
constexpr double kUpperGainStep = 0.1;
constexpr double kMeanUpperLogGain = -3.3822;

/// The smallest mean log gain that the lower band can code: loud noise at the lowest rate. A gain
/// that is clamped upward inflates the spectrum, while one clamped downward does no harm.
constexpr double kLoudestLogGain = -11.5;

constexpr std::array<int16_t, kReflectionCells> kFirstReflectionLevelsQ15 = {
    -32104, -29007, -23202, -15496, -9279, -2577, 5934, 17535, 24512, 29503, 32104};

/// Calls `visit(analysis, frame, snrDb)` with a fresh analysis for every clip.
template <typename Analysis, typename Visit>
void ForEachFrame(const std::vector<Clip>& clips, Visit visit) {
  // One analysis takes the frames of a clip in their order, so whatever state it keeps carries
  // over between frames but not between clips.
  for (const Clip& clip : clips) {
    Analysis analysis;
    for (const Frame& frame : clip.frames) {
      visit(analysis, frame, TargetSnrDb(clip.rateBps, kFrameSamples));
    }
  }
}

// A round trip through the quantiser, so that later stages train on the values that survive coding
// and not on the exact ones.
ParameterValues Quantized(const TrainedCode& code, const ParameterValues& values) {
  return code.View().Reconstruct(code.View().Quantize(values));
}

// Fits one distribution for the gains, and one for each pair of lag class and lag position. A
// pitch counts only toward its own class, so every class must occur in the corpus for its
// distribution to be defined.
void TrainPitch(const std::vector<CodedPitch>& pitches, TrainedTables& tables) {
  Histogram gains(kPitchGainSymbols);
  for (const CodedPitch& pitch : pitches) gains.Add(pitch.gainIndex);
  tables.pitchGains = gains.Cdf();

  for (int lagClass = 0; lagClass < kLagClasses; ++lagClass) {
    for (int k = 0; k < kPitchSubFrames; ++k) {
      const int symbols = LagSymbolCount(lagClass, k);
      Histogram lags(symbols);
      for (const CodedPitch& pitch : pitches) {
        if (pitch.LagClass() == lagClass) lags.Add(pitch.lagSymbols[k]);
      }
      // The mean lag must not learn the few voices that make up most of the corpus.
      if (k == 0) lags.Smooth(symbols * symbols / 400);
      tables.pitchLags[lagClass][k] = lags.Cdf();
    }
  }
}

// Each fit reads what the ones before it have set: the basis needs the means, the alphabets need
// the basis, and the distributions and levels need the alphabets. The order must not change.
TrainedCode TrainLowerShape(const Observations& lars) {
  TrainedCode code{.across = ReversedDct(kSubBlocks)};
  code.scales.assign(kLowOrder, kLowLarScale);
  // Growing the vector leaves the first kLowOrder scales alone and fills only the new entries.
  code.scales.resize(kLowOrder + kHighOrder, kHighLarScale);
  code.FitMeans(lars, kSubBlocks);
  code.FitWithin(lars);
  code.FitSymbolCounts(lars);
  code.FitZeroSymbols(lars);
  code.FitCdfs(lars);
  code.FitLevels(lars);
  return code;
}

// The alphabets are given here, not fitted, and the means are moved so that the loudest codable
// sound lands on the last symbol of the last alphabet.
TrainedCode TrainLowerGain(const Observations& logGains) {
  // The signs turn the longer side of each alphabet toward loud, low and sudden sounds.
  const double half = std::sqrt(0.5);
  TrainedCode code{.scales = {kLowerGainScale, kLowerGainScale},
                   .within = {half, -half, -half, -half},
                   .across = ReversedDct(kSubBlocks),
                   .symbolCounts = {7, 13, 9, 15, 11, 20, 13, 32, 23, 57, 53, 139},
                   .zeroSymbols = {3, 6, 4, 6, 6, 9, 5, 16, 11, 34, 32, 47}};
  code.FitMeans(logGains, kSubBlocks);

  const auto size = static_cast<double>(code.means.size());
  // The symbols above zero in the alphabet of the last coefficient, which carries the overall
  // level: 139 - 1 - 47 = 91. Its negative sign makes a smaller log gain, and so a louder sound, a
  // higher symbol.
  const int loudSteps = code.symbolCounts.back() - 1 - code.zeroSymbols.back();
  // The bases are orthonormal, so an equal change in all 12 log gains moves the last coefficient
  // by the square root of 12 times the scale. That gives -11.5 + 91 / (4 * 3.464), or about -4.93,
  // as the average of the means.
  const double centre = kLoudestLogGain + loudSteps / (kLowerGainScale * std::sqrt(size));
  const double shift = centre - std::accumulate(code.means.begin(), code.means.end(), 0.0) / size;
  // An equal shift keeps the fitted differences between the means. It must come before the fits
  // below, which quantise relative to the means.
  for (double& mean : code.means) mean += shift;
  code.FitCdfs(logGains);
  code.FitLevels(logGains);
  return code;
}

// Collects pitch, shapes and gains in a single pass over the clips, all of them before
// quantisation, and then fits each code on its own.
void TrainLowerBand(const Corpus& corpus, TrainedTables& tables) {
  std::vector<CodedPitch> pitches;
  Observations lars;
  Observations logGains;
  ForEachFrame<LowerBandAnalysis>(corpus.lowerBand, [&](auto& analysis, auto& frame, double snrDb) {
    const auto parameters = analysis.Analyze(frame, snrDb);
    pitches.push_back(parameters.pitch);
    lars.push_back(LarsOf(parameters.filters));
    logGains.push_back(LogGainsOf(parameters.filters));
  });
  std::cout << "Lower band: " << lars.size() << " frames\n";
  TrainPitch(pitches, tables);
  tables.lowerShape = TrainLowerShape(lars);
  tables.lowerGain = TrainLowerGain(logGains);
}

/// `code` has its alphabets' sizes and its matrix across the vectors.
TrainedCode TrainUpperShape(const Corpus& corpus, Bandwidth bandwidth, const UpperLars& mean,
                            TrainedCode code) {
  Observations lars;
  ForEachFrame<UpperBandAnalysis>(corpus.upperBand, [&](auto& analysis, auto& frame, double) {
    lars.push_back(analysis.Analyze(frame, bandwidth));
  });
  code.scales.assign(kUpperOrder, 1 / kUpperLarStep);
  // Repeats the one mean vector for every vector of the frame. The number of alphabets gives the
  // total length, so the caller must have set them.
  for (size_t i = 0; i < code.symbolCounts.size(); ++i) code.means.push_back(mean[i % kUpperOrder]);
  code.FitWithin(lars);
  // Fitting appends to the list, so it may run only when the caller has left it empty, as for 16
  // kHz.
  if (code.zeroSymbols.empty()) code.FitZeroSymbols(lars);
  code.FitCdfs(lars);
  return code;
}

/// Calls `visit(analysis, filters, bandwidth)`, with quantised shapes, at both bandwidths.
template <typename Visit>
void ForEachUpperModel(const Corpus& corpus, const TrainedTables& tables, Visit visit) {
  // Every clip is visited once per bandwidth, so both upper shapes must be trained before this is
  // called.
  for (const Bandwidth bandwidth : {Bandwidth::k12kHz, Bandwidth::k16kHz}) {
    const auto& shape = bandwidth == Bandwidth::k12kHz ? tables.upperShape12 : tables.upperShape16;
    ForEachFrame<UpperBandAnalysis>(corpus.upperBand, [&](auto& analysis, auto& frame, double snr) {
      auto filters =
          UpperFiltersFrom(Quantized(shape, analysis.Analyze(frame, bandwidth)), bandwidth);
      // The gains are set on filters built from the quantised shape, so they belong to the filters
      // that the codec will really use.
      analysis.SetGains(snr, filters);
      visit(analysis, filters, bandwidth);
    });
  }
}

// Trains both shapes first, because the gains are observed through ForEachUpperModel, which
// quantises with them. One gain code then serves both bandwidths.
void TrainUpperBand(const Corpus& corpus, TrainedTables& tables) {
  tables.upperShape12 = TrainUpperShape(corpus, Bandwidth::k12kHz, kMeanUpperLars12,
                                        {.across = {0.7065, -0.7077, -0.7077, -0.7065},
                                         .symbolCounts = {13, 15, 19, 27, 19, 24, 32, 48},
                                         .zeroSymbols = {6, 7, 9, 12, 9, 11, 15, 23}});
  tables.upperShape16 = TrainUpperShape(
      corpus, Bandwidth::k16kHz, kMeanUpperLars16,
      {.across = ReversedDct(4),
       .symbolCounts = {13, 15, 17, 29, 15, 16, 20, 35, 20, 20, 27, 54, 25, 27, 33, 70}});

  Observations logGains;
  ForEachUpperModel(corpus, tables, [&](auto&, auto& filters, Bandwidth bandwidth) {
    // Each half is an observation of its own, which is why the matrix across the vectors is just
    // {1}.
    for (int h = 0; h < UpperHalves(bandwidth); ++h) logGains.push_back(LogGainsOf(filters[h]));
  });
  std::cout << "Upper band: " << logGains.size() << " sets of gains\n";

  // The squares add up to 1. WithFirstColumn relies on that, since it scales the other columns to
  // unit length but not this one.
  constexpr double kFirstColumn[] = {-0.15086, 0.32787, 0.36722, 0.50461, 0.55927, 0.40923};
  tables.upperGain = {.scales = std::vector(kSubBlocks, 1 / kUpperGainStep),
                      .means = std::vector(kSubBlocks, kMeanUpperLogGain),
                      .within = WithFirstColumn(ReversedDct(kSubBlocks), kFirstColumn),
                      .across = {1},
                      .symbolCounts = {17, 20, 25, 45, 77, 170},
                      .zeroSymbols = {8, 10, 12, 22, 30, 127}};
  // Only the distributions are left to fit, and the levels stay empty, as in the upper shapes.
  tables.upperGain.FitCdfs(logGains);
}

// Whitens every frame with fully quantised filters, quantises the spectrum, and fits reflections
// to the resulting powers. It therefore needs the tables of both bands to be complete.
std::vector<ReflectionsQ15> ObserveEnvelopes(const Corpus& corpus, const TrainedTables& tables) {
  std::vector<ReflectionsQ15> envelopes;
  // The fixed seed keeps runs alike, but each spectrum takes the next value, so the order of the
  // passes below affects the result.
  test::Random seeds(2);
  const auto observe = [&](const SpectrumQ7& spectrum, SpectrumFormat format) {
    envelopes.push_back(FitReflections(QuantizeSpectrum(spectrum, format, seeds.Next()).powers));
  };

  ForEachFrame<LowerBandAnalysis>(corpus.lowerBand, [&](auto& analysis, auto& frame, double snrDb) {
    const auto parameters = analysis.Analyze(frame, snrDb);
    const auto filters =
        LowerFiltersFrom(Quantized(tables.lowerShape, LarsOf(parameters.filters)),
                         Quantized(tables.lowerGain, LogGainsOf(parameters.filters)));
    observe(analysis.Whiten(parameters.pitch, filters),
            {Bandwidth::k8kHz, parameters.pitch.MeanGainQ12()});
  });
  ForEachUpperModel(corpus, tables, [&](auto& analysis, auto& filters, Bandwidth bandwidth) {
    // The visitor gets filters whose shapes are quantised but whose gains are not yet, so the
    // gains follow here, before the whitening.
    for (auto& half : filters) SetLogGains(Quantized(tables.upperGain, LogGainsOf(half)), half);
    observe(analysis.Whiten(filters), {bandwidth});
  });
  return envelopes;
}

// For each reflection, counts how often every cell is hit and averages the values that fall into
// it.
EnvelopeTables TrainEnvelope(const std::vector<ReflectionsQ15>& envelopes) {
  EnvelopeTables tables{};
  for (int i = 0; i < kEnvelopeOrder; ++i) {
    Histogram histogram(kReflectionCells);
    std::vector<Centroid> cells;
    for (int cell = 0; cell < kReflectionCells; ++cell) {
      // Starts from the middle of the cell, so a cell that is never hit still gets a sensible
      // level. The boundaries need one entry more than there are cells.
      cells.emplace_back(0.5 *
                         (kReflectionBoundariesQ15[cell] + kReflectionBoundariesQ15[cell + 1]));
    }
    for (const ReflectionsQ15& reflections : envelopes) {
      const int cell = ReflectionCell(reflections[i]);
      histogram.Add(cell);
      cells[cell].Add(reflections[i]);
    }
    std::ranges::copy(histogram.Cdf(), tables.cdfs[i].begin());
    std::ranges::transform(cells, tables.levelsQ15[i].begin(),
                           [](const Centroid& cell) { return Nearest(cell.Mean()); });
  }
  // Replaces the trained levels of the first reflection with fixed ones, and so must follow the
  // loop. Its trained distribution stays.
  tables.levelsQ15[0] = kFirstReflectionLevelsQ15;
  return tables;
}

TrainedTables Train(const Corpus& corpus) {
  TrainedTables tables;
  TrainLowerBand(corpus, tables);
  TrainUpperBand(corpus, tables);
  tables.envelope = TrainEnvelope(ObserveEnvelopes(corpus, tables));
  return tables;
}

}  // namespace
}  // namespace kavrel::xuno::training

int main(int argc, char** argv) {
  namespace training = kavrel::xuno::training;
  if (argc != 2) {
    std::cerr << "Usage: xuno_training OUTPUT.cpp\n";
    return 2;
  }
  try {
    // The whole training ends before the file is opened, so a failure in it leaves an existing
    // output untouched.
    const std::string text = training::SourceText(training::Train(training::LoadCorpus()));
    std::ofstream file;
    // Set before opening, so that a failed open throws as well and ends in the handler below.
    file.exceptions(std::ios::failbit | std::ios::badbit);
    file.open(argv[1]);
    file << text;
    // Closed by hand because a destructor would swallow an error from the last flush.
    file.close();
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  return 0;
}
