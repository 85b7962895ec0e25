// A channel's RTP and RTCP: identities, statistics, redundancy, keepalive and packet dumps. See
// orvane/engine.h for the common rules.
#pragma once

#include "orvane/engine.h"
#include "orvane/errors.h"

namespace kavrel {

/// The size of a buffer that holds an RTCP CNAME with its terminator.
inline constexpr int kCnameTextSize = 256;
/// The most contributing sources that an RTP header can list.
inline constexpr int kMaxRemoteCsrcs = 15;
/// In place of a payload type: the one in the codec list.
inline constexpr int kDefaultPayloadType = -1;

enum DumpDirection : int {
  kDumpIncoming = 0,
  kDumpOutgoing = 1,
};

/// The first four describe the received stream as a receiver report does (RFC 3550, 6.4.1).
struct RTCPStatistics {
  unsigned short fractionLost;  ///< In 1/256.
  unsigned int cumulativeLost;
  unsigned int extendedMax;    ///< The highest sequence number, with its wraps in the upper half.
  unsigned int jitterSamples;  ///< In RTP timestamp units.
  int rttMs;                   ///< 0 while unknown.
  int bytesSent;               ///< Payload only, as is bytesReceived.
  int packetsSent;
  int bytesReceived;
  int packetsReceived;
};

/// Hears when the sources of the received stream change.
class OrvRTPObserver {
 public:
  virtual void OnIncomingCSRCChanged(int channel, unsigned int csrc, bool added) = 0;
  virtual void OnIncomingSSRCChanged(int channel, unsigned int ssrc) = 0;

 protected:
  virtual ~OrvRTPObserver() = default;
};

/// Receives RTCP APP packets; `data` is valid during the call.
class OrvRTCPObserver {
 public:
  virtual void OnApplicationDataReceived(int channel, unsigned char subType, unsigned int name,
                                         const unsigned char* data,
                                         unsigned short dataLengthInBytes) = 0;

 protected:
  virtual ~OrvRTCPObserver() = default;
};

class OrvRTP_RTCP : public OrvInterface {
 public:
  static OrvRTP_RTCP* GetInterface(Orvane* engine);

  /// Sets the channel's RTP observer.
  /// Errors: ORV_INVALID_OPERATION (one is registered).
  [[nodiscard]] virtual int RegisterRTPObserver(int channel, OrvRTPObserver& observer) = 0;
  /// Removes it; without one it records ORV_INVALID_OPERATION and still returns 0.
  [[nodiscard]] virtual int DeRegisterRTPObserver(int channel) = 0;
  /// Sets the channel's RTCP observer.
  /// Errors: ORV_INVALID_OPERATION (one is registered).
  [[nodiscard]] virtual int RegisterRTCPObserver(int channel, OrvRTCPObserver& observer) = 0;
  /// Removes it; without one it records ORV_INVALID_OPERATION and still returns 0.
  [[nodiscard]] virtual int DeRegisterRTCPObserver(int channel) = 0;

  /// Sends with this SSRC in place of a random one.
  /// Errors: ORV_ALREADY_SENDING, ORV_RTP_RTCP_MODULE_ERROR.
  [[nodiscard]] virtual int SetLocalSSRC(int channel, unsigned int ssrc) = 0;
  /// Reads the SSRC the channel sends with.
  [[nodiscard]] virtual int GetLocalSSRC(int channel, unsigned int& ssrc) = 0;
  /// Reads the SSRC of the received stream; 0 before its first packet.
  [[nodiscard]] virtual int GetRemoteSSRC(int channel, unsigned int& ssrc) = 0;

  /// Switches the header extension, with an `id` of 1..14, that carries each packet's audio level.
  /// It depends on a level estimator that this engine lacks, so the call always fails.
  /// Errors: ORV_INVALID_ARGUMENT, ORV_APM_ERROR.
  [[nodiscard]] virtual int SetRTPAudioLevelIndicationStatus(int channel, bool enable,
                                                             unsigned char id) = 0;
  /// Reads that setting.
  [[nodiscard]] virtual int GetRTPAudioLevelIndicationStatus(int channel, bool& enabled,
                                                             unsigned char& id) = 0;

  /// Reads the contributing sources of the last received packet and returns their number.
  /// Errors: ORV_INVALID_ARGUMENT.
  [[nodiscard]] virtual int GetRemoteCSRCs(int channel, unsigned int csrcs[kMaxRemoteCsrcs]) = 0;

  /// Switches RTCP, which is on for a new channel.
  /// Errors: ORV_RTP_RTCP_MODULE_ERROR.
  [[nodiscard]] virtual int SetRTCPStatus(int channel, bool enable) = 0;
  /// Reads that setting.
  [[nodiscard]] virtual int GetRTCPStatus(int channel, bool& enabled) = 0;
  /// Sets the canonical name that RTCP announces.
  /// Errors: ORV_RTP_RTCP_MODULE_ERROR.
  [[nodiscard]] virtual int SetRTCP_CNAME(int channel, const char* cName) = 0;
  /// Reads that name.
  /// Errors: ORV_RTP_RTCP_MODULE_ERROR.
  [[nodiscard]] virtual int GetRTCP_CNAME(int channel, char cName[kCnameTextSize]) = 0;
  /// Reads the name that the peer has announced.
  /// Errors: ORV_INVALID_ARGUMENT, ORV_REMOTE_CNAME_ERROR.
  [[nodiscard]] virtual int GetRemoteRTCP_CNAME(int channel, char cName[kCnameTextSize]) = 0;

