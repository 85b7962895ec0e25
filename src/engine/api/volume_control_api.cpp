/*
 * Routes volume, mute, level, scaling and pan calls to the audio device, the transmit mixer, or
 * the senders and players picked by channel number. The speaker and the microphone share one set
 * of private helpers, which receive a Controls table of device member functions and message texts.
 * Apart from the two system mute setters, the public methods pass the CallName of their trace
 * down, so that messages written deeper can name the public method. State checks come first, then
 * argument checks, then the action.
 */
#include "engine/api/interfaces.h"
#include "engine/volume_scale.h"

namespace kavrel::engine {
namespace {

using Device = AudioDeviceModule;

constexpr float kMaxOutputScaling = 10.0F;

/// The device's calls for one of its two ends.
struct Controls {
  // Reads and writes word their failures differently: for the microphone, GetVolume prints name,
  // as in "unable to get microphone volume", while SetVolume prints shortName, as in "failed to
  // set mic volume".
  const char* name;
  const char* shortName;
  const char* setMuteFailed;
  const char* getMuteFailed;
  // These are called on a device with .* and return 0 on success. The const ones also work through
  // the const reference used by GetVolume.
  int32_t (Device::*setVolume)(uint32_t);
  int32_t (Device::*volume)(uint32_t*) const;
  int32_t (Device::*maxVolume)(uint32_t*) const;
  int32_t (Device::*setMute)(bool);
  int32_t (Device::*mute)(bool*) const;
};

// The values are matched to the fields by position. SpeakerVolume and MaxSpeakerVolume have the
// same type, as do the two mute messages, so swapping them would compile and go wrong only at run
// time.
constexpr Controls kSpeaker = {"speaker",
                               "speaker",
                               "SpeakerMute() unable to Set speaker mute",
                               "SpeakerMute() unable to get speaker mute state",
                               &Device::SetSpeakerVolume,
                               &Device::SpeakerVolume,
                               &Device::MaxSpeakerVolume,
                               &Device::SetSpeakerMute,
                               &Device::SpeakerMute};
constexpr Controls kMicrophone = {"microphone",
                                  "mic",
                                  "MicrophoneMute() unable to set microphone mute state",
                                  "MicrophoneMute() unable to get microphone mute state",
                                  &Device::SetMicrophoneVolume,
                                  &Device::MicrophoneVolume,
                                  &Device::MaxMicrophoneVolume,
                                  &Device::SetMicrophoneMute,
                                  &Device::MicrophoneMute};

using Reading = int (AudioLevel::*)() const;

class OrvVolumeControlImpl final : public Api<OrvVolumeControl> {
 public:
  explicit OrvVolumeControlImpl(SharedData& shared)
      : Api(shared, {"OrvVolumeControl", "OrvVolumeControlImpl::OrvVolumeControlImpl() - ctor",
                     "OrvVolumeControlImpl::~OrvVolumeControlImpl() - dtor"}) {}

  [[nodiscard]] int SetSpeakerVolume(unsigned int volume) override {
    // The CallName is a temporary that lives until the whole return expression is done, so the
    // helper may use it by reference throughout.
    return SetVolume(TraceCall("SetSpeakerVolume(volume=%u)", volume), kSpeaker, volume);
  }

  [[nodiscard]] int GetSpeakerVolume(unsigned int& volume) override {
    return GetVolume(TraceCall("GetSpeakerVolume()"), kSpeaker, volume);
  }

  [[nodiscard]] int SetSystemOutputMute(bool enable) override {
    // The CallName is dropped here since SetMute takes its failure text from Controls.
    TraceCall("SetSystemOutputMute(enabled=%d)", enable);
    return SetMute(kSpeaker, enable);
  }

  [[nodiscard]] int GetSystemOutputMute(bool& enabled) override {
    return GetMute(TraceCall("GetSystemOutputMute(enabled=?)"), kSpeaker, enabled);
  }

  [[nodiscard]] int SetMicVolume(unsigned int volume) override {
    return SetVolume(TraceCall("SetMicVolume(volume=%u)", volume), kMicrophone, volume);
  }

  [[nodiscard]] int GetMicVolume(unsigned int& volume) override {
    return GetVolume(TraceCall("GetMicVolume()"), kMicrophone, volume);
  }

  [[nodiscard]] int SetSystemInputMute(bool enable) override {
    TraceCall("SetSystemInputMute(enabled=%d)", enable);
    return SetMute(kMicrophone, enable);
  }

