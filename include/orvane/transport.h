// The way out for RTP and RTCP packets.
#pragma once

namespace kavrel {

/// Carries a channel's packets to its peer. The engine's UDP transport is one; an application may
/// register its own. It is called on the engine's real-time threads and must not block.
class Transport {
 public:
  /// Sends one RTP packet. Returns the number of bytes sent; anything below 1 is a failure.
  [[nodiscard]] virtual int SendPacket(int channel, const void* data, int len) = 0;

  /// Sends one compound RTCP packet, with the same result.
  [[nodiscard]] virtual int SendRTCPPacket(int channel, const void* data, int len) = 0;

  virtual ~Transport() = default;
};

}  // namespace kavrel
