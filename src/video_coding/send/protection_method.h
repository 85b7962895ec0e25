// The ways to protect a stream against loss: what each asks of the RTP layer and what it costs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "video_coding/content_metrics.h"

namespace kavrel::video {

enum class ProtectionType { kNack, kFec, kNackFec };

struct ProtectionParameters {
  uint32_t rttMs = 0;
  float lossProbability = 0;
  float bitRateKbit = 0;
  float packetsPerFrame = 0;  ///< negative while unknown, as is the next
  float packetsPerKeyFrame = 0;
  float frameRate = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  /// The short-term average. No method weighs it at present: all content is protected alike.
  std::optional<ContentMetrics> content;
};

struct ProtectionSettings {
  uint8_t deltaFecRate = 0;  ///< FEC packets for 255 media packets, as is the next
  uint8_t keyFecRate = 0;
  bool deltaUep = true;  ///< unequal protection, as is the next
  bool keyUep = false;
  float requiredBitRateKbit = 0;
};

class ProtectionMethod {
 public:
  static std::unique_ptr<ProtectionMethod> Create(ProtectionType type);
  virtual ~ProtectionMethod() = default;

  virtual ProtectionType Type() const = 0;
  virtual void UpdateParameters(const ProtectionParameters& parameters) = 0;
  const ProtectionSettings& Settings() const { return _settings; }

 protected:
  ProtectionSettings _settings;
};

}  // namespace kavrel::video
