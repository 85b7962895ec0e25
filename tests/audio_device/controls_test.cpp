// Choosing a layer, naming and selecting devices, and the volume, mute and boost of their lines.
#include <gmock/gmock.h>
#include <mmsystem.h>
#include <objbase.h>

#include <map>
#include <thread>

#include "card_fixture.h"
#include "support/trace_capture.h"

namespace kavrel::test {
namespace {

using win32::Mixer;
using win32::MixerControl;
using win32::MixerLine;
using win32::SoundCardSetup;
using win32::SoundEndpoint;

// Each row builds a card and asks for every layer number from 0 to 7. Broken endpoints push Core
// Audio back to Wave, while missing or unplugged ones do not.
TEST(LayerChoice, FollowsTheRequestAndWhatWorks) {
  constexpr int kNone = -1;
  constexpr int kWave = Adm::kWindowsWaveAudio;
  constexpr int kCore = Adm::kWindowsCoreAudio;
  const struct {
    const char* name;
    SoundCardSetup setup;
    // The layer expected whenever Core Audio would be the first choice: Core Audio itself, or Wave
    // where a row makes it unusable.
    int forCoreAudio;
  } kSystems[] = {
      {"good endpoints", {}, kCore},
      {"no endpoints", {.speakers = {}, .microphones = {}}, kCore},
      {"an unplugged endpoint", {.speakers = {{.unplugged = true}, {}}}, kCore},
      {"a busy speaker", {.speakers = {{}, {.busy = true}}}, kWave},
      {"a microphone without a format", {.microphones = {{.formats = {{22050, 1}}}, {}}}, kWave},
      {"no enumerator", {.hasCoreAudio = false}, kWave},
  };
  for (const auto& system : kSystems) {
    const win32::SoundCard card(system.setup);
    // The index is the number of the requested layer. Layers 0 and 2 follow the row, 1 is Wave
    // whatever the system, 5 is the dummy, and the others give no module at all.
    const int expected[] = {system.forCoreAudio,
                            kWave,
                            system.forCoreAudio,
                            kNone,
                            kNone,
                            Adm::kDummyAudio,
                            kNone,
                            kNone};
    for (int layer = 0; layer < std::ssize(expected); ++layer) {
      // Init is not called: the choice is already made when the module is created, and a layer
      // that cannot be had shows as a null module.
      const OwnedAdm module(CreateAudioDeviceModule(1, static_cast<Adm::AudioLayer>(layer)));
      EXPECT_EQ(module ? Ask(module, &Adm::ActiveAudioLayer) : kNone, expected[layer])
          << system.name << ", layer " << layer;
    }
  }
}

TEST(LayerChoice, LeavesTheApplicationsOwnApartmentAlone) {
  // This thread enters a single-threaded apartment before the module exists, as an application
  // with windows would. The module must work inside it.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  {
    TestEngine engine;
    const OwnedAdm module = OpenModule(Adm::kPlatformDefaultAudio, engine);
    EXPECT_EQ(Ask(module, &Adm::ActiveAudioLayer), Adm::kWindowsCoreAudio);
    EXPECT_TRUE(StartRecording(*module));
  }
  // The one left is the test's own. 0 would mean that the module closed an apartment it had not
  // opened, and 2 that it left its own open.
  EXPECT_EQ(win32::OpenComCount(), 1);
  CoUninitialize();
}

// COM is counted for each thread, so a module destroyed on a thread other than the one that opened
// it must not call CoUninitialize there.
TEST(LayerChoice, LeavesTheApartmentOfAnotherThreadThatDestroysItAlone) {
  TestEngine engine;
  OwnedAdm module = OpenModule(Adm::kPlatformDefaultAudio, engine);
  std::thread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    module.reset();
    // S_FALSE means that COM was still initialized on this thread, so destroying the module took
    // nothing away. The answer also adds one to the count, hence the two calls of CoUninitialize
    // below.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    CoUninitialize();
    CoUninitialize();
  }).join();
  // This balances what opening the module left on this thread, which the other thread could not
  // undo. Only then does the count reach 0.
  CoUninitialize();
  EXPECT_EQ(win32::OpenComCount(), 0);
}

// Every test runs once on Core Audio and once on Wave, and IsCore picks the expected value where
// the two differ.
class Devices : public LayerTest {
 protected:
  using Names = std::pair<std::string, std::string>;

