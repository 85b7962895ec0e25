// The half of an RTP/RTCP module's interface that only its own senders and receivers, and the
// modules linked to it, call. Owners of a module want rtp_rtcp.h.
#pragma once

#include <cstdint>
#include <vector>

#include "rtp_rtcp/rtp_rtcp_types.h"

namespace kavrel {

class RtpRtcp;
struct TMMBRTuple;
struct RateControlInput;
enum class RateControlRegion;
using TMMBRTupleSet = std::vector<TMMBRTuple>;

class RtpRtcpInternal {
 public:
  // Called by linked modules.

  [[nodiscard]] virtual int32_t RegisterChildModule(RtpRtcp* module) = 0;
  [[nodiscard]] virtual int32_t DeRegisterChildModule(RtpRtcp* module) = 0;
  /// Only an audio module takes a video module.
  [[nodiscard]] virtual int32_t RegisterVideoModule(RtpRtcp* videoModule) = 0;
  [[nodiscard]] virtual int32_t DeRegisterVideoModule() = 0;
  /// Recomputes the bounding set of the received TMMBR requests, announces it and applies it.
  [[nodiscard]] virtual int32_t UpdateTMMBR() = 0;
  virtual void OnTMMBRBoundsUpdate(uint16_t minBitrateKbit, uint16_t maxBitrateKbit) = 0;
  /// Queues a TMMBN. A `maxBitrateKbit` other than 0 caps the bitrates that it announces.
  [[nodiscard]] virtual int32_t SetTMMBN(const TMMBRTupleSet* boundingSet,
                                         uint32_t maxBitrateKbit) = 0;
  /// Appends the live TMMBR requests to the `accNumCandidates` that `candidateSet` holds, up to
  /// `size` in all, and returns the new count. Without a set it only counts. -1: no peer is known.
  [[nodiscard]] virtual int32_t TMMBRReceived(uint32_t size, uint32_t accNumCandidates,
                                              TMMBRTupleSet* candidateSet) = 0;

  // Called by the RTP receiver.

  virtual void SetRemoteSSRC(uint32_t ssrc) = 0;
  /// The shortest round-trip time measured towards that source; 0 when none is known.
  virtual uint16_t MinRoundTripMs(uint32_t remoteSSRC) const = 0;
  virtual RateControlRegion OnOverUseStateUpdate(const RateControlInput& input) = 0;

  // Called by the RTCP receiver, with its own lock released.

  virtual void UpdateLipSync() = 0;
  virtual void OnPacketLossStatisticsUpdate(uint8_t fractionLost, uint16_t roundTripTime,
                                            uint32_t lastReceivedExtendedHighSeqNum,
                                            uint32_t jitter) = 0;
  virtual void OnReceivedTMMBR() = 0;
  virtual void OnReceivedIntraFrameRequest(uint8_t message) = 0;
  virtual void OnReceivedSliceLossIndication(uint8_t pictureID) = 0;
  virtual void OnReceivedReferencePictureSelectionIndication(uint64_t pictureID) = 0;
  virtual void OnReceivedSendReportRequest() = 0;
  virtual void OnReceivedNACK(uint16_t nackSequenceNumbersLength,
                              const uint16_t* nackSequenceNumbers) = 0;
  /// When we sent the sender report with that compact NTP time, in NTP ms; 0 when unknown.
  virtual uint32_t SendTimeOfSendReport(uint32_t compactNTP) = 0;

  // Called by the RTCP sender.

  /// The payload type last sent, or -1.
  virtual int8_t SendPayloadType() const = 0;
  virtual uint32_t PacketCountSent() const = 0;
  virtual uint32_t ByteCountSent() const = 0;
  virtual int32_t CurrentSendFrequencyHz() const = 0;
  /// In bit/s; of a default module, the highest among its children.
  virtual uint32_t BitrateSent() const = 0;
  /// When the last sender report arrived, and the middle 32 bits of the NTP time it carried.
  [[nodiscard]] virtual int32_t LastReceivedNTP(uint32_t& arrivalSeconds, uint32_t& arrivalFraction,
                                                uint32_t& remoteSR) = 0;
  /// Closes the running report interval and gives its statistics. -1 before the first packet.
  [[nodiscard]] virtual int32_t ReportBlockStatistics(uint8_t* fractionLost,
                                                      uint32_t* cumulativeLost,
                                                      uint32_t* extendedMax, uint32_t* jitter) = 0;
  /// The bounding set that the remote source last announced, and whether we are in it. Returns the
  /// number of entries, or -1 when there are none.
  [[nodiscard]] virtual int32_t BoundingSet(bool& tmmbrOwner, TMMBRTupleSet& boundingSet) = 0;

 protected:
  ~RtpRtcpInternal() = default;
};

}  // namespace kavrel
