// What the sender and the receiver remember about a registered payload type.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "rtp_rtcp/rtp/rtp_clock.h"
#include "rtp_rtcp/rtp/rtp_utility.h"
#include "rtp_rtcp/rtp_rtcp_types.h"

namespace kavrel {

/// By a historical mistake G.722 samples at 16000 Hz but counts timestamps at 8000 (RFC
/// 3551, 4.5.2).
inline constexpr uint32_t kG722ClockRateHz = 8000;
inline constexpr uint32_t kDefaultAudioClockRateHz = 8000;

struct PayloadRecord {
  /// These give nothing for a name that is too long or, for video, of an unknown format.
  static std::optional<PayloadRecord> Audio(std::string_view name, uint32_t frequency,
                                            uint8_t channels, uint32_t rate);
  static std::optional<PayloadRecord> Video(std::string_view name, uint32_t maxBitrate);
  static std::optional<PayloadRecord> Named(std::string_view name);

  std::string_view Name() const { return name.data(); }
  bool HasName(std::string_view other) const;

  /// Whether this is audio at that frequency and that rate, 0 on either side meaning any rate.
  bool MatchesAudio(uint32_t otherFrequency, uint32_t otherRate) const;

  std::array<char, kPayloadNameBytes> name{};
  bool audio = false;

  /// Records that are not audio report these start values.
  uint32_t frequency = kVideoClockRateHz;
  uint8_t channels = 1;
  uint32_t rate = 0;
  uint8_t bitsPerSample = 0;  ///< 0 for codecs that work in frames.

  RtpVideoType videoType = RtpVideoType::kGeneric;
  uint32_t maxBitrate = 0;  ///< Video only, in bit/s.
};

using PayloadRecords = std::map<int8_t, PayloadRecord>;

/// A caller's name, read no further than one character beyond the longest allowed.
std::string_view PayloadName(const char* name);

/// Names are recognised by how they begin, ignoring case.
bool IsComfortNoiseName(std::string_view name);
bool IsTelephoneEventName(std::string_view name);
bool IsRedName(std::string_view name);
bool IsG722Name(std::string_view name);

/// The comfort-noise payload type of each sampling frequency.
class ComfortNoiseTypes {
 public:
  /// False for a frequency other than 8000, 16000 or 32000 Hz.
  [[nodiscard]] bool Set(uint32_t frequency, int8_t payloadType);
  void Forget(int8_t payloadType);
  std::optional<uint32_t> FrequencyOf(int8_t payloadType) const;

 private:
  struct Entry {
    uint32_t frequency;
    int8_t payloadType = kNoPayloadType;
  };
  std::array<Entry, 3> _entries{{{8000}, {16000}, {32000}}};
};

}  // namespace kavrel
