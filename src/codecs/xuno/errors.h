// Why a call to the xUNO codec failed.
#pragma once

#include <cstdint>

namespace kavrel {

enum XunoError : int16_t {
  kXunoOk = 0,

  // Settings.
  kXunoWrongMode = 6020,
  kXunoBadRate = 6030,
  kXunoBadFrameSize = 6040,
  kXunoBadSampleRate = 6050,
  kXunoBadBandwidthIndex = 6240,
  kXunoEncoderNotInitialized = 6410,
  kXunoBadCodingMode = 6420,

  // Received packets. Decoding reports any damage to the lower band as kXunoInconsistentPacket.
  kXunoDecoderNotInitialized = 6610,
  kXunoEmptyPacket = 6620,
  kXunoUnknownFrameLength = 6630,
  kXunoDamagedFrameLength = 6640,
  kXunoDamagedBandwidthIndex = 6650,
  kXunoDamagedPitchGains = 6660,
  kXunoDamagedPitchLags = 6670,
  kXunoDamagedLpc = 6680,
  kXunoDamagedSpectrum = 6690,
  kXunoInconsistentPacket = 6730,
  kXunoDamagedUpperBandHeader = 6740,
};

}  // namespace kavrel
