// Unwraps the RED packets of a video stream and holds each frame's media packets back until the
// frame is complete, by arrival or by recovery, or the next one begins. Its owner locks it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/media_records.h"
#include "platform/trace.h"
#include "rtp_rtcp/fec/forward_error_correction.h"

namespace kavrel {

class FecReceiver {
 public:
  FecReceiver(int32_t id, int8_t fecPayloadType)
      : _trace(kTraceRtpRtcp, id), _fec(id), _fecPayloadType(fecPayloadType) {}

  void ChangeUniqueId(int32_t id) {
    _trace.SetId(id);
    _fec.ChangeUniqueId(id);
  }
  void SetPayloadTypeFEC(int8_t payloadType) { _fecPayloadType = payloadType; }
  int8_t PayloadTypeFEC() const { return _fecPayloadType; }

  /// Takes a RED packet whose payload is not empty. Returns -1, and changes nothing, when its block
  /// headers are malformed or it is too large, and traces why.
  [[nodiscard]] int32_t AddReceivedFECPacket(const RTPHeader& header,
                                             std::span<const uint8_t> packet, bool& isFEC);

  /// For a packet of a frame that was released already: notes only where its FEC packets end.
  void AddReceivedFECInfo(const RTPHeader& header, std::span<const uint8_t> packet, bool& isFEC);

  /// Moves the frame's plain RTP packets to the end of `released` if the frame is complete or is
  /// forced to be, and tells whether it did.
  [[nodiscard]] bool ProcessReceivedFEC(bool forceFrameDecode, std::vector<Packet>& released);

  /// Releases the oldest packets of a frame that is too large to hold.
  void ReleaseExcess(std::vector<Packet>& released) { _fec.ReleaseExcess(released); }

 private:
  void AddMedia(const RTPHeader& header, std::span<const uint8_t> packet, uint8_t payloadType,
                std::span<const uint8_t> block);
  void NoteFecSequenceNumber(uint16_t sequenceNumber);

  Tracer _trace;
  ForwardErrorCorrection _fec;
  int8_t _fecPayloadType;
  uint16_t _lastFecSeqNum = 0;
};

}  // namespace kavrel