  Names NamesOf(uint16_t index) const {
    char name[kAudioDeviceNameSize];
    char guid[kAudioDeviceNameSize];
    // There is no terminator in either array beforehand, so the module has to write one. Anything
    // it leaves unwritten within the text shows up as an x in the comparison.
    std::ranges::fill(name, 'x');
    std::ranges::fill(guid, 'x');
    if (module->PlayoutDeviceName(index, name, guid) != 0) return {"failed", ""};
    return {name, guid};
  }
  static bool IsCore() { return GetParam() == Adm::kWindowsCoreAudio; }
};

// A name that is too long is cut between characters, never inside one, so that the result stays
// valid UTF-8.
TEST_P(Devices, HaveNamesCutAtAWholeCharacter) {
  card.Change([](SoundCardSetup& setup) {
    // The euro sign takes three bytes in UTF-8. 42 of them make 126 bytes, and ab with 41 makes
    // 125; one more would need 129 or 128 bytes before the terminator, which does not fit. The two
    // letters shift the cut, so both cases end at a different byte.
    setup.speakers = {{.name = L"H\u00f6rer", .id = L"{a}"},
                      {.name = std::wstring(60, L'\u20ac'),
                       .id = L"ab" + std::wstring(60, L'\u20ac'),
                       .forCommunication = true}};
  });
  ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
  const auto euros = [](int count) {
    std::string text;
    while (count-- > 0) text += "\u20ac";
    return text;
  };
  EXPECT_EQ(module->PlayoutDevices(), 2);
  EXPECT_EQ(NamesOf(0), Names("H\u00f6rer", "{a}"));
  // Wave's own name field holds 31 characters.
  EXPECT_EQ(NamesOf(1), Names(euros(IsCore() ? 42 : 31), "ab" + euros(41)));
  EXPECT_EQ(NamesOf(2).first, "failed");
  // 65535 is -1 in a uint16_t and stands for a default device. Core Audio takes it for the
  // communication speaker, number 1 here, and Wave for number 0.
  EXPECT_EQ(NamesOf(65535), NamesOf(IsCore() ? 1 : 0));

  // A failed lookup still gives a usable answer. Core Audio puts a fixed text in place of the name
  // and keeps the ID; Wave, which cannot get the ID, returns the name twice.
  const win32::FailingCalls failing(IsCore() ? "IPropertyStore::GetValue" : "waveOutMessage");
  EXPECT_EQ(NamesOf(0),
            IsCore() ? Names("<Device not available>", "{a}") : Names("H\u00f6rer", "H\u00f6rer"));
}

// Each speaker has a volume of its own, so the loudness of what is heard tells which one was
// playing.
TEST_P(Devices, TheSelectedOneIsHeard) {
  card.Change([](SoundCardSetup& setup) {
    setup.speakers = {{.volume = 0.25F}, {.forCommunication = true, .volume = 0.5F}, {}};
  });
  ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
  const auto heardVolume = [&] {
    EXPECT_TRUE(StartPlayout(*module));
    // The device cannot be changed, by index or by role, while playout is under way.
    EXPECT_EQ(module->SetPlayoutDevice(0), -1);
    EXPECT_EQ(module->SetPlayoutDevice(Adm::kDefaultDevice), -1);
    Run(500);
    EXPECT_EQ(module->StopPlayout(), 0);
    // The last sample out of the speaker over the last one the engine supplied. They need not be
    // the same sample, so the callers compare with a tolerance: the ratio is only near the
    // speaker's volume.
    return static_cast<double>(Heard().back()) / engine.Seen().played.back();
  };
  ASSERT_EQ(module->SetPlayoutDevice(Adm::kDefaultDevice), 0);
  EXPECT_NEAR(heardVolume(), 0.25, 0.1);
  ASSERT_EQ(module->SetPlayoutDevice(Adm::kDefaultCommunicationDevice), 0);
  EXPECT_NEAR(heardVolume(), 0.5, 0.15);
  ASSERT_EQ(module->SetPlayoutDevice(2), 0);
  // There are three speakers, so 3 is the first index out of range. The refusal must leave the
  // earlier choice of 2 in force, as the next line hears.
  EXPECT_EQ(module->SetPlayoutDevice(3), -1);
  EXPECT_GT(heardVolume(), 0.7);

  ASSERT_EQ(module->Terminate() | module->Init(), 0);
  // Playout needs a selected device, and after a new Init there is none until the caller selects
  // again.
  EXPECT_EQ(module->InitPlayout(), -1) << "Terminate forgets the selection";
}

