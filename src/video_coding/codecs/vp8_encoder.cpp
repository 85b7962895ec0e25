#include "video_coding/codecs/vp8_encoder.h"

#include <vpx/vp8cx.h>

#include <algorithm>
#include <random>

#include "platform/byte_io.h"
#include "platform/tick_counter.h"
#include "video_coding/codecs/builtin_codecs.h"

namespace kavrel::video {
namespace {

constexpr uint32_t kTicksPerSecond = kVideoTicksPerMs * 1000;
constexpr int kPictureIdModulus = 0x7FFF;
constexpr unsigned kStaticThreshold = 800;
constexpr unsigned kMinIntraPercent = 300;

bool AreValid(const VideoCodec& settings) {
  return settings.maxFrameRate > 0 &&
         (settings.maxRate == 0 || settings.maxRate >= settings.startRate) && settings.width > 0 &&
         settings.height > 0 && settings.width % 2 == 0 && settings.height % 2 == 0;
}

int CpuSpeed(VideoComplexity complexity) {
  switch (complexity) {
    case kComplexityHigh: return -5;
    case kComplexityHigher: return -4;
    case kComplexityMax: return -3;
    default: return -6;
  }
}

int16_t RandomPictureId() {
  std::minstd_rand generator(static_cast<uint32_t>(TickCounter::Now()));
  return static_cast<int16_t>(generator() % kPictureIdModulus);
}

/// From the frame tag (RFC 6386, 9.1), which does not count itself.
uint32_t FirstPartitionBytes(std::span<const uint8_t> frame) {
  ByteReader reader(frame);
  const uint32_t low = reader.U16Le();
  const uint32_t tag = low | uint32_t{reader.U8()} << 16;
  return std::min(tag >> 5, static_cast<uint32_t>(frame.size()));
}

}  // namespace

int32_t VP8Encoder::Version(char* version, int32_t length) const {
  return CopyVersionText("WebM/VP8 version 1.0.0\n", version, length);
}

int32_t VP8Encoder::InitEncode(const VideoCodec* settings, int32_t numberOfCores,
                               uint32_t /*maxPayloadSize*/) {
  if (!settings || !AreValid(*settings) || numberOfCores < 1) return kVideoBadArgument;
  if (const int32_t result = Release(); result < 0) return result;
  _settings = *settings;
  _frameRate = settings->maxFrameRate;
  _pictureId = RandomPictureId();
  if (!_encoded.buffer.Reserve(I420Length(settings->width, settings->height)))
    return kVideoNoMemory;
  return Configure(numberOfCores) ? StartStream() : kVideoError;
}

bool VP8Encoder::Configure(int32_t numberOfCores) {
  if (vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &_config, 0) != VPX_CODEC_OK) return false;
  _config.g_w = _settings.width;
  _config.g_h = _settings.height;
  // libvpx keeps the time base that it was opened with, so the frame rate shows in the durations.
  _config.g_timebase = {1, kTicksPerSecond};
  _config.g_error_resilient = 1;
  _config.g_lag_in_frames = 0;
  _config.g_threads = static_cast<unsigned>(numberOfCores);
  _config.g_pass = VPX_RC_ONE_PASS;
  _config.rc_target_bitrate = _settings.startRate;
  _config.rc_dropframe_thresh = 0;  // dropping is the module's business
  _config.rc_end_usage = VPX_CBR;
  _config.rc_resize_allowed = 0;
  _config.rc_min_quantizer = 4;
  _config.rc_max_quantizer = 56;
  _config.rc_undershoot_pct = 100;
  _config.rc_overshoot_pct = 15;
  _config.rc_buf_initial_sz = 500;  // ms, like the next two
  _config.rc_buf_optimal_sz = 600;
  _config.rc_buf_sz = 1000;
  _config.kf_mode = VPX_KF_AUTO;
  _config.kf_max_dist = 3000;
  return true;
}

int32_t VP8Encoder::StartStream() {
  _presentationTime = 0;
  if (vpx_codec_enc_init(_context.Get(), vpx_codec_vp8_cx(), &_config, 0) != VPX_CODEC_OK)
    return kVideoUninitialized;
  // A key frame may take half the buffer, expressed here in percent of an average frame.
  const unsigned maxIntraPercent =
      std::max(_config.rc_buf_optimal_sz / 2 * _settings.maxFrameRate / 10, kMinIntraPercent);
  vpx_codec_control(_context.Get(), VP8E_SET_STATIC_THRESHOLD, kStaticThreshold);
  vpx_codec_control(_context.Get(), VP8E_SET_CPUUSED, CpuSpeed(_settings.vp8.complexity));
  vpx_codec_control(_context.Get(), VP8E_SET_MAX_INTRA_BITRATE_PCT, maxIntraPercent);
  return kVideoOk;
}

