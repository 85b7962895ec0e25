/*
 * Writes packets to a dump file as a text line, a 16-byte header and then one record per packet.
 * Start replaces any open file and sets the time from which DumpPacket counts. Whether a dump is
 * running is simply whether the file is open, and the operations on it hold the lock.
 */
#include "utility/rtp_dump.h"

#include <array>
#include <memory>
#include <new>
#include <span>

#include "platform/byte_io.h"
#include "platform/critical_section.h"
#include "platform/file_stream.h"
#include "platform/tick_counter.h"
#include "platform/trace.h"
#include "platform/wrapping.h"

namespace kavrel {
namespace {

constexpr Tracer kTrace(kTraceUtility);
constexpr size_t kFileHeaderBytes = 16;
constexpr uint32_t kRecordHeaderBytes = 8;

/// By the packet type, where RTP has its marker and payload type (RFC 5761, 4).
bool IsRtcp(std::span<const uint8_t> packet) {
  // The second byte decides. An RTP packet with its marker set and a payload type of 64 or 72 to
  // 79 has the same values, since 128 + 72 is 200, and counts as RTCP here.
  return packet.size() > 1 && (packet[1] == 192 || (packet[1] >= 200 && packet[1] <= 207));
}

/// `_lock` keeps each record, start and stop whole.
class RtpDumpImpl final : public RtpDump {
 public:
  RtpDumpImpl() { kTrace.Memory("kavrel::RtpDumpImpl::RtpDumpImpl created"); }
  ~RtpDumpImpl() override { kTrace.Memory("kavrel::RtpDumpImpl::~RtpDumpImpl deleted"); }

  int32_t Start(const char* fileNameUTF8) override {
    kTrace.ModuleCall("Start()");
    if (!fileNameUTF8) return -1;
    ScopedLock lock(*_lock);
    // The running dump ends here, even if the new file then fails to open.
    _file->CloseFile();
    if (_file->OpenFile(fileNameUTF8, false) != 0)
      return kTrace.Fail("failed to open the specified file");
    _startMs = TickCounter::Now();

    static constexpr std::array<uint8_t, kFileHeaderBytes> kFileHeader{};
    if (_file->WriteText("#!rtpplay%s \n", "1.0") != 0 || !Write(kFileHeader) ||
        _file->Flush() != 0) {
      // Closing leaves no dump running, so later packets are not appended to a file with an
      // incomplete header.
      _file->CloseFile();
      return kTrace.Fail("failed to write to the specified file");
    }
    return 0;
  }

  int32_t Stop() override {
    kTrace.ModuleCall("Stop()");
    ScopedLock lock(*_lock);
    return _file->CloseFile();
  }

  bool IsDumping() const override {
    ScopedLock lock(*_lock);
    return _file->IsOpen();
  }

  int32_t DumpPacket(const uint8_t* packet, uint16_t packetLength) override {
    ScopedLock lock(*_lock);
    if (!_file->IsOpen()) return 0;
    const auto bytes = AsBytes(packet, packetLength);
    // The sum is kept in 32 bits so that it cannot wrap before the check: 65527 + 8 just fits the
    // 16-bit field, 65528 + 8 does not.
    const uint32_t recordBytes = kRecordHeaderBytes + packetLength;
    if (bytes.empty() || recordBytes > UINT16_MAX) return -1;

    std::array<uint8_t, kRecordHeaderBytes> header;
    ByteWriter writer(header);
    // The first length includes this header, the second does not: an RTP packet of 172 bytes gives
    // 180 and 172, an RTCP packet of that size 180 and 0.
    writer.U16(recordBytes);
    writer.U16(IsRtcp(bytes) ? 0 : packetLength);
    // The offset in ms wraps to 0 after 2^32, about 49.7 days.
    writer.U32(WrapTo<uint32_t>(TickCounter::Now() - _startMs));
    return Write(header) && Write(bytes) ? 0 : -1;
  }

 private:
  bool Write(std::span<const uint8_t> bytes) {
    return _file->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  }

  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  const std::unique_ptr<FileStream> _file = FileStream::Create();
  uint64_t _startMs = 0;
};

}  // namespace

RtpDump* CreateRtpDump() {
  kTrace.ModuleCall("CreateRtpDump()");
  return new (std::nothrow) RtpDumpImpl;
}

void DestroyRtpDump(RtpDump* dump) {
  kTrace.ModuleCall("DestroyRtpDump()");
  delete dump;
}

}  // namespace kavrel