  /// Reads the NTP time and RTP timestamp of the peer's last sender report, and the timestamp that
  /// was being played when its last RTCP packet came. On request also the jitter and the loss (in
  /// 1/256) that the peer sees in our stream, 0 while it has not reported any.
  /// Errors: ORV_RTP_RTCP_MODULE_ERROR (no sender report yet).
  [[nodiscard]] virtual int GetRemoteRTCPData(int channel, unsigned int& ntpHigh,
                                              unsigned int& ntpLow, unsigned int& timestamp,
                                              unsigned int& playoutTimestamp,
                                              unsigned int* jitter = nullptr,
                                              unsigned short* fractionLost = nullptr) = 0;
  /// Reads the received stream's jitter, and how many packets came while the channel was not
  /// playing. Without statistics it gives zeros, records ORV_RTP_STATISTICS_ERROR and returns 0.
  [[nodiscard]] virtual int GetRTPStatistics(int channel, unsigned int& averageJitterMs,
                                             unsigned int& maxJitterMs,
                                             unsigned int& discardedPackets) = 0;
  /// Reads loss, jitter, round-trip time and counters; missing statistics are treated as above.
  [[nodiscard]] virtual int GetRTCPStatistics(int channel, RTCPStatistics& stats) = 0;

  /// Adds an APP packet, whose length is a multiple of 4, to the channel's next RTCP packet.
  /// Errors: ORV_NOT_SENDING, ORV_INVALID_ARGUMENT, ORV_RTCP_DISABLED, ORV_SEND_FAILED.
  [[nodiscard]] virtual int SendApplicationDefinedRTCPPacket(int channel, unsigned char subType,
                                                             unsigned int name, const char* data,
                                                             unsigned short dataLengthInBytes) = 0;

  /// Repeats each payload in the following packet (RFC 2198).
  /// Errors: ORV_SEND_CODEC_ERROR, ORV_AUDIO_CODING_MODULE_ERROR, ORV_RTP_RTCP_MODULE_ERROR.
  [[nodiscard]] virtual int SetFECStatus(int channel, bool enable,
                                         int redPayloadType = kDefaultPayloadType) = 0;
  /// Reads that setting; the payload type is written only while it is on.
  /// Errors: ORV_RTP_RTCP_MODULE_ERROR.
  [[nodiscard]] virtual int GetFECStatus(int channel, bool& enabled, int& redPayloadType) = 0;

  /// Sends an empty packet of an otherwise unused payload type whenever nothing has been sent for
  /// 1..60 seconds, even after OrvBase::StopSend().
  /// Errors: ORV_ALREADY_SENDING, ORV_RTP_RTCP_MODULE_ERROR.
  [[nodiscard]] virtual int SetRTPKeepaliveStatus(int channel, bool enable,
                                                  unsigned char unknownPayloadType,
                                                  int deltaTransmitTimeSeconds) = 0;
  /// Reads that setting.
  /// Errors: ORV_RTP_RTCP_MODULE_ERROR.
  [[nodiscard]] virtual int GetRTPKeepaliveStatus(int channel, bool& enabled,
                                                  unsigned char& unknownPayloadType,
                                                  int& deltaTransmitTimeSeconds) = 0;

  /// Writes the RTP and RTCP of a DumpDirection, unencrypted, to a file in the rtpplay format,
  /// ending a dump that is running.
  /// Errors: ORV_INVALID_ARGUMENT, ORV_FILE_ERROR.
  [[nodiscard]] virtual int StartRTPDump(int channel, const char* fileNameUTF8, int direction) = 0;
  /// Ends that dump, if any.
  /// Errors: ORV_INVALID_ARGUMENT.
  [[nodiscard]] virtual int StopRTPDump(int channel, int direction) = 0;
  /// Returns 1 while that dump runs, else 0; -1 on failure. An unknown direction gives 0 and
  /// records ORV_INVALID_ARGUMENT.
  [[nodiscard]] virtual int RTPDumpIsActive(int channel, int direction) = 0;

  /// Sends a payload of the application's in the channel's stream, with the next sequence number
  /// and the last timestamp. It is dropped while an out-of-band telephone event is being sent.
  /// Errors: ORV_INVALID_PAYLOAD_TYPE, ORV_INVALID_ARGUMENT, ORV_NOT_SENDING,
  /// ORV_RTP_RTCP_MODULE_ERROR.
  [[nodiscard]] virtual int InsertExtraRTPPacket(int channel, unsigned char payloadType,
                                                 bool markerBit, const char* payloadData,
                                                 unsigned short payloadSize) = 0;

 protected:
  ~OrvRTP_RTCP() override = default;
};

}  // namespace kavrel
