// An engine with all of its interfaces at hand. Link orvane_call_support.
#pragma once

#include <memory>
#include <string_view>

#include "orvane/audio_device.h"
#include "orvane/orvane.h"
#include "platform/owned.h"

namespace kavrel::test {

/// Not initialised.
struct TestEngine {
  /// The last error if `result` is -1, and otherwise `result`.
  int ErrorOf(int result) const;

  /// Returns the result of a call that had to succeed. Throws, with the last error, if it did not.
  int Must(int result) const;

  /// An entry of the codec list. Throws if there is none.
  CodecInst Codec(std::string_view name, int frequencyHz) const;

  /// Starts receiving, playing and sending.
  void Start(int channel) const;

  /// For Init without sound hardware. Declared first, as it must outlive the engine.
  const Owned<AudioDeviceModule, &DestroyAudioDeviceModule> dummyDevice{
      CreateAudioDeviceModule(0, AudioDeviceModule::kDummyAudio)};
  const std::unique_ptr<Orvane> engine{Orvane::Create()};

  OrvAudioProcessing& processing = *OrvAudioProcessing::GetInterface(engine.get());
  OrvBase& base = *OrvBase::GetInterface(engine.get());
  OrvCallReport& report = *OrvCallReport::GetInterface(engine.get());
  OrvCodec& codec = *OrvCodec::GetInterface(engine.get());
  OrvDtmf& dtmf = *OrvDtmf::GetInterface(engine.get());
  OrvEncryption& encryption = *OrvEncryption::GetInterface(engine.get());
  OrvExternalMedia& media = *OrvExternalMedia::GetInterface(engine.get());
  OrvFile& file = *OrvFile::GetInterface(engine.get());
  OrvHardware& hardware = *OrvHardware::GetInterface(engine.get());
  OrvNetwork& network = *OrvNetwork::GetInterface(engine.get());
  OrvRTP_RTCP& rtp = *OrvRTP_RTCP::GetInterface(engine.get());
  OrvTesvaStats& jitter = *OrvTesvaStats::GetInterface(engine.get());
  OrvVideoSync& sync = *OrvVideoSync::GetInterface(engine.get());
  OrvVolumeControl& volume = *OrvVolumeControl::GetInterface(engine.get());
};

}  // namespace kavrel::test
