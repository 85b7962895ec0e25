#include "engine/api/interfaces.h"
#include "engine/volume_scale.h"

namespace kavrel::engine {
namespace {

using Device = AudioDeviceModule;

constexpr float kMaxOutputScaling = 10.0F;

/// The device's calls for one of its two ends.
struct Controls {
  const char* name;
  const char* muteCall;
  int32_t (Device::*setVolume)(uint32_t);
  int32_t (Device::*volume)(uint32_t*) const;
  int32_t (Device::*maxVolume)(uint32_t*) const;
  int32_t (Device::*setMute)(bool);
  int32_t (Device::*mute)(bool*) const;
};

constexpr Controls kSpeaker = {"speaker",
                               "SpeakerMute",
                               &Device::SetSpeakerVolume,
                               &Device::SpeakerVolume,
                               &Device::MaxSpeakerVolume,
                               &Device::SetSpeakerMute,
                               &Device::SpeakerMute};
constexpr Controls kMicrophone = {"microphone",
                                  "MicrophoneMute",
                                  &Device::SetMicrophoneVolume,
                                  &Device::MicrophoneVolume,
                                  &Device::MaxMicrophoneVolume,
                                  &Device::SetMicrophoneMute,
                                  &Device::MicrophoneMute};

using Reading = int (AudioLevel::*)() const;

class OrvVolumeControlImpl final : public Api<OrvVolumeControl> {
 public:
  explicit OrvVolumeControlImpl(SharedData& shared) : Api(shared, "OrvVolumeControl") {}

  int SetSpeakerVolume(unsigned int volume) override {
    return SetVolume("SetSpeakerVolume", kSpeaker, volume);
  }

  int GetSpeakerVolume(unsigned int& volume) override {
    return GetVolume("GetSpeakerVolume", kSpeaker, volume);
  }

  int SetSystemOutputMute(bool enable) override {
    return SetMute("SetSystemOutputMute", kSpeaker, enable);
  }

  int GetSystemOutputMute(bool& enabled) override {
    return GetMute("GetSystemOutputMute", kSpeaker, enabled);
  }

  int SetMicVolume(unsigned int volume) override {
    return SetVolume("SetMicVolume", kMicrophone, volume);
  }

  int GetMicVolume(unsigned int& volume) override {
    return GetVolume("GetMicVolume", kMicrophone, volume);
  }

  int SetSystemInputMute(bool enable) override {
    return SetMute("SetSystemInputMute", kMicrophone, enable);
  }

  int GetSystemInputMute(bool& enabled) override {
    return GetMute("GetSystemInputMute", kMicrophone, enabled);
  }

  int SetInputMute(int channel, bool enable) override {
    _trace.ApiCall("SetInputMute(channel=%d, enable=%d)", channel, enable);
    return WithSender(channel, "SetInputMute", [&](auto& sender) {
      sender.SetMute(enable);
      return 0;
    });
  }

  int GetInputMute(int channel, bool& enabled) override {
    _trace.ApiCall("GetInputMute(channel=%d)", channel);
    return WithSender(channel, "GetInputMute", [&](const auto& sender) {
      enabled = sender.Mute();
      _trace.StateInfo("GetInputMute() => enabled = %d", enabled);
      return 0;
    });
  }

  int GetSpeechInputLevel(unsigned int& level) override {
    return GetInputLevel("GetSpeechInputLevel", &AudioLevel::Level, level);
  }

  int GetSpeechInputLevelFullRange(unsigned int& level) override {
    return GetInputLevel("GetSpeechInputLevelFullRange", &AudioLevel::LevelFullRange, level);
  }

  int GetSpeechOutputLevel(int channel, unsigned int& level) override {
    return GetOutputLevel("GetSpeechOutputLevel", channel, &AudioLevel::Level, level);
  }

  int GetSpeechOutputLevelFullRange(int channel, unsigned int& level) override {
    return GetOutputLevel("GetSpeechOutputLevelFullRange", channel, &AudioLevel::LevelFullRange,
                          level);
  }

  int SetChannelOutputVolumeScaling(int channel, float scaling) override {
    _trace.ApiCall("SetChannelOutputVolumeScaling(channel=%d, scaling=%3.2f)", channel, scaling);
    constexpr const char* kCall = "SetChannelOutputVolumeScaling";
    return WhenInitialized([&] {
      if (!InRange(scaling, 0.0F, kMaxOutputScaling)) {
        return Refuse(ORV_INVALID_ARGUMENT, kCall, "invalid parameter");
      }
      return OnChannel(channel, kCall, [&](Channel& c) {
        c.Playout().SetChannelOutputVolumeScaling(scaling);
        return 0;
      });
    });
  }

  int GetChannelOutputVolumeScaling(int channel, float& scaling) override {
    _trace.ApiCall("GetChannelOutputVolumeScaling(channel=%d, scaling=?)", channel);
    return WithChannel(channel, "GetChannelOutputVolumeScaling", [&](Channel& c) {
      scaling = c.Playout().ChannelOutputVolumeScaling();
      _trace.StateInfo("GetChannelOutputVolumeScaling() => scaling=%3.2f", scaling);
      return 0;
    });
  }

