#include "audio_processing/aec/transform.h"

#include <span>

#include "audio_processing/utility/real_fft.h"
#include "audio_processing/utility/real_fft_stages.h"

namespace kavrel::aec {
namespace {

struct WorkAreas {
  WorkAreas() {
    KavrelRdft_MakeTwiddles(kFftSize / 4, ip.data(), w.data());
    KavrelRdft_MakeCosines(kFftSize / 4, ip.data(), &w[kFftSize / 4]);
  }

  std::array<int, 2 + 8> ip{};
  std::array<float, kFftSize / 2> w{};
};

// The tables of all instances: built once, by whichever thread comes first, and then only read.
apm::RdftTables KavrelAec_RdftInit() {
  static const WorkAreas kAreas;
  return {kAreas.ip.data(), kAreas.w.data()};
}

}  // namespace

void KavrelAec_RdftForward128(FftBatch& batch) {
  apm::RealFftForward(std::span(batch), KavrelAec_RdftInit());
}

void KavrelAec_RdftInverse128(FftBatch& batch) {
  apm::RealFftInverse(std::span(batch), KavrelAec_RdftInit());
}

void KavrelAec_RdftInverse128(FftBuffer& buffer) {
  apm::RealFftInverse(std::span(buffer), KavrelAec_RdftInit());
}

Spectrum Unpack(const FftBatch& batch, int lane) {
  Spectrum spectrum;
  spectrum.re.front() = batch[0][lane];
  spectrum.re.back() = batch[1][lane];
  for (size_t bin = 1; bin < kBins - 1; ++bin) {
    spectrum.re[bin] = batch[2 * bin][lane];
    spectrum.im[bin] = batch[2 * bin + 1][lane];
  }
  return spectrum;
}

FftBuffer Pack(const Spectrum& spectrum) {
  FftBuffer packed;
  for (size_t bin = 0; bin < kBins - 1; ++bin) {
    packed[2 * bin] = spectrum.re[bin];
    packed[2 * bin + 1] = spectrum.im[bin];
  }
  packed[1] = spectrum.re.back();
  return packed;
}

}  // namespace kavrel::aec
