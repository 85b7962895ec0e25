// Delivers received video payloads, repairing losses by FEC, and watches their arrival for signs of
// congestion.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/callback_slot.h"
#include "platform/critical_section.h"
#include "platform/trace.h"
#include "rtp_rtcp/fec/fec_receiver.h"
#include "rtp_rtcp/rate_control/congestion_detector.h"
#include "rtp_rtcp/rate_control/rate_window.h"
#include "rtp_rtcp/rate_control/send_rate_manager.h"
#include "rtp_rtcp/rtp/rtp_receiver_core.h"
#include "rtp_rtcp/rtp_rtcp_callbacks.h"
#include "rtp_rtcp/rtp_rtcp_internal.h"

namespace kavrel {

struct VideoPayloadInfo;

/// Packets come from the network thread and settings from any. The video lock guards the FEC
/// receiver and the rate estimation, and nothing outside is called with it held. The observer has
/// its own slot.
class RTPReceiverVideo {
 public:
  RTPReceiverVideo(int32_t id, RTPReceiverCore& core, RtpRtcpInternal& owner)
      : _trace(kTraceRtpRtcp, id), _core(core), _owner(owner) {}

  void Init();
  void ChangeUniqueId(int32_t id);
  void ResetRateEstimation();
  void SetH263InverseLogic(bool enable) { _h263InverseLogic = enable; }
  /// The bytes below RTP that each packet costs on the path.
  void SetPacketOverhead(uint16_t bytes) { _packetOverhead = bytes; }

  /// RED packets are refused while there is no FEC payload type.
  void SetPayloadTypeFEC(int8_t payloadType);
  void ForgetPayloadType(int8_t payloadType);

  void RegisterIncomingVideoCallback(RtpVideoObserver* observer);
  void OnNetworkChanged(uint32_t minBitrateBps, uint32_t maxBitrateBps, const SendRate& conditions);

  /// `packet` is the whole datagram; its padding fits and its payload is not empty.
  [[nodiscard]] int32_t ParseVideoPayload(RTPHeaderInfo& info, std::span<const uint8_t> packet,
                                          RtpVideoType videoType, bool isRED);

 private:
  [[nodiscard]] int32_t ParseRedPacket(RTPHeaderInfo& info, std::span<const uint8_t> packet);
  void ReleasePreviousFrame();
  [[nodiscard]] int32_t DeliverReleased(std::span<const Packet> packets);
  [[nodiscard]] int32_t OnRecoveredPacket(std::span<const uint8_t> packet);
  [[nodiscard]] int32_t ParseAndDeliver(RTPHeaderInfo& info, std::span<const uint8_t> payload,
                                        RtpVideoType videoType);
  [[nodiscard]] int32_t DeliverH263(const RTPHeaderInfo& info, const VideoPayloadInfo& parsed);
  void ReportLinkUsage();

  Tracer _trace;
  RTPReceiverCore& _core;
  RtpRtcpInternal& _owner;
  std::atomic<bool> _h263InverseLogic = false;
  std::atomic<uint16_t> _packetOverhead = kUdpIpv4OverheadBytes;

  CallbackSlot<RtpVideoObserver> _videoObserver;

  const std::unique_ptr<CriticalSection> _videoLock = CriticalSection::Create();
  std::optional<FecReceiver> _fecReceiver;
  bool _fecFrameDecoded = false;  ///< The current frame has been released.
  CongestionDetector _overUseDetector;
  RateWindow _rateWindow;
};

}  // namespace kavrel
