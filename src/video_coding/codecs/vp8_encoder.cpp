/*
 * Encodes raw I420 pictures to VP8 through libvpx, synchronously on the caller's thread.
 * InitEncode checks the settings and stores the configuration, speed and rates in members, from
 * which OpenContext builds the libvpx context; Reset can therefore reopen it without new settings.
 * Encode hands a picture to libvpx and passes the resulting packet to Deliver, which copies and
 * labels it, describes its partitions and calls the registered callback. SetRates changes the
 * stored configuration as well as the running context, so new rates outlast a Reset.
 */
#include "video_coding/codecs/vp8_encoder.h"

#include <vpx/vp8cx.h>

#include <algorithm>
#include <random>

#include "platform/tick_counter.h"

namespace kavrel::video {
namespace {

// libvpx keeps the time base that it was opened with and learns the frame rate from the frames'
// durations, so the time base has to be fine enough for any later rate.
constexpr int kTicksPerSecond = 1000 * kVideoTicksPerMs;
// Ids run from 0 to 32,766 and so stay non-negative in the int16_t of CodecSpecificInfo.
// VP8Decoder passes on only ids that are not negative.
constexpr uint16_t kPictureIdModulus = 0x7FFF;
// Shared by the rate control buffer and the key frame limit, which is derived from it.
constexpr unsigned kOptimalBufferMs = 600;
constexpr unsigned kStaticThreshold = 800;
constexpr uint32_t kMinIntraRatePercent = 300;
constexpr size_t kFrameTagBytes = 3;

// Sizes must be even because I420 halves the chroma planes in both directions. A maximum rate of 0
// means no cap, so it is exempt from the comparison with the start rate.
bool AreValid(const VideoCodec& settings) {
  const auto isEvenSize = [](uint16_t pixels) { return pixels > 0 && pixels % 2 == 0; };
  return settings.maxFrameRate > 0 && isEvenSize(settings.width) && isEvenSize(settings.height) &&
         (settings.maxRate == 0 || settings.maxRate >= settings.startRate);
}

void Configure(vpx_codec_enc_cfg_t& config, const VideoCodec& settings, int32_t cores) {
  config.g_w = settings.width;
  config.g_h = settings.height;
  config.g_timebase = {1, kTicksPerSecond};
  config.g_error_resilient = VPX_ERROR_RESILIENT_DEFAULT;
  // With no lookahead, libvpx does not hold pictures back, which lets Encode fetch the packet for
  // a picture right after submitting it.
  config.g_lag_in_frames = 0;
  config.g_threads = static_cast<unsigned>(cores);
  config.g_pass = VPX_RC_ONE_PASS;
  config.rc_target_bitrate = settings.startRate;
  config.rc_end_usage = VPX_CBR;
  config.rc_dropframe_thresh = 0;  // the module's own dropper does that
  config.rc_resize_allowed = 0;
  config.rc_min_quantizer = 4;
  config.rc_max_quantizer = 56;
  config.rc_undershoot_pct = 100;
  config.rc_overshoot_pct = 15;
  // The three buffer sizes are in milliseconds of stream at the target rate, not in bytes.
  config.rc_buf_initial_sz = 500;
  config.rc_buf_optimal_sz = kOptimalBufferMs;
  config.rc_buf_sz = 1000;
  config.kf_mode = VPX_KF_AUTO;
  config.kf_max_dist = 3000;
}

// A larger absolute value trades quality for speed, so the default case is the fastest and
// kComplexityMax the slowest of these.
int CpuSpeed(VideoComplexity complexity) {
  switch (complexity) {
    case kComplexityHigh: return -5;
    case kComplexityHigher: return -4;
    case kComplexityMax: return -3;
    default: return -6;
  }
}

// A key frame may fill half of the optimal buffer. The unit is percent of an average frame.
uint32_t MaxIntraRatePercent(uint32_t frameRate) {
  // At 30 frames per second, 300 ms hold 9 average frames: 600 / 2 * 30 / 10 = 900 percent. At 5
  // frames per second the formula gives 150, and the minimum raises it to 300.
  return std::max(kOptimalBufferMs / 2 * frameRate / 10, kMinIntraRatePercent);
}

uint16_t RandomPictureId() {
  // The clock as seed makes the starting id vary between sessions.
  std::minstd_rand random(static_cast<uint32_t>(TickCounter::Now()));
  return static_cast<uint16_t>(random() % kPictureIdModulus);
}

// RFC 6386, 9.1: the top 19 bits of the little-endian frame tag.
uint32_t FirstPartitionLength(std::span<const uint8_t> frame) {
  if (frame.size() < kFrameTagBytes) return 0;
  // Three bits come from the first byte, eight from each of the others. The bytes 0x50, 0x01, 0x00
  // give 2 + 8 + 0 = 10.
  return static_cast<uint32_t>(frame[0] >> 5 | frame[1] << 3 | frame[2] << 11);
}

}  // namespace

int32_t VP8Encoder::InitEncode(const VideoCodec* settings, int32_t numberOfCores, uint32_t) {
  // Checked before Release, so bad arguments leave a running encoder as it was.
  if (!settings || !AreValid(*settings) || numberOfCores < 1) return kVideoBadArgument;
  if (const int32_t result = Release(); result < 0) return result;
  if (!_image.buffer.Reserve(I420Length(settings->width, settings->height))) return kVideoNoMemory;
  if (vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &_config, 0) != VPX_CODEC_OK) {
    return kVideoError;
  }
  Configure(_config, *settings, numberOfCores);
  _cpuSpeed = CpuSpeed(settings->vp8.complexity);
  _maxIntraRatePercent = MaxIntraRatePercent(settings->maxFrameRate);
  _maxRateKbit = settings->maxRate;
  _frameRate = settings->maxFrameRate;
  // Chosen here and not in OpenContext, so the numbering continues across a Reset.
  _pictureId = RandomPictureId();
  return OpenContext();
}

