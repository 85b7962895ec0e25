/*
 * Turns one received RTP payload into a span of codec data, along with what its headers tell about
 * frame type, frame start and picture size. Parse picks a routine by video type, and each routine
 * rejects a payload that is too short before it fills a VideoPayloadInfo. The data points into the
 * payload, so that memory must outlive the result. Both H.263 routines share ReadH263Picture,
 * which expects the bytes after the two zero bytes of the start code. Parsing changes no member,
 * so calls do not depend on each other.
 */
#include "rtp_rtcp/video/video_payload_parser.h"

#include <array>

#include "platform/bit_io.h"
#include "platform/byte_io.h"
#include "rtp_rtcp/video/h263_information.h"
#include "rtp_rtcp/video/plain_packetizers.h"
#include "rtp_rtcp/video/vp8_descriptor.h"

namespace kavrel {
namespace {

constexpr uint32_t kH263CustomFormat = 6;

// What a picture header tells. One that is cut short leaves the rest at these values.
struct H263Picture {
  // True until the header proves otherwise, so that a header too short to tell is not taken for a
  // key picture.
  bool inter = true;
  uint16_t width = 0;
  uint16_t height = 0;
};

void SetStandardSize(uint32_t sourceFormat, H263Picture& picture) {
  // A format without a standard size leaves width and height as they are, which is 0 for unknown.
  if (const std::optional<H263Format> format = H263StandardFormat(sourceFormat)) {
    picture.width = format->width;
    picture.height = format->height;
  }
}

// PLUSPTYPE and what follows it (ITU-T H.263, 5.1.4 and 5.1.5).
H263Picture ReadExtendedPictureType(BitReader& reader) {
  H263Picture picture;
  const uint32_t update = reader.Read(3);
  // Without the optional part these three bits are the picture type already.
  const uint32_t sourceFormat = reader.Read(3);
  if (update != 1) {
    // Only an update value of 0 followed by picture type 0 makes an intra picture: bits 000 000
    // do, 000 001 do not. The size stays 0, because no format was sent.
    picture.inter = !reader.Ok() || update != 0 || sourceFormat != 0;
    return picture;
  }
  reader.Skip(15);  // the rest of the optional part
  const uint32_t pictureType = reader.Read(3);
  // This check has to come before the type is used, since a 0 read past the end would pass for an
  // intra picture.
  if (!reader.Ok()) return picture;
  picture.inter = pictureType != 0;

  SetStandardSize(sourceFormat, picture);
  if (sourceFormat == kH263CustomFormat) {
    reader.Skip(6);                     // the rest of the mandatory part
    if (reader.Flag()) reader.Skip(2);  // CPM and its sub-bitstream
    reader.Skip(4);                     // pixel aspect ratio
    picture.width = static_cast<uint16_t>(4 * reader.Read(9));
  }
  return picture;
}

// `header` begins after the two zero bytes of the picture start code.
H263Picture ReadH263Picture(std::span<const uint8_t> header) {
  BitReader reader(header);
  reader.Skip(6 + 8 + 5);  // the rest of the code, the temporal reference and five flags
  // The format is in bits 4 to 2 of the third byte and the inter flag in bit 1, so 0x0A gives
  // format 2 and an inter picture.
  const uint32_t sourceFormat = reader.Read(3);
  if (sourceFormat == kH263ExtendedFormat) return ReadExtendedPictureType(reader);
  H263Picture picture;
  // The flag is read before the reader is asked, so a flag that is missing also counts as inter.
  picture.inter = reader.Flag() || !reader.Ok();
  SetStandardSize(sourceFormat, picture);
  return picture;
}

}  // namespace

std::optional<VideoPayloadInfo> VideoPayloadParser::Parse() const {
  switch (_videoType) {
    case RtpVideoType::kGeneric:
      if (_payload.empty()) {
        _trace.Debug("video: an empty payload");
        return std::nullopt;
      }
      return VideoPayloadInfo{.data = _payload};
    case RtpVideoType::kH263: return ParseH263();
    case RtpVideoType::kH263Plus: return ParseH263Plus();
    case RtpVideoType::kMpeg4: return ParseMpeg4();
    case RtpVideoType::kVp8: return ParseVp8();
    default:
      _trace.Debug("video: type %d is no media format", static_cast<int>(_videoType));
      return std::nullopt;
  }
}

// RFC 2190, 5.
std::optional<VideoPayloadInfo> VideoPayloadParser::ParseH263() const {
  VideoPayloadInfo info;
  BitReader reader(_payload);
  const bool modeA = !reader.Flag();
  const bool pbFrames = reader.Flag();
  info.startBits = static_cast<uint8_t>(reader.Read(3));
  info.endBits = static_cast<uint8_t>(reader.Read(3));
  // Eight bits are read so far. The picture type is bit 11 of a mode A header and bit 32 of the
  // longer ones, hence 3 or 24 bits to pass over.
  reader.Skip(modeA ? 3 : 24);
  info.deltaFrame = reader.Flag();

  // The second bit matters only outside mode A. The size check that follows also covers the bits
  // read above, as each of them lies within the header length chosen here.
  const size_t headerBytes = modeA ? 4 : pbFrames ? 12 : 8;
  if (_payload.size() <= headerBytes) {
    _trace.Debug("H.263: an RFC 2190 payload of %zu bytes, with a header of %zu", _payload.size(),
                 headerBytes);
    return std::nullopt;
  }
  info.data = _payload.subspan(headerBytes);
  info.header.codec = kRTPVideoH263;
  info.header.codecHeader.H263 = {.independentlyDecodable = true, .bits = info.startBits != 0};
  // The picture header adds only the size here; the frame type has already come from the payload
  // header.
  if (StartsH263Picture(info.data)) {
    const H263Picture picture = ReadH263Picture(info.data.subspan(2));
    info.header.isFirstPacket = true;
    info.header.width = picture.width;
    info.header.height = picture.height;
  }
  return info;
}

// RFC 2429, 4.1.
std::optional<VideoPayloadInfo> VideoPayloadParser::ParseH263Plus() const {
  // Stays true for continuation packets; only an intra picture header found below clears it.
  VideoPayloadInfo info{.deltaFrame = true};
  BitReader reader(_payload);
  reader.Skip(5);
  info.insertStartCode = reader.Flag();
  const bool redundancyCoding = reader.Flag();
  // A length field of 0 gives a header of 2 bytes, and the largest one, 63, gives 65.
  const size_t headerBytes = 2 + reader.Read(6);  // with a repeated picture header
  if (redundancyCoding) {
    _trace.Debug("H.263: an RFC 2429 payload with video redundancy coding");
    return std::nullopt;
  }
  if (_payload.size() <= headerBytes) {
    _trace.Debug("H.263: an RFC 2429 payload of %zu bytes, with a header of %zu", _payload.size(),
                 headerBytes);
    return std::nullopt;
  }

  info.data = _payload.subspan(headerBytes);
  info.header.codec = kRTPVideoH263;
  info.header.codecHeader.H263.independentlyDecodable = info.insertStartCode;
  if (!info.insertStartCode) {
    info.header.isFirstPacket = StartsH263Picture(info.data);
  } else if (StartsH263Picture(std::array<uint8_t, 3>{0, 0, info.data[0]})) {
    // The two zero bytes were not sent, so the data already begins where ReadH263Picture wants it
    // and nothing is cut off, unlike in ParseH263.
    const H263Picture picture = ReadH263Picture(info.data);
    info.deltaFrame = picture.inter;
    info.header.isFirstPacket = true;
    info.header.width = picture.width;
    info.header.height = picture.height;
  }
  return info;
}

std::optional<VideoPayloadInfo> VideoPayloadParser::ParseMpeg4() const {
  constexpr uint8_t kPredictedBit = 0x40;
  // The code below reads bytes 0 to 4, so this minimum must not drop under 5.
  if (_payload.size() < kMinMpeg4PayloadBytes) {
    _trace.Debug("MPEG-4: a payload of %zu bytes", _payload.size());
    return std::nullopt;
  }
  VideoPayloadInfo info{.data = _payload};
  info.header.codec = kRTPVideoMPEG4;
  // The start code prefix 00 00 01 reads as 1. A packet without it continues a frame and counts as
  // delta.
  info.header.isFirstPacket = ByteReader(_payload).U24() == 1;
  info.deltaFrame = !info.header.isFirstPacket || (_payload[4] & kPredictedBit) != 0;
  return info;
}

std::optional<VideoPayloadInfo> VideoPayloadParser::ParseVp8() const {
  constexpr uint8_t kInterFrameBit = 0x01;
  ByteReader reader(_payload);
  const Vp8Descriptor descriptor = Vp8Descriptor::Read(reader);
  // Ok is asked only inside this branch, so the code counts on a reader that ran past the end
  // having nothing remaining.
  if (reader.Remaining() == 0) {
    if (reader.Ok()) {
      _trace.Error("Error parsing VP8 payload descriptor; payload too short");
    } else {
      _trace.Debug("VP8: a payload descriptor that runs past %zu bytes", _payload.size());
    }
    return std::nullopt;
  }
  VideoPayloadInfo info{.data = reader.Rest()};
  info.header.codec = kRTPVideoVP8;
  info.header.codecHeader.VP8 = descriptor.fields;
  info.header.isFirstPacket = descriptor.beginningOfPartition && descriptor.partitionId == 0;
  // Only the first packet of a frame begins with the VP8 frame tag, whose lowest bit is 0 for a
  // key frame: 0x10 is a key frame, 0x11 is not.
  info.deltaFrame = !info.header.isFirstPacket || (info.data[0] & kInterFrameBit) != 0;
  return info;
}

}  // namespace kavrel
