// file_call IN.wav OUT.wav
//
// A G.722 call between two engines in one process. A WAV file is the caller's microphone, and what
// the listener plays is recorded. The program is the clock and the network, so the call needs no
// sound card and runs faster than real time.

#include <orvane/audio_device.h>
#include <orvane/orvane.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

using namespace kavrel;

namespace {

constexpr int kRateHz = 16000;
constexpr int kBlockSamples = kRateHz / 100;

/// One end of the call. It is also the transport through which the other end reaches it.
class Phone : public Transport {
 public:
  Phone() {
    Check(base->RegisterAudioDeviceModule(*_device));
    Check(base->Init());
    Check(media->SetExternalRecordingStatus(true));
    Check(media->SetExternalPlayoutStatus(true));
    channel = Check(base->CreateChannel());
  }

  int Check(int result) const {
    if (result >= 0) return result;
    std::fprintf(stderr, "Orvane reports error %d\n", base->LastError());
    std::exit(EXIT_FAILURE);
  }

  CodecInst Codec(std::string_view name) const {
    CodecInst row;
    for (int index = 0; name != row.plname; ++index) Check(codec->GetCodec(index, row));
    return row;
  }

  int SendPacket(int, const void* data, int length) override {
    return network->ReceivedRTPPacket(channel, data, length) == 0 ? length : -1;
  }

  int SendRTCPPacket(int, const void* data, int length) override {
    return network->ReceivedRTCPPacket(channel, data, length) == 0 ? length : -1;
  }

 private:
  // In this order: the device outlives the engine, and the engine its interfaces.
  std::unique_ptr<AudioDeviceModule, void (*)(AudioDeviceModule*)> _device{
      CreateAudioDeviceModule(0, AudioDeviceModule::kDummyAudio), DestroyAudioDeviceModule};
  std::unique_ptr<Orvane> _engine{Orvane::Create()};

 public:
  InterfacePtr<OrvBase> base{OrvBase::GetInterface(_engine.get())};
  InterfacePtr<OrvCodec> codec{OrvCodec::GetInterface(_engine.get())};
  InterfacePtr<OrvExternalMedia> media{OrvExternalMedia::GetInterface(_engine.get())};
  InterfacePtr<OrvFile> file{OrvFile::GetInterface(_engine.get())};
  InterfacePtr<OrvNetwork> network{OrvNetwork::GetInterface(_engine.get())};
  int channel = -1;
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fputs("usage: file_call IN.wav OUT.wav\n", stderr);
    return EXIT_FAILURE;
  }

  Phone caller;
  Phone listener;
  caller.Check(caller.network->SetExternalTransport(caller.channel, listener));
  listener.Check(listener.network->SetExternalTransport(listener.channel, caller));

  const CodecInst pcm = {96, "L16", kRateHz, kBlockSamples, 1, 16 * kRateHz};
  listener.Check(listener.base->StartPlayout(listener.channel));
  listener.Check(listener.file->StartRecordingPlayout(listener.channel, argv[2], &pcm));

  caller.Check(caller.codec->SetSendCodec(caller.channel, caller.Codec("G722")));
  caller.Check(caller.file->StartPlayingFileAsMicrophone(caller.channel, argv[1], /*loop=*/false,
                                                         /*mixWithMicrophone=*/false, WavFormat));
  caller.Check(caller.base->StartSend(caller.channel));

  const std::array<int16_t, kBlockSamples> silence = {};
  std::array<int16_t, kBlockSamples> speaker;
  while (caller.file->IsPlayingFileAsMicrophone(caller.channel) == 1) {
    int length = 0;
    caller.Check(
        caller.media->ExternalRecordingInsertData(silence.data(), kBlockSamples, kRateHz, 0));
    listener.Check(listener.media->ExternalPlayoutGetData(speaker.data(), kRateHz, 0, length));
  }
  listener.Check(listener.file->StopRecordingPlayout(listener.channel));

  // Each sends reports to the other, so both hang up before either goes.
  caller.base->Terminate();
  listener.base->Terminate();
  return EXIT_SUCCESS;
}
