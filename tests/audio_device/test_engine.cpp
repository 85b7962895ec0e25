/*
 * Stands in for the engine: it answers the device module's callbacks with a numbered signal and
 * logs all that the module hands over or reports. One mutex guards the log, the counter and the
 * behaviour, since callbacks may come from another thread than the test's. Each audio callback
 * copies the behaviour, runs its hook unlocked and only then takes the lock to log the block.
 * CountedFrames later checks a signal against a fresh Counter to show that nothing was lost.
 */
#include "test_engine.h"

#include <algorithm>
#include <utility>

namespace kavrel::test {

// The count runs from 1 to 30000 and then starts at 1 again, so it is never 0 and fits 16 bits
// either way. It carries on across calls. The negative is written first so that in mono, where
// both writes hit the same sample, the positive value stays.
void Counter::Fill(std::span<int16_t> samples, int channels) {
  for (size_t i = 0; i < samples.size(); i += channels) {
    _count = _count % 30000 + 1;
    samples[i + channels - 1] = static_cast<int16_t>(-_count);
    samples[i] = static_cast<int16_t>(_count);
  }
}

int CountedFrames(SampleView samples, int channels, bool gaps) {
  Counter counter;
  Samples expected(channels);
  int frames = 0;
  for (size_t i = 0; i < samples.size(); i += channels) {
    const SampleView frame = samples.subspan(i, channels);
    // A silent frame is skipped without moving the counter. Once counting has begun and gaps are
    // not allowed, it goes on to the comparison and fails, even at the end of the signal.
    if ((frames == 0 || gaps) && frame.front() == 0 && frame.back() == 0) continue;
    counter.Fill(expected, channels);
    if (!std::ranges::equal(frame, expected)) return -1;
    ++frames;
  }
  return frames;
}

TestEngine::Log TestEngine::Seen() const {
  const std::lock_guard lock(_mutex);
  return _log;
}

size_t TestEngine::RecordedBlocks() const {
  const std::lock_guard lock(_mutex);
  return _log.recordedBlocks.size();
}

size_t TestEngine::PlayedBlocks() const {
  const std::lock_guard lock(_mutex);
  return _log.playedBlocks.size();
}

std::vector<std::string> TestEngine::TakeReports() {
  const std::lock_guard lock(_mutex);
  // Empties the reports alone; the audio and the blocks stay in the log.
  return std::exchange(_log.reports, {});
}

void TestEngine::Behave(Behaviour behaviour) {
  const std::lock_guard lock(_mutex);
  _behaviour = std::move(behaviour);
}

// Hands out a copy so that a hook can run without the lock. Hooks call Seen() and the like, which
// would deadlock on a mutex that is not recursive.
TestEngine::Behaviour TestEngine::CurrentBehaviour() const {
  const std::lock_guard lock(_mutex);
  return _behaviour;
}

int32_t TestEngine::RecordedDataIsAvailable(const void* audioSamples, uint32_t nSamples,
                                            uint8_t nBytesPerSample, uint8_t nChannels,
                                            uint32_t samplesPerSec, uint32_t totalDelayMS,
                                            int32_t clockDrift, uint32_t currentMicLevel,
                                            uint32_t& newMicLevel) {
  const Behaviour behaviour = CurrentBehaviour();
  if (behaviour.onRecorded) behaviour.onRecorded();

  const std::lock_guard lock(_mutex);
  const auto* samples = static_cast<const int16_t*>(audioSamples);
  // Here nBytesPerSample is the size of a whole frame: 480 stereo frames of 4 bytes give 480 * 4 /
  // 2 = 960 samples.
  _log.recorded.insert(_log.recorded.end(), samples, samples + nSamples * nBytesPerSample / 2);
  _log.recordedBlocks.push_back({nSamples, nBytesPerSample, nChannels, samplesPerSec, totalDelayMS,
                                 clockDrift, currentMicLevel});
  newMicLevel = behaviour.newMicLevel;
  return behaviour.result;
}

int32_t TestEngine::NeedMorePlayData(uint32_t nSamples, uint8_t nBytesPerSample, uint8_t nChannels,
                                     uint32_t samplesPerSec, void* audioSamples,
                                     uint32_t& nSamplesOut) {
  const Behaviour behaviour = CurrentBehaviour();
  if (behaviour.onPlay) behaviour.onPlay();

  const std::lock_guard lock(_mutex);
  // missingFrames must not exceed nSamples, or the unsigned difference wraps. The frames held back
  // are neither written to the buffer nor counted, while the logged block keeps the number asked
  // for.
  nSamplesOut = nSamples - behaviour.missingFrames;
  const std::span samples(static_cast<int16_t*>(audioSamples), nSamplesOut * nChannels);
  _counter.Fill(samples, nChannels);
  _log.played.insert(_log.played.end(), samples.begin(), samples.end());
  _log.playedBlocks.push_back({nSamples, nBytesPerSample, nChannels, samplesPerSec});
  return behaviour.result;
}

void TestEngine::OnErrorIsReported(Adm::ErrorCode error) {
  const std::lock_guard lock(_mutex);
  _log.reports.emplace_back(error == Adm::kPlayoutError ? "playout error" : "recording error");
}

void TestEngine::OnWarningIsReported(Adm::WarningCode warning) {
  const std::lock_guard lock(_mutex);
  _log.reports.emplace_back(warning == Adm::kPlayoutWarning ? "playout warning"
                                                            : "recording warning");
}

// The engine is registered by address and must outlive the module. On a failed step the early
// return lets the owner destroy the half-opened module.
OwnedAdm OpenModule(Adm::AudioLayer layer, TestEngine& engine) {
  OwnedAdm module(CreateAudioDeviceModule(7, layer));
  if (!module) return nullptr;
  module->RegisterAudioCallback(&engine);
  module->RegisterEventObserver(&engine);
  if (module->Init() != 0 || module->SetPlayoutDevice(0) != 0 || module->SetRecordingDevice(0) != 0)
    return nullptr;
  return module;
}

bool StartPlayout(Adm& module) { return module.InitPlayout() == 0 && module.StartPlayout() == 0; }

bool StartRecording(Adm& module) {
  return module.InitRecording() == 0 && module.StartRecording() == 0;
}

}  // namespace kavrel::test
