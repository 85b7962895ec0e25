/*
 * Gathers speech from three installed sound directories and turns it into clips of whole frames,
 * each with a randomly drawn rate. LoadCorpus picks files by a fixed step, decodes them and has
 * Conditions set gain and noise before the samples are cut into frames. G.722 and WAV recordings
 * feed only the lower band, while Ogg ones are split to feed both. One seeded generator serves the
 * whole run, so adding or reordering recordings changes the conditions of those after them.
 */
#include "xuno_training/corpus.h"

#include <filesystem>
#include <string>

#include "codecs/g722/g722.h"
#include "platform/owned.h"
#include "signal_processing/resampling/half_band.h"
#include "support/command.h"
#include "support/files.h"
#include "support/speech.h"

namespace kavrel::xuno::training {
namespace {

using test::Samples;

// The steps through each set, which give the many voices of the small sets a fair share.
constexpr size_t kPromptStep = 8;
constexpr size_t kSyllableStep = 3;
constexpr int kReaderRepeats = 4;

// Sorts the paths first, since a directory iterator gives them in no defined order. A step of 3
// over 7 files takes those at 0, 3 and 6. A missing directory throws, but one without matching
// files gives an empty list.
std::vector<std::string> EveryNthFile(const char* directory, const char* extension, size_t step) {
  std::vector<std::string> all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    if (entry.path().extension() == extension) all.push_back(entry.path());
  }
  std::ranges::sort(all);
  std::vector<std::string> chosen;
  for (size_t i = 0; i < all.size(); i += step) chosen.push_back(all[i]);
  return chosen;
}

Samples ReadG722(const std::string& path) {
  G722Inst* instance = nullptr;
  if (KavrelG722_CreateDecoder(&instance) < 0) throw std::bad_alloc();
  const Owned<G722Inst, &KavrelG722_FreeDecoder> decoder(instance);
  // A new instance always starts from its defaults.
  static_cast<void>(KavrelG722_DecoderInit(instance));

  const test::Bytes bytes = test::ReadFile(path);
  Samples samples(2 * bytes.size());
  int16_t type = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Each byte holds two whole samples.
    static_cast<void>(KavrelG722_Decode(instance, &bytes[i], 1, &samples[2 * i], &type));
  }
  return samples;
}

Samples ReadOggAt32kHz(const std::string& path) {
  // Dither is off (-D), so a file gives the same samples every time, and the volume of 0.7 leaves
  // headroom for overshoots in the resampling.
  const std::string pcm = test::RunCommand(
      "sox -D -V1 '" + path + "' -t raw -e signed -b 16 -L - remix 1 vol 0.7 rate 32k");
  return test::FromPcm(test::Bytes(pcm.begin(), pcm.end()));
}

/// Gives each recording its own level, noise floor and rates.
class Conditions {
 public:
  Samples Applied(const Samples& recording) {
    // Starts at 1 so that a silent or empty recording does not divide by zero below.
    int peak = 1;
    for (const int sample : recording) peak = std::max(peak, std::abs(sample));
    // The first term would bring the peak to full scale, and the draw then takes it 1 to 24 dB
    // below. A peak of 3277 and a draw of 6 give about 20 - 6 = 14 dB.
    const double gainDb = 20 * std::log10(32767.0 / peak) - _random.Between(1, 24);
    const double noiseRms = _random.Chance(0.5) ? 0.5 : _random.Between(1, 20);
    return test::Mixed(test::Scaled(recording, gainDb),
                       test::WhiteNoise(_random.Next(), recording.size(), noiseRms));
  }

  Clip LowerBand(const Samples& band) { return {Frames(band), _random.Between(10000, 32000)}; }
  Clip UpperBand(const Samples& band) { return {Frames(band), _random.Between(25000, 32000)}; }

 private:
  static std::vector<Frame> Frames(const Samples& band) {
    // The integer division drops a partial frame at the end.
    std::vector<Frame> frames(band.size() / kFrameSamples);
    for (size_t i = 0; i < frames.size(); ++i) {
      std::copy_n(&band[i * kFrameSamples], kFrameSamples, frames[i].begin());
    }
    return frames;
  }

  test::Random _random{1};
};

std::array<Samples, 2> SplitAt8kHz(const Samples& signal) {
  // Rounds down to whole filter blocks, each of which takes twice as many input samples as it
  // gives per band.
  const size_t length = signal.size() / (2 * kQmfBandSamples) * kQmfBandSamples;
  std::array<Samples, 2> bands = {Samples(length), Samples(length)};
  // The filter states carry over from block to block, so they must outlive the loop.
  QmfFilterState odd{};
  QmfFilterState even{};
  for (size_t i = 0; i < length; i += kQmfBandSamples) {
    KavrelSpl_SplitBandsQmf(&signal[2 * i], &bands[0][i], &bands[1][i], odd.data(), even.data());
  }
  return bands;
}

}  // namespace

Corpus LoadCorpus() {
  Corpus corpus;
  Conditions conditions;
  const auto addWideband = [&](const Samples& recording) {
    corpus.lowerBand.push_back(conditions.LowerBand(conditions.Applied(recording)));
  };

  for (const auto& path : EveryNthFile("/usr/share/asterisk/sounds", ".g722", kPromptStep)) {
    addWideband(ReadG722(path));
  }
  for (const auto& path : EveryNthFile("/usr/share/pocketsphinx/test/data", ".wav", 1)) {
    // Every repeat draws a new level, noise and rate, so the copies differ.
    for (int i = 0; i < kReaderRepeats; ++i) addWideband(test::ReadWav(path).samples);
  }
  for (const auto& path : EveryNthFile("/usr/share/klettres", ".ogg", kSyllableStep)) {
    // The conditions come before the split, so both bands share one gain and one noise signal.
    // Only the rates are drawn separately.
    const auto bands = SplitAt8kHz(conditions.Applied(ReadOggAt32kHz(path)));
    corpus.lowerBand.push_back(conditions.LowerBand(bands[0]));
    corpus.upperBand.push_back(conditions.UpperBand(bands[1]));
  }
  return corpus;
}

}  // namespace kavrel::xuno::training
