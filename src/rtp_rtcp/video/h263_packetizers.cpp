#include "rtp_rtcp/video/h263_packetizers.h"

#include <algorithm>

#include "platform/bit_io.h"
#include "rtp_rtcp/video/h263_information.h"

namespace kavrel {
namespace {

// The header, and two bytes for those that a packet may share with its neighbours.
constexpr size_t kModeAReserveBytes = 4 + 2;
constexpr size_t kModeBReserveBytes = 8 + 2;

constexpr size_t kPlusHeaderBytes = 2;
constexpr uint8_t kPlusStartCodeBit = 0x04;
constexpr size_t kStartCodeZeroBytes = 2;

struct BitRange {
  size_t start = 0;
  size_t end = 0;

  bool Fits(size_t room, size_t reserve) const { return end / 8 - start / 8 + reserve <= room; }
};

// Takes every byte that `range` touches, and writes the ten header bits that both modes start with:
// the mode, how many bits of the first and of the last byte belong to other packets, and the
// format.
BitWriter BeginPayload(VideoPayload& payload, std::span<const uint8_t> frame, BitRange range,
                       bool modeB, const H263Info& info) {
  payload.data = frame.first((range.end + 7) / 8).subspan(range.start / 8);
  payload.headerBytes = modeB ? 8 : 4;
  BitWriter header(payload.header);
  header.Flag(modeB);
  header.Flag(false);  // no PB frames
  header.Write(range.start % 8, 3);
  header.Write((8 - range.end % 8) % 8, 3);
  header.Write(info.pictureFormat, 3);
  return header;
}

VideoPayload ModeAPayload(std::span<const uint8_t> frame, BitRange range, const H263Info& info) {
  VideoPayload payload;
  BeginPayload(payload, frame, range, false, info).Write(info.pictureTypeBits, 4);
  return payload;
}

// `first` counts the packet's first macroblock from the start of `gob`.
VideoPayload ModeBPayload(std::span<const uint8_t> frame, BitRange range, const H263Info& info,
                          const H263Gob& gob, size_t first, size_t mbsPerGob) {
  VideoPayload payload;
  BitWriter header = BeginPayload(payload, frame, range, true, info);
  header.Write(gob.quant, 5);
  header.Write(static_cast<uint32_t>(gob.number + first / mbsPerGob), 5);
  header.Write(static_cast<uint32_t>(first % mbsPerGob), 9);
  header.Write(0, 2);
  header.Write(info.pictureTypeBits, 4);
  header.Write(static_cast<uint8_t>(gob.macroblocks[first].hmv1), 7);
  header.Write(static_cast<uint8_t>(gob.macroblocks[first].vmv1), 7);
  return payload;
}

bool AppendModeB(std::vector<VideoPayload>& payloads, std::span<const uint8_t> frame, size_t room,
                 const H263Info& info, const H263Gob& gob) {
  const std::optional<H263Format> format = H263StandardFormat(info.pictureFormat);
  if (!format) return false;
  const size_t count = gob.macroblocks.size();
  // The last macroblock takes the stuffing after it along.
  const auto endOf = [&](size_t i) {
    return i + 1 < count ? gob.macroblocks[i].endBit : gob.endBit;
  };

  size_t start = gob.startBit;
  for (size_t first = 0, next = 0; first < count; first = next) {
    while (next < count && BitRange{start, endOf(next)}.Fits(room, kModeBReserveBytes)) ++next;
    if (next == first) return false;
    const BitRange range{start, endOf(next - 1)};
    payloads.push_back(ModeBPayload(frame, range, info, gob, first, format->MBsPerGob()));
    start = range.end;
  }
  return true;
}

}  // namespace

PacketizedFrame PacketizeH263(std::span<const uint8_t> frame, size_t room) {
  H263Information information;
  const H263Info* info = information.GetInfo(frame);
  if (!info) return std::nullopt;
  const std::vector<H263Gob>& gobs = info->gobs;

  std::vector<VideoPayload> payloads;
  for (size_t first = 0, next = 0; first < gobs.size(); first = next) {
    const auto upTo = [&](size_t last) {
      return BitRange{gobs[first].startBit, gobs[last].endBit};
    };
    while (next < gobs.size() && upTo(next).Fits(room, kModeAReserveBytes)) ++next;
    if (next > first) {
      payloads.push_back(ModeAPayload(frame, upTo(next - 1), *info));
      continue;
    }
    const H263Gob* gob = information.GetMBInfo(next++);
    if (!gob || !AppendModeB(payloads, frame, room, *info, *gob)) return std::nullopt;
  }
  return payloads;
}

PacketizedFrame PacketizeH263Plus(std::span<const uint8_t> frame, size_t room) {
  H263Information information;
  const H263Info* info = information.GetInfo(frame);
  if (!info || room <= kPlusHeaderBytes) return std::nullopt;

  std::vector<VideoPayload> payloads;
  for (size_t start = 0, end = 0; start < frame.size(); start = end) {
    VideoPayload payload{.headerBytes = kPlusHeaderBytes};
    // The two zero bytes of a start code travel as a flag. One that is not aligned has no such two.
    const auto startsHere = [start](const H263Gob& gob) { return gob.startBit == start * 8; };
    if (std::any_of(info->gobs.begin(), info->gobs.end(), startsHere)) {
      payload.header[0] = kPlusStartCodeBit;
      start += kStartCodeZeroBytes;
    }

    const size_t reach = std::min(start + room - kPlusHeaderBytes, frame.size());
    end = reach;
    for (const H263Gob& gob : info->gobs) {
      if (gob.endBit / 8 > start && gob.endBit / 8 <= reach) end = gob.endBit / 8;
    }
    payload.data = frame.subspan(start, end - start);
    payloads.push_back(payload);
  }
  return payloads;
}

}  // namespace kavrel
