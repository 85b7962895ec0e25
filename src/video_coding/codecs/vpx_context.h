// Ownership of a libvpx encoder or decoder.
#pragma once

#include <vpx/vpx_codec.h>

namespace kavrel::video {

/// Open once vpx_codec_enc_init or vpx_codec_dec_init has succeeded on it.
class VpxContext {
 public:
  VpxContext() = default;
  VpxContext(const VpxContext&) = delete;
  VpxContext& operator=(const VpxContext&) = delete;
  ~VpxContext() { Close(); }

  vpx_codec_ctx_t* Get() { return &_context; }
  bool IsOpen() const { return _context.priv != nullptr; }

  bool Close() {
    const bool closed = !IsOpen() || vpx_codec_destroy(&_context) == VPX_CODEC_OK;
    _context = {};
    return closed;
  }

 private:
  vpx_codec_ctx_t _context{};
};

}  // namespace kavrel::video
