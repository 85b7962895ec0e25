#include "codecs/comfort_noise/noise_model.h"

#include <algorithm>

#include "platform/byte_io.h"
#include "signal_processing/fixed_point.h"
#include "signal_processing/table_math.h"
#include "signal_processing/vector_operations.h"

namespace kavrel::cng {
namespace {

constexpr double kOneDecibelDown = 0.7943282347242815;
constexpr auto kLevelEnergy =
    MakeGeometricTable<int32_t, kQuietestLevel + 1>(1081109974.6, kOneDecibelDown);
static_assert(kLevelEnergy[0] == 1081109975 && kLevelEnergy[3] == 541838517 &&
              kLevelEnergy[88] == 2 && kLevelEnergy[93] == 1);

constexpr uint8_t kSilenceLevel = kQuietestLevel + 1;
constexpr int kMaxCoefficientQ7 = 127;

// RFC 3389 offsets a coefficient by 127. Peers running this engine expect two's complement
// instead when there are 12 of them.
constexpr bool HasSignedCoefficients(size_t order) { return order == kCngMaxOrder; }

uint8_t LevelOf(int32_t energy) {
  for (uint8_t level = 1; level < kQuietestLevel; ++level) {
    if (energy > kLevelEnergy[level]) return level;
  }
  return kSilenceLevel;
}

}  // namespace

void WriteSid(const NoiseModel& model, std::span<uint8_t> sid) {
  const size_t order = sid.size() - 1;
  const int offset = HasSignedCoefficients(order) ? 0 : kMaxCoefficientQ7;
  ByteWriter writer(sid);
  writer.U8(LevelOf(model.energy));
  for (const int16_t k : std::span(model.reflectionCoefficients).first(order)) {
    const int kQ7 =
        std::clamp(RoundingShiftRight<int>(k, 8), -kMaxCoefficientQ7, kMaxCoefficientQ7);
    writer.U8(static_cast<uint8_t>(kQ7 + offset));
  }
}

NoiseModel ReadSid(std::span<const uint8_t> sid) {
  const size_t order = std::min<size_t>(sid.size() - 1, kCngMaxOrder);
  ByteReader reader(sid);
  NoiseModel model{.energy = kLevelEnergy[std::min(reader.U8(), kQuietestLevel)]};
  for (int16_t& k : std::span(model.reflectionCoefficients).first(order)) {
    const uint8_t byte = reader.U8();
    const int kQ7 =
        HasSignedCoefficients(order) ? static_cast<int8_t>(byte) : byte - kMaxCoefficientQ7;
    k = SaturateTo<int16_t>(kQ7 * 256);
  }
  return model;
}

void Blend(ReflectionQ15& current, int16_t currentWeightQ15, const ReflectionQ15& target,
           int16_t targetWeightQ15) {
  KavrelSpl_ScaleAndAddVectors(current.data(), currentWeightQ15, 15, target.data(), targetWeightQ15,
                               15, current.data(), kCngMaxOrder);
}

}  // namespace kavrel::cng
