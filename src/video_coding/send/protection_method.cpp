/*
 * PlanFec turns loss, bit rate, frame rate and picture size into FEC factors, and Apply converts a
 * plan into settings and the bit rate they take up. FecMethod uses the plan as it is,
 * NackFecMethod weakens it for short round trips and adds the cost of resending, and NackMethod
 * counts resending alone. Inside a plan, factors are shares of all packets; ToRtpFecRate turns
 * them into shares of the media packets on the way out.
 */
#include "video_coding/send/protection_method.h"

#include <algorithm>
#include <cmath>

#include "video_coding/rounding.h"
#include "video_coding/send/fec_tables.h"

namespace kavrel::video {
namespace {

constexpr float kPacketBits = 8 * 1460;
constexpr float kReferencePixels = 704 * 576;  // the picture size that the FEC table is made for
constexpr float kResolutionExponent = 0.3f;
constexpr int kRateIndexStepKbit = 5;
constexpr int kMinFactorForSeveralPackets = 51;  // 20 %
constexpr int kMaxFactor = 128;
constexpr int kMinKeyBoost = 2;

/// FEC as a share of all packets, in 1/255.
struct FecPlan {
  int loss = 0;
  int packetsPerFrame = 1;
  int deltaFactor = 0;
  int keyFactor = 0;
  float costCorrection = 1;
};

// 5 kbit gives index 0, 10 gives 1 and 42 gives 7. The clamp keeps very small and very large
// frames inside the table.
int RateIndex(int frameKbit, int extraSteps = 0) {
  const int steps = (frameKbit - kRateIndexStepKbit) / kRateIndexStepKbit;
  return std::clamp(steps + extraSteps, 0, kMaxFecRateIndex);
}

// How many times larger than a delta frame a key frame is taken to be.
int KeyBoost(const ProtectionParameters& parameters) {
  const int deltaPackets = RoundTo<uint16_t>(parameters.packetsPerFrame);
  const int keyPackets = RoundTo<int16_t>(parameters.packetsPerKeyFrame);
  // The delta count may be unknown or round to 0, hence the test before dividing. With 3 delta and
  // 13 key packets the boost is 4; with 3 and 5 it is raised to 2.
  return deltaPackets > 0 ? std::max(keyPackets / deltaPackets, kMinKeyBoost) : kMinKeyBoost;
}

// The RTP layer sends whole FEC packets, so a small share of a small frame costs less than it says.
float CostCorrection(const FecPlan& plan) {
  // A half is added before the tests: at a factor of 51, 1 packet gives 0.7 and costs nothing, 3
  // give 1.1 and cost half, 5 give 1.5 and cost in full.
  const float fecPackets = static_cast<float>(plan.packetsPerFrame * plan.deltaFactor) / 255 + 0.5f;
  if (fecPackets < 1) return 0;
  return fecPackets < 1.5f ? 0.5f : 1;
}

FecPlan PlanFec(const ProtectionParameters& parameters) {
  FecPlan plan;
  plan.loss = SaturateTo<uint8_t>(parameters.lossProbability * 255);
  const float pixels = static_cast<float>(parameters.width) * static_cast<float>(parameters.height);
  // Without loss there is nothing to repair, and a zero rate or size would end up as a divisor
  // below. The plan then holds no FEC.
  if (plan.loss == 0 || parameters.frameRate <= 0 || pixels == 0) return plan;

  // 600 kbit/s at 30 frames/s is 20 kbit a frame, which makes 1 + 2 = 3 packets below. At 352x288,
  // a quarter of the reference size, the table is asked for 30 kbit, since 4 to the power 0.3 is
  // 1.52.
  const float frameKbit = SaturateTo<uint16_t>(parameters.bitRateKbit / parameters.frameRate);
  const float resolutionFactor = 1 / std::pow(pixels / kReferencePixels, kResolutionExponent);
  const int effectiveKbit = SaturateTo<uint16_t>(resolutionFactor * frameKbit);
  plan.packetsPerFrame = 1 + RoundTo<uint8_t>(frameKbit * 1000 / kPacketBits);

  const int lossIndex = std::min(plan.loss, kMaxFecLoss);
  plan.deltaFactor = FecProtectionFactor(RateIndex(effectiveKbit), lossIndex);
  if (plan.packetsPerFrame > 1) {
    plan.deltaFactor = std::max(plan.deltaFactor, kMinFactorForSeveralPackets);
  }

  const int keyIndex = RateIndex(KeyBoost(parameters) * effectiveKbit, 1);
  const int keyFactor = std::max(
      {lossIndex, kMinKeyBoost * plan.deltaFactor, FecProtectionFactor(keyIndex, lossIndex)});
  // A delta factor of 51 makes the key factor at least 102; one of 70 would make it 140, so it
  // ends at 128.
  plan.keyFactor = std::min(keyFactor, kMaxFactor);
  plan.costCorrection = CostCorrection(plan);
  return plan;
}

// The probability that a packet is lost and FEC does not bring it back.
float ResidualLoss(const FecPlan& plan, float lossProbability) {
  // A factor of 51 on 3 packets is 0.6, so one FEC packet guards two source packets.
  const int fecPackets =
      RoundTo<int>(static_cast<float>(plan.deltaFactor * plan.packetsPerFrame) / 255);
  const int sourcePackets = std::min(plan.packetsPerFrame - fecPackets, kMaxFecGroupPackets);
  int recovered = 0;
  if (fecPackets > 0 && sourcePackets > 0) {
    const int loss = std::min(RoundTo<int>(255 * lossProbability), kMaxFecLoss);
    recovered = FecRecovery(sourcePackets, std::min(fecPackets, sourcePackets), loss);
  }
  return static_cast<float>(plan.loss - recovered) / 255;
}

// From a share of all packets to a share of the media packets.
uint8_t ToRtpFecRate(int factor) {
  // 51 of 255 is one packet in five, or one for every four media packets: 255 * 51 / 204 = 63.75,
  // rounded to 64.
  return RoundTo<uint8_t>(255.0f * static_cast<float>(factor) / static_cast<float>(255 - factor));
}

void Apply(const FecPlan& plan, float bitRateKbit, ProtectionSettings& settings) {
  settings.deltaFecRate = ToRtpFecRate(plan.deltaFactor);
  settings.keyFecRate = ToRtpFecRate(plan.keyFactor);
  if (plan.keyFactor > 0) settings.keyUep = true;
  // Only the delta factor enters the cost: 51 at 600 kbit/s with a correction of 0.5 takes 60
  // kbit/s.
  settings.requiredBitRateKbit =
      static_cast<float>(plan.deltaFactor) / 255 * bitRateKbit * plan.costCorrection;
}

float RetransmissionRate(float bitRateKbit, float lossProbability) {
  // Media and resent packets share the rate: 500 kbit/s at a loss of 0.25 holds 400 of media and
  // 100 resent.
  return bitRateKbit * lossProbability / (lossProbability + 1);
}

class NackMethod final : public ProtectionMethod {
 public:
  ProtectionType Type() const override { return ProtectionType::kNack; }

