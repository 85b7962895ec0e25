#include "engine/api/interfaces.h"

namespace kavrel::engine {
namespace {

// The ids of one-byte header extensions (RFC 5285, 4.2).
constexpr int kMinExtensionId = 1;
constexpr int kMaxExtensionId = 14;

class OrvRTP_RTCPImpl final : public Api<OrvRTP_RTCP> {
 public:
  explicit OrvRTP_RTCPImpl(SharedData& shared) : Api(shared, "OrvRTP_RTCP") {}

  int RegisterRTPObserver(int channel, OrvRTPObserver& observer) override {
    _trace.ApiCall("RegisterRTPObserver(channel=%d observer=%p)", channel,
                   static_cast<void*>(&observer));
    return WithChannel(channel, "RegisterRTPObserver",
                       [&](Channel& c) { return c.Events().RegisterRTPObserver(observer); });
  }

  int DeRegisterRTPObserver(int channel) override {
    _trace.ApiCall("DeRegisterRTPObserver(channel=%d)", channel);
    return WithChannel(channel, "DeRegisterRTPObserver",
                       [&](Channel& c) { return c.Events().DeRegisterRTPObserver(); });
  }

  int RegisterRTCPObserver(int channel, OrvRTCPObserver& observer) override {
    _trace.ApiCall("RegisterRTCPObserver(channel=%d observer=%p)", channel,
                   static_cast<void*>(&observer));
    return WithChannel(channel, "RegisterRTCPObserver",
                       [&](Channel& c) { return c.Events().RegisterRTCPObserver(observer); });
  }

  int DeRegisterRTCPObserver(int channel) override {
    _trace.ApiCall("DeRegisterRTCPObserver(channel=%d)", channel);
    return WithChannel(channel, "DeRegisterRTCPObserver",
                       [&](Channel& c) { return c.Events().DeRegisterRTCPObserver(); });
  }

  int SetLocalSSRC(int channel, unsigned int ssrc) override {
    _trace.ApiCall("SetLocalSSRC(channel=%d, %u)", channel, ssrc);
    return WithChannel(channel, "SetLocalSSRC",
                       [&](Channel& c) { return c.Rtp().SetLocalSSRC(ssrc); });
  }

  int GetLocalSSRC(int channel, unsigned int& ssrc) override {
    _trace.ApiCall("GetLocalSSRC(channel=%d, ssrc=?)", channel);
    return WithChannel(channel, "GetLocalSSRC",
                       [&](Channel& c) { return c.Rtp().GetLocalSSRC(ssrc); });
  }

  int GetRemoteSSRC(int channel, unsigned int& ssrc) override {
    _trace.ApiCall("GetRemoteSSRC(channel=%d, ssrc=?)", channel);
    return WithChannel(channel, "GetRemoteSSRC",
                       [&](Channel& c) { return c.Rtp().GetRemoteSSRC(ssrc); });
  }

  int SetRTPAudioLevelIndicationStatus(int channel, bool enable, unsigned char id) override {
    _trace.ApiCall("SetRTPAudioLevelIndicationStatus(channel=%d, enable=%d, ID=%u)", channel,
                   enable, id);
    constexpr const char* kCall = "SetRTPAudioLevelIndicationStatus";
    return WhenInitialized([&] {
      if (!InRange<int>(id, kMinExtensionId, kMaxExtensionId)) {
        return Refuse(ORV_INVALID_ARGUMENT, kCall, "invalid ID parameter");
      }
      if (_shared.Processing().level_estimator()->Enable(enable) != 0) {
        return Refuse(ORV_APM_ERROR, kCall, "failed to set level-metricmode");
      }
      return OnChannel(channel, kCall, [&](Channel& c) {
        return c.Send().SetRTPAudioLevelIndicationStatus(enable, id);
      });
    });
  }

  int GetRTPAudioLevelIndicationStatus(int channel, bool& enabled, unsigned char& id) override {
    _trace.ApiCall("GetRTPAudioLevelIndicationStatus(channel=%d, enable=?, ID=?)", channel);
    return WithChannel(channel, "GetRTPAudioLevelIndicationStatus", [&](Channel& c) {
      return c.Send().GetRTPAudioLevelIndicationStatus(enabled, id);
    });
  }

