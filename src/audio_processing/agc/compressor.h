// The digital half of the gain control: follows the signal's envelope, looks the gain up in a
// table, lowers it in pauses and before peaks that would clip, and applies it smoothly.
#pragma once

#include <cstdint>
#include <span>

#include "audio_processing/agc/activity_detector.h"
#include "audio_processing/agc/frame.h"
#include "audio_processing/agc/gain_table.h"

namespace kavrel::agc {

struct Compressor {
  bool fixedGain = false;  ///< No analog half comes before it.
  GainTable table{};

  /// Of the squared signal. The slow one decays only during speech, so that the gain holds in
  /// pauses.
  int64_t slowEnvelope = 0;
  int64_t fastEnvelope = 0;
  int64_t gainQ16 = 1 << 16;  ///< At the end of the last frame.
  int32_t gate = 0;           ///< The higher, the surer that this is a pause.

  ActivityDetector nearEnd;
  ActivityDetector farEnd;
};

/// The table must be built afterwards.
void KavrelAgc_ResetCompressor(Compressor& compressor, bool fixedGain);

/// These take 10 ms. `lowLevel` marks a frame that is known not to be speech.
void KavrelAgc_FeedFarEndDetector(Compressor& compressor, std::span<const int16_t> frame);
void KavrelAgc_Compress(Compressor& compressor, const Bands& frame, bool lowLevel);

}  // namespace kavrel::agc
