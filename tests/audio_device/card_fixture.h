// A module on the simulated card and the stepped clock.
#pragma once

#include <gtest/gtest.h>

#include "test_engine.h"
#include "win32_control.h"

namespace kavrel::test {

using Reports = std::vector<std::string>;

/// The microphone hears a Counter, and `Heard` is what has come out of the speaker.
class CardTest : public ::testing::Test {
 protected:
  // The microphone gets its counter and the speaker its listener before any module exists, so a
  // test hears a module from its first sample on.
  CardTest() {
    card.FeedMicrophone(
        [counter = Counter()](std::span<int16_t> samples, win32::SoundFormat format) mutable {
          // The lambda owns the counter and is mutable, so the count runs on from one request to
          // the next, and a gap or a repeat in the recording shows.
          counter.Fill(samples, format.channels);
        });
    card.ListenAtSpeaker([this](std::span<const int16_t> samples, win32::SoundFormat) {
      _heard.insert(_heard.end(), samples.begin(), samples.end());
    });
  }

  void Open(Adm::AudioLayer layer) {
    module = OpenModule(layer, engine);
    ASSERT_TRUE(module);
    ASSERT_EQ(Ask(module, &Adm::ActiveAudioLayer), layer);
  }

  void Start(Adm::AudioLayer layer) {
    // A failed ASSERT leaves only the function it stands in. Without this wrapper Start would go
    // on and dereference a null module.
    ASSERT_NO_FATAL_FAILURE(Open(layer));
    ASSERT_TRUE(StartPlayout(*module) && StartRecording(*module));
  }

  void Run(uint32_t ms) { clock.Advance(ms, win32::kAudioThreads); }

  template <typename Change>
  void ChangeSpeaker(Change change) {
    card.Change([&](win32::SoundCardSetup& setup) { change(setup.speakers[0]); });
  }
  template <typename Change>
  void ChangeMicrophone(Change change) {
    card.Change([&](win32::SoundCardSetup& setup) { change(setup.microphones[0]); });
  }

  Samples Heard() {
    Samples heard;
    card.Change([&](win32::SoundCardSetup&) { heard = _heard; });
    return heard;
  }

  Reports Process() {
    EXPECT_EQ(module->Process(), 0);
    return engine.TakeReports();
  }

 private:
  // Declared first so that it is destroyed last: the listener in the card appends to it. In the
  // same way module comes last and goes first, while the engine, card and clock it uses still
  // exist.
  Samples _heard;

 protected:
  win32::SteppedClock clock;
  win32::SoundCard card;
  TestEngine engine;
  OwnedAdm module;
};

/// For what Core Audio and Wave must both do.
class LayerTest : public CardTest, public ::testing::WithParamInterface<Adm::AudioLayer> {};

inline const auto kHardwareLayers =
    ::testing::Values(Adm::kWindowsCoreAudio, Adm::kWindowsWaveAudio);

}  // namespace kavrel::test
