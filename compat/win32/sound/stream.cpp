/*
 * Turns elapsed time into frames and moves that many between a stream's buffers and its endpoint.
 * CatchUp, called from the timer's Tick or from outside, leads to Advance, which works through the
 * due frames in pieces: Play takes them from Pull, and Record hands them to Push. Running streams
 * are listed on the card, so that a capture stream can bring the render streams up to its own
 * instant and mix their recent sound in as echo.
 */
#include "sound/stream.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace win32 {
namespace {

constexpr int64_t kNano = 1'000'000'000;
constexpr size_t kPieceFrames = 1024;
// Bounds how far back an echo can reach: 131072 frames are about 2.7 seconds at 48000 Hz.
constexpr size_t kPlayedRingFrames = 1 << 17;

int16_t Saturated(double value) {
  return static_cast<int16_t>(std::clamp(std::round(value), -32768.0, 32767.0));
}

bool IsSilent(const SoundEndpoint& endpoint) { return endpoint.stalled || endpoint.unplugged; }

void ApplyVolume(const SoundEndpoint& endpoint, std::span<int16_t> samples) {
  const double gain =
      endpoint.muted ? 0 : endpoint.volume / endpoint.unityVolume * endpoint.sessionVolume;
  if (gain == 1) return;
  for (int16_t& sample : samples) sample = Saturated(sample * gain);
}

}  // namespace

SoundStream::SoundStream(EndpointRef endpoint, SoundFormat format)
    : _endpoint(endpoint),
      _format(format),
      _piece(kPieceFrames * format.channels),
      _speech(format.rateHz) {}

void SoundStream::Start(Duration period) {
  if (IsRunning()) return;
  if (_endpoint.flow == Flow::kRender) _played.resize(kPlayedRingFrames);
  // Time spent stopped is not made up for. The frame counts are kept, so the sample clock goes on
  // from where it stood.
  _time = Elapsed();
  TheCard().running.push_back(this);
  _timer = std::make_unique<Timer>(period, true, [this] { Tick(); });
}

std::unique_ptr<Timer> SoundStream::Stop() {
  // Has to come before the timer is given up, because CatchUp does nothing once IsRunning is
  // false.
  CatchUp();
  std::erase(TheCard().running, this);
  return std::move(_timer);
}

void SoundStream::Tick() {
  const std::lock_guard lock(TheCard().mutex);
  CatchUp();
  const SoundEndpoint* endpoint = TheCard().Find(_endpoint);
  // The stream may have been stopped while this call waited for the mutex.
  if (IsRunning() && endpoint && !IsSilent(*endpoint)) OnPeriod();
}

void SoundStream::CatchUp() {
  if (!IsRunning()) return;
  const Duration now = Elapsed();
  // A microphone can hear only what has been played.
  if (_endpoint.flow == Flow::kCapture && !TheCard().echoPath.empty()) {
    for (SoundStream* stream : TheCard().running) {
      if (stream->_endpoint.flow == Flow::kRender) stream->Advance(now);
    }
  }
  Advance(now);
}

void SoundStream::Advance(Duration now) {
  const SoundEndpoint* endpoint = TheCard().Find(_endpoint);
  // The time is taken over even when the endpoint is gone, so that stretch is skipped and not
  // delivered in a burst later.
  const Duration step = now - std::exchange(_time, now);
  if (!endpoint) return;

  _actualRateHz = _format.rateHz * endpoint->clockRatio;
  // Nanoseconds times Hz gives billionths of a frame. One millisecond at 44100 Hz is 44 frames
  // with 100,000,000 left over, which is carried to the next step so that no time is lost to
  // rounding.
  _dueNanoFrames += std::llround(static_cast<double>(step.count()) * _actualRateHz);
  _dueFrames += _dueNanoFrames / kNano;
  _dueNanoFrames %= kNano;
  while (_doneFrames < _dueFrames) {
    const size_t frames = std::min<uint64_t>(_dueFrames - _doneFrames, kPieceFrames);
    const std::span samples(_piece.data(), frames * _format.channels);
    // Pull may fill only part of the piece, and the buffer still holds the previous one.
    std::ranges::fill(samples, 0);
    if (_endpoint.flow == Flow::kRender) {
      // A silent speaker still plays zeros to the listener and the ring, whereas a silent
      // microphone pushes nothing and its frames are dropped.
      Play(*endpoint, samples);
    } else if (!IsSilent(*endpoint)) {
      Record(*endpoint, samples);
    }
    _doneFrames += frames;
  }
}

void SoundStream::Play(const SoundEndpoint& endpoint, std::span<int16_t> samples) {
  const Card& card = TheCard();
  if (!IsSilent(endpoint)) Pull(samples);
  ApplyVolume(endpoint, samples);
  if (card.listener) card.listener(samples, _format);
  if (card.echoPath.empty()) return;

  // Averages the first and last channels; in mono they are the same sample.
  const size_t last = _format.channels - 1;
  for (size_t i = 0, frame = _doneFrames; i < samples.size(); i += _format.channels, ++frame) {
    _played[frame % _played.size()] = static_cast<float>(samples[i] + samples[i + last]) / 2;
  }
}

void SoundStream::Record(const SoundEndpoint& endpoint, std::span<int16_t> samples) {
  const Card& card = TheCard();
  if (card.source) {
    card.source(samples, _format);
  } else {
    for (size_t i = 0; i < samples.size(); i += _format.channels) {
      std::fill_n(&samples[i], _format.channels, _speech.Next());
    }
  }
  for (const SoundStream* stream : card.running) {
    if (stream->_endpoint.flow == Flow::kRender && !card.echoPath.empty())
      AddEcho(*stream, samples);
  }
  ApplyVolume(endpoint, samples);
  Push(samples);
}

double SoundStream::Clock() const {
  return static_cast<double>(_dueFrames) + static_cast<double>(_dueNanoFrames) / kNano;
}

// Both streams have been advanced to the same instant, so a frame's age links their clocks.
void SoundStream::AddEcho(const SoundStream& speaker, std::span<int16_t> samples) const {
  for (size_t i = 0, frame = _doneFrames; i < samples.size(); i += _format.channels, ++frame) {
    const double ageSeconds = (Clock() - static_cast<double>(frame)) / _actualRateHz;
    double echo = 0;
    for (const EchoTap& tap : TheCard().echoPath) {
      // Goes back from the speaker's clock by the frame's age plus the tap's delay. An age of 10
      // ms and a delay of 20 ms at 48000 Hz mean 1440 frames.
      echo += tap.gain * speaker.PlayedAt(speaker.Clock() - (ageSeconds + tap.delayMs / 1000) *
                                                                speaker._actualRateHz);
    }
    for (int16_t& sample : samples.subspan(i, _format.channels)) sample = Saturated(sample + echo);
  }
}

double SoundStream::PlayedAt(double frame) const {
  const auto at = [&](double whole) -> double {
    const double age = static_cast<double>(_doneFrames) - whole;
    // Frames before the start, not yet played or already overwritten count as silence. This also
    // keeps an empty ring away from the modulo below.
    if (whole < 0 || age <= 0 || age > static_cast<double>(_played.size())) return 0;
    return _played[static_cast<uint64_t>(whole) % _played.size()];
  };
  const double whole = std::floor(frame);
  return std::lerp(at(whole), at(whole + 1), frame - whole);
}

}  // namespace win32