int32_t VP8Encoder::OpenContext() {
  // A new context starts with no earlier timestamps, so the clock restarts with it.
  _presentationTicks = 0;
  vpx_codec_ctx_t* const context = _context.Get();
  if (vpx_codec_enc_init(context, vpx_codec_vp8_cx(), &_config, 0) != VPX_CODEC_OK) {
    return kVideoUninitialized;
  }
  vpx_codec_control(context, VP8E_SET_STATIC_THRESHOLD, kStaticThreshold);
  vpx_codec_control(context, VP8E_SET_CPUUSED, _cpuSpeed);
  vpx_codec_control(context, VP8E_SET_MAX_INTRA_BITRATE_PCT, _maxIntraRatePercent);
  return kVideoOk;
}

int32_t VP8Encoder::Encode(const RawVideoImage& input, const CodecSpecificInfo*,
                           VideoFrameType frameType) {
  if (!_context.IsOpen() || !_callback.IsSet()) return kVideoUninitialized;
  // The picture must have the configured size, as resizing takes a new InitEncode. Extra bytes
  // after the picture are ignored.
  if (input.width != _config.g_w || input.height != _config.g_h ||
      input.buffer.Length() < I420Length(input.width, input.height)) {
    return kVideoBadArgument;
  }

  // libvpx reads the caller's planes in place and does not write to them.
  vpx_image_t picture;
  // The alignment of 1 describes planes packed without padding. The wrapper allocates no pixels,
  // so there is nothing to free.
  if (!vpx_img_wrap(&picture, VPX_IMG_FMT_I420, input.width, input.height, 1,
                    const_cast<uint8_t*>(input.buffer.Bytes().data()))) {
    return kVideoError;
  }
  const bool keyRequested = frameType == VideoFrameType::kKey;
  // _frameRate is never 0 here, since AreValid and SetRates both refuse that. The lower bound of 1
  // keeps very high rates from rounding the duration down to 0.
  const uint32_t durationTicks = std::max(kTicksPerSecond / _frameRate, 1u);
  if (vpx_codec_encode(_context.Get(), &picture, _presentationTicks, durationTicks,
                       keyRequested ? VPX_EFLAG_FORCE_KF : 0, VPX_DL_REALTIME) != VPX_CODEC_OK) {
    return kVideoError;
  }
  // The encoder's time comes from these durations and not from input.timeStamp, so it rises even
  // if the caller's stamps repeat. A picture that libvpx refused does not advance it.
  _presentationTicks += durationTicks;

  vpx_codec_iter_t iterator = nullptr;
  const vpx_codec_cx_pkt_t* const packet = vpx_codec_get_cx_data(_context.Get(), &iterator);
  // No packet without an error is a success for which the callback is not called.
  if (!packet) return _context.LastCallFailed() ? kVideoError : kVideoOk;
  if (packet->kind != VPX_CODEC_CX_FRAME_PKT) return kVideoError;
  return Deliver(*packet, input.timeStamp, keyRequested);
}

