// The VP8 encoder (RFC 6386): libvpx set up for real time, a constant rate and a lossy channel.
#pragma once

#include <vpx/vpx_encoder.h>

#include <cstdint>
#include <span>

#include "video_coding/codecs/codec_base.h"
#include "video_coding/codecs/vpx_context.h"

namespace kavrel::video {

class VP8Encoder final : public EncoderBase {
 public:
  VP8Encoder() : EncoderBase("WebM/VP8 version 1.0.0\n") {}

  /// Width and height must be even.
  [[nodiscard]] int32_t InitEncode(const VideoCodec* settings, int32_t numberOfCores,
                                   uint32_t maxPayloadSize) override;
  /// The picture must have the size of the settings.
  [[nodiscard]] int32_t Encode(const RawVideoImage& input,
                               const CodecSpecificInfo* codecSpecificInfo,
                               VideoFrameType frameType) override;
  [[nodiscard]] int32_t Release() override;
  [[nodiscard]] int32_t Reset() override;
  [[nodiscard]] int32_t SetRates(uint32_t newBitRateKbit, uint32_t frameRate) override;

 private:
  [[nodiscard]] int32_t OpenContext();
  [[nodiscard]] int32_t Deliver(const vpx_codec_cx_pkt_t& packet, uint32_t timeStamp,
                                bool keyRequested);
  void DescribePartitions(std::span<const uint8_t> frame);

  VpxContext _context;
  vpx_codec_enc_cfg_t _config{};
  int _cpuSpeed = 0;
  uint32_t _maxIntraRatePercent = 0;
  uint32_t _maxRateKbit = 0;  ///< 0 for no limit
  uint32_t _frameRate = 0;
  vpx_codec_pts_t _presentationTicks = 0;
  uint16_t _pictureId = 0;
  FragmentationInfo _partitions;
};

}  // namespace kavrel::video
