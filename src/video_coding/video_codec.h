// The settings of a video codec and the result codes of the video coding module.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orvane/types.h"
#include "platform/text.h"

namespace kavrel {

enum VideoCodecType : int32_t {
  kVideoCodecH263 = 0,
  kVideoCodecVP8 = 2,
  kVideoCodecMPEG4 = 3,
  kVideoCodecI420 = 4,
  kVideoCodecNone = 7,
};

/// How much processor time the VP8 encoder may spend on quality.
enum VideoComplexity : int32_t {
  kComplexityNormal = 0,
  kComplexityHigh = 1,
  kComplexityHigher = 2,
  kComplexityMax = 3,
};

struct Vp8Settings {
  bool pictureLossIndicationOn = false;
  bool feedbackModeOn = false;
  VideoComplexity complexity = kComplexityNormal;
};

struct Mpeg4Settings {
  static constexpr size_t kMaxConfigBytes = 128;

  std::array<uint8_t, kMaxConfigBytes> configBytes{};
  uint8_t configLength = 0;
};

/// A default-constructed record is the cleared one: every field is zero.
struct VideoCodec {
  VideoCodecType type{};
  char payloadName[kPayloadNameSize] = {};
  uint8_t payloadType = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t startRate = 0;  ///< kbit/s
  uint32_t maxRate = 0;    ///< kbit/s; 0 derives it from the picture size and frame rate
  uint32_t minRate = 0;    ///< kbit/s
  uint8_t maxFrameRate = 0;
  Vp8Settings vp8;      ///< used when `type` is kVideoCodecVP8
  Mpeg4Settings mpeg4;  ///< used when `type` is kVideoCodecMPEG4

  std::string_view Name() const { return TextIn(payloadName); }
};

struct FrameCount {
  uint32_t keyFrames = 0;
  uint32_t deltaFrames = 0;
};

// Results of the video coding module and of the codecs behind it. Negative values are failures.
inline constexpr int32_t kVideoFrameNotReady = 3;
inline constexpr int32_t kVideoRequestSliceLoss =
    2;  ///< decoded, but the sender should know of a loss
inline constexpr int32_t kVideoMissingCallback = 1;
inline constexpr int32_t kVideoOk = 0;
inline constexpr int32_t kVideoError = -1;
inline constexpr int32_t kVideoSizeExceeded = -2;
inline constexpr int32_t kVideoNoMemory = -3;  ///< also: the caller's buffer is too small
inline constexpr int32_t kVideoBadArgument = -4;
inline constexpr int32_t kVideoUnknownPayload = -5;
inline constexpr int32_t kVideoCodecError = -6;
inline constexpr int32_t kVideoUninitialized = -7;
inline constexpr int32_t kVideoNoCodecRegistered = -8;
inline constexpr int32_t kVideoJitterBufferError = -9;
inline constexpr int32_t kVideoOldPacket = -10;
inline constexpr int32_t kVideoNoFrameDecoded = -11;
inline constexpr int32_t kVideoErrorRequestSliceLoss =
    -12;  ///< not decoded, and the sender should know

}  // namespace kavrel
