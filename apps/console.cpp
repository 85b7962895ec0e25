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
  base.SetSendDestination(channel, kPort, kLoopback);
  base.SetLocalReceiver(channel, kPort);
  volume.SetSpeakerVolume(kMaxVolume);

  CodecInst g722;
  codec.GetCodec(kG722ListIndex, g722);
  codec.SetSendCodec(channel, g722);
  codec.SetVADStatus(kFirstChannel, true);

  // The engine's own threads carry the call. This one keeps calling in beside them, without pause.
  for (;;) {
    // The driver has no way to report, and the next round repeats these anyway.
    static_cast<void>(processing.SetAgcStatus(true));
    static_cast<void>(processing.SetEcStatus(true));
    static_cast<void>(processing.SetNsStatus(true));
    base.StartReceive(channel);
    base.StartPlayout(channel);
    base.StartSend(channel);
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
  base->Init();
  OrvHardware::GetInterface(engine);
  RunCall(*base, *codec, *volume, *processing);
}
