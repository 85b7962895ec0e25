// The module on whatever sound devices the system has: the simulated card on Linux, Wine's own
// under Wine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "audio_device/windows/audio_device_utility_windows.h"
#include "support/trace_capture.h"
#include "support/wait.h"
#include "test_engine.h"

namespace kavrel::test {
namespace {

// There is no card fixture and no stepped clock here, so these tests wait in real time and check
// only what holds on any system.
class SystemDevices : public ::testing::TestWithParam<Adm::AudioLayer> {};

TEST_P(SystemDevices, ListStartMoveBlocksAndStop) {
  TestEngine engine;
  const OwnedAdm module = OpenModule(GetParam(), engine);
  ASSERT_TRUE(module);
  ASSERT_EQ(Ask(module, &Adm::ActiveAudioLayer), GetParam());

  EXPECT_GE(module->PlayoutDevices(), 1);
  EXPECT_GE(module->RecordingDevices(), 1);
  // The loop takes pointers to the two member functions, so playout and recording names get the
  // same checks.
  for (const auto query : {&Adm::PlayoutDeviceName, &Adm::RecordingDeviceName}) {
    char name[kAudioDeviceNameSize];
    char guid[kAudioDeviceNameSize];
    ASSERT_EQ((*module.*query)(0, name, guid), 0);
    EXPECT_STRNE(name, "");
    // Both layers give the endpoint's ID, which starts with a brace, and not a copy of the name.
    EXPECT_EQ(guid[0], '{');
  }

  // The second run shows that a stopped module can be started again.
  for (int run = 0; run < 2; ++run) {
    // Counted before the start, so that blocks of the first run cannot pass for those of the
    // second.
    const size_t played = engine.PlayedBlocks();
    const size_t recorded = engine.RecordedBlocks();
    ASSERT_TRUE(StartPlayout(*module));
    ASSERT_TRUE(StartRecording(*module));
    EXPECT_TRUE(WaitUntil([&] {
      return engine.PlayedBlocks() > played + 20 && engine.RecordedBlocks() > recorded + 20;
    }));
    EXPECT_EQ(module->StopRecording(), 0);
    EXPECT_EQ(module->StopPlayout(), 0);
    EXPECT_FALSE(module->Playing() || module->Recording());
  }
  const TestEngine::Block block = engine.Seen().recordedBlocks.back();
  // A block is 10 ms long: 480 frames at 48000 Hz, for example.
  EXPECT_EQ(block.frames, block.rateHz / 100);
  EXPECT_EQ(module->Terminate(), 0);
}

INSTANTIATE_TEST_SUITE_P(Layers, SystemDevices,
                         ::testing::Values(Adm::kWindowsCoreAudio, Adm::kWindowsWaveAudio));

TEST(DeviceModule, WorksOnlyBetweenInitAndTerminate) {
  // Created directly and not through OpenModule, so that it can be seen before Init.
  const OwnedAdm module(CreateAudioDeviceModule(1, Adm::kDummyAudio));
  // The same list must hold before Init and after Terminate. Two calls are no refusals: the active
  // layer is known at any time, and Terminate with nothing to end succeeds.
  const auto expectRefusals = [&] {
    EXPECT_FALSE(module->Initialized());
    EXPECT_EQ(module->PlayoutDevices(), -1);
    EXPECT_EQ(module->InitRecording(), -1);
    EXPECT_EQ(module->SetPlayoutDevice(0), -1);
    EXPECT_EQ(Ask(module, &Adm::PlayoutSampleRate), -1);
    EXPECT_EQ(Ask(module, &Adm::PlayoutIsAvailable), -1);
    EXPECT_EQ(Ask(module, &Adm::ActiveAudioLayer), Adm::kDummyAudio);
    EXPECT_EQ(module->Terminate(), 0);
  };
  expectRefusals();
  ASSERT_EQ(module->Init(), 0);
  // A second Init does nothing and succeeds.
  EXPECT_EQ(module->Init(), 0);
  // Starting needs InitPlayout first; the StartPlayout helper below makes both calls.
  EXPECT_EQ(module->StartPlayout(), -1);
  ASSERT_TRUE(StartPlayout(*module));
  // Neither the stream nor its speaker can be initialized again during playout.
  EXPECT_EQ(module->InitPlayout(), -1);
  EXPECT_EQ(module->InitSpeaker(), -1);
  // Playout is still running, and Terminate has to stop it.
  EXPECT_EQ(module->Terminate(), 0);
  expectRefusals();

  ASSERT_EQ(module->Init(), 0);
  // The playout that Terminate cut short must not come back with the next Init.
  EXPECT_FALSE(module->Playing() || module->PlayoutIsInitialized());
}

TEST(DeviceModule, ChecksItsArguments) {
  TestEngine engine;
  const OwnedAdm module = OpenModule(Adm::kDummyAudio, engine);
  EXPECT_EQ(module->ActiveAudioLayer(nullptr), -1);
  EXPECT_EQ(module->PlayoutIsAvailable(nullptr), -1);
  EXPECT_EQ(module->PlayoutDelay(nullptr), -1);
  EXPECT_EQ(module->RecordingSampleRate(nullptr), -1);
  EXPECT_EQ(module->RecordingChannel(nullptr), -1);
  EXPECT_EQ(module->PlayoutBuffer(nullptr, nullptr), -1);
  EXPECT_EQ(module->StartRawInputFileRecording(nullptr), -1);
  // The null pointers refused so far do not count as errors of the device, so the last error is
  // still 0.
  EXPECT_EQ(module->LastError(), 0);
  EXPECT_EQ(module->PlayoutDeviceName(0, nullptr, nullptr), -1);
  char name[kAudioDeviceNameSize];
  // The name is required but the ID is optional.
  EXPECT_EQ(module->PlayoutDeviceName(0, name, nullptr), 0);
  // This is the error of the null name above. The successful call in between has not cleared it.
  EXPECT_EQ(module->LastError(), 1);

  // The limits are inclusive: 10 and 250 ms are taken, 9 and 251 are not.
  for (const auto& [sizeMs, result] : {std::pair{9, -1}, {10, 0}, {250, 0}, {251, -1}}) {
    EXPECT_EQ(module->SetPlayoutBuffer(Adm::kFixedBufferSize, sizeMs), result) << sizeMs;
  }
  // An adaptive buffer takes a size of 0, far below the smallest fixed one.
  EXPECT_EQ(module->SetPlayoutBuffer(Adm::kAdaptiveBufferSize, 0), 0);
  ASSERT_EQ(module->InitPlayout(), 0);
  // From InitPlayout on the settings are fixed, so a call that has just worked now fails.
  EXPECT_EQ(module->SetPlayoutBuffer(Adm::kAdaptiveBufferSize, 0), -1);
  EXPECT_EQ(module->SetStereoPlayout(false), -1);
  EXPECT_EQ(module->SetPlayoutDevice(0), -1);
}

// The dummy answers questions about what it has but refuses what it cannot do. Switching off
// stereo recording works, since it is off anyway.
TEST(DeviceModule, TheDummyHasNoControlsAndIsNobodysDefault) {
  TestEngine engine;
  const OwnedAdm module = OpenModule(Adm::kDummyAudio, engine);
  EXPECT_EQ(module->SetPlayoutDevice(Adm::kDefaultCommunicationDevice), -1);
  EXPECT_EQ(module->SetRecordingDevice(1), -1);
  EXPECT_EQ(Ask(module, &Adm::SpeakerIsAvailable), 1);
  EXPECT_EQ(Ask(module, &Adm::MicrophoneVolumeIsAvailable), 0);
  EXPECT_EQ(Ask(module, &Adm::StereoPlayoutIsAvailable), 0);
  EXPECT_EQ(module->SetStereoRecording(true), -1);
  EXPECT_EQ(module->SetStereoRecording(false), 0);
  EXPECT_EQ(module->SetAGC(true), -1);
  // A value that no query would leave by chance: a failed call must not write to its output.
  uint32_t volume = 77;
  EXPECT_EQ(module->MaxMicrophoneVolume(&volume), -1);
  EXPECT_EQ(volume, 77U);

  EXPECT_EQ(module->SetRecordingSampleRate(16000), -1);
  EXPECT_EQ(module->SetPlayoutSampleRate(16000), -1);
  EXPECT_EQ(module->ResetAudioDevice(), -1);
  EXPECT_EQ(module->SetLoudspeakerStatus(true), -1);
  EXPECT_EQ(Ask(module, &Adm::GetLoudspeakerStatus), -1);
}

TEST(DeviceModule, TracesItsCallsWithTheirOwnTexts) {
  TestEngine engine;
  const OwnedAdm module = OpenModule(Adm::kDummyAudio, engine);
  // Starts after the module is open, so the Init text below comes from the second Init and not
  // from the first.
  const TraceCapture trace(kTraceModuleCall);
  EXPECT_EQ(module->SetAGC(true), -1);
  EXPECT_EQ(module->SetSpeakerVolume(7), -1);
  // Roles and channels must be traced by name and not by number.
  EXPECT_EQ(module->SetPlayoutDevice(Adm::kDefaultCommunicationDevice), -1);
  EXPECT_EQ(module->SetRecordingChannel(Adm::kChannelLeft), -1);
  // A null file name must come out as (null) and not be read as text.
  EXPECT_EQ(module->StartRawOutputFileRecording(nullptr), -1);
  EXPECT_EQ(module->Init(), 0);
  for (const char* text : {"AudioDeviceModuleImpl::SetAGC(enable=1)",
                           "AudioDeviceModuleImpl::SetSpeakerVolume(volume=7)",
                           "AudioDeviceDummy::SetSpeakerVolume(volume=7)",
                           "AudioDeviceModuleImpl::SetPlayoutDevice(kDefaultCommunicationDevice)",
                           "AudioDeviceModuleImpl::SetRecordingChannel(kChannelLeft)",
                           "AudioDeviceModuleImpl::StartRawOutputFileRecording(file=(null))",
                           "kavrel::AudioDeviceModuleImpl::Init"}) {
    // Each text must end its line, so nothing may follow it, while a prefix is allowed.
    EXPECT_THAT(trace.WaitFor(text), ::testing::EndsWith(text)) << text;
  }
}

// The version is appended at position, and both counters move on only when it has been written.
TEST(DeviceModule, WritesItsVersionOnlyWhereItFits) {
  const OwnedAdm module(CreateAudioDeviceModule(1, Adm::kDummyAudio));
  std::array<char, 20> text{'x', 'y'};
  // The text has 17 characters and its terminator makes 18, so 17 is one too few.
  uint32_t remaining = 17;
  uint32_t position = 2;
  EXPECT_EQ(module->Version(text.data(), remaining, position), -1);
  // Now there is room enough, so the null pointer alone is the reason for the refusal.
  EXPECT_EQ(module->Version(nullptr, ++remaining, position), -1);
  EXPECT_EQ(module->Version(text.data(), remaining, position), 0);
  EXPECT_STREQ(text.data(), "xyAudioDevice 1.1.0");
  // All 18 bytes are used: 18 - 18 = 0 remain, and the position goes from 2 to 20. The two letters
  // in front are untouched.
  EXPECT_EQ(std::pair(remaining, position), std::pair(0U, 20U));
}

// The same version number means a workstation or a server by product type, and the suite picks the
// edition. An unknown newer version keeps the rest of the text without a name, while 4.0 gives no
// text at all.
TEST(SystemDescription, NamesEachWindows) {
  constexpr BYTE kServer = 3;
  constexpr BYTE kWorkstation = VER_NT_WORKSTATION;
  const struct {
    DWORD major, minor;
    BYTE product;
    WORD suite;
    const wchar_t* text;
  } kCases[] = {
      {6, 1, kWorkstation, 0, L"Microsoft Windows 7  SP (build 42), 64-bit"},
      {6, 0, kServer, 0, L"Microsoft Windows Server 2008  SP (build 42), 64-bit"},
      {10, 0, kWorkstation, 0, L"Microsoft  SP (build 42), 64-bit"},
      {5, 1, kWorkstation, VER_SUITE_PERSONAL, L"Microsoft Windows XP Home Edition SP (build 42)"},
      {5, 0, kServer, VER_SUITE_ENTERPRISE,
       L"Microsoft Windows 2000 Advanced Server SP (build 42)"},
      {4, 0, kWorkstation, 0, L""},
  };
  for (const auto& c : kCases) {
    OSVERSIONINFOEXW version{};
    version.dwPlatformId = VER_PLATFORM_WIN32_NT;
    version.dwMajorVersion = c.major;
    version.dwMinorVersion = c.minor;
    version.dwBuildNumber = 42;
    version.wProductType = c.product;
    version.wSuiteMask = c.suite;
    // copy writes no terminator, but the structure was zeroed above, so the text ends after SP.
    std::wstring_view(L"SP").copy(version.szCSDVersion, 2);
    // The architecture is the same in every case, so the missing 64-bit in the 5.x rows comes from
    // the version.
    EXPECT_EQ(BuildOSInfoText(version, PROCESSOR_ARCHITECTURE_AMD64), c.text);
  }

  const TraceCapture trace(kTraceStateInfo);
  AudioDeviceUtilityWindows(1).Init();
  // This is the description of the real system, so only the parts that do not depend on the
  // machine are checked.
  EXPECT_THAT(trace.WaitFor("OS info: Microsoft"), ::testing::HasSubstr("-bit"));
}

}  // namespace
}  // namespace kavrel::test
