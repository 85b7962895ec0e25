/*
 * Runs the echo canceller block by block. ProcessFrame delays the far end through a ring and lets
 * the framer cut the frames into blocks for ProcessBlock. There the filter's echo estimate is
 * subtracted in the time domain, the error trains the filter, and the coherences of the windowed
 * spectra yield the gains. The scaled spectrum, with comfort noise added, returns to samples by
 * overlap-add, one block late. Most steps keep state from block to block, so each has to run
 * exactly once per block and in this order.
 */
#include "audio_processing/aec/core.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "audio_processing/aec/lanes.h"
#include "audio_processing/utility/float_samples.h"
#include "audio_processing/utility/library.h"
#include "audio_processing/utility/slide_in.h"

namespace kavrel::aec {
namespace {

constexpr int kNarrowbandAlignmentBlocks = 10;  // The echo's delay is looked up every 80 ms.
constexpr float kHighBandNoiseScale = 0.4F;

// As apm::ToSample, eight samples at a time: clamped, then truncated.
Block ToBlock(const FloatBlock& samples) {
  // Clamping has to precede the conversion: _mm_cvttps_epi32 turns values beyond the 32-bit range,
  // such as 3e9, into the lowest integer, which would end up as -32768 instead of 32767.
  // Truncation goes towards zero, so -1.9 becomes -1.
  const __m128 lowest = _mm_set1_ps(-32768.0F);
  const __m128 highest = _mm_set1_ps(32767.0F);
  const auto clamped = [&](size_t i) {
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(&samples[i]), lowest), highest));
  };
  Block block;
  for (size_t i = 0; i < kBlockSize; i += 8) {
    const __m128i eight = _mm_packs_epi32(clamped(i), clamped(i + 4));
    std::memcpy(&block[i], &eight, sizeof(eight));
  }
  return block;
}

Spectrum Scaled(const Spectrum& spectrum, const Bins& gains) {
  Spectrum scaled;
  for (size_t bin = 0; bin < kBins; ++bin) {
    scaled.re[bin] = spectrum.re[bin] * gains[bin];
    scaled.im[bin] = spectrum.im[bin] * gains[bin];
  }
  return scaled;
}

}  // namespace

// The filter, the coherence, the suppressor and the comfort noise are initialised from _narrowband
// in the class definition, so it must stay declared ahead of them.
KavrelAecCore::KavrelAecCore(int sampleRateHz)
    : _narrowband(sampleRateHz == apm::kNarrowbandRateHz),
      _hasHighBand(sampleRateHz == apm::kSplitBandRateHz) {}

void KavrelAecCore::EnableMetrics(bool enable) {
  _metricsEnabled = enable;
  // This also clears metrics that were already enabled.
  if (enable) {
    _metrics = {};
  }
}

void KavrelAecCore::ProcessFrame(const apm::Frame& farEnd, const BandPointers& bands,
                                 int knownDelay) {
  const apm::Frame delayed = DelayFarEnd(farEnd, knownDelay);
  _framer.Process(
      {delayed.data(), bands.in, bands.inHigh}, {bands.out, bands.outHigh},
      [this](const Framer::InputBlocks& in, Framer::OutputBlocks& out) { ProcessBlock(in, out); });
}

apm::Frame KavrelAecCore::DelayFarEnd(const apm::Frame& farEnd, int delay) {
  constexpr size_t kSize = kFarHistorySamples;
  // From write position 40, a delay of 100 gives (40 + 3072 - 100) % 3072 = 3012: 60 samples come
  // from the end of the ring and 20 from its front. The delay must not be negative, and beyond
  // 3072 - 80 the read would run into the frame written below.
  const size_t readPos = (_farWritePos + kSize - static_cast<size_t>(delay) % kSize) % kSize;
  // The ring is no multiple of the frame, so a frame can straddle its end. Writing comes before
  // reading, so that a delay of 0 returns the new frame itself.
  const size_t written = std::min(farEnd.size(), kSize - _farWritePos);
  std::copy_n(farEnd.begin(), written, _farHistory.begin() + _farWritePos);
  std::copy(farEnd.begin() + written, farEnd.end(), _farHistory.begin());
  _farWritePos = (_farWritePos + farEnd.size()) % kSize;

  apm::Frame delayed;
  const size_t read = std::min(delayed.size(), kSize - readPos);
  std::copy_n(_farHistory.begin() + readPos, read, delayed.begin());
  std::copy_n(_farHistory.begin(), delayed.size() - read, delayed.begin() + read);
  return delayed;
}

