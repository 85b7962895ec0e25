// The console driver: one G.722 call with itself over UDP, with gain control, echo cancellation and
// noise suppression. It takes no arguments, ignores every result and runs until it is killed.
#include <cstdio>

#include "orvane/orvane.h"

namespace kavrel {
namespace {

constexpr int kPort = 8889;
constexpr const char* kLoopback = "127.0.0.1";
constexpr int kG722ListIndex = 8;
constexpr int kFirstChannel = 0;

[[noreturn]] void RunCall(OrvBase& base, OrvCodec& codec, OrvVolumeControl& volume,
                          OrvAudioProcessing& processing) {
  const int channel = base.CreateChannel();
  // Like every call here, these go on whatever they return: the driver has no way to report.
  static_cast<void>(base.SetSendDestination(channel, kPort, kLoopback));
  static_cast<void>(base.SetLocalReceiver(channel, kPort));
  static_cast<void>(volume.SetSpeakerVolume(kMaxVolume));

  CodecInst g722;
  static_cast<void>(codec.GetCodec(kG722ListIndex, g722));
  static_cast<void>(codec.SetSendCodec(channel, g722));
  static_cast<void>(codec.SetVADStatus(kFirstChannel, true));

  // The engine's own threads carry the call. This one keeps calling in beside them, without pause.
  for (;;) {
    // The next round repeats these anyway.
    static_cast<void>(processing.SetAgcStatus(true));
    static_cast<void>(processing.SetEcStatus(true));
    static_cast<void>(processing.SetNsStatus(true));
    static_cast<void>(base.StartReceive(channel));
    static_cast<void>(base.StartPlayout(channel));
    static_cast<void>(base.StartSend(channel));
  }
}

}  // namespace
}  // namespace kavrel

int main() {
  using namespace kavrel;
  std::printf("Test started \n");
  std::fflush(stdout);

  Orvane* const engine = Orvane::Create();
  if (!engine) return 1;
  OrvCodec* const codec = OrvCodec::GetInterface(engine);
  OrvVolumeControl* const volume = OrvVolumeControl::GetInterface(engine);
  OrvAudioProcessing* const processing = OrvAudioProcessing::GetInterface(engine);
  OrvNetwork::GetInterface(engine);
  OrvBase* const base = OrvBase::GetInterface(engine);
  static_cast<void>(base->Init());  // The driver goes on regardless.
  OrvHardware::GetInterface(engine);
  RunCall(*base, *codec, *volume, *processing);
}
