#include "audio_device/audio_device_dummy.h"

#include <algorithm>
#include <array>

namespace kavrel {
namespace {

constexpr uint32_t kSampleRateHz = 16000;
constexpr uint32_t kBlockFrames = kSampleRateHz * kDeviceBlockMs / 1000;

using Block = std::array<int16_t, kBlockFrames>;

constexpr Block kRecordedBlock = [] {
  constexpr std::array<int16_t, 8> kCycle = {0, -5000, -16000, -5000, 0, 5000, 16000, 5000};
  Block block{};
  for (size_t i = 0; i < block.size(); ++i) {
    block[i] = kCycle[i % kCycle.size()];
  }
  return block;
}();

constexpr DeviceDescription kDescription = {
    .className = "AudioDeviceDummy",
    .constructorName = "kavrel::AudioDeviceDummy::AudioDeviceDummy",
    .destructorName = "kavrel::AudioDeviceDummy::~AudioDeviceDummy",
    .layer = AudioDeviceModule::kDummyAudio,
    .supportsAgc = false,
    .supportsStereo = false,
    .traceLevels = {.selectDefault = kNotTraced, .playoutBuffer = kNotTraced},
};

// One nameless device, which is nobody's default, with a line that has no controls.
class DummyEndpoint final : public AudioEndpoint {
 public:
  using AudioEndpoint::AudioEndpoint;

  [[nodiscard]] int16_t Devices() override { return 1; }
  [[nodiscard]] int32_t DeviceName(uint16_t index, std::span<char> name,
                                   std::span<char> guid) override {
    if (index != 0) return -1;
    std::ranges::fill(name, 0);
    std::ranges::fill(guid, 0);
    return 0;
  }
  [[nodiscard]] int32_t SelectDefault(AudioDeviceModule::WindowsDeviceType /*type*/) override {
    return -1;
  }
  [[nodiscard]] int32_t SelectIndex(uint16_t index) override { return index == 0 ? 0 : -1; }

  [[nodiscard]] int32_t LineIsAvailable(bool& available) override {
    available = true;
    return 0;
  }
  bool LineIsInitialized() const override { return _lineInitialized; }

 private:
  [[nodiscard]] int32_t OpenLine() override {
    _lineInitialized = true;
    return 0;
  }

  std::atomic<bool> _lineInitialized = false;
};

class DummyStream final : public AudioStream {
 public:
  DummyStream(DeviceContext& context, Direction direction, AudioEndpoint& endpoint)
      : AudioStream(context, direction), _endpoint(endpoint) {}

  bool IsAvailable() override { return true; }

 private:
  [[nodiscard]] int32_t Open() override {
    TryInitLine(_endpoint, "  ");
    return Become(/*initialized=*/true, /*running=*/false);
  }
  [[nodiscard]] int32_t Run() override { return Become(/*initialized=*/true, /*running=*/true); }
  [[nodiscard]] int32_t Close() override {
    return Become(/*initialized=*/false, /*running=*/false);
  }

  int32_t Become(bool initialized, bool running) {
    ScopedLock lock(*_context.lock);
    _state.initialized = initialized;
    _state.running = running;
    return 0;
  }

  AudioEndpoint& _endpoint;
};

}  // namespace

struct AudioDeviceDummy::Half {
  Half(DeviceContext& context, Direction direction)
      : endpoint(context, direction), stream(context, direction, endpoint) {}

  DummyEndpoint endpoint;
  DummyStream stream;
};

AudioDeviceDummy::AudioDeviceDummy(int32_t id)
    : AudioDevicePlatform(id, kDescription),
      _playout(std::make_unique<Half>(_context, Direction::kPlayout)),
      _recording(std::make_unique<Half>(_context, Direction::kRecording)),
      _recordingThread(_context.trace,
                       {"kavrel_audio_module_rec_thread", kDeviceBlockMs, "  ", "rec "},
                       [this] { RecordingStep(); }),
      _playoutThread(_context.trace,
                     {"kavrel_audio_module_play_thread", kDeviceBlockMs, "  ", "play "},
                     [this] { PlayoutStep(); }) {}

AudioDeviceDummy::~AudioDeviceDummy() { TerminateForDestruction(); }

AudioEndpoint& AudioDeviceDummy::Endpoint(Direction direction) {
  return Pick(direction, _playout.get(), _recording.get())->endpoint;
}

AudioStream& AudioDeviceDummy::Stream(Direction direction) {
  return Pick(direction, _playout.get(), _recording.get())->stream;
}

uint32_t AudioDeviceDummy::FixedSampleRate() const { return kSampleRateHz; }

bool AudioDeviceDummy::Open() {
  if (_recordingThread.Start() && _playoutThread.Start()) return true;
  static_cast<void>(Close());  // A thread that will not stop is traced and waited for again.
  return false;
}

bool AudioDeviceDummy::Close() {
  const bool recordingEnded = _recordingThread.Stop();
  return _playoutThread.Stop() && recordingEnded;
}

void AudioDeviceDummy::RecordingStep() {
  {
    ScopedLock lock(*_context.lock);
    if (!_context.recording.running) return;
    // A refused block leaves nothing for the delivery below.
    static_cast<void>(_context.buffer->SetRecordedBuffer(kRecordedBlock, kBlockFrames));
    _context.buffer->SetVQEData(0, 0, 0);
  }
  static_cast<void>(_context.buffer->DeliverRecordedData());  // A block not delivered is lost.
}

void AudioDeviceDummy::PlayoutStep() {
  if (!_context.playout.running) return;
  // A refused request shows in the count that GetPlayoutData returns.
  static_cast<void>(_context.buffer->RequestPlayoutData(kBlockFrames));

  ScopedLock lock(*_context.lock);
  if (_context.playout.running) {
    Block discarded;
    if (const int32_t frames = _context.buffer->GetPlayoutData(discarded); frames != kBlockFrames) {
      _context.trace.Error("  invalid number of output samples(%d)", frames);
    }
  }
}

}  // namespace kavrel
