#include "engine/api/interfaces.h"

namespace kavrel::engine {
namespace {

constexpr int kMaxEventCode = 255;

constexpr bool IsTone(int eventCode, int maxCode, int attenuationDb) {
  return InRange(eventCode, 0, maxCode) && InRange(attenuationDb, 0, kMaxDtmfAttenuationDb);
}

constexpr bool IsToneLength(int lengthMs) { return InRange(lengthMs, 100, 60000); }

class OrvDtmfImpl final : public Api<OrvDtmf> {
 public:
  explicit OrvDtmfImpl(SharedData& shared)
      : Api(shared, {"OrvDtmf", "OrvDtmfImpl::OrvDtmfImpl() - ctor",
                     "OrvDtmfImpl::~OrvDtmfImpl() - dtor"}) {}

  [[nodiscard]] int SendTelephoneEvent(int channel, int eventCode, bool outOfBand, int lengthMs,
                                       int attenuationDb) override {
    const CallName call = TraceCall(
        "SendTelephoneEvent(channel=%d, eventCode=%d, outOfBand=%d,length=%d, attenuationDb=%d)",
        channel, eventCode, outOfBand, lengthMs, attenuationDb);
    return WithChannel(channel, call, [&](Channel& c) {
      if (!c.Sending()) return Refuse(ORV_NOT_SENDING, call, "sending is not active");
      if (!IsTone(eventCode, outOfBand ? kMaxEventCode : kMaxDtmfCode, attenuationDb) ||
          !IsToneLength(lengthMs)) {
        return Refuse(ORV_INVALID_ARGUMENT, call, "invalid parameter(s)");
      }

      const Feedback feedback = _feedback;
      if (feedback.enabled && feedback.direct && eventCode <= kMaxDtmfCode) {
        _shared.transmitMixer.UpdateMuteMicrophoneTime(lengthMs);
        // The tone has been checked above, and a refusal is recorded.
        static_cast<void>(_shared.outputMixer.PlayDtmfTone(
            eventCode, lengthMs - kDtmfFeedbackShorteningMs, attenuationDb));
      }
      const bool playWhenSent = feedback.enabled && !feedback.direct;
      const DtmfInbandQueue::Tone event = {static_cast<uint8_t>(eventCode),
                                           static_cast<uint16_t>(lengthMs),
                                           static_cast<uint8_t>(attenuationDb)};
      return outOfBand ? c.Dtmf().SendTelephoneEventOutband(event, playWhenSent)
                       : c.Dtmf().SendTelephoneEventInband(event, playWhenSent);
    });
  }

  [[nodiscard]] int SetSendTelephoneEventPayloadType(int channel, unsigned char type) override {
    const CallName call =
        TraceCall("SetSendTelephoneEventPayloadType(channel=%d, type=%u)", channel, type);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Dtmf().SetSendTelephoneEventPayloadType(type); });
  }

