#include "engine/api/interfaces.h"

namespace kavrel::engine {
namespace {

class OrvVideoSyncImpl final : public Api<OrvVideoSync> {
 public:
  explicit OrvVideoSyncImpl(SharedData& shared) : Api(shared, "OrvVideoSync") {}

  int GetPlayoutBufferSize(int& bufferMs) override {
    _trace.ApiCall("GetPlayoutBufferSize(bufferMs=?)");
    return WhenInitialized([&] {
      AudioDeviceModule::BufferType type = AudioDeviceModule::kFixedBufferSize;
      uint16_t sizeMs = 0;
      if (_shared.Device().PlayoutBuffer(&type, &sizeMs) != 0) {
        return Refuse(ORV_AUDIO_DEVICE_MODULE_ERROR, "GetPlayoutBufferSize",
                      "failed to read buffer size");
      }
      bufferMs = sizeMs;
      _trace.StateInfo("GetPlayoutBufferSize() => bufferMs=%d", bufferMs);
      return 0;
    });
  }

  int SetMinimumPlayoutDelay(int channel, int delayMs) override {
    _trace.ApiCall("SetMinimumPlayoutDelay(channel=%d, delayMs=%d)", channel, delayMs);
    return WithChannel(channel, "SetMinimumPlayoutDelay", [&](Channel& c) {
      return c.JitterBuffer().SetMinimumPlayoutDelay(delayMs);
    });
  }

  int GetDelayEstimate(int channel, int& delayMs) override {
    _trace.ApiCall("GetDelayEstimate(channel=%d, delayMs=?)", channel);
    return WithChannel(channel, "GetDelayEstimate",
                       [&](Channel& c) { return c.Receive().GetDelayEstimate(delayMs); });
  }

  int SetInitTimestamp(int channel, unsigned int timestamp) override {
    _trace.ApiCall("SetInitTimestamp(channel=%d, timestamp=%u)", channel, timestamp);
    return WithChannel(channel, "SetInitTimestamp",
                       [&](Channel& c) { return c.Rtp().SetInitTimestamp(timestamp); });
  }

  int SetInitSequenceNumber(int channel, short sequenceNumber) override {
    _trace.ApiCall("SetInitSequenceNumber(channel=%d, sequenceNumber=%hd)", channel,
                   sequenceNumber);
    return WithChannel(channel, "SetInitSequenceNumber",
                       [&](Channel& c) { return c.Rtp().SetInitSequenceNumber(sequenceNumber); });
  }

  int GetPlayoutTimestamp(int channel, unsigned int& timestamp) override {
    _trace.ApiCall("GetPlayoutTimestamp(channel=%d, timestamp=?)", channel);
    return WithChannel(channel, "GetPlayoutTimestamp",
                       [&](Channel& c) { return c.Receive().GetPlayoutTimestamp(timestamp); });
  }

  int GetRtpRtcp(int channel, RtpRtcp*& rtpRtcpModule) override {
    _trace.ApiCall("GetRtpRtcp(channel=%i)", channel);
    return WithChannel(channel, "GetRtpRtcp",
                       [&](Channel& c) { return c.Rtp().GetRtpRtcp(rtpRtcpModule); });
  }
};

}  // namespace

ApiPtr<OrvVideoSync> MakeVideoSyncApi(SharedData& shared) {
  return std::make_unique<OrvVideoSyncImpl>(shared);
}

}  // namespace kavrel::engine
