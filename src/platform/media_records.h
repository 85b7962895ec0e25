// The records that travel with encoded frames and received RTP packets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "orvane/types.h"

namespace kavrel {

enum FrameType : int32_t {
  kFrameEmpty = 0,
  kAudioFrameSpeech = 1,
  kAudioFrameComfortNoise = 2,
  kVideoFrameKey = 3,
  kVideoFrameDelta = 4,
  kVideoFrameGolden = 5,
  kVideoFrameAltRef = 6,
};

inline constexpr size_t kMaxCsrcs = 15;

/// The parsed fixed header (RFC 3550, 5.1).
struct RTPHeader {
  uint8_t markerBit = 0;
  uint8_t payloadType = 0;
  uint16_t sequenceNumber = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;
  uint8_t numCSRCs = 0;
  uint32_t arrOfCSRCs[kMaxCsrcs] = {};
  uint8_t paddingLength = 0;
  uint16_t headerLength = 0;  ///< Bytes before the payload, CSRCs and extension included.
};

struct RTPAudioHeader {
  uint8_t numEnergy = 0;
  uint8_t arrOfEnergy[kMaxCsrcs] = {};  ///< One for each contributing source.
  bool isCNG = false;
  uint8_t channel = 0;  ///< From 1. The channels of a stereo payload are delivered one by one.
};

/// The payload format of a received video packet.
enum RTPVideoCodecType : int32_t {
  kRTPVideoI420 = 0,
  kRTPVideoH263 = 1,
  kRTPVideoMPEG4 = 5,
  kRTPVideoVP8 = 8,
  kRTPVideoFEC = 11,
};

struct RTPVideoHeaderH263 {
  bool independentlyDecodable = false;
  bool bits = false;  ///< The first payload byte is shared with the previous packet.
};

inline constexpr int16_t kNoPictureId = -1;
inline constexpr int16_t kNoTl0PicIdx = -1;
inline constexpr uint8_t kNoTemporalIdx = 255;

struct RTPVideoHeaderVP8 {
  bool nonReference = false;
  int16_t pictureId = 0;    ///< Or kNoPictureId.
  int16_t tl0PicIdx = 0;    ///< Or kNoTl0PicIdx.
  uint8_t temporalIdx = 0;  ///< Or kNoTemporalIdx.
};

/// The codec's own fields. Only the member for the codec in use has meaning.
struct RTPVideoCodecHeader {
  RTPVideoHeaderH263 H263;
  RTPVideoHeaderVP8 VP8;
};

struct RTPVideoHeader {
  uint16_t width = 0;  ///< 0 unless the packet starts a picture and tells its size.
  uint16_t height = 0;
  bool isFirstPacket = false;
  RTPVideoCodecType codec = kRTPVideoI420;
  RTPVideoCodecHeader codecHeader;
};

/// What the RTP receiver knows about a packet. Whatever it did not write reads 0.
struct RTPHeaderInfo {
  RTPHeader header;
  FrameType frameType = kFrameEmpty;
  /// Only the member for the stream's medium has meaning.
  struct {
    RTPAudioHeader Audio;
    RTPVideoHeader Video;
  } type;
};

/// The parts of one encoded frame: the partitions of a picture, or for RED the primary encoding
/// (entry 0) and the redundant one (entry 1). An array that its user does not need may be empty.
struct FragmentationInfo {
  /// Grows all four arrays to at least `size` entries; the new ones are zero.
  void VerifyAndAllocateFragmentationHeader(uint16_t size);

  /// Makes this an exact copy. It allocates only where an array has to grow.
  void CopyFrom(const FragmentationInfo& source) { *this = source; }

  uint16_t fragmentationVectorSize = 0;
  std::vector<uint32_t> fragmentationOffset;    ///< Bytes from the start of the payload buffer.
  std::vector<uint32_t> fragmentationLength;    ///< Bytes.
  std::vector<uint16_t> fragmentationTimeDiff;  ///< Timestamp units before the frame's own.
  std::vector<uint8_t> fragmentationPlType;
};

}  // namespace kavrel
