// How two instances play the two channels of a stereo stream in step.
//
// Each has its own packets, but left to themselves they would choose different pitch periods and
// drift apart. So the master writes down every choice it makes in a block, and the slave makes the
// same one wherever it fits the slave's own state. Comfort noise and tones are sent once for both
// channels and reach only the master; the slave gets them from here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "jitter_buffer/instruction.h"

namespace kavrel {
namespace tesva {

/// The two estimates of the pitch period on which a concealment is built, in samples.
struct PitchLags {
  int byDistortion = 0;
  int byCorrelation = 0;
};

/// The pitch period to remove or add.
struct StretchPlan {
  int period = 0;
  bool lowEnergy = false;
};

}  // namespace tesva

struct KavrelTesva_MasterSlaveInfo {
  // The master's state before the block.
  tesva::SampleRate rate;
  uint32_t endTimestamp = 0;
  int samplesUnplayed = 0;

  // The control side's choices.
  tesva::Decision decision = tesva::Decision::kNormal;
  std::optional<uint32_t> packetTimestamp;  ///< Of the packet that was next in line.
  bool tookPacket = false;
  std::optional<tesva::Tone> tone;

  // The signal side's choices.
  std::optional<tesva::PitchLags> lags;
  std::optional<int> mergeIndex;
  std::optional<tesva::StretchPlan> stretch;  ///< Empty also if the audio could not be stretched.
  std::array<int16_t, (80 + 5) * tesva::kMaxFsMult> noise{};
  size_t noiseLength = 0;
};

namespace tesva {

/// One instance's view of the record during one block. Both pointers are null in mono.
struct StereoLink {
  KavrelTesva_MasterSlaveInfo* toSlave = nullptr;
  const KavrelTesva_MasterSlaveInfo* fromMaster = nullptr;

  bool Active() const { return toSlave || fromMaster; }
};

}  // namespace tesva
}  // namespace kavrel
