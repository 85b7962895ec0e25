// Ownership of a libvpx encoder or decoder.
#pragma once

#include <vpx/vpx_codec.h>

#include <cstdint>

#include "video_coding/video_codec.h"

namespace kavrel::video {

/// Open from a successful vpx_codec_enc_init or vpx_codec_dec_init on Get() until Close.
class VpxContext {
 public:
  VpxContext() = default;
  VpxContext(const VpxContext&) = delete;
  VpxContext& operator=(const VpxContext&) = delete;
  ~VpxContext() { static_cast<void>(Close()); }  // Closing is best effort.

  vpx_codec_ctx_t* Get() { return &_context; }
  bool IsOpen() const { return _context.priv != nullptr; }
  bool LastCallFailed() const { return _context.err != VPX_CODEC_OK; }

  [[nodiscard]] int32_t Close() {
    const bool failed = IsOpen() && vpx_codec_destroy(&_context) != VPX_CODEC_OK;
    _context = {};
    return failed ? kVideoNoMemory : kVideoOk;
  }

 private:
  vpx_codec_ctx_t _context{};
};

}  // namespace kavrel::video
