// Volumes, mutes, level meters and panning. See orvane/engine.h for the common rules.
#pragma once

#include "orvane/engine.h"
#include "orvane/errors.h"

namespace kavrel {

/// Device volumes run from 0 to this, whatever the device's own range.
inline constexpr unsigned int kMaxVolume = 255;

class OrvVolumeControl : public OrvInterface {
 public:
  static OrvVolumeControl* GetInterface(Orvane* engine);

  /// Sets the speaker's volume, 0..kMaxVolume.
  /// Errors: ORV_INVALID_ARGUMENT, ORV_MAX_VOLUME_ERROR.
  [[nodiscard]] virtual int SetSpeakerVolume(unsigned int volume) = 0;
  /// Reads the speaker's volume.
  /// Errors: ORV_VOLUME_ERROR.
  [[nodiscard]] virtual int GetSpeakerVolume(unsigned int& volume) = 0;
  /// Mutes the speaker in the system's mixer.
  /// Errors: ORV_VOLUME_ERROR.
  [[nodiscard]] virtual int SetSystemOutputMute(bool enable) = 0;
  /// Reads the speaker's system mute.
  /// Errors: ORV_VOLUME_ERROR.
  [[nodiscard]] virtual int GetSystemOutputMute(bool& enabled) = 0;

  /// Sets the microphone's volume, 0..kMaxVolume. Analog gain control moves it too.
  /// Errors: ORV_INVALID_ARGUMENT, ORV_MAX_VOLUME_ERROR.
  [[nodiscard]] virtual int SetMicVolume(unsigned int volume) = 0;
  /// Reads the microphone's volume.
  /// Errors: ORV_VOLUME_ERROR.
  [[nodiscard]] virtual int GetMicVolume(unsigned int& volume) = 0;

  /// Sends silence on a channel, in place of microphone and files alike. With kAllChannels it
  /// silences the microphone only, and files played as microphone are still heard. In-band tones
  /// pass either mute.
  [[nodiscard]] virtual int SetInputMute(int channel, bool enable) = 0;
  /// Reads the mute of a channel or of kAllChannels.
  [[nodiscard]] virtual int GetInputMute(int channel, bool& enabled) = 0;
  /// Mutes the microphone in the system's mixer.
  /// Errors: ORV_VOLUME_ERROR.
  [[nodiscard]] virtual int SetSystemInputMute(bool enable) = 0;
  /// Reads the microphone's system mute.
  /// Errors: ORV_VOLUME_ERROR.
  [[nodiscard]] virtual int GetSystemInputMute(bool& enabled) = 0;

  // The meters below follow the signal's peak and move every 110 ms.

  /// Reads the microphone's level, 0..9.
  [[nodiscard]] virtual int GetSpeechInputLevel(unsigned int& level) = 0;
  /// Reads the level, 0..9, that a channel plays, or that of the mix for kAllChannels.
  [[nodiscard]] virtual int GetSpeechOutputLevel(int channel, unsigned int& level) = 0;
  /// Reads the microphone's level, 0..32767.
  [[nodiscard]] virtual int GetSpeechInputLevelFullRange(unsigned int& level) = 0;
  /// Reads the level, 0..32767, that a channel plays, or that of the mix for kAllChannels.
  [[nodiscard]] virtual int GetSpeechOutputLevelFullRange(int channel, unsigned int& level) = 0;

  /// Multiplies what a channel plays by `scaling`, 0..10, with saturation.
  /// Errors: ORV_INVALID_ARGUMENT.
  [[nodiscard]] virtual int SetChannelOutputVolumeScaling(int channel, float scaling) = 0;
  /// Reads that factor; 1 on a new channel.
  [[nodiscard]] virtual int GetChannelOutputVolumeScaling(int channel, float& scaling) = 0;

  /// Sets the gains, 0..1, with which a channel or the mix (kAllChannels) reaches each speaker.
  /// Errors: ORV_STEREO_NOT_SUPPORTED, ORV_INVALID_ARGUMENT.
  [[nodiscard]] virtual int SetOutputVolumePan(int channel, float left, float right) = 0;
  /// Reads those gains.
  /// Errors: ORV_STEREO_NOT_SUPPORTED.
  [[nodiscard]] virtual int GetOutputVolumePan(int channel, float& left, float& right) = 0;

 protected:
  ~OrvVolumeControl() override = default;
};

}  // namespace kavrel