TEST_P(Devices, VolumeAndMuteReachTheCard) {
  ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
  // Setting a volume or a mute needs an open line, and none is open yet. The queries below work
  // all the same.
  EXPECT_EQ(module->SetSpeakerVolume(1), -1);
  EXPECT_EQ(module->SetMicrophoneMute(true), -1);
  for (const auto query : {&Adm::SpeakerIsAvailable, &Adm::SpeakerVolumeIsAvailable,
                           &Adm::SpeakerMuteIsAvailable, &Adm::MicrophoneIsAvailable,
                           &Adm::MicrophoneVolumeIsAvailable, &Adm::MicrophoneMuteIsAvailable}) {
    EXPECT_EQ(Ask(module, query), 1);
  }
  EXPECT_EQ(Ask(module, &Adm::MicrophoneBoostIsAvailable), !IsCore());
  // The queries have to open a line to look at it. They must close it again and not leave it
  // initialized for the caller.
  EXPECT_FALSE(module->SpeakerIsInitialized() || module->MicrophoneIsInitialized());

  // Each call returns 0 or -1, so the OR is 0 only if both worked, and unlike || it makes both
  // calls. Initializing the streams also opens the volume lines: nothing here calls InitSpeaker or
  // InitMicrophone.
  ASSERT_EQ(module->InitPlayout() | module->InitRecording(), 0);
  const uint32_t maximum = IsCore() ? 255 : 65535;
  EXPECT_EQ(Ask(module, &Adm::MaxSpeakerVolume), maximum);
  EXPECT_EQ(Ask(module, &Adm::MaxMicrophoneVolume), maximum);
  EXPECT_EQ(Ask(module, &Adm::MinSpeakerVolume), 0);
  EXPECT_EQ(Ask(module, &Adm::SpeakerVolumeStepSize), IsCore() ? 1 : 192);
  // Every value must come back exactly, although the card keeps its volumes as floats; a
  // conversion that cut off instead of rounding could lose some. The microphone gets 255 - volume,
  // which is never equal to volume, so mixing up the two lines would show.
  for (uint32_t volume = 0; volume <= 255; ++volume) {
    ASSERT_EQ(module->SetSpeakerVolume(volume) | module->SetMicrophoneVolume(255 - volume), 0);
    ASSERT_EQ(Ask(module, &Adm::SpeakerVolume), volume);
    ASSERT_EQ(Ask(module, &Adm::MicrophoneVolume), 255 - volume);
  }
  EXPECT_EQ(module->SetSpeakerVolume(maximum + 1), -1);

  // A fifth divides evenly on both scales: 255 / 5 = 51 and 65535 / 5 = 13107, so each is 0.2 of
  // the maximum.
  ASSERT_EQ(module->SetSpeakerVolume(maximum / 5) | module->SetMicrophoneMute(true), 0);
  const SoundCardSetup state = card.State();
  // Core Audio changes the volume of its own session, while Wave changes that of the speaker
  // itself.
  EXPECT_FLOAT_EQ(IsCore() ? state.speakers[0].sessionVolume : state.speakers[0].volume, 0.2F);
  EXPECT_EQ(std::pair(state.speakers[0].muted, state.microphones[0].muted), std::pair(false, true));
  EXPECT_EQ(Ask(module, &Adm::SpeakerMute), 0);
  EXPECT_EQ(Ask(module, &Adm::MicrophoneMute), 1);

  const win32::FailingCalls failing(win32::FailingCalls::kAnyCall);
  EXPECT_EQ(module->SetMicrophoneVolume(1), -1);
}

INSTANTIATE_TEST_SUITE_P(Layers, Devices, kHardwareLayers);

// --- Mixer lines ---

MixerControl Volume(uint32_t id) { return {id, MIXERCONTROL_CONTROLTYPE_VOLUME}; }
MixerControl Mute(uint32_t id) { return {id, MIXERCONTROL_CONTROLTYPE_MUTE}; }
// Counts as a boost on the master line, where the master case sets ID 3, but not on a microphone
// source: in the first case ID 4 stays 0.
MixerControl Boolean(uint32_t id) { return {id, MIXERCONTROL_CONTROLTYPE_BOOLEAN}; }
// Counts as the boost of a microphone source, as ID 4 does in several cases below.
MixerControl Loudness(uint32_t id) { return {id, MIXERCONTROL_CONTROLTYPE_LOUDNESS}; }
// Holds one value for each item, with 1 for the selected one. Collect leaves this control out, so
// its ID never appears in the expected settings.
MixerControl Mux(std::vector<uint32_t> items) {
  return {99, MIXERCONTROL_CONTROLTYPE_MUX, std::move(items)};
}

