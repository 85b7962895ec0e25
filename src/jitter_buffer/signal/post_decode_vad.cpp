/*
 * Decides whether decoded audio is a pause by asking a detector reached through function pointers.
 * Each update either puts the detector to rest, counts towards its restart, or judges the audio.
 * The verdict stays until the next audio is judged or the detector is restarted or put to rest.
 */
#include "jitter_buffer/signal/post_decode_vad.h"

namespace kavrel::tesva {
namespace {

constexpr int kMaxRateHz = 16000;
constexpr int kRestBlocks = 3000;
constexpr int kMaxFrameBlocks = 3;

}  // namespace

int PostDecodeVad::Attach(const Hooks& hooks, SampleRate rate) {
  _hooks = hooks;
  return Restart(rate);
}

int PostDecodeVad::Restart(SampleRate rate) {
  _enabled = false;
  _passive = false;
  _restedBlocks = 0;
  if (!Attached()) return 0;

  int result = _hooks.init(_hooks.instance);
  result |= _hooks.setMode(_hooks.instance, _mode);
  // Clearing the hooks makes Attached() false, so later calls no longer reach the failed detector.
  if (result != 0) _hooks = {};
  _enabled = result == 0 && rate.Hz() <= kMaxRateHz;
  return result;
}

int PostDecodeVad::SetMode(int mode) {
  _mode = mode;
  return Attached() ? _hooks.setMode(_hooks.instance, mode) : 0;
}

void PostDecodeVad::Update(ConstSamples decoded, bool senderMarksPause, SampleRate rate) {
  if (senderMarksPause || rate.Hz() > kMaxRateHz) {
    _enabled = false;
    _passive = false;
    _restedBlocks = 0;
  } else if (!_enabled && ++_restedBlocks > kRestBlocks) {
    static_cast<void>(Restart(rate));  // A detector that fails is let go, and nothing is judged.
  }
  // Without new audio the last verdict stands.
  if (_enabled && !decoded.empty()) _passive = !HearsVoice(decoded, rate);
}

bool PostDecodeVad::Attached() const {
  return _hooks.instance && _hooks.init && _hooks.setMode && _hooks.process;
}

bool PostDecodeVad::HearsVoice(ConstSamples decoded, SampleRate rate) const {
  // The audio is cut into the longest frames that fit: five blocks become one of three and one of
  // two. A remainder below one block is not judged.
  for (int blocks = kMaxFrameBlocks; blocks > 0; --blocks) {
    const int length = blocks * rate.Block();
    for (; static_cast<int>(decoded.size()) >= length; decoded = decoded.subspan(length)) {
      if (_hooks.process(_hooks.instance, rate.Hz(), decoded.data(), length) != 0) return true;
    }
  }
  return false;
}

}  // namespace kavrel::tesva
