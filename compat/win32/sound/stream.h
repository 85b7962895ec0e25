// The part of a stream that is the same behind Core Audio and Wave: its sample clock, and the way
// between its buffers and the speaker or the microphone.
#pragma once

#include <memory>

#include "kernel/timers.h"
#include "sound/card.h"
#include "sound/speech_synthesiser.h"

namespace win32 {

/// Used under the card's mutex. Audio moves when CatchUp is called, which a timer does regularly
/// and every query does too, so positions are exact however coarse the timer is.
class SoundStream {
 public:
  SoundStream(EndpointRef endpoint, SoundFormat format);
  SoundStream(const SoundStream&) = delete;
  SoundStream& operator=(const SoundStream&) = delete;
  /// The stream must have been stopped.
  virtual ~SoundStream() = default;

  EndpointRef Endpoint() const { return _endpoint; }
  SoundFormat Format() const { return _format; }
  bool IsRunning() const { return _timer != nullptr; }

  void Start(Duration period);
  /// Returns the timer, for the caller to drop once it has let go of the card's mutex.
  [[nodiscard]] std::unique_ptr<Timer> Stop();
  void CatchUp();

 protected:
  /// Writes what is queued for the speaker and leaves the rest of `samples` alone.
  virtual void Pull(std::span<int16_t> samples) = 0;
  /// Takes what the microphone has heard.
  virtual void Push(std::span<const int16_t> samples) = 0;
  /// Once every period, unless the endpoint is stalled.
  virtual void OnPeriod() {}

 private:
  void Tick();
  void Advance(Duration now);
  void Play(const SoundEndpoint& endpoint, std::span<int16_t> samples);
  void Record(const SoundEndpoint& endpoint, std::span<int16_t> samples);
  void AddEcho(const SoundStream& speaker, std::span<int16_t> samples) const;
  /// The sample clock's exact reading, in frames.
  double Clock() const;
  double PlayedAt(double frame) const;

  const EndpointRef _endpoint;
  const SoundFormat _format;
  std::unique_ptr<Timer> _timer;

  Duration _time{};
  double _actualRateHz = 0;
  uint64_t _dueFrames = 0;
  int64_t _dueNanoFrames = 0;  ///< The fraction of a frame beyond `_dueFrames`.
  uint64_t _doneFrames = 0;

  std::vector<int16_t> _piece;
  std::vector<float> _played;  ///< A ring of the speaker's latest sound, in mono.
  SpeechSynthesiser _speech;
};

}  // namespace win32
