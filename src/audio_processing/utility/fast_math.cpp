/*
 * Computes natural logarithms and exponentials over arrays, two doubles at a time in SSE2
 * registers. The two public functions walk their input through ForEachPair, which sends pairs and
 * an odd last value through the same Log or Exp, so a result does not depend on a value's place in
 * the array. Log splits its argument into a power of two, a table entry and a tiny remainder for a
 * short series. Exp goes the other way: it takes out a multiple of ln 2, sums a series and builds
 * the power of two from exponent bits. Both lean on one split of ln 2 to keep rounding errors
 * small. All tables are compile-time constants, so there is no state and no order of calls to
 * respect.
 */
#include "audio_processing/utility/fast_math.h"

#include <emmintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <utility>

namespace kavrel::apm {
namespace {

// ln 2 in two parts. The first has so few bits that its product with any exponent is exact.
constexpr double kLn2High = 0x1.62e42fee00000p-1;
// Holds bits of ln 2 that lie beyond a single double, so the two parts together are more precise
// than std::numbers::ln2.
constexpr double kLn2Low = 0x1.a39ef35793c76p-33;
// Proves only that the parts belong together to double precision. A slip in the last digits of the
// low part is rounded away in this sum and would pass.
static_assert(kLn2High + kLn2Low == std::numbers::ln2);

// The first term left out, r^14 / 14!, is at most about 4e-18 for r = 0.3466, well below half a
// unit in the last place of e^r.
constexpr int kExpTerms = 14;  // Of the series of e^r, for |r| up to ln 2 / 2.
// Here k in Exp is -1021 and the result about 3.3e-308, still a normal double. Much lower, results
// would turn denormal.
constexpr double kMinExponent = -708;
// Here k is 1023, the largest exponent a finite double has. From about 709.44 on, k would round to
// 1024 and the scale's bits would read as infinity.
constexpr double kMaxExponent = 709;

// 1 / k!
constexpr std::array<double, kExpTerms> kExpSeries = [] {
  std::array<double, kExpTerms> series{};
  double factorial = 1;
  for (int k = 0; k < kExpTerms; ++k) {
    // The case k = 0 keeps 0! at 1. Factorials up to 13! = 6227020800 are exact in a double, so
    // each coefficient is rounded just once, by the division.
    factorial *= k == 0 ? 1 : k;
    series[k] = 1 / factorial;
  }
  return series;
}();

// Horner's scheme, from the highest coefficient down, written out in full.
template <size_t kTerms, size_t... kSteps>
[[gnu::always_inline]] inline __m128d Horner(__m128d x, const std::array<double, kTerms>& c,
                                             std::index_sequence<kSteps...>) {
  // The fold below counts kSteps upward, which takes the coefficients from c[kTerms - 2] down to
  // c[0]. The comma operator guarantees that order, and each step needs the sum of the one before.
  __m128d sum = _mm_set1_pd(c[kTerms - 1]);
  ((sum = _mm_add_pd(_mm_mul_pd(sum, x), _mm_set1_pd(c[kTerms - 2 - kSteps]))), ...);
  return sum;
}

// Supplies the kTerms - 1 step numbers that Horner unrolls over: 13 multiply-and-add steps for the
// 14 terms of kExpSeries. A single coefficient gives no steps and is returned as it is.
template <size_t kTerms>
[[gnu::always_inline]] inline __m128d Polynomial(__m128d x,
                                                 const std::array<double, kTerms>& coefficients) {
  return Horner(x, coefficients, std::make_index_sequence<kTerms - 1>());
}

// ln m for m in [1, 2) is ln(1 / c) + ln(1 + r), with r = m c - 1, where c is the entry for the
// nearest 1 + i / 128. Each c has 21 significant bits, so that for the 24 of a float m c is exact,
// and r with it, and |r| stays below 2^-8. ln(1 / c) is rounded from 40 digits to a double, and
// what that rounding left out to another.
struct LogStep {
  // Close to 1 / (1 + i / 128). Entry 32, for m near 1.25, is 0.8 rounded to 21 bits.
  double c;
  double logHigh;
  // Far too small to change logHigh if added to it directly, so Log adds it among the small parts
  // instead.
  double logLow;
};

// Table size, index shift and rounding in Log follow from this, but the entries and the length of
// kLogSeries fit only steps of 1 / 128.
constexpr int kLogStepBits = 7;
// There is one entry more than there are steps, because m just below 2 rounds up to index 128.
// That entry has c = 1/2 and the logarithm ln 2. For x = 0.999, m is 1.998 and e is -1: the
// entry's ln 2 cancels e ln 2 and leaves ln(1 + r) with r = -0.001.
constexpr std::array<LogStep, (1 << kLogStepBits) + 1> kLogSteps{{
    {0x1.0000000000000p+0, 0x0.0p+0, 0x0.0p+0},
    {0x1.fc07f00000000p-1, 0x1.fe02b6b106791p-8, -0x1.e44b538c673f4p-67},
    {0x1.f81f800000000p-1, 0x1.fc0b0b0fc07e4p-7, -0x1.82f3d703fed4cp-62},
    {0x1.f446600000000p-1, 0x1.7b90e87d5c4a3p-6, -0x1.5c02ed7767837p-60},
    {0x1.f07c200000000p-1, 0x1.f82990e783380p-6, 0x1.33e345a474878p-60},
    {0x1.ecc0800000000p-1, 0x1.39e82b9fec3a0p-5, -0x1.5c243e29b1a65p-59},
    {0x1.e913200000000p-1, 0x1.774537632e48cp-5, 0x1.189c5532d6361p-59},
    {0x1.e573b00000000p-1, 0x1.b42d9d1197508p-5, -0x1.ebb71b6bafc90p-60},
    {0x1.e1e1e00000000p-1, 0x1.f0a32c01163a6p-5, 0x1.85f5d07068577p-59},
    {0x1.de5d700000000p-1, 0x1.16535fea37b51p-4, 0x1.a188571cf8126p-58},
    {0x1.dae6000000000p-1, 0x1.341db961bd9d1p-4, -0x1.b5449cd169766p-58},
    {0x1.d77b600000000p-1, 0x1.51b0a1f061c61p-4, 0x1.a4bde8f74265bp-58},
    {0x1.d41d400000000p-1, 0x1.6f0d38ae56bccp-4, -0x1.906c43c2f543dp-58},
    {0x1.d0cb600000000p-1, 0x1.8c341f631a2a3p-4, -0x1.4cd620018bdf8p-61},
    {0x1.cd85700000000p-1, 0x1.a92691a4adde5p-4, 0x1.93d1b2ab9272ap-58},
    {0x1.ca4b300000000p-1, 0x1.c5e54bf5bc748p-4, -0x1.a8a79e01fa78fp-58},
    {0x1.c71c700000000p-1, 0x1.e27086e2af366p-4, -0x1.61522aac86c0dp-60},
    {0x1.c3f8f00000000p-1, 0x1.fec9141dbeabbp-4, 0x1.51728cfa743d2p-59},
    {0x1.c0e0700000000p-1, 0x1.0d77e8cd08e5ap-3, 0x1.9a5dc63e58601p-57},
    {0x1.bdd2c00000000p-1, 0x1.1b728b52f6c24p-3, 0x1.47c9c89dc86d9p-58},
    {0x1.bacf900000000p-1, 0x1.29553581ff547p-3, 0x1.3017b9c408047p-57},
    {0x1.b7d6c00000000p-1, 0x1.371fd401e90b8p-3, 0x1.de7be62b0b2b0p-58},
    {0x1.b4e8200000000p-1, 0x1.44d2a0ccb7f02p-3, 0x1.9f4187eea93bap-57},
    {0x1.b203600000000p-1, 0x1.526e713a1b5a1p-3, -0x1.74670a4f0b95cp-57},
    {0x1.af28700000000p-1, 0x1.5ff2f30a79564p-3, -0x1.bc75c504f53c3p-58},
    {0x1.ac57000000000p-1, 0x1.6d6106719d25dp-3, -0x1.caad7be421ecep-57},
    {0x1.a98ef00000000p-1, 0x1.7ab8ad210dc52p-3, 0x1.beb5b982a4655p-59},
    {0x1.a6d0200000000p-1, 0x1.87f9eb520cbeap-3, -0x1.bf997cf9c7fa2p-57},
    {0x1.a41a400000000p-1, 0x1.9525b1cf456f4p-3, 0x1.d9056c7f8e0d0p-57},
    {0x1.a16d400000000p-1, 0x1.a23bbffe2b567p-3, 0x1.9371105cfef01p-59},
    {0x1.9ec8f00000000p-1, 0x1.af3c73e80c434p-3, -0x1.39ea953520104p-58},
    {0x1.9c2d100000000p-1, 0x1.bc287fc2d8f2ep-3, 0x1.a7fa602f0f20bp-57},
    {0x1.9999a00000000p-1, 0x1.c8ff5c79a9e22p-3, -0x1.4f934a2e5eabcp-57},
    {0x1.970e500000000p-1, 0x1.d5c21434fbb98p-3, -0x1.91bbcf9d70802p-57},
    {0x1.948b100000000p-1, 0x1.e27075e2af2e7p-3, -0x1.61578157356b5p-59},
    {0x1.920fb00000000p-1, 0x1.ef0af43dc5b5fp-3, -0x1.b78ba0b9a94f4p-57},
    {0x1.8f9c200000000p-1, 0x1.fb9162d5e433bp-3, -0x1.cae7a64e54a4bp-57},
    {0x1.8d30200000000p-1, 0x1.040246cb4d2edp-2, 0x1.6b68f5189fa7bp-56},
    {0x1.8acb900000000p-1, 0x1.0a3250a7390f0p-2, -0x1.0460195491c17p-57},
    {0x1.886e600000000p-1, 0x1.1058bd1ae4ae2p-2, -0x1.9d819228227f2p-56},
    {0x1.8618600000000p-1, 0x1.1675cebaba62ep-2, 0x1.ce6e9563361c2p-61},
    {0x1.83c9700000000p-1, 0x1.1c89a05699d2fp-2, 0x1.bd15e61694664p-58},
    {0x1.8181800000000p-1, 0x1.229423bcf7986p-2, -0x1.76f595b40cf5ap-56},
    {0x1.7f40600000000p-1, 0x1.2895a0bde86a4p-2, -0x1.0a5b682d74d38p-57},
    {0x1.7d05f00000000p-1, 0x1.2e8e36ae11e23p-2, -0x1.8f45eceb32e8bp-56},
    {0x1.7ad2200000000p-1, 0x1.347ddb2987d59p-2, 0x1.5915a1bfb7318p-56},
    {0x1.78a4d00000000p-1, 0x1.3a64afd694986p-2, 0x1.1c89140bf6344p-56},
    {0x1.767dd00000000p-1, 0x1.404303a86a811p-2, -0x1.17a089db0379dp-57},
    {0x1.745d100000000p-1, 0x1.4618d021c61e2p-2, 0x1.f457978a13dc8p-56},
    {0x1.7242800000000p-1, 0x1.4be60f5777c69p-2, -0x1.252c4b03d3e12p-57},
    {0x1.702e000000000p-1, 0x1.51aae872dfa2dp-2, 0x1.39d256c6a008ep-59},
    {0x1.6e1f700000000p-1, 0x1.5767843455d2bp-2, 0x1.d28d3038af13dp-56},
    {0x1.6c16c00000000p-1, 0x1.5d1bdff5809eap-2, 0x1.42368d931d936p-56},
    {0x1.6a13d00000000p-1, 0x1.62c826eb9c81dp-2, 0x1.3dba8fda9c8d5p-56},
    {0x1.6816800000000p-1, 0x1.686c85e9b14cfp-2, -0x1.dde964d4adb92p-57},
    {0x1.661ec00000000p-1, 0x1.6e08fda2ba4b6p-2, -0x1.cf8dfa46cf076p-56},
    {0x1.642c800000000p-1, 0x1.739d8f6bbd207p-2, -0x1.8c61795a7f5afp-56},
    {0x1.623fa00000000p-1, 0x1.792a6b7dd4b3fp-2, -0x1.ee9a769357a4bp-61},
    {0x1.6058100000000p-1, 0x1.7eaf95382b228p-2, -0x1.b455fa2df1f98p-58},
    {0x1.5e75c00000000p-1, 0x1.842d10a1e8c69p-2, 0x1.24e0e0424af65p-56},
    {0x1.5c98800000000p-1, 0x1.89a3406c142dbp-2, -0x1.2960f35110650p-56},
    {0x1.5ac0500000000p-1, 0x1.8f11fc33665d4p-2, -0x1.877a39046ffb5p-56},
    {0x1.58ed200000000p-1, 0x1.94794ac21179dp-2, -0x1.16c8bfae05560p-56},
    {0x1.571ed00000000p-1, 0x1.99d963517e188p-2, -0x1.454f677b493c3p-58},
    {0x1.5555500000000p-1, 0x1.9f324ecbf9a4cp-2, -0x1.a883a6856d4b1p-59},
    {0x1.5390900000000p-1, 0x1.a48416ce5bc84p-2, 0x1.30002501b3112p-56},
    {0x1.51d0800000000p-1, 0x1.a9cec5a9a086ap-2, -0x1.cadf158098804p-56},
    {0x1.5015000000000p-1, 0x1.af1297247788bp-2, 0x1.133999f6b417dp-58},
    {0x1.4e5e100000000p-1, 0x1.b44f66bcc91a5p-2, -0x1.cd1ddffeb2e1fp-56},
    {0x1.4cab900000000p-1, 0x1.b985722931534p-2, 0x1.e5fd4fcf41183p-56},
    {0x1.4afd700000000p-1, 0x1.beb4c75a71e28p-2, 0x1.ddf77ab476a98p-56},
    {0x1.4953a00000000p-1, 0x1.c3dd74fcdad8ap-2, -0x1.898ec53b5036ep-59},
    {0x1.47ae100000000p-1, 0x1.c8ff8a79a9baap-2, -0x1.4f5a54d963d27p-56},
    {0x1.460cc00000000p-1, 0x1.ce1ae5b85f4ddp-2, 0x1.ededc08017c81p-56},
    {0x1.446f800000000p-1, 0x1.d32ffbe00eef5p-2, 0x1.87a4cddaf68e2p-56},
    {0x1.42d6600000000p-1, 0x1.d83e79d8a2fafp-2, -0x1.7d70bde8952fdp-57},
    {0x1.4141400000000p-1, 0x1.dd46a44c1c4c1p-2, -0x1.0467101835f3dp-56},
    {0x1.3fb0100000000p-1, 0x1.e2488e67c6d6bp-2, 0x1.e602114cddef8p-57},
    {0x1.3e22d00000000p-1, 0x1.e744189d688f4p-2, 0x1.8de9bd3d135cep-56},
    {0x1.3c99600000000p-1, 0x1.ec398aa468f6dp-2, -0x1.a2ad40da6af89p-56},
    {0x1.3b13b00000000p-1, 0x1.f128f9faf070dp-2, -0x1.328d9be65df6dp-56},
    {0x1.3991c00000000p-1, 0x1.f61248a70294ep-2, 0x1.85197cf2e19c5p-56},
    {0x1.3813800000000p-1, 0x1.faf58cf78f33fp-2, -0x1.3281b62e009f5p-57},
    {0x1.3698e00000000p-1, 0x1.ffd2de057f4a5p-2, -0x1.5341a7f846614p-57},
    {0x1.3521d00000000p-1, 0x1.025529da5d100p-1, -0x1.cb1cb6695e151p-56},
    {0x1.33ae400000000p-1, 0x1.04be035a9283bp-1, 0x1.9804e0ad16eacp-55},
    {0x1.323e300000000p-1, 0x1.0723ed81ce031p-1, -0x1.c697f4884a200p-55},
    {0x1.30d1900000000p-1, 0x1.0986f51573521p-1, -0x1.b7012b52b08adp-56},
    {0x1.2f68500000000p-1, 0x1.0be7274252b47p-1, -0x1.25a4c66873136p-55},
    {0x1.2e02600000000p-1, 0x1.0e44919d1cd42p-1, 0x1.b74a5e74d521bp-56},
    {0x1.2c9fb00000000p-1, 0x1.109f4222d4da7p-1, 0x1.ef36ca58a42adp-56},
    {0x1.2b40500000000p-1, 0x1.12f710793f0f7p-1, 0x1.8bf5fc29fa661p-55},
    {0x1.29e4100000000p-1, 0x1.154c41af4d63bp-1, -0x1.59c14b71a3534p-55},
    {0x1.288b000000000p-1, 0x1.179eadbd899b1p-1, -0x1.00e79b96d340ap-55},
    {0x1.2735100000000p-1, 0x1.19ee63867ca5fp-1, 0x1.8b4a26453a8a5p-58},
    {0x1.25e2200000000p-1, 0x1.1c3b8e3713e7dp-1, -0x1.b0ba06cf7975bp-60},
    {0x1.2492500000000p-1, 0x1.1e85e9e704310p-1, 0x1.ef1acd30e31e3p-56},
    {0x1.2345600000000p-1, 0x1.20cdda592ae2cp-1, -0x1.651d2aad1b146p-56},
    {0x1.21fb800000000p-1, 0x1.2312ff7bec253p-1, -0x1.f4c0508cf3619p-55},
    {0x1.20b4700000000p-1, 0x1.2555be498f7d3p-1, -0x1.9fde0d6ecd28ap-56},
    {0x1.1f70400000000p-1, 0x1.2795ef289b42bp-1, -0x1.479761750e4e2p-57},
    {0x1.1e2ef00000000p-1, 0x1.29d3868c2b13ap-1, 0x1.617969fbfb961p-55},
    {0x1.1cf0700000000p-1, 0x1.2c0e959448fe2p-1, -0x1.a260c4e337bdcp-59},
    {0x1.1bb4a00000000p-1, 0x1.2e474aae4033bp-1, -0x1.fea7897af7390p-55},
    {0x1.1a7b900000000p-1, 0x1.307d7e34f12a2p-1, 0x1.fbc7f4cbcaa05p-57},
    {0x1.1945400000000p-1, 0x1.32b12511220bap-1, 0x1.8fabaf0be1203p-56},
    {0x1.1811800000000p-1, 0x1.34e28bd9ce1e3p-1, 0x1.6eb9d833080f9p-57},
    {0x1.16e0700000000p-1, 0x1.37116db474a9cp-1, 0x1.573f573f760a1p-55},
    {0x1.15b1e00000000p-1, 0x1.393e183562bfep-1, -0x1.58d33bd40776fp-55},
    {0x1.1485f00000000p-1, 0x1.3b68463fffc2dp-1, 0x1.fc7723d1820c7p-56},
    {0x1.135c800000000p-1, 0x1.3d9028a71570bp-1, -0x1.6fef3c6129eb7p-55},
    {0x1.1235900000000p-1, 0x1.3fb5b56d16f63p-1, 0x1.ad39f6841de24p-55},
    {0x1.1111100000000p-1, 0x1.41d90084672bep-1, 0x1.91931db67c4b1p-55},
    {0x1.0fef000000000p-1, 0x1.43fa002f9ce77p-1, 0x1.e9ca19182e831p-55},
    {0x1.0ecf500000000p-1, 0x1.4618c8e1c614dp-1, -0x1.0ba6e4e064991p-55},
    {0x1.0db2100000000p-1, 0x1.483532bea8a8ep-1, 0x1.e80bd9f8b5ddbp-60},
    {0x1.0c97100000000p-1, 0x1.4a4f8f5b04024p-1, 0x1.161b3930bfb4dp-60},
    {0x1.0b7e700000000p-1, 0x1.4c67989ccee50p-1, 0x1.05a36c021bb0fp-55},
    {0x1.0a68100000000p-1, 0x1.4e7d825b75bb7p-1, -0x1.1a7b28787e760p-56},
    {0x1.0953f00000000p-1, 0x1.509143a016928p-1, 0x1.6f33ae7ee979dp-55},
    {0x1.0842100000000p-1, 0x1.52a2d365bc5afp-1, -0x1.18835fb94f735p-57},
    {0x1.0732600000000p-1, 0x1.54b247b99949ep-1, -0x1.6eabada117beep-57},
    {0x1.0624e00000000p-1, 0x1.56bf97db3f412p-1, 0x1.046e11078acffp-55},
    {0x1.0519800000000p-1, 0x1.58cada5cd798dp-1, 0x1.84978841ed9eep-56},
    {0x1.0410400000000p-1, 0x1.5ad406c359f3dp-1, -0x1.3592abd94a6ebp-59},
    {0x1.0309200000000p-1, 0x1.5cdb1486c18bbp-1, -0x1.9869dbfb80056p-56},
    {0x1.0204100000000p-1, 0x1.5ee01ad241a56p-1, -0x1.3cf93fbed639fp-55},
    {0x1.0101000000000p-1, 0x1.60e33144788e9p-1, -0x1.ac1b5fda4ff45p-56},
    {0x1.0000000000000p-1, 0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56},
}};

// The series of ln(1 + r) beyond r, over r^2: its terms are 1 / k, with alternating signs.
constexpr int kLogTerms = 6;
constexpr std::array<double, kLogTerms> kLogSeries = [] {
  std::array<double, kLogTerms> series{};
  // Gives -1/2, 1/3, -1/4, 1/5, -1/6, 1/7, so the series ends at r^7. With |r| below 2^-8 the next
  // term, r^8 / 8, is below 2^-67.
  for (int k = 0; k < kLogTerms; ++k) series[k] = (k % 2 == 0 ? -1.0 : 1.0) / (k + 2);
  return series;
}();

// ln(1 + r) by Estrin's scheme, whose steps depend on one another far less than Horner's.
[[gnu::always_inline]] inline __m128d Log1p(__m128d r) {
  const auto term = [&](size_t k) { return _mm_set1_pd(kLogSeries[k]); };
  // Two neighbouring coefficients as c[k] + r c[k + 1]. The pairs at 0, 2 and 4 do not wait for
  // one another, and r2 and r4 then put them in their places.
  const auto pair = [&](size_t k) { return _mm_add_pd(term(k), _mm_mul_pd(r, term(k + 1))); };
  const __m128d r2 = _mm_mul_pd(r, r);
  const __m128d r4 = _mm_mul_pd(r2, r2);
  const __m128d series =
      _mm_add_pd(_mm_add_pd(pair(0), _mm_mul_pd(r2, pair(2))), _mm_mul_pd(r4, pair(4)));
  // r comes in last and unmultiplied, so the rounding errors of the series are scaled down by r^2
  // before they meet it.
  return _mm_add_pd(r, _mm_mul_pd(r2, series));
}
// Log1p names coefficients 0 to 5 itself. With more terms the extra ones would be silently
// ignored, and with fewer it would read past the array.
static_assert(kLogTerms == 6);

// Each column of the table on its own, so that one index finds an entry in all three.
template <double LogStep::*kMember>
constexpr std::array<double, kLogSteps.size()> kLogColumn = [] {
  std::array<double, kLogSteps.size()> column{};
  for (size_t i = 0; i < column.size(); ++i) column[i] = kLogSteps[i].*kMember;
  return column;
}();

// Two separate loads, as SSE2 cannot fetch from two table positions at once: `first` fills the low
// lane and `second` the high one. Both must be within 0..128, which Log's rounding ensures.
template <double LogStep::*kMember>
__m128d LoadSteps(int first, int second) {
  return _mm_loadh_pd(_mm_load_sd(&kLogColumn<kMember>[static_cast<size_t>(first)]),
                      &kLogColumn<kMember>[static_cast<size_t>(second)]);
}

// For positive finite values that a float holds: x = m 2^e with m in [1, 2).
[[gnu::always_inline]] inline __m128d Log(__m128d x) {
  // With x = 10 as the example: 10 = 1.25 * 2^3, so m = 1.25 and the biased exponent is 1026. The
  // sign bit must be 0, since it would otherwise end up in the exponent below.
  const __m128i bits = _mm_castpd_si128(x);
  const __m128i mantissa = _mm_and_si128(bits, _mm_set1_epi64x(0x000FFFFFFFFFFFFF));
  // The exponent field of 1.0 in place of x's own moves the value into [1, 2) and leaves its
  // digits alone.
  const __m128d m = _mm_castsi128_pd(_mm_or_si128(mantissa, _mm_castpd_si128(_mm_set1_pd(1.0))));
  // The biased exponent, as a double: its bits below those of 2^52.
  const __m128i exponentBits = _mm_srli_epi64(bits, 52);
  // SSE2 has no conversion from 64-bit integers to double. A small integer put into the low
  // mantissa bits of 2^52 makes the double 2^52 + integer, so one exact subtraction gives the
  // number and removes the bias too: for 1026 it leaves 3.
  const __m128d magic = _mm_set1_pd(0x1p52);
  const __m128d e =
      _mm_sub_pd(_mm_castsi128_pd(_mm_or_si128(exponentBits, _mm_castpd_si128(magic))),
                 _mm_set1_pd(0x1p52 + 1023));
  // The step nearest m.
  constexpr int kIndexShift = 52 - kLogStepBits;
  // Adding half a step before the shift rounds to the nearest entry instead of down. For m = 1.25
  // the fraction 0.25 gives index 32. The carry out of the largest mantissas gives 128, the
  // table's last entry.
  const __m128i index = _mm_srli_epi64(
      _mm_add_epi64(mantissa, _mm_set1_epi64x(int64_t{1} << (kIndexShift - 1))), kIndexShift);
  const int low = _mm_cvtsi128_si32(index);
  // Word 4 is the lowest 16 bits of the high lane, enough for an index of at most 128.
  const int high = _mm_extract_epi16(index, 4);

  // The exactness depends on m having no more than a float's 24 bits: 24 + 21 = 45 bits fit in a
  // double's 53. With an arbitrary double the product would be rounded, and r would carry that
  // error.
  const __m128d r = _mm_sub_pd(_mm_mul_pd(m, LoadSteps<&LogStep::c>(low, high)), _mm_set1_pd(1.0));
  // The small parts are gathered apart from the large ones, so that their low bits are not lost to
  // a large partial sum.
  const __m128d rest = _mm_add_pd(
      _mm_add_pd(_mm_mul_pd(e, _mm_set1_pd(kLn2Low)), LoadSteps<&LogStep::logLow>(low, high)),
      Log1p(r));
  // The sum of the two largest parts and what its rounding lost, which is exact because the first
  // is 0 or no smaller in exponent than the second.
  const __m128d whole = _mm_mul_pd(e, _mm_set1_pd(kLn2High));
  const __m128d step = LoadSteps<&LogStep::logHigh>(low, high);
  const __m128d sum = _mm_add_pd(whole, step);
  // Must be evaluated exactly as written. Compiler options that allow reassociation may fold it to
  // zero and lose the correction.
  const __m128d lost = _mm_add_pd(_mm_sub_pd(whole, sum), step);
  // The corrections are summed first and join the large part in the last addition. For x = 10 the
  // large part is 3 ln 2 + ln 1.25, about 2.079 + 0.223, and the result 2.302585.
  return _mm_add_pd(sum, _mm_add_pd(lost, rest));
}

// x = k ln 2 + r, so e^x = 2^k e^r.
[[gnu::always_inline]] inline __m128d Exp(__m128d x) {
  // Has to be noted before the clamp, which would make such an x indistinguishable from -708
  // itself.
  const __m128d underflows = _mm_cmplt_pd(x, _mm_set1_pd(kMinExponent));
  // The clamp keeps k within -1021..1023. On a NaN the maximum yields its second operand, so a NaN
  // is treated as -708 and the mask above stays clear for it.
  x = _mm_min_pd(_mm_max_pd(x, _mm_set1_pd(kMinExponent)), _mm_set1_pd(kMaxExponent));
  // Rounds by the thread's rounding mode, to nearest by default, which is what keeps |r| within ln
  // 2 / 2. For x = 1, 1.4427 becomes k = 1 and r = 0.3069; e^r = 1.3591, doubled, is 2.7183.
  const __m128i k = _mm_cvtpd_epi32(_mm_mul_pd(x, _mm_set1_pd(1 / std::numbers::ln2)));
  const __m128d kd = _mm_cvtepi32_pd(k);
  // The order matters: the exact product with the high part cancels most of x first, and the low
  // part then corrects the small difference. A single product with ln 2 would bring in a rounding
  // error that grows with k.
  const __m128d r = _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(kd, _mm_set1_pd(kLn2High))),
                               _mm_mul_pd(kd, _mm_set1_pd(kLn2Low)));
  // Widens k to 64 bits by pairing each value with a word of copies of its sign, so that a
  // negative k stays negative.
  const __m128i k64 = _mm_unpacklo_epi32(k, _mm_srai_epi32(k, 31));
  // Writes 2^k directly as a double. The biased exponent runs from 2 to 2046, so the scale is
  // always normal and finite.
  const __m128i scaleBits = _mm_slli_epi64(_mm_add_epi64(k64, _mm_set1_epi64x(1023)), 52);
  // Results in the clamped range are normal doubles, so this scaling only shifts the exponent and
  // adds no rounding error.
  const __m128d result = _mm_mul_pd(Polynomial(r, kExpSeries), _mm_castsi128_pd(scaleBits));
  // Clears the lanes whose x was below the limit, which gives +0 there.
  return _mm_andnot_pd(underflows, result);
}

