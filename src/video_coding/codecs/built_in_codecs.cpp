/*
 * Keeps the defaults of VP8 and I420 in one constant table and builds their encoders and decoders
 * by type. DefaultSettings combines a table row with the CIF size, frame rate and minimum rate
 * that both codecs share, and the factories choose on the type alone, without reading the table.
 */
#include "video_coding/codecs/built_in_codecs.h"

#include <array>

#include "video_coding/codecs/i420.h"
#include "video_coding/codecs/vp8_decoder.h"
#include "video_coding/codecs/vp8_encoder.h"

namespace kavrel::video {
namespace {

constexpr uint16_t kCifWidth = 352;
constexpr uint16_t kCifHeight = 288;
constexpr uint8_t kFrameRate = 30;
constexpr uint32_t kMinRateKbit = 30;
// Raw video has a fixed rate: 352 x 288 pixels at 1.5 bytes are 152,064 bytes, and times 8 bits
// and 30 frames that is 36,495 kbit/s, rounded down.
constexpr uint32_t kRawRateKbit = I420Length(kCifWidth, kCifHeight) * 8 * kFrameRate / 1000;

struct Entry {
  VideoCodecType type;
  const char* name;
  uint8_t payloadType;
  uint32_t startRateKbit;
  uint32_t maxRateKbit;
};

// The 0 as VP8's maximum rate means no cap, while I420 starts at its maximum.
constexpr std::array<Entry, kBuiltInCodecCount> kEntries = {{
    {kVideoCodecVP8, "VP8", 120, 100, 0},
    {kVideoCodecI420, "I420", 124, kRawRateKbit, kRawRateKbit},
}};

}  // namespace

VideoCodec DefaultSettings(uint8_t index) {
  // The index is not checked here, so the caller must keep it below kBuiltInCodecCount.
  const Entry& entry = kEntries[index];
  VideoCodec settings;
  settings.type = entry.type;
  static_cast<void>(CopyText(settings.payloadName, entry.name));  // The name fits.
  settings.payloadType = entry.payloadType;
  settings.width = kCifWidth;
  settings.height = kCifHeight;
  settings.startRate = entry.startRateKbit;
  settings.maxRate = entry.maxRateKbit;
  settings.minRate = kMinRateKbit;
  settings.maxFrameRate = kFrameRate;
  return settings;
}

std::unique_ptr<VideoEncoder> CreateEncoder(VideoCodecType type) {
  if (type == kVideoCodecVP8) return std::make_unique<VP8Encoder>();
  if (type == kVideoCodecI420) return std::make_unique<I420Encoder>();
  return nullptr;
}

std::unique_ptr<VideoDecoder> CreateDecoder(VideoCodecType type) {
  if (type == kVideoCodecVP8) return std::make_unique<VP8Decoder>();
  if (type == kVideoCodecI420) return std::make_unique<I420Decoder>();
  return nullptr;
}

}  // namespace kavrel::video