  [[nodiscard]] int GetSendTelephoneEventPayloadType(int channel, unsigned char& type) override {
    const CallName call = TraceCall("GetSendTelephoneEventPayloadType(channel=%d)", channel);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Dtmf().GetSendTelephoneEventPayloadType(type); });
  }

  [[nodiscard]] int SetDtmfPlayoutStatus(int channel, bool enable) override {
    const CallName call = TraceCall("SetDtmfPlayoutStatus(channel=%d, enable=%d)", channel, enable);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Dtmf().SetDtmfPlayoutStatus(enable); });
  }

  [[nodiscard]] int GetDtmfPlayoutStatus(int channel, bool& enabled) override {
    const CallName call = TraceCall("GetDtmfPlayoutStatus(channel=%d, enabled=?)", channel);
    return WithChannel(channel, call, [&](Channel& c) {
      enabled = c.Dtmf().DtmfPlayoutStatus();
      _trace.StateInfo("GetDtmfPlayoutStatus() => enabled=%d", enabled);
      return 0;
    });
  }

  [[nodiscard]] int SetDtmfFeedbackStatus(bool enable, bool directFeedback) override {
    TraceCall("SetDtmfFeedbackStatus(enable=%d, directFeeback=%d)", enable, directFeedback);
    _feedback = Feedback{enable, directFeedback};
    return 0;
  }

  [[nodiscard]] int GetDtmfFeedbackStatus(bool& enabled, bool& directFeedback) override {
    TraceCall("GetDtmfFeedbackStatus()");
    const Feedback feedback = _feedback;
    enabled = feedback.enabled;
    directFeedback = feedback.direct;
    _trace.StateInfo("GetDtmfFeedbackStatus() => enabled=%d, directFeedback=%d", enabled,
                     directFeedback);
    return 0;
  }

  [[nodiscard]] int PlayDtmfTone(int eventCode, int lengthMs, int attenuationDb) override {
    const CallName call = TraceCall("PlayDtmfTone(eventCode=%d, lengthMs=%d, attenuationDb=%d)",
                                    eventCode, lengthMs, attenuationDb);
    return PlayLocally(
        call, IsTone(eventCode, kMaxDtmfCode, attenuationDb) && IsToneLength(lengthMs),
        [&] { return _shared.outputMixer.PlayDtmfTone(eventCode, lengthMs, attenuationDb); });
  }

  [[nodiscard]] int StartPlayingDtmfTone(int eventCode, int attenuationDb) override {
    const CallName call =
        TraceCall("StartPlayingDtmfTone(eventCode=%d, attenuationDb=%d)", eventCode, attenuationDb);
    return PlayLocally(call, IsTone(eventCode, kMaxDtmfCode, attenuationDb), [&] {
      return _shared.outputMixer.StartPlayingDtmfTone(eventCode, attenuationDb);
    });
  }

  [[nodiscard]] int StopPlayingDtmfTone() override {
    TraceCall("StopPlayingDtmfTone()");
    return WhenInitialized([&] { return _shared.outputMixer.StopPlayingDtmfTone(); });
  }

  [[nodiscard]] int RegisterTelephoneEventDetection(int channel, int detectionMethod,
                                                    OrvTelephoneEventObserver& observer) override {
    const CallName call =
        TraceCall("RegisterTelephoneEventDetection(channel=%d, detectionMethod=%d,observer=%p)",
                  channel, detectionMethod, static_cast<void*>(&observer));
    return NoDetection(call);
  }

  [[nodiscard]] int DeRegisterTelephoneEventDetection(int channel) override {
    const CallName call = TraceCall("DeRegisterTelephoneEventDetection(channel=%d)", channel);
    return NoDetection(call);
  }

  [[nodiscard]] int GetTelephoneEventDetectionStatus(int channel, bool& /*enabled*/,
                                                     int& /*detectionMethod*/) override {
    const CallName call = TraceCall("GetTelephoneEventDetectionStatus(channel=%d)", channel);
    return NoDetection(call);
  }

 private:
  struct alignas(2) Feedback {
    bool enabled;
    bool direct;
  };

  template <typename Action>
  [[nodiscard]] int PlayLocally(const CallName& call, bool toneIsValid, Action&& play) const {
    return WhenInitialized([&] {
      if (!_shared.Device().Playing())
        return Refuse(ORV_NOT_PLAYING, call, "no channel is playing out");
      return toneIsValid ? play() : Refuse(ORV_INVALID_ARGUMENT, call, "invalid tone parameter(s)");
    });
  }

  [[nodiscard]] int NoDetection(const CallName& call) const {
    return Refuse(ORV_NOT_SUPPORTED, call, "Dtmf detection is not supported");
  }

  std::atomic<Feedback> _feedback = Feedback{.enabled = true, .direct = false};
};

}  // namespace

ApiPtr<OrvDtmf> MakeDtmfApi(SharedData& shared) { return std::make_unique<OrvDtmfImpl>(shared); }

}  // namespace kavrel::engine