  int SetOutputVolumePan(int channel, float left, float right) override {
    _trace.ApiCall("SetOutputVolumePan(channel=%d, left=%2.1f, right=%2.1f)", channel, left, right);
    constexpr const char* kCall = "SetOutputVolumePan";
    return WhenStereo(kCall, [&] {
      if (!InRange(left, 0.0F, 1.0F) || !InRange(right, 0.0F, 1.0F)) {
        return Refuse(ORV_INVALID_ARGUMENT, kCall, "invalid parameter");
      }
      return OnPlayer(channel, kCall, [&](auto& player) {
        player.Pan().left = left;
        player.Pan().right = right;
        return 0;
      });
    });
  }

  int GetOutputVolumePan(int channel, float& left, float& right) override {
    _trace.ApiCall("GetOutputVolumePan(channel=%d, left=?, right=?)", channel);
    constexpr const char* kCall = "GetOutputVolumePan";
    return WhenStereo(kCall, [&] {
      return OnPlayer(channel, kCall, [&](auto& player) {
        left = player.Pan().left;
        right = player.Pan().right;
        _trace.StateInfo("GetOutputVolumePan() => left=%3.2f, right=%3.2f", left, right);
        return 0;
      });
    });
  }

 private:
  template <typename Action>
  int WhenStereo(const char* call, Action&& action) const {
    return WhenInitialized([&] {
      bool available = false;
      _shared.Device().StereoPlayoutIsAvailable(&available);
      return available ? action()
                       : Refuse(ORV_STEREO_NOT_SUPPORTED, call, "stereo playout not supported");
    });
  }

  int SetVolume(const char* call, const Controls& end, unsigned int volume) const {
    _trace.ApiCall("%s(volume=%u)", call, volume);
    return WhenInitialized([&] {
      if (volume > kMaxVolume) return Refuse(ORV_INVALID_ARGUMENT, call, "invalid argument");
      Device& device = _shared.Device();
      uint32_t max = 0;
      if ((device.*end.maxVolume)(&max) != 0) {
        return Refuse(ORV_MAX_VOLUME_ERROR, call, "failed to get max volume");
      }
      if ((device.*end.setVolume)(ToDeviceVolume(volume, max)) == 0) return 0;
      return _statistics.Fail(ORV_MAX_VOLUME_ERROR, "%s() failed to set %s volume", call, end.name);
    });
  }

  int GetVolume(const char* call, const Controls& end, unsigned int& volume) const {
    _trace.ApiCall("%s()", call);
    return WhenInitialized([&] {
      const Device& device = _shared.Device();
      uint32_t current = 0;
      uint32_t max = 0;
      if ((device.*end.volume)(&current) != 0) {
        return _statistics.Fail(ORV_VOLUME_ERROR, "%s() unable to get %s volume", call, end.name);
      }
      if ((device.*end.maxVolume)(&max) != 0) {
        return _statistics.Fail(ORV_VOLUME_ERROR, "%s() unable to get max %s volume", call,
                                end.name);
      }
      volume = FromDeviceVolume(current, max);
      _trace.StateInfo("%s() => volume=%u", call, volume);
      return 0;
    });
  }

  int SetMute(const char* call, const Controls& end, bool enable) const {
    _trace.ApiCall("%s(enabled=%d)", call, enable);
    return WhenInitialized([&] {
      if ((_shared.Device().*end.setMute)(enable) == 0) return 0;
      return _statistics.Fail(ORV_VOLUME_ERROR, "%s() unable to set %s mute state", end.muteCall,
                              end.name);
    });
  }

  int GetMute(const char* call, const Controls& end, bool& enabled) const {
    _trace.ApiCall("%s(enabled=?)", call);
    return WhenInitialized([&] {
      if ((_shared.Device().*end.mute)(&enabled) != 0) {
        return _statistics.Fail(ORV_VOLUME_ERROR, "%s() unable to get %s mute state", end.muteCall,
                                end.name);
      }
      _trace.StateInfo("%s() => %d", call, enabled);
      return 0;
    });
  }

  int GetInputLevel(const char* call, Reading reading, unsigned int& level) const {
    _trace.ApiCall("%s(level=?)", call);
    return WhenInitialized([&] {
      level = (_shared.transmitMixer.Level().*reading)();
      _trace.StateInfo("%s() => %u", call, level);
      return 0;
    });
  }

  int GetOutputLevel(const char* call, int channel, Reading reading, unsigned int& level) const {
    _trace.ApiCall("%s(channel=%d, level=?)", call, channel);
    return WithPlayer(channel, call, [&](auto& player) {
      level = (player.Level().*reading)();
      _trace.StateInfo("%s() => level=%u", call, level);
      return 0;
    });
  }
};

}  // namespace

ApiPtr<OrvVolumeControl> MakeVolumeControlApi(SharedData& shared) {
  return std::make_unique<OrvVolumeControlImpl>(shared);
}

}  // namespace kavrel::engine