  [[nodiscard]] int GetSystemInputMute(bool& enabled) override {
    return GetMute(TraceCall("GetSystemInputMute(enabled=?)"), kMicrophone, enabled);
  }

  [[nodiscard]] int SetInputMute(int channel, bool enable) override {
    const CallName call = TraceCall("SetInputMute(channel=%d, enable=%d)", channel, enable);
    return WithSender(channel, call, [&](auto& sender) {
      sender.SetMute(enable);
      return 0;
    });
  }

  [[nodiscard]] int GetInputMute(int channel, bool& enabled) override {
    const CallName call = TraceCall("GetInputMute(channel=%d)", channel);
    return WithSender(channel, call, [&](const auto& sender) {
      enabled = sender.Mute();
      _trace.StateInfo("GetInputMute() => enabled = %d", enabled);
      return 0;
    });
  }

  [[nodiscard]] int GetSpeechInputLevel(unsigned int& level) override {
    // Chooses the reading by member pointer; the full-range variant differs only in this argument
    // and the trace text.
    return GetInputLevel(TraceCall("GetSpeechInputLevel()"), &AudioLevel::Level, level);
  }

  [[nodiscard]] int GetSpeechInputLevelFullRange(unsigned int& level) override {
    return GetInputLevel(TraceCall("GetSpeechInputLevelFullRange(level=?)"),
                         &AudioLevel::LevelFullRange, level);
  }

  [[nodiscard]] int GetSpeechOutputLevel(int channel, unsigned int& level) override {
    return GetOutputLevel(TraceCall("GetSpeechOutputLevel(channel=%d, level=?)", channel), channel,
                          &AudioLevel::Level, level);
  }

  [[nodiscard]] int GetSpeechOutputLevelFullRange(int channel, unsigned int& level) override {
    return GetOutputLevel(TraceCall("GetSpeechOutputLevelFullRange(channel=%d, level=?)", channel),
                          channel, &AudioLevel::LevelFullRange, level);
  }

  [[nodiscard]] int SetChannelOutputVolumeScaling(int channel, float scaling) override {
    const CallName call =
        TraceCall("SetChannelOutputVolumeScaling(channel=%d, scaling=%3.2f)", channel, scaling);
    return WhenInitialized([&] {
      // The range is tested before the channel is looked up, so a scaling of 12.0 is refused as an
      // invalid argument even when the channel number is wrong too.
      if (!InRange(scaling, 0.0F, kMaxOutputScaling)) {
        return Refuse(ORV_INVALID_ARGUMENT, call, "invalid parameter");
      }
      return OnChannel(channel, call, [&](Channel& c) {
        c.Playout().SetChannelOutputVolumeScaling(scaling);
        return 0;
      });
    });
  }

  [[nodiscard]] int GetChannelOutputVolumeScaling(int channel, float& scaling) override {
    const CallName call =
        TraceCall("GetChannelOutputVolumeScaling(channel=%d, scaling=?)", channel);
    return WithChannel(channel, call, [&](Channel& c) {
      scaling = c.Playout().ChannelOutputVolumeScaling();
      _trace.StateInfo("GetChannelOutputVolumeScaling() => scaling=%3.2f", scaling);
      return 0;
    });
  }

  [[nodiscard]] int SetOutputVolumePan(int channel, float left, float right) override {
    const CallName call =
        TraceCall("SetOutputVolumePan(channel=%d, left=%2.1f, right=%2.1f)", channel, left, right);
    // WhenStereo runs first: without stereo playout the caller gets ORV_STEREO_NOT_SUPPORTED, even
    // for pan values out of range.
    return WhenStereo(call, [&] {
      // Both sides are tested before either is applied, so left=0.5 with right=1.5 changes
      // nothing.
      if (!InRange(left, 0.0F, 1.0F) || !InRange(right, 0.0F, 1.0F)) {
        return Refuse(ORV_INVALID_ARGUMENT, call, "invalid parameter");
      }
      return OnPlayer(channel, call, [&](auto& player) {
        player.SetOutputVolumePan(left, right);
        return 0;
      });
    });
  }

  [[nodiscard]] int GetOutputVolumePan(int channel, float& left, float& right) override {
    const CallName call = TraceCall("GetOutputVolumePan(channel=%d, left=?, right=?)", channel);
    return WhenStereo(call, [&] {
      return OnPlayer(channel, call, [&](auto& player) {
        left = player.Pan().left;
        right = player.Pan().right;
        // The trace has one decimal for all channels and two for a single one: 0.33 appears as 0.3
        // or as 0.33.
        _trace.StateInfo(channel == kAllChannels
                             ? "GetOutputVolumePan() => left=%2.1f, right=%2.1f"
                             : "GetOutputVolumePan() => left=%3.2f, right=%3.2f",
                         left, right);
        return 0;
      });
    });
  }

