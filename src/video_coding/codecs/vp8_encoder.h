// VP8 (RFC 6386) encoding through libvpx, set up for real time: one pass, constant bit rate, no
// lag.
#pragma once

#include <vpx/vpx_encoder.h>

#include <cstdint>

#include "video_coding/codecs/vpx_context.h"
#include "video_coding/video_codec_interface.h"

namespace kavrel::video {

class VP8Encoder final : public VideoEncoder {
 public:
  int32_t Version(char* version, int32_t length) const override;
  /// Width and height must be even.
  int32_t InitEncode(const VideoCodec* settings, int32_t numberOfCores,
                     uint32_t maxPayloadSize) override;
  /// The picture must have the size of the settings.
  int32_t Encode(const RawVideoImage& image, const CodecSpecificInfo* codecSpecificInfo,
                 VideoFrameType frameType) override;
  int32_t RegisterEncodeCompleteCallback(EncodeCompleteCallback* callback) override;
  int32_t Release() override;
  int32_t Reset() override;
  int32_t SetPacketLoss(uint32_t /*packetLoss*/) override { return kVideoOk; }
  int32_t SetRates(uint32_t newBitRateKbit, uint32_t frameRate) override;

 private:
  bool Configure(int32_t numberOfCores);
  int32_t StartStream();
  int32_t Deliver(const vpx_codec_cx_pkt_t& packet, const RawVideoImage& source, bool forcedKey);

  VpxContext _context;
  vpx_codec_enc_cfg_t _config{};
  VideoCodec _settings;
  uint32_t _frameRate = 0;
  int64_t _presentationTime = 0;  // 90 kHz
  int16_t _pictureId = 0;
  EncodedVideoImage _encoded;
  FragmentationInfo _partitions;
  EncodeCompleteCallback* _callback = nullptr;
};

}  // namespace kavrel::video
