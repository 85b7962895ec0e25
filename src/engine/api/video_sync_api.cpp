/*
 * Reads and sets delays, timestamps and RTP start values. The channel methods trace the call and
 * go through WithChannel to one of three parts of the channel: JitterBuffer, Receive or Rtp.
 * GetPlayoutBufferSize is the exception, as it concerns the audio device shared by the whole
 * engine and so needs no channel, only the check made by WhenInitialized.
 */
#include "engine/api/interfaces.h"

namespace kavrel::engine {
namespace {

class OrvVideoSyncImpl final : public Api<OrvVideoSync> {
 public:
  explicit OrvVideoSyncImpl(SharedData& shared)
      : Api(shared, {"OrvVideoSync", "OrvVideoSyncImpl::OrvVideoSyncImpl() - ctor",
                     "OrvVideoSyncImpl::~OrvVideoSyncImpl() - dtor"}) {}

  [[nodiscard]] int GetPlayoutBufferSize(int& bufferMs) override {
    const CallName call = TraceCall("GetPlayoutBufferSize(bufferMs=?)");
    return WhenInitialized([&] {
      // PlayoutBuffer reports the buffer type as well, but only the size is passed on.
      AudioDeviceModule::BufferType type = AudioDeviceModule::kFixedBufferSize;
      uint16_t sizeMs = 0;
      if (_shared.Device().PlayoutBuffer(&type, &sizeMs) != 0) {
        return Refuse(ORV_AUDIO_DEVICE_MODULE_ERROR, call, "failed to read buffer size");
      }
      // The caller's value is written only after the device has answered, so a failed read leaves
      // it as it was.
      bufferMs = sizeMs;
      _trace.StateInfo("GetPlayoutBufferSize() => bufferMs=%d", bufferMs);
      return 0;
    });
  }

  [[nodiscard]] int SetMinimumPlayoutDelay(int channel, int delayMs) override {
    const CallName call =
        TraceCall("SetMinimumPlayoutDelay(channel=%d, delayMs=%d)", channel, delayMs);
    return WithChannel(channel, call, [&](Channel& c) {
      return c.JitterBuffer().SetMinimumPlayoutDelay(delayMs);
    });
  }

  [[nodiscard]] int GetDelayEstimate(int channel, int& delayMs) override {
    const CallName call = TraceCall("GetDelayEstimate(channel=%d, delayMs=?)", channel);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Receive().GetDelayEstimate(delayMs); });
  }

  [[nodiscard]] int SetInitTimestamp(int channel, unsigned int timestamp) override {
    const CallName call =
        TraceCall("SetInitTimestamp(channel=%d, timestamp=%u)", channel, timestamp);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Rtp().SetInitTimestamp(timestamp); });
  }

  [[nodiscard]] int SetInitSequenceNumber(int channel, short sequenceNumber) override {
    // The sequence number is a signed short, so values above 32767 travel as negative ones: 40000
    // has the same 16 bits as -25536, and the trace prints the latter.
    const CallName call =
        TraceCall("SetInitSequenceNumber(channel=%d, sequenceNumber=%hd)", channel, sequenceNumber);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Rtp().SetInitSequenceNumber(sequenceNumber); });
  }

  [[nodiscard]] int GetPlayoutTimestamp(int channel, unsigned int& timestamp) override {
    const CallName call = TraceCall("GetPlayoutTimestamp(channel=%d, timestamp=?)", channel);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Receive().GetPlayoutTimestamp(timestamp); });
  }

  // The result is a raw pointer set through a reference, so the caller's own pointer variable
  // changes and no ownership is expressed.
  [[nodiscard]] int GetRtpRtcp(int channel, RtpRtcp*& rtpRtcpModule) override {
    const CallName call = TraceCall("GetRtpRtcp(channel=%i)", channel);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Rtp().GetRtpRtcp(rtpRtcpModule); });
  }
};

}  // namespace

ApiPtr<OrvVideoSync> MakeVideoSyncApi(SharedData& shared) {
  return std::make_unique<OrvVideoSyncImpl>(shared);
}

}  // namespace kavrel::engine