 private:
  template <typename Action>
  int WhenStereo(const CallName& call, Action&& action) const {
    // Asks the device afresh on every call and keeps no answer, then runs action within the same
    // initialized check.
    return WhenInitialized([&] {
      bool available = false;
      // A failure leaves it false.
      static_cast<void>(_shared.Device().StereoPlayoutIsAvailable(&available));
      return available ? action()
                       : Refuse(ORV_STEREO_NOT_SUPPORTED, call, "stereo playout not supported");
    });
  }

  int SetVolume(const CallName& call, const Controls& end, unsigned int volume) const {
    return WhenInitialized([&] {
      // The type is unsigned, so only the upper bound needs a test; an int of -1 passed by a
      // caller arrives as 4294967295.
      if (volume > kMaxVolume) return Refuse(ORV_INVALID_ARGUMENT, call, "invalid argument");
      Device& device = _shared.Device();
      // The caller's scale ends at kMaxVolume and the device's at a maximum of its own, so that
      // maximum must be known before converting.
      uint32_t max = 0;
      if ((device.*end.maxVolume)(&max) != 0) {
        return Refuse(ORV_MAX_VOLUME_ERROR, call, "failed to get max volume");
      }
      if ((device.*end.setVolume)(ToDeviceVolume(volume, max)) == 0) return 0;
      return _statistics.Fail(ORV_MAX_VOLUME_ERROR, "%s() failed to set %s volume", call.Text(),
                              end.shortName);
    });
  }

  int GetVolume(const CallName& call, const Controls& end, unsigned int& volume) const {
    return WhenInitialized([&] {
      const Device& device = _shared.Device();
      uint32_t current = 0;
      uint32_t max = 0;
      // Both device values are read before volume is assigned, so a failure of either leaves the
      // caller's variable alone.
      if ((device.*end.volume)(&current) != 0) {
        return _statistics.Fail(ORV_VOLUME_ERROR, "%s() unable to get %s volume", call.Text(),
                                end.name);
      }
      if ((device.*end.maxVolume)(&max) != 0) {
        return _statistics.Fail(ORV_VOLUME_ERROR, "%s() unable to get max %s volume", call.Text(),
                                end.name);
      }
      volume = FromDeviceVolume(current, max);
      _trace.StateInfo("%s() => volume=%u", call.Text(), volume);
      return 0;
    });
  }

  int SetMute(const Controls& end, bool enable) const {
    return WhenInitialized([&] {
      // The outer parentheses are required: a call binds tighter than .*, so without them the
      // member pointer itself would be called.
      if ((_shared.Device().*end.setMute)(enable) == 0) return 0;
      return _statistics.Fail(ORV_VOLUME_ERROR, "%s", end.setMuteFailed);
    });
  }

  int GetMute(const CallName& call, const Controls& end, bool& enabled) const {
    return WhenInitialized([&] {
      // The device writes straight into the caller's bool, without a local in between as in
      // GetVolume.
      if ((_shared.Device().*end.mute)(&enabled) != 0) {
        return _statistics.Fail(ORV_VOLUME_ERROR, "%s", end.getMuteFailed);
      }
      _trace.StateInfo("%s() => %d", call.Text(), enabled);
      return 0;
    });
  }

  int GetInputLevel(const CallName& call, Reading reading, unsigned int& level) const {
    return WhenInitialized([&] {
      // The level comes from the transmit mixer, which is shared by the engine, hence no channel
      // number.
      level = (_shared.transmitMixer.Level().*reading)();
      _trace.StateInfo("%s() => %u", call.Text(), level);
      return 0;
    });
  }

  int GetOutputLevel(const CallName& call, int channel, Reading reading,
                     unsigned int& level) const {
    return WithPlayer(channel, call, [&](auto& player) {
      // Readings are int and are returned as unsigned, so they must not be negative.
      level = (player.Level().*reading)();
      _trace.StateInfo("%s() => level=%u", call.Text(), level);
      return 0;
    });
  }
};

}  // namespace

ApiPtr<OrvVolumeControl> MakeVolumeControlApi(SharedData& shared) {
  return std::make_unique<OrvVolumeControlImpl>(shared);
}

}  // namespace kavrel::engine
