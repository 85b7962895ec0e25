#include "engine/api/interfaces.h"

namespace kavrel::engine {
namespace {

// The ids of one-byte header extensions (RFC 5285, 4.2).
constexpr int kMinExtensionId = 1;
constexpr int kMaxExtensionId = 14;

class OrvRTP_RTCPImpl final : public Api<OrvRTP_RTCP> {
 public:
  explicit OrvRTP_RTCPImpl(SharedData& shared)
      : Api(shared, {"OrvRTP_RTCP", "OrvRTP_RTCPImpl::OrvRTP_RTCPImpl() - ctor",
                     "OrvRTP_RTCPImpl::~OrvRTP_RTCPImpl() - dtor"}) {}

  [[nodiscard]] int RegisterRTPObserver(int channel, OrvRTPObserver& observer) override {
    const CallName call = TraceCall("RegisterRTPObserver(channel=%d observer=%p)", channel,
                                    static_cast<void*>(&observer));
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Events().RegisterRTPObserver(observer); });
  }

  [[nodiscard]] int DeRegisterRTPObserver(int channel) override {
    const CallName call = TraceCall("DeRegisterRTPObserver(channel=%d)", channel);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Events().DeRegisterRTPObserver(); });
  }

  [[nodiscard]] int RegisterRTCPObserver(int channel, OrvRTCPObserver& observer) override {
    const CallName call = TraceCall("RegisterRTCPObserver(channel=%d observer=%p)", channel,
                                    static_cast<void*>(&observer));
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Events().RegisterRTCPObserver(observer); });
  }

  [[nodiscard]] int DeRegisterRTCPObserver(int channel) override {
    const CallName call = TraceCall("DeRegisterRTCPObserver(channel=%d)", channel);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Events().DeRegisterRTCPObserver(); });
  }

  [[nodiscard]] int SetLocalSSRC(int channel, unsigned int ssrc) override {
    const CallName call = TraceCall("SetLocalSSRC(channel=%d, %u)", channel, ssrc);
    return WithChannel(channel, call, [&](Channel& c) { return c.Rtp().SetLocalSSRC(ssrc); });
  }

  [[nodiscard]] int GetLocalSSRC(int channel, unsigned int& ssrc) override {
    const CallName call = TraceCall("GetLocalSSRC(channel=%d, ssrc=?)", channel);
    return WithChannel(channel, call, [&](Channel& c) { return c.Rtp().GetLocalSSRC(ssrc); });
  }

  [[nodiscard]] int GetRemoteSSRC(int channel, unsigned int& ssrc) override {
    const CallName call = TraceCall("GetRemoteSSRC(channel=%d, ssrc=?)", channel);
    return WithChannel(channel, call, [&](Channel& c) { return c.Rtp().GetRemoteSSRC(ssrc); });
  }

  [[nodiscard]] int SetRTPAudioLevelIndicationStatus(int channel, bool enable,
                                                     unsigned char id) override {
    const CallName call = TraceCall(
        "SetRTPAudioLevelIndicationStatus(channel=%d, enable=%d, ID=%u)", channel, enable, id);
    return WhenInitialized([&] {
      if (!InRange<int>(id, kMinExtensionId, kMaxExtensionId)) {
        return Refuse(ORV_INVALID_ARGUMENT, call, "invalid ID parameter");
      }
      if (_shared.Processing().level_estimator()->Enable(enable) != 0) {
        return Refuse(ORV_APM_ERROR, call, "failed to set level-metricmode");
      }
      return OnChannel(channel, call, [&](Channel& c) {
        return c.Send().SetRTPAudioLevelIndicationStatus(enable, id);
      });
    });
  }

  [[nodiscard]] int GetRTPAudioLevelIndicationStatus(int channel, bool& enabled,
                                                     unsigned char& id) override {
    const CallName call =
        TraceCall("GetRTPAudioLevelIndicationStatus(channel=%d, enable=?, ID=?)", channel);
    return WithChannel(channel, call, [&](Channel& c) {
      return c.Send().GetRTPAudioLevelIndicationStatus(enabled, id);
    });
  }

  [[nodiscard]] int GetRemoteCSRCs(int channel, unsigned int* csrcs) override {
    const CallName call = TraceCall("GetRemoteCSRCs(channel=%d, arrCSRC=?)", channel);
    return WithChannel(channel, call, [&](Channel& c) { return c.Rtp().GetRemoteCSRCs(csrcs); });
  }

  [[nodiscard]] int SetRTCPStatus(int channel, bool enable) override {
    const CallName call = TraceCall("SetRTCPStatus(channel=%d, enable=%d)", channel, enable);
    return WithChannel(channel, call, [&](Channel& c) { return c.Rtp().SetRTCPStatus(enable); });
  }

  [[nodiscard]] int GetRTCPStatus(int channel, bool& enabled) override {
    const CallName call = TraceCall("GetRTCPStatus(channel=%d)", channel);
    return WithChannel(channel, call, [&](Channel& c) { return c.Rtp().GetRTCPStatus(enabled); });
  }

  [[nodiscard]] int SetRTCP_CNAME(int channel, const char* cName) override {
    const CallName call =
        TraceCall("SetRTCP_CNAME(channel=%d, cName=%.255s)", channel, Printable(cName));
    return WithChannel(channel, call, [&](Channel& c) { return c.Rtp().SetRTCP_CNAME(cName); });
  }

  [[nodiscard]] int GetRTCP_CNAME(int channel, char* cName) override {
    const CallName call = TraceCall("GetRTCP_CNAME(channel=%d, cName=?)", channel);
    return WithChannel(channel, call, [&](Channel& c) { return c.Rtp().GetRTCP_CNAME(cName); });
  }

  [[nodiscard]] int GetRemoteRTCP_CNAME(int channel, char* cName) override {
    const CallName call = TraceCall("GetRemoteRTCP_CNAME(channel=%d, cName=?)", channel);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Rtp().GetRemoteRTCP_CNAME(cName); });
  }

  [[nodiscard]] int GetRemoteRTCPData(int channel, unsigned int& ntpHigh, unsigned int& ntpLow,
                                      unsigned int& timestamp, unsigned int& playoutTimestamp,
                                      unsigned int* jitter, unsigned short* fractionLost) override {
    const CallName call = TraceCall("GetRemoteRTCPData(channel=%d,...)", channel);
    return WithChannel(channel, call, [&](Channel& c) {
      return c.Reports().GetRemoteRTCPData(ntpHigh, ntpLow, timestamp, playoutTimestamp, jitter,
                                           fractionLost);
    });
  }

  [[nodiscard]] int GetRTPStatistics(int channel, unsigned int& averageJitterMs,
                                     unsigned int& maxJitterMs,
                                     unsigned int& discardedPackets) override {
    const CallName call = TraceCall("GetRTPStatistics(channel=%d,....)", channel);
    return WithChannel(channel, call, [&](Channel& c) {
      return c.Reports().GetRTPStatistics(averageJitterMs, maxJitterMs, discardedPackets);
    });
  }

  [[nodiscard]] int GetRTCPStatistics(int channel, RTCPStatistics& stats) override {
    const CallName call = TraceCall("GetRTCPStatistics(channel=%d)", channel);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Reports().GetRTPStatistics(stats); });
  }

  [[nodiscard]] int SendApplicationDefinedRTCPPacket(int channel, unsigned char subType,
                                                     unsigned int name, const char* data,
                                                     unsigned short dataLengthInBytes) override {
    const CallName call = TraceCall(
        "SendApplicationDefinedRTCPPacket(channel=%d, subType=%u,name=%u, data=?, "
        "dataLengthInBytes=%u)",
        channel, subType, name, dataLengthInBytes);
    return WithChannel(channel, call, [&](Channel& c) {
      return c.Rtp().SendApplicationDefinedRTCPPacket(subType, name, data, dataLengthInBytes);
    });
  }

  [[nodiscard]] int SetFECStatus(int channel, bool enable, int redPayloadType) override {
    const CallName call = TraceCall("SetFECStatus(channel=%d, enable=%d, redPayloadtype=%d)",
                                    channel, enable, redPayloadType);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Rtp().SetFECStatus(enable, redPayloadType); });
  }

  [[nodiscard]] int GetFECStatus(int channel, bool& enabled, int& redPayloadType) override {
    const CallName call =
        TraceCall("GetFECStatus(channel=%d, enabled=?, redPayloadtype=?)", channel);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Rtp().GetFECStatus(enabled, redPayloadType); });
  }

  [[nodiscard]] int SetRTPKeepaliveStatus(int channel, bool enable,
                                          unsigned char unknownPayloadType,
                                          int deltaTransmitTimeSeconds) override {
    const CallName call = TraceCall(
        "SetRTPKeepaliveStatus(channel=%d, enable=%d, unknownPayloadType=%u, "
        "deltaTransmitTimeSeconds=%d)",
        channel, enable, unknownPayloadType, deltaTransmitTimeSeconds);
    return WithChannel(channel, call, [&](Channel& c) {
      return c.Rtp().SetRTPKeepaliveStatus(enable, unknownPayloadType, deltaTransmitTimeSeconds);
    });
  }

  [[nodiscard]] int GetRTPKeepaliveStatus(int channel, bool& enabled,
                                          unsigned char& unknownPayloadType,
                                          int& deltaTransmitTimeSeconds) override {
    const CallName call = TraceCall("GetRTPKeepaliveStatus(channel=%d)", channel);
    return WithChannel(channel, call, [&](Channel& c) {
      return c.Rtp().GetRTPKeepaliveStatus(enabled, unknownPayloadType, deltaTransmitTimeSeconds);
    });
  }

  [[nodiscard]] int StartRTPDump(int channel, const char* fileNameUTF8, int direction) override {
    const CallName call = TraceCall("StartRTPDump(channel=%d, fileNameUTF8=%s, direction=%d)",
                                    channel, Printable(fileNameUTF8), direction);
    return WithChannel(channel, call, [&](Channel& c) {
      return c.Packets().StartRTPDump(fileNameUTF8, direction);
    });
  }

  [[nodiscard]] int StopRTPDump(int channel, int direction) override {
    const CallName call = TraceCall("StopRTPDump(channel=%d, direction=%d)", channel, direction);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Packets().StopRTPDump(direction); });
  }

  [[nodiscard]] int RTPDumpIsActive(int channel, int direction) override {
    const CallName call =
        TraceCall("RTPDumpIsActive(channel=%d, direction=%d)", channel, direction);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Packets().RTPDumpIsActive(direction) ? 1 : 0; });
  }

  [[nodiscard]] int InsertExtraRTPPacket(int channel, unsigned char payloadType, bool markerBit,
                                         const char* payloadData,
                                         unsigned short payloadSize) override {
    const CallName call =
        TraceCall("InsertExtraRTPPacket(channel=%d, payloadType=%u, markerBit=%d, payloadSize=%u)",
                  channel, payloadType, markerBit, payloadSize);
    return WithChannel(channel, call, [&](Channel& c) {
      return c.Send().InsertExtraRTPPacket(payloadType, markerBit, payloadData, payloadSize);
    });
  }
};

}  // namespace

ApiPtr<OrvRTP_RTCP> MakeRtpRtcpApi(SharedData& shared) {
  return std::make_unique<OrvRTP_RTCPImpl>(shared);
}

}  // namespace kavrel::engine
