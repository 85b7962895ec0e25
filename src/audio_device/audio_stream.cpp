#include "audio_device/audio_stream.h"

namespace kavrel {

bool AudioStream::IsAvailable() {
  if (_state.initialized) return true;
  const bool available = Init() == 0;
  static_cast<void>(Stop());  // Only the answer is wanted.
  return available;
}

int32_t AudioStream::Init() {
  if (_state.running) return -1;
  return _state.initialized ? 0 : Open();
}

int32_t AudioStream::Start() {
  if (!_state.initialized) return -1;
  return _state.running ? 0 : Run();
}

int32_t AudioStream::Stop() { return _state.initialized ? Close() : 0; }

void AudioStream::TryInitLine(AudioEndpoint& endpoint, const char* indent) const {
  if (endpoint.InitLine() == -1) {
    _trace.Warning("%sInit%s() failed", indent, Word("Speaker", "Microphone"));
  }
}

}  // namespace kavrel
