/*
 * Builds the tables the real FFT needs and runs the stages over them. Transform rebuilds a table
 * just when n exceeds what it covers, so a shorter transform reuses the larger tables; the sizes
 * in ip[0] and ip[1] keep that state between calls.
 */
#include "audio_processing/utility/real_fft.h"

#include <cmath>
#include <numbers>

#include "audio_processing/utility/real_fft_stages.h"

namespace kavrel {
namespace {

void MakeReversedIndices(int bits, int* reversed) {
  reversed[0] = 0;
  for (int i = 1; i < 1 << bits; ++i) {
    // Bit i % 2 becomes the top bit, above the reversal of the other bits: with 3 bits, 6 (110)
    // gives 6 / 2 = 3 (011).
    reversed[i] = (reversed[i / 2] / 2) | ((i % 2) << (bits - 1));
  }
}

}  // namespace

void KavrelRdft_MakeTwiddles(int nw, int* ip, float* w) {
  ip[0] = nw;
  // The cosines start right after the twiddles, so a new nw moves them; this makes Transform
  // rebuild them for any n above 4.
  ip[1] = 1;
  const apm::RdftTables tables(ip, w);
  MakeReversedIndices(tables.reversedBits, ip + 2);
  if (nw <= 2) return;
  for (int j = 0; j < nw; j += 2) {
    const double angle = std::numbers::pi / 2 * j / nw;
    w[j] = static_cast<float>(std::cos(angle));
    w[j + 1] = static_cast<float>(std::sin(angle));
  }
  apm::KavrelRdft_BitReverse(std::span(w, static_cast<size_t>(nw)), tables);
}

void KavrelRdft_MakeCosines(int nc, int* ip, float* c) {
  ip[1] = nc;
  if (nc <= 1) return;
  c[0] = static_cast<float>(std::numbers::sqrt2 / 2);
  for (int j = 1; j < nc; ++j) {
    c[j] = static_cast<float>(std::cos(std::numbers::pi / 2 * j / nc) / 2);
  }
}

void KavrelRdft_Transform(int n, int isgn, float* a, int* ip, float* w) {
  if (n > 4 * ip[0]) {
    KavrelRdft_MakeTwiddles(n / 4, ip, w);
  }
  if (n > 4 * ip[1]) {
    KavrelRdft_MakeCosines(n / 4, ip, w + ip[0]);
  }
  const std::span samples(a, static_cast<size_t>(n));
  if (isgn >= 0) {
    apm::RealFftForward(samples, apm::RdftTables(ip, w));
  } else {
    apm::RealFftInverse(samples, apm::RdftTables(ip, w));
  }
}

}  // namespace kavrel
