// What the audio and video payload parsers need of the RTP receiver that owns them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/media_records.h"
#include "rtp_rtcp/rtp/payload_record.h"

namespace kavrel {

/// A parser releases its own locks before it calls any of these.
class RTPReceiverCore {
 public:
  /// Returns the payload receiver's result, or -1 when there is none.
  [[nodiscard]] virtual int32_t DeliverPayload(std::span<const uint8_t> payload,
                                               const RTPHeaderInfo& info) = 0;

  /// Of the last packet before the one in hand that was not a retransmission.
  virtual uint32_t RemoteTimestamp() const = 0;
  virtual uint16_t RemoteSequenceNumber() const = 0;

  virtual std::optional<PayloadRecord> FindPayload(int8_t payloadType) const = 0;

 protected:
  ~RTPReceiverCore() = default;
};

}  // namespace kavrel