  int GetRemoteCSRCs(int channel, unsigned int* csrcs) override {
    _trace.ApiCall("GetRemoteCSRCs(channel=%d, arrCSRC=?)", channel);
    return WithChannel(channel, "GetRemoteCSRCs",
                       [&](Channel& c) { return c.Rtp().GetRemoteCSRCs(csrcs); });
  }

  int SetRTCPStatus(int channel, bool enable) override {
    _trace.ApiCall("SetRTCPStatus(channel=%d, enable=%d)", channel, enable);
    return WithChannel(channel, "SetRTCPStatus",
                       [&](Channel& c) { return c.Rtp().SetRTCPStatus(enable); });
  }

  int GetRTCPStatus(int channel, bool& enabled) override {
    _trace.ApiCall("GetRTCPStatus(channel=%d)", channel);
    return WithChannel(channel, "GetRTCPStatus",
                       [&](Channel& c) { return c.Rtp().GetRTCPStatus(enabled); });
  }

  int SetRTCP_CNAME(int channel, const char* cName) override {
    _trace.ApiCall("SetRTCP_CNAME(channel=%d, cName=%.255s)", channel, Printable(cName));
    return WithChannel(channel, "SetRTCP_CNAME",
                       [&](Channel& c) { return c.Rtp().SetRTCP_CNAME(cName); });
  }

  int GetRTCP_CNAME(int channel, char* cName) override {
    _trace.ApiCall("GetRTCP_CNAME(channel=%d, cName=?)", channel);
    return WithChannel(channel, "GetRTCP_CNAME",
                       [&](Channel& c) { return c.Rtp().GetRTCP_CNAME(cName); });
  }

  int GetRemoteRTCP_CNAME(int channel, char* cName) override {
    _trace.ApiCall("GetRemoteRTCP_CNAME(channel=%d, cName=?)", channel);
    return WithChannel(channel, "GetRemoteRTCP_CNAME",
                       [&](Channel& c) { return c.Rtp().GetRemoteRTCP_CNAME(cName); });
  }

  int GetRemoteRTCPData(int channel, unsigned int& ntpHigh, unsigned int& ntpLow,
                        unsigned int& timestamp, unsigned int& playoutTimestamp,
                        unsigned int* jitter, unsigned short* fractionLost) override {
    _trace.ApiCall("GetRemoteRTCPData(channel=%d,...)", channel);
    return WithChannel(channel, "GetRemoteRTCPData", [&](Channel& c) {
      return c.Reports().GetRemoteRTCPData(ntpHigh, ntpLow, timestamp, playoutTimestamp, jitter,
                                           fractionLost);
    });
  }

  int GetRTPStatistics(int channel, unsigned int& averageJitterMs, unsigned int& maxJitterMs,
                       unsigned int& discardedPackets) override {
    _trace.ApiCall("GetRTPStatistics(channel=%d,....)", channel);
    return WithChannel(channel, "GetRTPStatistics", [&](Channel& c) {
      return c.Reports().GetRTPStatistics(averageJitterMs, maxJitterMs, discardedPackets);
    });
  }

  int GetRTCPStatistics(int channel, RTCPStatistics& stats) override {
    _trace.ApiCall("GetRTCPStatistics(channel=%d)", channel);
    return WithChannel(channel, "GetRTCPStatistics",
                       [&](Channel& c) { return c.Reports().GetRTPStatistics(stats); });
  }

  int SendApplicationDefinedRTCPPacket(int channel, unsigned char subType, unsigned int name,
                                       const char* data,
                                       unsigned short dataLengthInBytes) override {
    _trace.ApiCall(
        "SendApplicationDefinedRTCPPacket(channel=%d, subType=%u,name=%u, data=?, "
        "dataLengthInBytes=%u)",
        channel, subType, name, dataLengthInBytes);
    return WithChannel(channel, "SendApplicationDefinedRTCPPacket", [&](Channel& c) {
      return c.Rtp().SendApplicationDefinedRTCPPacket(subType, name, data, dataLengthInBytes);
    });
  }

