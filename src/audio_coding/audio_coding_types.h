// The settings and frame kinds of the audio coding module.
#pragma once

#include <cstdint>

namespace kavrel {

/// How readily a voice activity detector calls a frame silence.
enum ACMVADMode : int32_t {
  kVadModeNormal = 0,
  kVadModeLowBitrate = 1,
  kVadModeAggressive = 2,
  kVadModeVeryAggressive = 3,
};

constexpr bool IsValidVadMode(ACMVADMode mode) {
  return mode >= kVadModeNormal && mode <= kVadModeVeryAggressive;
}

enum ACMPlayoutMode : int32_t {
  kPlayoutNormal = 0,  ///< For conversation: the shortest delay that the network allows.
  kPlayoutRepeat = 1,  ///< For fax and modems: no time stretching; a loss repeats the last 10 ms.
  kPlayoutStreaming = 2,  ///< For one-way audio: more delay, and hardly any late packets.
};

/// What remains when loss concealment has faded out.
enum ACMBackgroundNoiseMode : int32_t {
  kBgnOn = 0,    ///< Noise like the far end's background.
  kBgnFade = 1,  ///< The same, fading to silence after a few seconds.
  kBgnOff = 2,   ///< Silence.
};

/// What the encoder made of a frame.
enum ACMEncodingType : int16_t {
  kEncodingNone = 0,
  kEncodingActiveSpeech = 1,
  kEncodingPassiveSpeech = 2,
  kEncodingComfortNoise8kHz = 3,
  kEncodingComfortNoise16kHz = 4,
  kEncodingComfortNoise32kHz = 5,
};

}  // namespace kavrel
