// The Core Audio render stream: keeps the endpoint buffer topped up with whole 10 ms blocks.
#pragma once

#include "audio_device/windows/core/core_stream.h"

namespace kavrel {

class CoreRender final : public CoreStream {
 public:
  CoreRender(DeviceContext& context, CoreEndpoint& endpoint, CoreSession& session)
      : CoreStream(context, Direction::kPlayout, endpoint, session) {}
  ~CoreRender() override;

  /// For the capture thread, under the device lock: sets the play delay to what has been written
  /// but not yet played. Without a render client the delay keeps its last value.
  [[nodiscard]] HRESULT UpdateDelay();

 private:
  [[nodiscard]] HRESULT InitializeClient(const WAVEFORMATEX& format) override;
  [[nodiscard]] HRESULT AcquireService() override;
  void ReleaseService() override;
  [[nodiscard]] HRESULT Prepare() override;
  [[nodiscard]] HRESULT Transfer() override;
  void Drain() override;

  [[nodiscard]] HRESULT WriteBlock();

  ComPtr<IAudioRenderClient> _renderClient;
  /// Fetched when the capture thread first asks for the delay.
  ComPtr<IAudioClock> _clock;
  uint64_t _writtenFrames = 0;
  double _bufferMs = 0;
};

}  // namespace kavrel
