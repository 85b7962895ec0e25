// The Core Audio capture stream: gathers the endpoint's packets, whatever their size, and delivers
// them as 10 ms blocks with the delays and the clock drift that the echo canceller needs.
#pragma once

#include <vector>

#include "audio_device/windows/core/core_render.h"
#include "audio_device/windows/core/core_stream.h"
#include "audio_device/windows/microphone_level_threads.h"

namespace kavrel {

class CoreCapture final : public CoreStream {
 public:
  CoreCapture(DeviceContext& context, CoreEndpoint& endpoint, CoreSession& session,
              CoreRender& render);
  ~CoreCapture() override;

  [[nodiscard]] bool EndThreads() override;

 private:
  struct Packet {
    BYTE* data = nullptr;
    UINT32 frames = 0;
    DWORD flags = 0;
    /// When the first frame was captured: the performance counter in 100 ns units.
    UINT64 captureTime = 0;
  };

  [[nodiscard]] int32_t Open() override;
  [[nodiscard]] bool StartThreads() override;
  [[nodiscard]] HRESULT InitializeClient(const WAVEFORMATEX& format) override;
  [[nodiscard]] HRESULT AcquireService() override;
  void ReleaseService() override { _captureClient.Reset(); }
  [[nodiscard]] HRESULT Prepare() override;
  [[nodiscard]] HRESULT Transfer() override;

  [[nodiscard]] HRESULT TakePacket(const Packet& packet);
  [[nodiscard]] HRESULT StorePacket(const Packet& packet);
  uint32_t RecordDelayMs(const Packet& packet) const;
  [[nodiscard]] HRESULT DeliverBlock(AudioDeviceBuffer& buffer);
  void DropBlock();
  int32_t NextClockDrift();

  CoreRender& _render;
  ComPtr<IAudioCaptureClient> _captureClient;
  int64_t _ticksPerSecond = 0;
  /// Interleaved frames that wait to fill a block.
  std::vector<int16_t> _syncBuffer;
  uint32_t _syncFrames = 0;
  MicrophoneLevelThreads _levelThreads;
};

}  // namespace kavrel
