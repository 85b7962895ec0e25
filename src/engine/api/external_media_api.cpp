#include <algorithm>
#include <span>

#include "engine/api/interfaces.h"

namespace kavrel::engine {
namespace {

constexpr int64_t kMaxDelayMs = 32767;

constexpr bool IsExternalRate(int hz) {
  return hz == 16000 || hz == 32000 || hz == 44000 || hz == 48000;
}

class OrvExternalMediaImpl final : public Api<OrvExternalMedia> {
 public:
  explicit OrvExternalMediaImpl(SharedData& shared)
      : Api(shared, {"OrvExternalMedia", "OrvExternalMediaImpl() - ctor",
                     "~OrvExternalMediaImpl() - dtor"}) {}

  [[nodiscard]] int RegisterExternalMediaProcessing(int channel, ProcessingTypes type,
                                                    OrvMediaProcessor& processObject) override {
    const CallName call =
        TraceCall("RegisterExternalMediaProcessing(channel=%d, type=%d, processObject=%p)", channel,
                  type, static_cast<void*>(&processObject));
    return SetProcessor(call, channel, type, &processObject);
  }

  [[nodiscard]] int DeRegisterExternalMediaProcessing(int channel, ProcessingTypes type) override {
    const CallName call = TraceCall("DeRegisterExternalMediaProcessing(channel=%d)", channel);
    return SetProcessor(call, channel, type, nullptr);
  }

  [[nodiscard]] int SetExternalRecordingStatus(bool enable) override {
    const CallName call = TraceCall("SetExternalRecordingStatus(enable=%d)", enable);
    if (StoreUnless(&AudioDeviceModule::Recording, _shared.externalRecording, enable)) return 0;
    return Refuse(ORV_ALREADY_SENDING, call, "cannot set state while sending");
  }

  [[nodiscard]] int SetExternalPlayoutStatus(bool enable) override {
    const CallName call = TraceCall("SetExternalPlayoutStatus(enable=%d)", enable);
    if (StoreUnless(&AudioDeviceModule::Playing, _shared.externalPlayout, enable)) return 0;
    return Refuse(ORV_ALREADY_SENDING, call, "cannot set state while playing");
  }

  [[nodiscard]] int ExternalRecordingInsertData(const int16_t* speechData10ms, int lengthSamples,
                                                int samplingFreqHz, int currentDelayMs) override {
    const CallName call = TraceCall<kTraceStream>(
        "ExternalRecordingInsertData(speechData10ms=%p, lengthSamples=%d, samplingFreqHz=%d, "
        "current_delay_ms=%d)",
        static_cast<const void*>(speechData10ms), lengthSamples, samplingFreqHz, currentDelayMs);
    return WhenInitialized([&] {
      if (!_shared.externalRecording)
        return Refuse(ORV_INVALID_OPERATION, call, "external recording is not enabled");
      // These name the call that switches external recording on, as they always have.
      if (!_shared.channels.AnySending()) {
        return _statistics.Fail(ORV_ALREADY_SENDING,
                                "SetExternalRecordingStatus() no channel is sending");
      }
      if (!speechData10ms) return Refuse(ORV_INVALID_ARGUMENT, call, "invalid buffer");
      if (!IsExternalRate(samplingFreqHz)) {
        return _statistics.Fail(ORV_INVALID_ARGUMENT,
                                "SetExternalRecordingStatus() invalid sample rate");
      }
      const int blockSamples = samplingFreqHz / 100;
      if (lengthSamples <= 0 || lengthSamples % blockSamples != 0) {
        return _statistics.Fail(ORV_INVALID_ARGUMENT,
                                "SetExternalRecordingStatus() invalid buffer size");
      }
      if (currentDelayMs < 0) {
        return _statistics.Fail(ORV_INVALID_ARGUMENT,
                                "SetExternalRecordingStatus() invalid delay)");
      }
      const std::span samples(speechData10ms, lengthSamples);
      for (int block = 0; block < lengthSamples / blockSamples; ++block) {
        _shared.transmitMixer.SendBlock(
            {.samples = samples.subspan(block * blockSamples, blockSamples),
             .frequencyHz = samplingFreqHz,
             .totalDelayMs = TotalDelayMs(currentDelayMs, block)});
      }
      return 0;
    });
  }

  [[nodiscard]] int ExternalPlayoutGetData(int16_t* speechData10ms, int samplingFreqHz,
                                           int currentDelayMs, int& lengthSamples) override {
    const CallName call = TraceCall<kTraceStream>(
        "ExternalPlayoutGetData(speechData10ms=%p, samplingFreqHz=%d,  current_delay_ms=%d)",
        static_cast<void*>(speechData10ms), samplingFreqHz, currentDelayMs);
    return WhenInitialized([&] {
      if (!_shared.externalPlayout)
        return Refuse(ORV_INVALID_OPERATION, call, "external playout is not enabled");
      if (!speechData10ms) return Refuse(ORV_INVALID_ARGUMENT, call, "invalid buffer");
      if (!IsExternalRate(samplingFreqHz))
        return Refuse(ORV_INVALID_ARGUMENT, call, "invalid sample rate");
      if (currentDelayMs < 0) return Refuse(ORV_INVALID_ARGUMENT, call, "invalid delay)");
      const std::span out(speechData10ms, samplingFreqHz / 100);
      lengthSamples = static_cast<int>(_shared.outputMixer.PlayBlock(samplingFreqHz, 1, out));
      _playoutDelayMs = currentDelayMs;
      return 0;
    });
  }

 private:
  /// A null `processor` deregisters.
  int SetProcessor(const CallName& call, int channel, ProcessingTypes type,
                   OrvMediaProcessor* processor) const {
    return WhenInitialized([&] {
      switch (type) {
        case kProcessMixedPlayout:
          _shared.outputMixer.SetExternalMediaProcessing(processor);
          return 0;
        case kProcessMixedRecording:
          _shared.transmitMixer.SetExternalMediaProcessing(processor);
          return 0;
        case kProcessChannelPlayout:
        case kProcessChannelRecording:
          return OnChannel(channel, call, [&](Channel& c) {
            return c.SetExternalMediaProcessing(type, processor);
          });
      }
      return Refuse(ORV_INVALID_ARGUMENT, call, "invalid process type");
    });
  }

  /// The API lock keeps the device from starting meanwhile: a path must never have two drivers.
  bool StoreUnless(bool (AudioDeviceModule::*running)() const, std::atomic<bool>& flag,
                   bool enable) const {
    const UsageGate::Pass pass = _shared.Enter();
    const ScopedLock lock(*_shared.apiLock);
    if (pass && (_shared.Device().*running)()) return false;
    flag = enable;
    return true;
  }

  /// The time from playing a sample to its echo arriving in the given block of a buffer.
  int TotalDelayMs(int64_t recordingDelayMs, int64_t block) const {
    int64_t playoutDelayMs = _playoutDelayMs - 10 * block;
    if (!_shared.externalPlayout) {
      uint16_t deviceDelayMs = 0;
      // A failed read counts as no delay.
      static_cast<void>(_shared.Device().PlayoutDelay(&deviceDelayMs));
      playoutDelayMs = deviceDelayMs;
    }
    return static_cast<int>(std::clamp<int64_t>(playoutDelayMs + recordingDelayMs, 0, kMaxDelayMs));
  }

  std::atomic<int> _playoutDelayMs = 0;
};

}  // namespace

ApiPtr<OrvExternalMedia> MakeExternalMediaApi(SharedData& shared) {
  return std::make_unique<OrvExternalMediaImpl>(shared);
}

}  // namespace kavrel::engine