MixerLine Microphone(std::vector<MixerControl> controls) {
  return {MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, std::move(controls)};
}
MixerLine LineIn(std::vector<MixerControl> controls) {
  return {MIXERLINE_COMPONENTTYPE_SRC_LINE, std::move(controls)};
}
MixerLine WaveIn(std::vector<MixerControl> controls, std::vector<MixerLine> sources) {
  return {MIXERLINE_COMPONENTTYPE_DST_WAVEIN, std::move(controls), std::move(sources)};
}

/// The plain controls that are not 0, by ID.
using Settings = std::map<uint32_t, uint32_t>;

// Walks the lines and, by recursion, their sources. Zeros are left out, and the controls start at
// 0, so the map holds just what the module has set.
void Collect(const std::vector<MixerLine>& lines, Settings& settings) {
  for (const MixerLine& line : lines) {
    for (const MixerControl& control : line.controls) {
      if (control.type != MIXERCONTROL_CONTROLTYPE_MUX && control.values[0] != 0)
        settings[control.id] = control.values[0];
    }
    Collect(line.sources, settings);
  }
}

class MixerLines : public CardTest {
 protected:
  Settings SettingsOf(size_t mixer) const {
    Settings settings;
    Collect(card.State().mixers.at(mixer), settings);
    return settings;
  }
};

// Each case gives the card one mixer, sets volume, mute and boost, and compares the controls that
// changed. A volume shows as 500, a mute or boost as 1.
TEST_F(MixerLines, EachKindOfMicrophoneLineGetsTheRightControls) {
  const std::vector<MixerLine> three = {
      LineIn({Volume(1)}), Microphone({Volume(2), Mute(3), Loudness(4)}), Microphone({Volume(5)})};
  std::vector<MixerLine> many(25, LineIn({Volume(1)}));
  many[2] = Microphone({Volume(2)});
  std::vector<uint32_t> manyItems(25);
  manyItems[22] = 1;

  const struct {
    const char* name;
    Mixer mixer;
    Settings expected;
  } kCases[] = {
      {"sources",
       {WaveIn({}, {LineIn({Volume(0)}), Microphone({Volume(2), Mute(3), Boolean(4)})})},
       {{2, 500}, {3, 1}}},
      {"a later source wins", {WaveIn({}, three)}, {{5, 500}, {3, 1}, {4, 1}}},
      {"master",
       {WaveIn({Volume(1), Mute(2), Boolean(3)}, {Microphone({Volume(4)})})},
       {{1, 500}, {2, 1}, {3, 1}}},
      {"master of several sources", {WaveIn({Volume(0)}, three)}, {}},
      {"no volume", {WaveIn({}, {LineIn({Volume(0)}), Microphone({Mute(3)})})}, {{3, 1}}},
      {"MUX, middle", {WaveIn({Mux({0, 1, 0})}, three)}, {{2, 500}, {3, 1}, {4, 1}}},
      {"MUX, first item", {WaveIn({Mux({1, 0, 0})}, three)}, {{5, 500}}},
      {"MUX, nothing", {WaveIn({Mux({0, 0, 0})}, three)}, {{1, 500}}},
      {"MUX, 25 items", {WaveIn({Mux(manyItems)}, many)}, {{2, 500}}},
      {"MUX on a bare source",
       {WaveIn({Mux({1})}, {LineIn({})}), WaveIn({}, {Microphone({Volume(7)})})},
       {{7, 500}}},
  };
  ASSERT_NO_FATAL_FAILURE(Open(Adm::kWindowsWaveAudio));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The mixer is swapped while the module stays open, so each InitRecording must look for the
    // controls afresh and keep nothing from the case before.
    card.Change([&](SoundCardSetup& setup) { setup.mixers = {c.mixer}; });
    ASSERT_EQ(module->InitRecording(), 0);
    // Each setter returns 0 or -1, so the negated sum counts the failures.
    const int failures = -module->SetMicrophoneVolume(500) - module->SetMicrophoneMute(true) -
                         module->SetMicrophoneBoost(true);
    EXPECT_EQ(SettingsOf(0), c.expected);
    // A control that was not found must make its setter fail. With two settings expected, for
    // instance, exactly one of the three calls fails.
    EXPECT_EQ(failures, 3 - std::ssize(c.expected));
    EXPECT_EQ(module->StopRecording(), 0);
  }
}

