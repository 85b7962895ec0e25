#include "jitter_buffer/control/control_side.h"

namespace kavrel::tesva {

void ControlSide::Init(SampleRate rate) {
  _packets.Flush();
  _state = {.rate = rate, .automode = Automode(rate)};
  settings.extraDelayMs = 0;
}

void ControlSide::Flush() {
  _packets.Flush();
  _state.firstPacket = true;
}

void ControlSide::ForgetCodec(KavrelTesva_CodecId codec) {
  _packets.RemoveTypes([&](uint8_t type) { return _codecs.CodecOf(type) == kTesvaCodecNone; });
  if (codec == _state.currentCodecId) {
    Flush();
    _state.currentCodecId = kTesvaCodecNone;
  }
}

int ControlSide::PreferredBufferSizeMs() const {
  const Automode& automode = _state.automode;
  const auto packetMs = static_cast<int>(_state.rate.ToMs(automode.PacketLength()));
  return (automode.OptimalLevelQ8() >> 8) * packetMs + settings.extraDelayMs;
}

}  // namespace kavrel::tesva
