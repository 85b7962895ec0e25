// What stands in the engine's place in the device tests.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "orvane/audio_device.h"
#include "platform/owned.h"
#include "support/signals.h"

namespace kavrel::test {

using Adm = AudioDeviceModule;
using OwnedAdm = Owned<AudioDeviceModule, &DestroyAudioDeviceModule>;

/// A signal in which every frame can be told from its neighbours and from silence: the frames count
/// from 1, and a second channel holds the negative.
class Counter {
 public:
  void Fill(std::span<int16_t> samples, int channels);

 private:
  int _count = 0;
};

/// How many frames of `samples` follow a Counter from its start, with silence allowed before them
/// and, if `gaps`, between them. -1 if a frame is lost, repeated or changed.
int CountedFrames(SampleView samples, int channels, bool gaps = false);

/// Plays a Counter, and keeps what it is given and told.
class TestEngine : public AudioTransport, public AudioDeviceObserver {
 public:
  struct Block {
    uint32_t frames;
    int frameBytes;
    int channels;
    uint32_t rateHz;
    uint32_t delayMs;
    int32_t drift;
    uint32_t micLevel;
  };

  struct Log {
    std::vector<Block> recordedBlocks;
    std::vector<Block> playedBlocks;
    Samples recorded;
    Samples played;
    std::vector<std::string> reports;
  };

  /// How the next calls are answered. The hooks run inside the callbacks.
  struct Behaviour {
    int32_t result = 0;
    uint32_t newMicLevel = 0;
    uint32_t missingFrames = 0;
    std::function<void()> onRecorded;
    std::function<void()> onPlay;
  };

  Log Seen() const;
  size_t RecordedBlocks() const;
  size_t PlayedBlocks() const;
  /// The reports since the last call.
  std::vector<std::string> TakeReports();
  void Behave(Behaviour behaviour);

  [[nodiscard]] int32_t RecordedDataIsAvailable(const void* audioSamples, uint32_t nSamples,
                                                uint8_t nBytesPerSample, uint8_t nChannels,
                                                uint32_t samplesPerSec, uint32_t totalDelayMS,
                                                int32_t clockDrift, uint32_t currentMicLevel,
                                                uint32_t& newMicLevel) override;
  [[nodiscard]] int32_t NeedMorePlayData(uint32_t nSamples, uint8_t nBytesPerSample,
                                         uint8_t nChannels, uint32_t samplesPerSec,
                                         void* audioSamples, uint32_t& nSamplesOut) override;
  void OnErrorIsReported(Adm::ErrorCode error) override;
  void OnWarningIsReported(Adm::WarningCode warning) override;

 private:
  Behaviour CurrentBehaviour() const;

  mutable std::mutex _mutex;
  Behaviour _behaviour;
  Counter _counter;
  Log _log;
};

/// A module that is initialised, calls `engine`, and has the first device selected each way. Null
/// if any of that fails.
OwnedAdm OpenModule(Adm::AudioLayer layer, TestEngine& engine);

bool StartPlayout(Adm& module);
bool StartRecording(Adm& module);

/// What a query answers, or -1 if it fails.
template <typename T, typename Query>
int64_t Ask(Adm& module, Query query) {
  T value{};
  return (module.*query)(&value) == 0 ? static_cast<int64_t>(value) : -1;
}

template <typename T>
int64_t Ask(const OwnedAdm& module, int32_t (Adm::*query)(T*) const) {
  return Ask<T>(*module, query);
}

template <typename T>
int64_t Ask(const OwnedAdm& module, int32_t (Adm::*query)(T*)) {
  return Ask<T>(*module, query);
}

}  // namespace kavrel::test