int32_t VP8Encoder::Deliver(const vpx_codec_cx_pkt_t& packet, uint32_t timeStamp,
                            bool keyRequested) {
  const auto& frame = packet.data.frame;
  // The packet's memory belongs to libvpx and lasts only until the next call on the context, hence
  // the copy.
  if (!_image.buffer.Assign({static_cast<const uint8_t*>(frame.buf), frame.sz})) {
    return kVideoNoMemory;
  }
  const bool key = keyRequested || (frame.flags & VPX_FRAME_IS_KEY) != 0;
  _image.frameType = key ? VideoFrameType::kKey : VideoFrameType::kDelta;
  _image.encodedWidth = _config.g_w;
  _image.encodedHeight = _config.g_h;
  _image.timeStamp = timeStamp;

  const CodecSpecificInfo info = {.codecType = kVideoCodecVP8,
                                  .pictureId = static_cast<int16_t>(_pictureId),
                                  .nonReference = (frame.flags & VPX_FRAME_IS_DROPPABLE) != 0};
  // Advanced after info has taken the current id; 32,766 is followed by 0.
  _pictureId = (_pictureId + 1) % kPictureIdModulus;
  if (!_image.buffer.Empty()) {
    DescribePartitions(_image.buffer.Bytes());
    _callback.Call([&](EncodeCompleteCallback& output) {
      static_cast<void>(output.Encoded(_image, &info, &_partitions));  // Delivery is the caller's.
    });
  }
  return kVideoOk;
}

// The first part is as long as the first partition but starts at the frame header, so it ends a
// few bytes before the partition does. The parts only suggest where to cut packets.
void VP8Encoder::DescribePartitions(std::span<const uint8_t> frame) {
  const auto length = static_cast<uint32_t>(frame.size());
  // The limit keeps a declared length beyond the frame's end from wrapping the subtraction below.
  // A 100-byte frame that declares 10 gives offsets 0 and 10 with lengths 10 and 90; one under 3
  // bytes gets an empty first part.
  const uint32_t first = std::min(FirstPartitionLength(frame), length);
  _partitions.VerifyAndAllocateFragmentationHeader(2);
  _partitions.fragmentationOffset = {0, first};
  _partitions.fragmentationLength = {first, length - first};
}

int32_t VP8Encoder::Release() {
  _image.buffer.Free();
  return _context.Close();
}

int32_t VP8Encoder::Reset() {
  if (!_context.IsOpen()) return kVideoUninitialized;
  // Closes just the context, not through Release, so the output buffer stays reserved for the
  // frames that follow.
  if (const int32_t result = _context.Close(); result < 0) return result;
  return OpenContext();
}

int32_t VP8Encoder::SetRates(uint32_t newBitRateKbit, uint32_t frameRate) {
  if (!_context.IsOpen()) return kVideoUninitialized;
  if (_context.LastCallFailed()) return kVideoError;
  if (frameRate == 0) return kVideoBadArgument;
  // With a cap of 500, a request for 800 becomes 500; with a cap of 0 it stays 800.
  _config.rc_target_bitrate =
      _maxRateKbit > 0 ? std::min(newBitRateKbit, _maxRateKbit) : newBitRateKbit;
  // Takes effect through the duration of the next picture, as the time base stays fixed.
  _frameRate = frameRate;
  const bool applied = vpx_codec_enc_config_set(_context.Get(), &_config) == VPX_CODEC_OK;
  return applied ? kVideoOk : kVideoError;
}

}  // namespace kavrel::video
