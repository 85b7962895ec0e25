#include "video_coding/send/protection_method.h"

#include <algorithm>
#include <cmath>

#include "video_coding/send/fec_tables.h"

namespace kavrel::video {
namespace {

constexpr float kMaxPayloadBytes = 1460;
/// The picture size, 704 x 576, for which the FEC curves hold as they are.
constexpr float kReferencePixels = 405504;
constexpr int kRateStepKbit = 5;
/// A fifth of the packets: enough to cover the first partition of a frame.
constexpr int kMinMultiPacketFactor = 51;
constexpr int kMaxKeyFactor = 128;
constexpr int kKeyFrameScale = 2;

int Truncate(float value, int limit) {
  return static_cast<int>(std::clamp(value, 0.0F, static_cast<float>(limit)));
}

int Round(float value, int limit) { return Truncate(value + 0.5F, limit); }

/// FEC for one frame. Factors are shares of all packets sent, in 1/255.
struct FecPlan {
  int deltaFactor = 0;
  int keyFactor = 0;
  int packetsPerFrame = 0;
  /// The RTP layer rounds FEC to whole packets, so small frames get less than their factor says.
  float costCorrection = 1;
  bool active = false;

  float CostKbit(float bitRateKbit) const {
    return static_cast<float>(deltaFactor) / 255 * bitRateKbit * costCorrection;
  }

  float FecPacketsPerFrame() const {
    return static_cast<float>(packetsPerFrame * deltaFactor) / 255;
  }
};

/// How many times larger a key frame is than a delta frame.
int KeyFrameBoost(const ProtectionParameters& parameters) {
  const int deltaPackets = Round(parameters.packetsPerDeltaFrame, UINT8_MAX);
  const int keyPackets = Round(parameters.packetsPerKeyFrame, UINT8_MAX);
  return deltaPackets > 0 ? std::max(2, keyPackets / deltaPackets) : 2;
}

FecPlan PlanFec(const ProtectionParameters& parameters) {
  const int loss = Truncate(parameters.lossProbability * 255, kMaxFecLoss);
  const float pixels = static_cast<float>(parameters.width) * static_cast<float>(parameters.height);
  if (loss == 0 || parameters.frameRate <= 0 || pixels == 0) {
    return {};
  }
  const auto kbitPerFrame =
      static_cast<float>(Truncate(parameters.bitRateKbit / parameters.frameRate, UINT16_MAX));
  const int effectiveKbit =
      Truncate(kbitPerFrame / std::pow(pixels / kReferencePixels, 0.3F), UINT16_MAX);

  FecPlan plan;
  plan.active = true;
  plan.packetsPerFrame = 1 + Round(kbitPerFrame * 1000 / (8 * kMaxPayloadBytes), UINT8_MAX - 1);
  plan.deltaFactor = FecProtectionFactor((effectiveKbit - kRateStepKbit) / kRateStepKbit, loss);
  if (plan.packetsPerFrame > 1) {
    plan.deltaFactor = std::max(plan.deltaFactor, kMinMultiPacketFactor);
  }

  const int keyRateIndex =
      (KeyFrameBoost(parameters) * effectiveKbit - kRateStepKbit) / kRateStepKbit + 1;
  plan.keyFactor = std::min(
      std::max({loss, kKeyFrameScale * plan.deltaFactor, FecProtectionFactor(keyRateIndex, loss)}),
      kMaxKeyFactor);

  const float fecPackets = plan.FecPacketsPerFrame();
  plan.costCorrection = fecPackets < 0.5F ? 0.0F : fecPackets < 1 ? 0.5F : 1.0F;
  return plan;
}

/// The probability that a packet is lost and FEC does not bring it back.
float ResidualLoss(const FecPlan& plan, float lossProbability) {
  const int fecPackets = Round(plan.FecPacketsPerFrame(), UINT8_MAX);
  const int recovered = FecRecovery(plan.packetsPerFrame - fecPackets, fecPackets,
                                    Round(lossProbability * 255, kMaxFecLoss));
  return static_cast<float>(Truncate(lossProbability * 255, UINT8_MAX) - recovered) / 255;
}

/// The part of a bit rate that goes into sending lost packets again.
float RetransmissionCostKbit(float bitRateKbit, float lossProbability) {
  return bitRateKbit * lossProbability / (lossProbability + 1);
}

/// Turns a share of all packets into FEC packets per media packet, which the RTP layer counts in.
uint8_t ToFecRate(int factor) {
  return static_cast<uint8_t>(
      Round(255 * static_cast<float>(factor) / static_cast<float>(255 - factor), UINT8_MAX));
}

class NackMethod final : public ProtectionMethod {
 public:
  NackMethod() : ProtectionMethod(ProtectionType::kNack) {}

  void UpdateParameters(const ProtectionParameters& parameters) override {
    _requiredBitRateKbit =
        RetransmissionCostKbit(parameters.bitRateKbit, parameters.lossProbability);
  }
};

class FecMethod : public ProtectionMethod {
 public:
  explicit FecMethod(ProtectionType type = ProtectionType::kFec) : ProtectionMethod(type) {}

  void UpdateParameters(const ProtectionParameters& parameters) override {
    Adopt(PlanFec(parameters), parameters);
  }

 protected:
  void Adopt(const FecPlan& plan, const ProtectionParameters& parameters) {
    _requiredBitRateKbit = plan.CostKbit(parameters.bitRateKbit);
    _deltaFecRate = ToFecRate(plan.deltaFactor);
    _keyFecRate = ToFecRate(plan.keyFactor);
    _keyUep = _keyUep || plan.active;
  }
};

/// Trades FEC on delta frames for retransmissions as the round trip gets shorter.
class NackFecMethod final : public FecMethod {
 public:
  NackFecMethod() : FecMethod(ProtectionType::kNackFec) {}

  void UpdateParameters(const ProtectionParameters& parameters) override {
    FecPlan plan = PlanFec(parameters);
    plan.deltaFactor = plan.deltaFactor * FecShareForRtt(parameters.rttMs) / 100;
    Adopt(plan, parameters);
    if (parameters.rttMs < kHighRttMs) {
      _requiredBitRateKbit += RetransmissionCostKbit(
          parameters.bitRateKbit, ResidualLoss(plan, parameters.lossProbability));
    }
  }
};

}  // namespace

std::unique_ptr<ProtectionMethod> ProtectionMethod::Create(ProtectionType type) {
  switch (type) {
    case ProtectionType::kNack: return std::make_unique<NackMethod>();
    case ProtectionType::kFec: return std::make_unique<FecMethod>();
    default: return std::make_unique<NackFecMethod>();
  }
}

}  // namespace kavrel::video
