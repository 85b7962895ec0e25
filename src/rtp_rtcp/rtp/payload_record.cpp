/*
 * Builds the records of payload types from their names, and keeps the comfort-noise payload type
 * of each sampling frequency. Audio and Video both start from Named, which refuses a name that
 * does not fit, and fill in what LookUp finds in a table of name prefixes. An audio name without
 * an entry is still accepted, an unknown video name is not.
 */
#include "rtp_rtcp/rtp/payload_record.h"

#include <cstring>
#include <span>

#include "platform/text.h"

namespace kavrel {
namespace {

template <typename Value>
struct NamePrefix {
  std::string_view prefix;
  Value value;
};

// In both tables a longer name stands before its own prefix.
constexpr NamePrefix<uint8_t> kBitsPerSample[] = {
    {"DVI4", 4},    {"G7221", 0}, {"G722", 4}, {"G726-40", 5}, {"G726-32", 4}, {"G726-24", 3},
    {"G726-16", 2}, {"L8", 8},    {"L16", 16}, {"PCMU", 8},    {"PCMA", 8},
};

constexpr NamePrefix<RtpVideoType> kVideoTypes[] = {
    {"VP8", RtpVideoType::kVp8},
    {"H263-1998", RtpVideoType::kH263Plus},
    {"H263-2000", RtpVideoType::kH263Plus},
    {"H263", RtpVideoType::kH263},
    {"MP4V-ES", RtpVideoType::kMpeg4},
    {"I420", RtpVideoType::kGeneric},
    {"ULPFEC", RtpVideoType::kUlpFec},
};

template <typename Value>
std::optional<Value> LookUp(std::span<const NamePrefix<Value>> table, std::string_view name) {
  // The first match wins, so "G7221" meets its own entry with 0 before that of "G722" with 4.
  for (const NamePrefix<Value>& entry : table) {
    if (StartsWithIgnoreCase(name, entry.prefix)) return entry.value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<PayloadRecord> PayloadRecord::Named(std::string_view name) {
  PayloadRecord record;
  if (!CopyText(record.name, name)) return std::nullopt;
  return record;
}

std::optional<PayloadRecord> PayloadRecord::Audio(std::string_view name, uint32_t frequency,
                                                  uint8_t channels, uint32_t rate) {
  std::optional<PayloadRecord> record = Named(name);
  if (!record) return std::nullopt;
  record->audio = true;
  record->frequency = frequency;
  record->channels = channels;
  record->rate = rate;
  // A codec without an entry counts as one that works in frames.
  record->bitsPerSample = LookUp<uint8_t>(kBitsPerSample, name).value_or(0);
  return record;
}

std::optional<PayloadRecord> PayloadRecord::Video(std::string_view name, uint32_t maxBitrate) {
  const std::optional<RtpVideoType> type = LookUp<RtpVideoType>(kVideoTypes, name);
  std::optional<PayloadRecord> record = Named(name);
  if (!record || !type) return std::nullopt;
  record->videoType = *type;
  record->maxBitrate = maxBitrate;
  return record;
}

bool PayloadRecord::HasName(std::string_view other) const {
  return EqualsIgnoreCase(Name(), other);
}

bool PayloadRecord::MatchesAudio(uint32_t otherFrequency, uint32_t otherRate) const {
  // A record of 16000 Hz and rate 32000 matches 16000 Hz with rate 32000 or 0, but not with 24000.
  return audio && frequency == otherFrequency && (rate == otherRate || rate == 0 || otherRate == 0);
}

// A name without an end within the limit gives a view of kPayloadNameBytes characters, too long
// for a record. The pointer must not be null.
std::string_view PayloadName(const char* name) { return {name, strnlen(name, kPayloadNameBytes)}; }

bool IsComfortNoiseName(std::string_view name) { return StartsWithIgnoreCase(name, "cn"); }

bool IsTelephoneEventName(std::string_view name) {
  return StartsWithIgnoreCase(name, "telephone-event");
}

bool IsRedName(std::string_view name) { return StartsWithIgnoreCase(name, "red"); }

bool IsG722Name(std::string_view name) {
  // "G7221" begins with "G722" too, but is another codec and has to be ruled out.
  return StartsWithIgnoreCase(name, "G722") && !StartsWithIgnoreCase(name, "G7221");
}

bool ComfortNoiseTypes::Set(uint32_t frequency, int8_t payloadType) {
  for (Entry& entry : _entries) {
    if (entry.frequency != frequency) continue;
    entry.payloadType = payloadType;
    return true;
  }
  return false;
}

void ComfortNoiseTypes::Forget(int8_t payloadType) {
  // The search goes on after a match, as Set lets one payload type stand for several frequencies.
  for (Entry& entry : _entries) {
    if (entry.payloadType == payloadType) entry.payloadType = kNoPayloadType;
  }
}

std::optional<uint32_t> ComfortNoiseTypes::FrequencyOf(int8_t payloadType) const {
  // Unset entries hold kNoPayloadType, so without this check a fresh object would answer 8000 Hz
  // for it.
  if (payloadType == kNoPayloadType) return std::nullopt;
  for (const Entry& entry : _entries) {
    if (entry.payloadType == payloadType) return entry.frequency;
  }
  return std::nullopt;
}

}  // namespace kavrel