int32_t VP8Encoder::Encode(const RawVideoImage& image,
                           const CodecSpecificInfo* /*codecSpecificInfo*/,
                           VideoFrameType frameType) {
  if (!_context.IsOpen() || !_callback) return kVideoUninitialized;
  if (image.width != _settings.width || image.height != _settings.height ||
      image.buffer.Length() < I420Length(image.width, image.height)) {
    return kVideoBadArgument;
  }
  // libvpx only reads the planes, although its image record cannot say so.
  vpx_image_t planes;
  vpx_img_wrap(&planes, VPX_IMG_FMT_I420, image.width, image.height, 1,
               const_cast<uint8_t*>(image.buffer.Bytes().data()));

  const bool forcedKey = frameType == VideoFrameType::kKey;
  const uint32_t duration = std::max(kTicksPerSecond / _frameRate, 1U);
  if (vpx_codec_encode(_context.Get(), &planes, _presentationTime, duration,
                       forcedKey ? VPX_EFLAG_FORCE_KF : 0, VPX_DL_REALTIME) != VPX_CODEC_OK) {
    return kVideoError;
  }
  _presentationTime += duration;

  vpx_codec_iter_t iterator = nullptr;
  const vpx_codec_cx_pkt_t* packet = vpx_codec_get_cx_data(_context.Get(), &iterator);
  if (!packet) return _context.Get()->err == VPX_CODEC_OK ? kVideoOk : kVideoError;
  return packet->kind == VPX_CODEC_CX_FRAME_PKT ? Deliver(*packet, image, forcedKey) : kVideoError;
}

int32_t VP8Encoder::Deliver(const vpx_codec_cx_pkt_t& packet, const RawVideoImage& source,
                            bool forcedKey) {
  const auto& frame = packet.data.frame;
  if (!_encoded.buffer.Assign(AsBytes(frame.buf, static_cast<int64_t>(frame.sz))))
    return kVideoNoMemory;
  _encoded.frameType = forcedKey || (frame.flags & VPX_FRAME_IS_KEY) != 0 ? VideoFrameType::kKey
                                                                          : VideoFrameType::kDelta;
  _encoded.encodedWidth = source.width;
  _encoded.encodedHeight = source.height;
  _encoded.timeStamp = source.timeStamp;

  if (!_encoded.buffer.Empty()) {
    const uint32_t firstBytes = FirstPartitionBytes(_encoded.buffer.Bytes());
    _partitions.VerifyAndAllocateFragmentationHeader(2);
    _partitions.fragmentationOffset = {0, firstBytes};
    _partitions.fragmentationLength = {firstBytes, _encoded.buffer.Length() - firstBytes};
    const CodecSpecificInfo info{kVideoCodecVP8, _pictureId,
                                 (frame.flags & VPX_FRAME_IS_DROPPABLE) != 0};
    _callback->Encoded(_encoded, &info, &_partitions);
  }
  _pictureId = static_cast<int16_t>((_pictureId + 1) % kPictureIdModulus);
  return kVideoOk;
}

int32_t VP8Encoder::SetRates(uint32_t newBitRateKbit, uint32_t frameRate) {
  if (!_context.IsOpen()) return kVideoUninitialized;
  if (_context.Get()->err != VPX_CODEC_OK) return kVideoError;
  if (frameRate == 0) return kVideoBadArgument;
  _frameRate = frameRate;
  _config.rc_target_bitrate =
      _settings.maxRate > 0 ? std::min(newBitRateKbit, _settings.maxRate) : newBitRateKbit;
  return vpx_codec_enc_config_set(_context.Get(), &_config) == VPX_CODEC_OK ? kVideoOk
                                                                            : kVideoError;
}

int32_t VP8Encoder::RegisterEncodeCompleteCallback(EncodeCompleteCallback* callback) {
  _callback = callback;
  return kVideoOk;
}

int32_t VP8Encoder::Reset() {
  if (!_context.IsOpen()) return kVideoUninitialized;
  return _context.Close() ? StartStream() : kVideoNoMemory;
}

int32_t VP8Encoder::Release() {
  _encoded.buffer.Free();
  return _context.Close() ? kVideoOk : kVideoNoMemory;
}

}  // namespace kavrel::video
