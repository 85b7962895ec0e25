// The limits, enumerations and records that the RTP/RTCP module's interface speaks in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavrel {

/// The largest packet that the module builds, stores or recovers.
inline constexpr size_t kMaxPacketBytes = 1500;
/// The size of a payload name buffer, terminator included.
inline constexpr size_t kPayloadNameBytes = 32;
/// The size of a CNAME buffer, terminator included.
inline constexpr size_t kCnameBytes = 256;
/// The size of an RFC 3611 VoIP metrics block without its header and SSRC.
inline constexpr size_t kVoipMetricBytes = 28;

enum class RTCPMethod {
  kOff = 0,
  kCompound = 1,     ///< every datagram starts with a report (RFC 3550)
  kNonCompound = 2,  ///< feedback may travel alone (RFC 5506)
};

enum class NACKMethod { kOff = 0, kRtcp = 2 };

enum class KeyFrameRequestMethod {
  kFirOverRtp = 1,  ///< RFC 2032
  kPli = 2,         ///< RFC 4585
  kFirOverRtcp = 3  ///< RFC 5104
};

enum class RtpRtcpPacketType { kMedia = 0, kKeepalive = 1 };

enum class DeadOrAliveState {
  kDead = 0,
  kAliveByRtcp =
      1,  ///< no RTP of late, but the peer was in comfort noise and its RTCP still arrives
  kAlive = 2,
};

/// How a video payload type is packetised.
enum class RtpVideoType {
  kGeneric = 0,
  kH263 = 1,      ///< RFC 2190
  kH263Plus = 2,  ///< RFC 2429
  kMpeg4 = 5,
  kUlpFec = 10,
  kVp8 = 11,
};

/// The messages of one RTCP datagram, as a bit set.
enum RtcpPacketFlag : uint32_t {
  kRtcpFlagReport = 0x1,  ///< a sender report while sending, else a receiver report
  kRtcpFlagSr = 0x2,
  kRtcpFlagRr = 0x4,
  kRtcpFlagBye = 0x8,
  kRtcpFlagPli = 0x10,
  kRtcpFlagNack = 0x20,
  kRtcpFlagFir = 0x40,
  kRtcpFlagTmmbr = 0x80,
  kRtcpFlagTmmbn = 0x100,
  kRtcpFlagSrRequest = 0x200,  ///< received only
  kRtcpFlagVoipMetrics = 0x400,
  kRtcpFlagApp = 0x800,
  kRtcpFlagSli = 0x4000,
  kRtcpFlagRpsi = 0x8000,
};

/// The sender information of a sender report (RFC 3550, 6.4.1).
struct RTCPSenderInfo {
  uint32_t ntpSeconds = 0;
  uint32_t ntpFraction = 0;
  uint32_t rtpTimestamp = 0;
  uint32_t packetCount = 0;
  uint32_t octetCount = 0;
};

/// What a receiver reports about one source (RFC 3550, 6.4.1).
struct RTCPReportBlock {
  uint8_t fractionLost = 0;     ///< in 1/256, since the previous report
  uint32_t cumulativeLost = 0;  ///< 24 bits
  uint32_t extendedHighSeqNum = 0;
  uint32_t jitter = 0;            ///< in RTP timestamp units
  uint32_t lastSR = 0;            ///< the middle 32 bits of the last sender report's NTP time
  uint32_t delaySinceLastSR = 0;  ///< in 1/65536 s

  bool operator==(const RTCPReportBlock&) const = default;
};

/// The fields of a VoIP metrics report block (RFC 3611, 4.7), in host order.
struct RTCPVoIPMetric {
  uint8_t lossRate = 0;
  uint8_t discardRate = 0;
  uint8_t burstDensity = 0;
  uint8_t gapDensity = 0;
  uint16_t burstDuration = 0;
  uint16_t gapDuration = 0;
  uint16_t roundTripDelay = 0;
  uint16_t endSystemDelay = 0;
  uint8_t signalLevel = 0;
  uint8_t noiseLevel = 0;
  uint8_t RERL = 0;
  uint8_t Gmin = 0;
  uint8_t Rfactor = 0;
  uint8_t extRfactor = 0;
  uint8_t MOSLQ = 0;
  uint8_t MOSCQ = 0;
  uint8_t RXconfig = 0;
  uint16_t JBnominal = 0;
  uint16_t JBmax = 0;
  uint16_t JBabsMax = 0;

  bool operator==(const RTCPVoIPMetric&) const = default;
};

}  // namespace kavrel