  void UpdateParameters(const ProtectionParameters& parameters) override {
    _settings.requiredBitRateKbit =
        RetransmissionRate(parameters.bitRateKbit, parameters.lossProbability);
  }
};

class FecMethod final : public ProtectionMethod {
 public:
  ProtectionType Type() const override { return ProtectionType::kFec; }

  void UpdateParameters(const ProtectionParameters& parameters) override {
    Apply(PlanFec(parameters), parameters.bitRateKbit, _settings);
  }
};

/// The shorter the round trip, the more of a delta frame's repair is left to retransmission.
class NackFecMethod final : public ProtectionMethod {
 public:
  ProtectionType Type() const override { return ProtectionType::kNackFec; }

  void UpdateParameters(const ProtectionParameters& parameters) override {
    FecPlan plan = PlanFec(parameters);
    float retransmissionKbit = 0;
    if (parameters.rttMs < kFullFecRttMs) {
      const int percent = FecPercentForRtt(static_cast<int>(parameters.rttMs));
      // Reduced before ResidualLoss, so that what the weaker FEC misses is charged to
      // retransmission. Key frames keep their full factor.
      plan.deltaFactor = plan.deltaFactor * percent / 100;
      retransmissionKbit = RetransmissionRate(parameters.bitRateKbit,
                                              ResidualLoss(plan, parameters.lossProbability));
    }
    Apply(plan, parameters.bitRateKbit, _settings);
    // Added after Apply, which overwrites the cost.
    _settings.requiredBitRateKbit += retransmissionKbit;
  }
};

}  // namespace

std::unique_ptr<ProtectionMethod> ProtectionMethod::Create(ProtectionType type) {
  if (type == ProtectionType::kNack) return std::make_unique<NackMethod>();
  if (type == ProtectionType::kFec) return std::make_unique<FecMethod>();
  return std::make_unique<NackFecMethod>();
}

}  // namespace kavrel::video
