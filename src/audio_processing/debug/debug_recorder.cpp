#include "audio_processing/debug/debug_recorder.h"

#include <array>
#include <bit>

#include "audio_processing/audio_processing.h"
#include "audio_processing/debug/debug.pb.h"
#include "platform/byte_io.h"

namespace kavrel {
namespace {

// Stops the program at start-up if the protobuf library does not match the generated code.
[[maybe_unused]] const bool kProtobufVerified = [] {
  GOOGLE_PROTOBUF_VERIFY_VERSION;
  return true;
}();

void StoreSamples(std::span<const int16_t> samples, std::string* bytes) {
  static_assert(std::endian::native == std::endian::little);
  bytes->assign(reinterpret_cast<const char*>(samples.data()), samples.size_bytes());
}

}  // namespace

DebugRecorder::DebugRecorder() : _event(std::make_unique<audioproc::Event>()) {}

DebugRecorder::~DebugRecorder() = default;

int DebugRecorder::Start(const char* fileNameUTF8) {
  if (const int error = Stop()) return error;
  const bool opened = _file->OpenFile(fileNameUTF8, /*readOnly=*/false) == 0;
  return opened ? AudioProcessing::kNoError : AudioProcessing::kFileError;
}

int DebugRecorder::Stop() {
  if (!_file->IsOpen()) return AudioProcessing::kNoError;
  const bool flushed = _file->Flush() == 0;
  const bool closed = _file->CloseFile() == 0;
  return flushed && closed ? AudioProcessing::kNoError : AudioProcessing::kFileError;
}

int DebugRecorder::WriteInitMessage(const AudioProcessing& module) {
  if (!_file->IsOpen()) return AudioProcessing::kNoError;
  _event->set_type(audioproc::Event::INIT);
  audioproc::Init& init = *_event->mutable_init();
  init.set_sample_rate(module.sample_rate_hz());
  init.set_device_sample_rate(module.echo_cancellation()->device_sample_rate_hz());
  init.set_num_input_channels(module.num_input_channels());
  init.set_num_output_channels(module.num_output_channels());
  init.set_num_reverse_channels(module.num_reverse_channels());
  return WriteMessageToDebugFile();
}

int DebugRecorder::WriteRenderFrame(std::span<const int16_t> samples) {
  if (!_file->IsOpen()) return AudioProcessing::kNoError;
  _event->set_type(audioproc::Event::REVERSE_STREAM);
  StoreSamples(samples, _event->mutable_reverse_stream()->mutable_data());
  return WriteMessageToDebugFile();
}

void DebugRecorder::HoldCaptureInput(const AudioProcessing& module,
                                     std::span<const int16_t> samples) {
  if (!_file->IsOpen()) return;
  _event->set_type(audioproc::Event::STREAM);
  audioproc::Stream& stream = *_event->mutable_stream();
  StoreSamples(samples, stream.mutable_input_data());
  stream.set_delay(module.stream_delay_ms());
  stream.set_drift(module.echo_cancellation()->stream_drift_samples());
  stream.set_level(module.gain_control()->stream_analog_level());
}

int DebugRecorder::WriteCaptureOutput(std::span<const int16_t> samples) {
  if (!_file->IsOpen()) return AudioProcessing::kNoError;
  StoreSamples(samples, _event->mutable_stream()->mutable_output_data());
  return WriteMessageToDebugFile();
}

int DebugRecorder::WriteMessageToDebugFile() {
  if (!_event->SerializeToString(&_serialized) || _serialized.empty()) {
    return AudioProcessing::kUnspecifiedError;
  }
  const auto size = static_cast<int32_t>(_serialized.size());
  std::array<uint8_t, sizeof(size)> prefix{};
  ByteWriter(prefix).U32Le(size);
  if (!_file->Write(prefix.data(), prefix.size()) || !_file->Write(_serialized.data(), size)) {
    return AudioProcessing::kFileError;
  }
  _event->Clear();
  return AudioProcessing::kNoError;
}

}  // namespace kavrel
