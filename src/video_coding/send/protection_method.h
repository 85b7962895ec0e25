// The three ways to protect a video stream against loss: how much FEC each asks for and what it
// costs.
#pragma once

#include <cstdint>
#include <memory>

#include "video_coding/video_callbacks.h"

namespace kavrel::video {

enum class ProtectionType { kNack = 0, kFec = 1, kNackFec = 2 };

/// The state of channel and encoder that a method computes from.
struct ProtectionParameters {
  uint32_t rttMs = 0;
  float lossProbability = 0;
  float bitRateKbit = 0;
  float packetsPerDeltaFrame = 0;
  float packetsPerKeyFrame = 0;
  float frameRate = 0;
  uint16_t width = 0;
  uint16_t height = 0;
};

class ProtectionMethod {
 public:
  static std::unique_ptr<ProtectionMethod> Create(ProtectionType type);
  virtual ~ProtectionMethod() = default;

  virtual void UpdateParameters(const ProtectionParameters& parameters) = 0;

  ProtectionType Type() const { return _type; }
  /// The kbit/s that FEC and retransmissions are expected to take.
  float RequiredBitRate() const { return _requiredBitRateKbit; }
  /// FEC packets per media packet, in 1/255.
  uint8_t KeyFrameFecRate() const { return _keyFecRate; }
  uint8_t DeltaFrameFecRate() const { return _deltaFecRate; }
  /// Whether the start of a frame is to be protected better than its end.
  bool KeyFrameUep() const { return _keyUep; }
  bool DeltaFrameUep() const { return true; }

  ProtectionSettings Settings() const {
    return {DeltaFrameFecRate(), KeyFrameFecRate(), DeltaFrameUep(), KeyFrameUep(),
            _type != ProtectionType::kFec};
  }

 protected:
  explicit ProtectionMethod(ProtectionType type) : _type(type) {}

  float _requiredBitRateKbit = 0;
  uint8_t _keyFecRate = 0;
  uint8_t _deltaFecRate = 0;
  bool _keyUep = false;

 private:
  const ProtectionType _type;
};

}  // namespace kavrel::video