  int SetFECStatus(int channel, bool enable, int redPayloadType) override {
    _trace.ApiCall("SetFECStatus(channel=%d, enable=%d, redPayloadtype=%d)", channel, enable,
                   redPayloadType);
    return WithChannel(channel, "SetFECStatus",
                       [&](Channel& c) { return c.Rtp().SetFECStatus(enable, redPayloadType); });
  }

  int GetFECStatus(int channel, bool& enabled, int& redPayloadType) override {
    _trace.ApiCall("GetFECStatus(channel=%d, enabled=?, redPayloadtype=?)", channel);
    return WithChannel(channel, "GetFECStatus",
                       [&](Channel& c) { return c.Rtp().GetFECStatus(enabled, redPayloadType); });
  }

  int SetRTPKeepaliveStatus(int channel, bool enable, unsigned char unknownPayloadType,
                            int deltaTransmitTimeSeconds) override {
    _trace.ApiCall(
        "SetRTPKeepaliveStatus(channel=%d, enable=%d, unknownPayloadType=%u, "
        "deltaTransmitTimeSeconds=%d)",
        channel, enable, unknownPayloadType, deltaTransmitTimeSeconds);
    return WithChannel(channel, "SetRTPKeepaliveStatus", [&](Channel& c) {
      return c.Rtp().SetRTPKeepaliveStatus(enable, unknownPayloadType, deltaTransmitTimeSeconds);
    });
  }

  int GetRTPKeepaliveStatus(int channel, bool& enabled, unsigned char& unknownPayloadType,
                            int& deltaTransmitTimeSeconds) override {
    _trace.ApiCall("GetRTPKeepaliveStatus(channel=%d)", channel);
    return WithChannel(channel, "GetRTPKeepaliveStatus", [&](Channel& c) {
      return c.Rtp().GetRTPKeepaliveStatus(enabled, unknownPayloadType, deltaTransmitTimeSeconds);
    });
  }

  int StartRTPDump(int channel, const char* fileNameUTF8, int direction) override {
    _trace.ApiCall("StartRTPDump(channel=%d, fileNameUTF8=%s, direction=%d)", channel,
                   Printable(fileNameUTF8), direction);
    return WithChannel(channel, "StartRTPDump", [&](Channel& c) {
      return c.Packets().StartRTPDump(fileNameUTF8, direction);
    });
  }

  int StopRTPDump(int channel, int direction) override {
    _trace.ApiCall("StopRTPDump(channel=%d, direction=%d)", channel, direction);
    return WithChannel(channel, "StopRTPDump",
                       [&](Channel& c) { return c.Packets().StopRTPDump(direction); });
  }

  int RTPDumpIsActive(int channel, int direction) override {
    _trace.ApiCall("RTPDumpIsActive(channel=%d, direction=%d)", channel, direction);
    return WithChannel(channel, "RTPDumpIsActive",
                       [&](Channel& c) { return c.Packets().RTPDumpIsActive(direction) ? 1 : 0; });
  }

  int InsertExtraRTPPacket(int channel, unsigned char payloadType, bool markerBit,
                           const char* payloadData, unsigned short payloadSize) override {
    _trace.ApiCall("InsertExtraRTPPacket(channel=%d, payloadType=%u, markerBit=%d, payloadSize=%u)",
                   channel, payloadType, markerBit, payloadSize);
    return WithChannel(channel, "InsertExtraRTPPacket", [&](Channel& c) {
      return c.Send().InsertExtraRTPPacket(payloadType, markerBit, payloadData, payloadSize);
    });
  }
};

}  // namespace

ApiPtr<OrvRTP_RTCP> MakeRtpRtcpApi(SharedData& shared) {
  return std::make_unique<OrvRTP_RTCPImpl>(shared);
}

}  // namespace kavrel::engine