void KavrelAecCore::ProcessBlock(const Framer::InputBlocks& in, Framer::OutputBlocks& out) {
  const auto& [farBlock, nearBlock, highBlock] = in;
  auto& [outBlock, outHighBlock] = out;

  apm::SlideIn(_farEnd, farBlock);
  apm::SlideIn(_nearEnd, nearBlock);
  const auto [farEnd, windowedFarEnd, nearEnd, windowedNearEnd] = AnalyseFarAndNear();
  _comfortNoise.TrackNoise(nearEnd);

  const FloatBlock echo = _filter.EstimateEcho(farEnd);
  FloatBlock errorBlock;
  for (size_t i = 0; i < kBlockSize; ++i) {
    errorBlock[i] = static_cast<float>(nearBlock[i]) - echo[i];
  }
  apm::SlideIn(_error, errorBlock);
  const Spectra error = AnalyseError();
  // Comes after EstimateEcho, as the error has to belong to the weights that are now corrected.
  _filter.Adapt(error.plain);

  _coherence.Update(AlignFarEnd(windowedFarEnd), windowedNearEnd, error.windowed);
  // The reset helps from the next block on. This block's output is covered too: a lost filter also
  // counts as diverging, so the near end replaces the error below.
  if (_coherence.FilterIsLost()) {
    _filter.Reset();
  }
  const Bins gains = _suppressor.ComputeGains(_coherence.NearWithError(), _coherence.FarWithNear());
  Spectrum output = Scaled(_coherence.FilterDiverges() ? windowedNearEnd : error.windowed, gains);
  _comfortNoise.AddTo(output, gains);

  outBlock = Synthesise(output);
  if (_hasHighBand) {
    outHighBlock = ProcessHighBand(highBlock, gains);
  }
  if (_metricsEnabled) {
    _metrics.Update(farBlock, nearBlock, ToBlock(errorBlock), outBlock, HasEcho());
  }
}

// The far end and the near end, each plain and windowed.
std::array<Spectrum, 4> KavrelAecCore::AnalyseFarAndNear() const {
  FftBatch batch;
  for (size_t i = 0; i < kFftSize; i += Float4::kLanes) {
    const Float4 window = Float4::Load(&kWindow[i]);
    const Float4 farEnd = Float4::Load(&_farEnd[i]);
    const Float4 nearEnd = Float4::Load(&_nearEnd[i]);
    // Each signal gets a lane of its own, so one batched transform does the work of four. The
    // order of the arguments is the order in which ProcessBlock unpacks the result.
    Transpose(farEnd, farEnd * window, nearEnd, nearEnd * window, &batch[i]);
  }
  KavrelAec_RdftForward128(batch);
  return UnpackAll(batch);
}

// The filter learns from the newer block alone.
KavrelAecCore::Spectra KavrelAecCore::AnalyseError() const {
  FftBatch batch;
  const auto layOut = [&](size_t begin, bool plain) {
    for (size_t i = begin; i < begin + kBlockSize; i += Float4::kLanes) {
      const Float4 error = Float4::Load(&_error[i]);
      const Float4 windowed = error * Float4::Load(&kWindow[i]);
      Transpose(plain ? error : Float4{}, windowed, Float4{}, Float4{}, &batch[i]);
    }
  };
  // In the older block the plain lane stays zero, while the windowed lane covers both blocks.
  layOut(0, false);
  layOut(kBlockSize, true);
  KavrelAec_RdftForward128(batch);
  Spectra spectra;
  const std::array lanes{&spectra.plain, &spectra.windowed};
  UnpackLanes(batch, lanes);
  return spectra;
}

// Stores the newest far-end spectrum and returns the one whose echo is now arriving.
const Spectrum& KavrelAecCore::AlignFarEnd(const Spectrum& newest) {
  if (++_blocksSinceAlignment == kNarrowbandAlignmentBlocks * (_narrowband ? 1 : 2)) {
    _blocksSinceAlignment = 0;
    _echoPartition = _filter.StrongestPartition();
  }
  // The ring fills backwards, so the spectrum k blocks old lies k places after the newest. From 0
  // the index moves to kPartitions - 1, and one place further, at 0 again, is the previous block.
  // Adding kPartitions first keeps the unsigned index from wrapping below zero.
  _newestFarEnd = (_newestFarEnd + kPartitions - 1) % kPartitions;
  _windowedFarEnd[_newestFarEnd] = newest;
  return _windowedFarEnd[(_newestFarEnd + _echoPartition) % kPartitions];
}

// Overlap-add: the result is the older of the two blocks that the spectrum covers.
Block KavrelAecCore::Synthesise(const Spectrum& spectrum) {
  FftBuffer samples = Pack(spectrum);
  KavrelAec_RdftInverse128(samples);
  FloatBlock output;
  for (size_t i = 0; i < kBlockSize; ++i) {
    // The window was already applied once before the forward transform. With gains of 1, the
    // signal is thus restored only if the squares of the window at i and at kBlockSize + i add up
    // to 1.
    output[i] = samples[i] * kInverseScale * kWindow[i] + _overlap[i];
    _overlap[i] = samples[kBlockSize + i] * kInverseScale * kWindow[kBlockSize + i];
  }
  return ToBlock(output);
}

// Delays the high band like the low band, and scales it by the mean gain from 4 to 8 kHz.
Block KavrelAecCore::ProcessHighBand(const Block& block, const Bins& gains) {
  const std::span upperGains = std::span(gains).subspan<kBlockSize / 2, kBlockSize / 2>();
  const float gain =
      std::accumulate(upperGains.begin(), upperGains.end(), 0.0F) / upperGains.size();
  // Relies on AddTo having run for this block. Only the first of the two blocks that the inverse
  // yields is used, without window or overlap.
  FftBuffer noise = Pack(_comfortNoise.HighBand());
  KavrelAec_RdftInverse128(noise);
  FloatBlock output;
  for (size_t i = 0; i < kBlockSize; ++i) {
    output[i] = gain * static_cast<float>(_previousHighBand[i]) +
                kHighBandNoiseScale * kInverseScale * noise[i];
  }
  // Must follow the loop, which still needs the block before this one to match the low band's
  // delay.
  _previousHighBand = block;
  return ToBlock(output);
}

}  // namespace kavrel::aec
