// Sends a video frame as the packets of its payload format and, with FEC on, wraps these in RED and
// follows them with ULPFEC packets.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/critical_section.h"
#include "platform/trace.h"
#include "rtp_rtcp/fec/forward_error_correction.h"
#include "rtp_rtcp/rtp/rtp_sender_core.h"
#include "rtp_rtcp/rtp_rtcp_types.h"
#include "rtp_rtcp/video/video_payload.h"

namespace kavrel {

struct GenericFecStatus {
  bool on = false;
  uint8_t redPayloadType = 255;
  uint8_t fecPayloadType = 255;
};

/// Frames come from the encoding thread and settings from any. The video lock guards the settings;
/// a frame is sent with a copy of them and without the lock.
class RTPSenderVideo {
 public:
  RTPSenderVideo(int32_t id, RTPSenderCore& core)
      : _trace(kTraceRtpRtcp, id), _core(core), _fec(id) {}

  /// Turns FEC off.
  void Init() { SetGenericFECStatus({}); }
  void ChangeUniqueId(int32_t id);

  void SetCodec(RtpVideoType videoType, uint32_t maxBitrate);
  RtpVideoType VideoCodecType() const { return CurrentSettings().videoType; }
  uint32_t MaxConfiguredBitrate() const { return CurrentSettings().maxBitrate; }

  /// Also clears the protection of both kinds of frame.
  void SetGenericFECStatus(const GenericFecStatus& status);
  GenericFecStatus GenericFECStatus() const { return CurrentSettings().fec; }
  void SetFECCodeRate(uint8_t keyCodeRate, uint8_t deltaCodeRate);
  void SetFECUepProtection(bool keyUseUep, bool deltaUseUep);

  /// The bytes that a media packet must leave free, so that an FEC packet over it fits too.
  uint16_t FecOverhead() const;

  /// Fails, before anything is sent, for a frame that cannot be cut to fit. A packet that the
  /// transport refuses does not fail the frame.
  [[nodiscard]] int32_t SendVideoFrame(const OutgoingFrame& frame);

  [[nodiscard]] int32_t SendIntraRequestPacket();

 private:
  struct Settings {
    RtpVideoType videoType = RtpVideoType::kGeneric;
    uint32_t maxBitrate = 0;
    GenericFecStatus fec;
    FecProtection keyProtection;
    FecProtection deltaProtection;
  };

  Settings CurrentSettings() const;
  Packet BuildPacket(const OutgoingFrame& frame, const VideoPayload& payload, bool last);
  void SendProtected(std::span<const Packet> packets, const GenericFecStatus& status,
                     FecProtection protection, size_t importantPackets);
  void TransmitVideoPacket(std::span<const uint8_t> packet);

  Tracer _trace;
  RTPSenderCore& _core;
  ForwardErrorCorrection _fec;

  const std::unique_ptr<CriticalSection> _videoLock = CriticalSection::Create();
  Settings _settings;
};

}  // namespace kavrel