// Reads exactly two floats, at any float alignment, and widens them without loss. Even a denormal
// float has a normal double as its equal, so Log's exponent extraction needs no special case.
__m128d LoadPair(const float* values) {
  return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(values))));
}

// Rounds to float and writes exactly 8 bytes, so the neighbours of the pair in `out` stay
// untouched.
void StorePair(__m128d values, float* out) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_castps_si128(_mm_cvtpd_ps(values)));
}

// Runs pair(i) over the pairs, and single(i) on an odd last value.
template <typename Pair, typename Single>
void ForEachPair(size_t size, Pair pair, Single single) {
  size_t i = 0;
  // Written as i + 1 < size because size - 1 would wrap around for an empty array. A size of 5
  // gives pairs at 0 and 2 and a single value at 4.
  for (; i + 1 < size; i += 2) pair(i);
  if (i < size) single(i);
}

}  // namespace

// Only the size of `in` is looked at, so `out` must be at least as long. Both may be the same
// array, as each pair is read in full before it is written.
void LogOfEach(std::span<const float> in, std::span<float> out) {
  ForEachPair(
      in.size(), [&](size_t i) { StorePair(Log(LoadPair(&in[i])), &out[i]); },
      [&](size_t i) {
        // The odd value fills both lanes and one result is kept, so nothing beyond the end of `in`
        // is read.
        out[i] = static_cast<float>(_mm_cvtsd_f64(Log(_mm_set1_pd(double{in[i]}))));
      });
}

// As with LogOfEach, `out` must be at least as long as `in` and may be the same array. Inputs need
// not come from floats here, because Exp does not rely on short mantissas.
void ExpOfEach(std::span<const double> in, std::span<double> out) {
  ForEachPair(
      in.size(), [&](size_t i) { _mm_storeu_pd(&out[i], Exp(_mm_loadu_pd(&in[i]))); },
      [&](size_t i) { out[i] = _mm_cvtsd_f64(Exp(_mm_set1_pd(in[i]))); });
}

}  // namespace kavrel::apm
