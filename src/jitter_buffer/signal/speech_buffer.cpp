/*
 * Keeps played and unplayed samples in one array, appends at its end and plays by moving a
 * position, and shifts the array down only when an append would overrun it.
 */
#include "jitter_buffer/signal/speech_buffer.h"

#include <algorithm>

namespace kavrel::tesva {

void SpeechBuffer::Clear(SampleRate rate) {
  _currentPosition = kKeptHistory;
  _endPosition = _currentPosition + rate.Overlap();
  std::fill_n(_samples.begin(), _endPosition, 0);
}

void SpeechBuffer::ReplaceTail(int count, ConstSamples samples) {
  const int added = static_cast<int>(samples.size());
  MakeRoom(added);
  _endPosition += added - count;
  std::ranges::copy(samples, Tail(added).begin());
}

void SpeechBuffer::MakeRoom(int count) {
  if (_endPosition + count <= static_cast<int>(_samples.size())) return;
  // Skips the oldest unplayed samples if more than kMaxUnplayed are waiting. The array is nearly
  // full here, so the position ends up beyond kKeptHistory and `dropped` is positive. After the
  // shift, kMaxAppend samples fit.
  _currentPosition = std::max(_currentPosition, _endPosition - kMaxUnplayed);
  const int dropped = _currentPosition - kKeptHistory;
  std::shift_left(_samples.begin(), _samples.begin() + _endPosition, dropped);
  _currentPosition -= dropped;
  _endPosition -= dropped;
}

void SpeechBuffer::Play(Samples out) {
  std::ranges::copy(Tail(Unplayed()).first(out.size()), out.begin());
  _currentPosition += static_cast<int>(out.size());
}

void SpeechBuffer::Seek(int64_t unplayed) {
  if (unplayed <= std::min(kKeptHistory, _endPosition - kMinHistory)) {
    _currentPosition = _endPosition - static_cast<int>(unplayed);
  }
}

}  // namespace kavrel::tesva
