#include "engine/module_version.h"

#include <algorithm>
#include <array>

#include "engine/mixer/conference_mixer.h"
#include "engine/modules.h"
#include "platform/text.h"
#include "signal_processing/version.h"

namespace kavrel::engine {
namespace {

std::optional<std::string> VersionOf(const Module* module) {
  std::array<char, 960> text{};
  uint32_t remaining = text.size();
  uint32_t position = 0;
  if (!module || module->Version(text.data(), remaining, position) != 0) return std::nullopt;
  return std::string(TextIn(text));
}

std::string SignalProcessingVersion() {
  std::array<char, 16> text{};
  KavrelSpl_Version(text.data(), text.size());
  return std::string(TextIn(text));
}

}  // namespace

void TraceModuleVersion(const Tracer& trace, const Module& module) {
  std::optional<std::string> text = VersionOf(&module);
  if (!text) return;
  std::ranges::replace_if(
      *text, [](char c) { return c == '\t' || c == '\n'; }, ' ');
  trace.DebugInfo("%s", text->c_str());
}

std::optional<std::string> EngineVersion(const AudioDeviceModule* device,
                                         const AudioProcessing* processing) {
  const OwnedAudioDevice spareDevice(
      device ? nullptr
             : CreateAudioDeviceModule(kNoTraceId, AudioDeviceModule::kPlatformDefaultAudio));
  const OwnedUdpTransport transport = MakeUdpTransport(kNoTraceId);
  const OwnedRtpRtcp rtpRtcp(CreateRtpRtcp(kNoTraceId, /*audio=*/true));
  const auto mixer = CreateAudioConferenceMixer(kNoTraceId);
  const OwnedAudioProcessing spareProcessing(processing ? nullptr
                                                        : AudioProcessing::Create(kNoTraceId));
  const OwnedAudioCoding coding(AudioCodingModule::Create(kNoTraceId));
  const std::array<const Module*, 6> modules = {device ? device : spareDevice.get(),
                                                transport.get(),
                                                rtpRtcp.get(),
                                                mixer.get(),
                                                processing ? processing : spareProcessing.get(),
                                                coding.get()};

  std::string text = "Orvane 4.1.0\nBuild: " __DATE__ " " __TIME__ " r\n";
  text += "External recording and playout build\n";
  for (const Module* module : modules) {
    const std::optional<std::string> version = VersionOf(module);
    if (!version) return std::nullopt;
    text += *version + "\n";
  }
  return text + "SPLIB\t" + SignalProcessingVersion() + "\n";
}

}  // namespace kavrel::engine
