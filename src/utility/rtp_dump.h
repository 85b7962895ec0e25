// Writes RTP and RTCP packets, with their arrival times, to a file in the rtpplay format.
#pragma once

#include <cstdint>

namespace kavrel {

/// Any thread may call any operation. Results are 0 for success and -1 for failure.
class RtpDump {
 public:
  virtual ~RtpDump() = default;

  /// Closes a running dump and starts a new one, whose times count from now.
  [[nodiscard]] virtual int32_t Start(const char* fileNameUTF8) = 0;
  [[nodiscard]] virtual int32_t Stop() = 0;
  virtual bool IsDumping() const = 0;
  /// Succeeds without writing while no dump runs. Fails for an empty packet, for one above 65527
  /// bytes, and when the file cannot be written, which ends the dump.
  [[nodiscard]] virtual int32_t DumpPacket(const uint8_t* packet, uint16_t packetLength) = 0;
};

[[nodiscard]] RtpDump* CreateRtpDump();
/// Closes a running dump. Null is ignored.
void DestroyRtpDump(RtpDump* dump);

}  // namespace kavrel