TEST_F(MixerLines, TheSpeakerIsTheFirstLiveOutputOfTheDevicesOwnMixer) {
  // Every output has a source with a volume of its own, ID 9, which must never be touched: the
  // speaker volume belongs to the destination line.
  const auto output = [](uint32_t type, std::vector<MixerControl> controls, bool disconnected) {
    return MixerLine{type, std::move(controls), {LineIn({Volume(9)})}, disconnected};
  };
  card.Change([&](SoundCardSetup& setup) {
    // The speaker belongs to mixer 1, so mixer 0 must stay unchanged. In mixer 1 the recording
    // line is passed over, the first output is disconnected, and the headphones with ID 2 are the
    // first that will do.
    setup.speakers[0].mixer = 1;
    setup.mixers = {{output(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, {Volume(0)}, false)},
                    {WaveIn({Volume(0)}, {LineIn({})}),
                     output(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, {Volume(1)}, true),
                     output(MIXERLINE_COMPONENTTYPE_DST_HEADPHONES, {Volume(2)}, false),
                     output(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, {Volume(3), Mute(4)}, false)}};
  });
  ASSERT_NO_FATAL_FAILURE(Open(Adm::kWindowsWaveAudio));
  ASSERT_EQ(module->InitSpeaker() | module->SetSpeakerVolume(500), 0);
  // The headphones have no mute, and the module must not borrow ID 4 from the speakers that come
  // after them.
  EXPECT_EQ(module->SetSpeakerMute(true), -1);
  EXPECT_EQ(SettingsOf(1), (Settings{{2, 500}}));
  {
    const win32::FailingCalls failing("waveOutOpen");
    ASSERT_EQ(module->InitSpeaker() | module->SetSpeakerVolume(600), 0);
    EXPECT_EQ(SettingsOf(0), (Settings{{0, 600}})) << "a device that will not open gets mixer 0";
  }
  {
    const win32::FailingCalls failing("mixerOpen");
    EXPECT_EQ(module->InitSpeaker(), -1);
  }
  // There is no mixer 40, so the speaker has none that could be opened.
  ChangeSpeaker([](SoundEndpoint& e) { e.mixer = 40; });
  EXPECT_EQ(module->InitSpeaker(), -1);
  card.Change([](SoundCardSetup& setup) {
    setup.speakers[0].mixer = 0;
    // The speaker is back on mixer 0, which still has its volume. It is the number of mixers, 41,
    // that now makes the call fail.
    setup.mixers.resize(41);
  });
  EXPECT_EQ(module->InitSpeaker(), -1);
  EXPECT_EQ(module->InitPlayout(), 0) << "playout does without a mixer";
  EXPECT_EQ(module->InitRecording(), -1) << "recording does not";
}

TEST_F(MixerLines, AreListedInTheTrace) {
  // The capture has to be in place before Open, because the lines are traced while the module
  // opens.
  const TraceCapture trace(kTraceDebugInfo);
  ASSERT_NO_FATAL_FAILURE(Open(Adm::kWindowsWaveAudio));
  for (const char* line :
       {"count of destinations: 2 (+)", "component type         : 0x1003 (SRC_MICROPHONE)",
        "status & support flags : 0x80000001 (ACTIVE SOURCE)",
        "class type             : 0x50030001 (CT_CLASS_FADER)",
        "control type           : 0x20010001 (CONTROLTYPE_ONOFF)",
        "unsigned value         : 32768"}) {
    // An empty string means that the text never came.
    EXPECT_NE(trace.WaitFor(line), "") << line;
  }
}

using WaveDevice = CardTest;

TEST_F(WaveDevice, HasAVolumeOfItsOwnAndCopesWithoutACommunicationDevice) {
  // Without Core Audio nothing can say which device is for communication, yet selecting that role
  // must still work.
  card.Change([](SoundCardSetup& setup) { setup.hasCoreAudio = false; });
  ASSERT_NO_FATAL_FAILURE(Open(Adm::kWindowsWaveAudio));
  ASSERT_EQ(module->SetWaveOutVolume(0x1234, 0xABCD), 0);
  // The left channel goes into the low word and the right into the high one, so 0x1234 and 0xABCD
  // make 0xABCD1234.
  EXPECT_EQ(card.State().speakers[0].waveVolume, 0xABCD1234);

  ASSERT_EQ(module->SetPlayoutDevice(Adm::kDefaultCommunicationDevice) | module->InitPlayout(), 0);
  uint16_t left = 0;
  uint16_t right = 0;
  ASSERT_EQ(module->WaveOutVolume(&left, &right), 0);
  // The unary plus turns each uint16_t into an int, so that both pairs have the same type.
  EXPECT_EQ(std::pair(+left, +right), std::pair(0x1234, 0xABCD));
  // A device without a volume of its own must make the setter fail rather than ignore the value.
  ChangeSpeaker([](SoundEndpoint& e) { e.hasWaveVolume = false; });
  EXPECT_EQ(module->SetWaveOutVolume(1, 1), -1);
}

}  // namespace
}  // namespace kavrel::test
