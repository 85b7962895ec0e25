/*
 * Runs captured audio through a fixed chain of components and feeds played-out audio to those that
 * need it as a reference. Each frame is checked against the configured format, split into channels
 * and bands, processed, and in the capture case merged back into the same frame. The render side
 * ends after analysis and writes nothing back. Changing a rate or channel count rebuilds the
 * buffers and initializes every component again, all under the module's lock. The stream delay has
 * to be given anew for each capture frame that the echo canceller is to process.
 */
#include "audio_processing/audio_processing_impl.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "audio_processing/components/echo_cancellation_impl.h"
#include "audio_processing/components/gain_control_impl.h"
#include "audio_processing/components/high_pass_filter_impl.h"
#include "audio_processing/components/level_estimator_impl.h"
#include "audio_processing/components/mobile_echo_control_impl.h"
#include "audio_processing/components/noise_suppression_impl.h"
#include "audio_processing/components/voice_detection_impl.h"
#include "platform/audio_frame.h"
#include "platform/text.h"

namespace kavrel {
namespace {

constexpr int kMaxStreamDelayMs = 500;

bool IsChannelCount(int channels) { return channels >= 1 && channels <= kMaxProcessingChannels; }

}  // namespace

// The caller owns the returned module and gives it back through Destroy. If any component or the
// recorder fails to initialize, the unique_ptr still holds the module and frees it, and the caller
// gets null.
AudioProcessing* AudioProcessing::Create(int32_t id) {
  auto module = std::make_unique<AudioProcessingImpl>(id);
  return module->Initialize() == kNoError ? module.release() : nullptr;
}

void AudioProcessing::Destroy(AudioProcessing* module) { delete module; }

// Every component takes a reference to a module still under construction. That works because the
// lock, the rate and the buffers are declared ahead of the components and so exist already.
// Nothing is initialized yet; Create does that next.
AudioProcessingImpl::AudioProcessingImpl(int32_t id)
    : _id(id),
      _echoCancellation(std::make_unique<EchoCancellationImpl>(*this)),
      _mobileEchoControl(std::make_unique<MobileEchoControlImpl>(*this)),
      _gainControl(std::make_unique<GainControlImpl>(*this)),
      _highPassFilter(std::make_unique<HighPassFilterImpl>(*this)),
      _levelEstimator(std::make_unique<LevelEstimatorImpl>(*this)),
      _noiseSuppression(std::make_unique<NoiseSuppressionImpl>(*this)),
      _voiceDetection(std::make_unique<VoiceDetectionImpl>(*this)) {}

// Defaulted here and not in the header, because the unique_ptr members need the complete component
// types to delete them.
AudioProcessingImpl::~AudioProcessingImpl() = default;

// This order is also the order of initialization and of the lines in the version text. The
// processing order is set separately in RunCaptureComponents.
std::array<ProcessingComponent*, 7> AudioProcessingImpl::Components() const {
  return {_echoCancellation.get(), _mobileEchoControl.get(), _gainControl.get(),
          _highPassFilter.get(),   _levelEstimator.get(),    _noiseSuppression.get(),
          _voiceDetection.get()};
}

// Both references are input and output: text goes in at position, and the two counts move by its
// length. With position 0 and 100 bytes left, the 21 characters of the module's own line leave
// position 21 and 79 bytes.
int32_t AudioProcessingImpl::Version(char* version, uint32_t& remainingBufferInBytes,
                                     uint32_t& position) const {
  if (version == nullptr) return kNullPointerError;
  // Clearing the whole remainder first means that whatever is appended is followed by zeros while
  // room is left.
  std::fill_n(version + position, remainingBufferInBytes, '\0');

  const auto append = [&](std::string_view text) {
    if (!CopyText({version + position, remainingBufferInBytes}, text)) return false;
    position += static_cast<uint32_t>(text.size());
    remainingBufferInBytes -= static_cast<uint32_t>(text.size());
    return true;
  };
  if (!append("AudioProcessing 1.0.0")) return kBadParameterError;
  for (const ProcessingComponent* component : Components()) {
    // The newline sits in the first element and the component writes behind it, so each version
    // starts a new line. The other elements start as zero, so a component that writes nothing
    // leaves line[1] at '\0' and adds no blank line.
    std::array<char, 256> line{'\n'};
    if (component->GetVersion(&line[1], line.size() - 1) != 0) return kBadParameterError;
    if (line[1] != '\0' && !append(TextIn(line))) return kBadParameterError;
  }
  return kNoError;
}

int32_t AudioProcessingImpl::ChangeUniqueId(int32_t id) {
  ScopedLock lock(*_lock);
  _id = id;
  return kNoError;
}

int AudioProcessingImpl::Initialize() {
  ScopedLock lock(*_lock);
  return InitializeLocked();
}

// The new format holds even when a component refuses it, so the others, and the dump, must still
// take it up. The first error is reported.
int AudioProcessingImpl::InitializeLocked() {
  // The buffers are sized from the rate, so they have to be replaced after the rate is stored and
  // before the next frame arrives.
  _render = AudioBuffer(SamplesPerChannel());
  _capture = AudioBuffer(SamplesPerChannel());
  // A delay given before the reset doesn't count for the first frame after it.
  _streamDelaySet = false;

  int firstError = kNoError;
  for (ProcessingComponent* component : Components()) {
    const int error = component->Initialize();
    if (firstError == kNoError) firstError = error;
  }
  const int recorded = _recorder.WriteInitMessage(*this);
  return firstError != kNoError ? firstError : recorded;
}

// A refused rate changes nothing. An accepted one resets all components, even if it equals the
// current rate.
int AudioProcessingImpl::set_sample_rate_hz(int rate) {
  if (!apm::IsSupportedRate(rate)) return kBadParameterError;
  ScopedLock lock(*_lock);
  _sampleRateHz = rate;
  return InitializeLocked();
}

int AudioProcessingImpl::set_num_channels(int inputChannels, int outputChannels) {
  // Channels can be mixed down but not added: two in and one out is accepted, one in and two out
  // is refused.
  if (!IsChannelCount(inputChannels) || !IsChannelCount(outputChannels) ||
      outputChannels > inputChannels) {
    return kBadParameterError;
  }
  ScopedLock lock(*_lock);
  _inputChannels = inputChannels;
  _outputChannels = outputChannels;
  return InitializeLocked();
}

int AudioProcessingImpl::set_num_reverse_channels(int channels) {
  if (!IsChannelCount(channels)) return kBadParameterError;
  ScopedLock lock(*_lock);
  _reverseChannels = channels;
  return InitializeLocked();
}

// The null check must come first, as the others read the frame. The length is counted per channel
// and must match exactly: at 16000 Hz it is 160 samples, whatever the number of channels.
int AudioProcessingImpl::CheckFrame(const AudioFrame* frame, int channels) const {
  if (frame == nullptr) return kNullPointerError;
  if (frame->_frequencyInHz != _sampleRateHz) return kBadSampleRateError;
  if (frame->_audioChannel != channels) return kBadNumberChannelsError;
  if (frame->_payloadDataLengthInSamples != SamplesPerChannel()) return kBadDataLengthError;
  return kNoError;
}

int AudioProcessingImpl::ProcessStream(AudioFrame* frame) {
  ScopedLock lock(*_lock);
  if (const int error = CheckFrame(frame, _inputChannels)) return error;
  // The input is handed over now because the result is written into the same frame further down.
  // WriteCaptureOutput completes the pair.
  _recorder.HoldCaptureInput(*this, frame->Samples());

  _capture.DeinterleaveFrom(frame);
  // Mixing precedes the band split, so that the bands are taken from the mixed signal.
  if (_outputChannels < _inputChannels) _capture.Mix();
  _capture.SplitBands();
  if (const int error = RunCaptureComponents()) return error;
  // A delay is good for one frame. It is cleared only after the components have run, since the
  // echo canceller checks the flag while processing.
  _streamDelaySet = false;
  _capture.MergeBands();
  _capture.InterleaveTo(frame);

  return _recorder.WriteCaptureOutput(frame->Samples());
}

// The echo controls come before anything non-linear. The mobile one, being non-linear itself, comes
// after noise suppression but measures the echo in a copy from before it.
int AudioProcessingImpl::RunCaptureComponents() {
  _highPassFilter->ProcessCaptureAudio(_capture);
  // The analysis must precede echo cancellation and noise suppression, while the levels it leaves
  // are used by the gain step at the end.
  if (const int error = _gainControl->AnalyzeCaptureAudio(_capture)) return error;
  if (const int error = _echoCancellation->ProcessCaptureAudio(_capture)) return error;
  if (_mobileEchoControl->is_enabled() && _noiseSuppression->is_enabled()) {
    _capture.CopyLowPassToReference();
  }
  if (const int error = _noiseSuppression->ProcessCaptureAudio(_capture)) return error;
  if (const int error = _mobileEchoControl->ProcessCaptureAudio(_capture)) return error;
  if (const int error = _voiceDetection->ProcessCaptureAudio(_capture)) return error;
  // Gain is applied last. It reads the echo decision that the echo canceller made for this same
  // frame.
  return _gainControl->ProcessCaptureAudio(_capture);
}

// The counterpart of ProcessStream for played-out audio, checked against the reverse channel
// count. It shares the lock, so a render and a capture frame never run at the same time.
int AudioProcessingImpl::AnalyzeReverseStream(AudioFrame* frame) {
  ScopedLock lock(*_lock);
  if (const int error = CheckFrame(frame, _reverseChannels)) return error;
  if (const int error = _recorder.WriteRenderFrame(frame->Samples())) return error;

  _render.DeinterleaveFrom(frame);
  _render.SplitBands();
  return RunRenderComponents();
}

int AudioProcessingImpl::RunRenderComponents() {
  if (const int error = _echoCancellation->ProcessRenderAudio(_render)) return error;
  if (const int error = _mobileEchoControl->ProcessRenderAudio(_render)) return error;
  return _gainControl->ProcessRenderAudio(_render);
}

// Takes no lock and works through atomics alone. A delay that is too long is cut and still used:
// 600 is stored as 500 and answered with a warning, not an error.
int AudioProcessingImpl::set_stream_delay_ms(int delay) {
  _streamDelaySet = true;
  if (delay < 0) return kBadParameterError;
  _streamDelayMs = std::min(delay, kMaxStreamDelayMs);
  return delay > kMaxStreamDelayMs ? kBadStreamParameterWarning : kNoError;
}

int AudioProcessingImpl::StartDebugRecording(const char* filename) {
  if (filename == nullptr) return kNullPointerError;
  ScopedLock lock(*_lock);
  if (const int error = _recorder.Start(filename)) return error;
  // A recording may start long after the last initialization, so the current format is written at
  // once.
  return _recorder.WriteInitMessage(*this);
}

int AudioProcessingImpl::StopDebugRecording() {
  // ProcessStream holds this lock for its whole run, so a recording can't stop between a frame's
  // input and its output.
  ScopedLock lock(*_lock);
  return _recorder.Stop();
}

// The accessors are defined here because turning a component pointer into its interface pointer
// needs the complete class. The module keeps ownership.
EchoCancellation* AudioProcessingImpl::echo_cancellation() const { return _echoCancellation.get(); }

MobileEchoControl* AudioProcessingImpl::mobile_echo_control() const {
  return _mobileEchoControl.get();
}

GainControl* AudioProcessingImpl::gain_control() const { return _gainControl.get(); }

HighPassFilter* AudioProcessingImpl::high_pass_filter() const { return _highPassFilter.get(); }

LevelEstimator* AudioProcessingImpl::level_estimator() const { return _levelEstimator.get(); }

NoiseSuppression* AudioProcessingImpl::noise_suppression() const { return _noiseSuppression.get(); }

VoiceDetection* AudioProcessingImpl::voice_detection() const { return _voiceDetection.get(); }

}  // namespace kavrel
