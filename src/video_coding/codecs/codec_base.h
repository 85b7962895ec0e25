// What the built-in encoders, and the built-in decoders, have in common.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/callback_slot.h"
#include "video_coding/codec_interface.h"

namespace kavrel::video {

class EncoderBase : public VideoEncoder {
 public:
  [[nodiscard]] int32_t Version(char* version, int32_t length) const final {
    if (!version || std::cmp_less(length, _version.size())) return kVideoBadArgument;
    const size_t written = _version.copy(version, _version.size());
    if (std::cmp_less(written, length)) version[written] = '\0';
    return static_cast<int32_t>(written);
  }

  [[nodiscard]] int32_t RegisterEncodeCompleteCallback(EncodeCompleteCallback* callback) final {
    _callback.Set(callback);
    return kVideoOk;
  }

  [[nodiscard]] int32_t SetPacketLoss(uint32_t /*packetLoss*/) final { return kVideoOk; }

 protected:
  explicit EncoderBase(std::string_view version) : _version(version) {}

  /// Called from inside Encode, on its caller's thread.
  CallbackSlot<EncodeCompleteCallback> _callback;
  EncodedVideoImage _image;

 private:
  const std::string_view _version;
};

class DecoderBase : public VideoDecoder {
 public:
  [[nodiscard]] int32_t RegisterDecodeCompleteCallback(DecodeCompleteCallback* callback) final {
    _callback.Set(callback);
    return kVideoOk;
  }

 protected:
  /// Called from inside Decode, on its caller's thread.
  CallbackSlot<DecodeCompleteCallback> _callback;
  RawVideoImage _image;
};

}  // namespace kavrel::video
