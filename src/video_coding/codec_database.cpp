/*
 * Keeps the registered codecs apart from the coders that are open, with separate state for sending
 * and receiving. On the send side, RegisterSendCodec only stores settings, and OpenEncoder later
 * builds the encoder from the settings it is given. On the receive side, codecs are registered by
 * payload type, and DecoderFor opens the matching decoder when a frame of that type arrives. An
 * external codec takes precedence over the built-in one for its payload type. Opening a coder
 * closes the previous one first, so a failure leaves none open.
 */
#include "video_coding/codec_database.h"

#include <algorithm>
#include <utility>

#include "platform/wrapping.h"
#include "video_coding/codecs/built_in_codecs.h"

namespace kavrel::video {
namespace {

constexpr uint32_t kMaxCores = 32;
constexpr uint32_t kMaxStartRateKbit = 1000000;
constexpr uint32_t kDefaultMaxPayloadSize = 1440;
constexpr uint8_t kH263PayloadType = 34;  // static, by RFC 3551

bool CanBeSent(const VideoCodec& settings) {
  // H263 is accepted only under its static payload type; other codecs may use any number but 0.
  if (settings.Name() == "H263" && settings.payloadType != kH263PayloadType) return false;
  return settings.payloadType != 0 && settings.startRate <= kMaxStartRateKbit &&
         settings.type != kVideoCodecNone;
}

// One bit for each pixel.
uint32_t DefaultMaxRate(const VideoCodec& settings) {
  const uint64_t pixelsPerSecond =
      uint64_t{settings.width} * settings.height * settings.maxFrameRate;
  // 640x480 at 30 frames gives 9216000 pixels a second, hence 9216 kbit/s. A higher start rate
  // wins, so the maximum is never below the start.
  return std::max(SaturateTo<uint32_t>(pixelsPerSecond / 1000), settings.startRate);
}

}  // namespace

int32_t CodecDatabase::AppendEncoderVersions(char* buffer, uint32_t& remaining,
                                             uint32_t& position) {
  for (uint8_t index = 0; index < kBuiltInCodecCount; ++index) {
    const int32_t length = CreateEncoder(DefaultSettings(index).type)
                               ->Version(buffer + position, SaturateTo<int32_t>(remaining));
    // An error ends the loop, but the texts written before it stay in the buffer and remain
    // counted in `position` and `remaining`.
    if (length < 0) return length;
    remaining -= static_cast<uint32_t>(length);
    position += static_cast<uint32_t>(length);
  }
  return kVideoOk;
}

int32_t CodecDatabase::RegisterSendCodec(const VideoCodec& settings, uint32_t numberOfCores,
                                         uint32_t maxPayloadSize) {
  // Checked before anything is stored, so a refused codec leaves the earlier settings intact.
  if (numberOfCores > kMaxCores || !CanBeSent(settings)) return kVideoBadArgument;
  _send.numberOfCores = numberOfCores;
  _send.maxPayloadSize = maxPayloadSize != 0 ? maxPayloadSize : kDefaultMaxPayloadSize;
  _send.settings = settings;
  if (settings.maxRate == 0) _send.settings.maxRate = DefaultMaxRate(settings);
  return kVideoOk;
}

GenericEncoder* CodecDatabase::OpenEncoder(const VideoCodec& settings,
                                           EncodedFrameCallback& callback) {
  // First, because the old and the new one may drive the same external codec.
  _send.encoder.reset();
  callback.SetPayloadType(settings.payloadType);
  std::unique_ptr<GenericEncoder> encoder = NewEncoder(settings);
  const auto cores = static_cast<int32_t>(_send.numberOfCores);
  // The new encoder is still local here, so any failing step destroys it and Encoder() stays null.
  if (!encoder || encoder->InitEncode(settings, cores, _send.maxPayloadSize) < 0 ||
      encoder->RegisterEncodeCallback(callback) < 0) {
    return nullptr;
  }
  // An encoder without periodic key frames refuses the setting and keeps its own.
  static_cast<void>(encoder->SetPeriodicKeyFrames(_send.periodicKeyFrames));
  _send.encoder = std::move(encoder);
  return Encoder();
}

std::unique_ptr<GenericEncoder> CodecDatabase::NewEncoder(const VideoCodec& settings) const {
  const ExternalEncoder& external = _send.external;
  if (external.encoder && external.payloadType == settings.payloadType) {
    // Passed by reference, as the application keeps ownership. The external encoder must therefore
    // outlive its registration and the wrapper opened on it.
    return std::make_unique<GenericEncoder>(*external.encoder, external.internalSource);
  }
  std::unique_ptr<VideoEncoder> builtIn = CreateEncoder(settings.type);
  return builtIn ? std::make_unique<GenericEncoder>(std::move(builtIn)) : nullptr;
}

int32_t CodecDatabase::SendCodec(VideoCodec& settings) const {
  _trace.ApiCall("SendCodec");
  // Stored settings are reported only while an encoder is open, so registering alone is not
  // enough.
  if (!_send.encoder) return kVideoUninitialized;
  settings = _send.settings;
  return kVideoOk;
}

VideoCodecType CodecDatabase::SendCodec() const {
  _trace.ApiCall("SendCodec type");
  return _send.encoder ? _send.settings.type : kVideoCodecNone;
}

void CodecDatabase::RegisterExternalEncoder(VideoEncoder& encoder, uint8_t payloadType,
                                            bool internalSource) {
  // There is one slot, so a second registration replaces the first. An encoder that is already
  // open is not exchanged until the next OpenEncoder.
  _send.external = {&encoder, payloadType, internalSource};
}

int32_t CodecDatabase::DeregisterExternalEncoder(uint8_t payloadType) {
  if (payloadType != _send.external.payloadType) return kVideoBadArgument;
  // The open encoder may be a wrapper around the external one, so it is closed before the
  // application is told that the registration has ended.
  if (payloadType == _send.settings.payloadType) {
    _send.encoder.reset();
    _send.settings = {};
  }
  _send.external = {};
  return kVideoOk;
}

int32_t CodecDatabase::SetPeriodicKeyFrames(bool enable) {
  // Remembered even with no encoder open, because OpenEncoder applies it to each one it creates.
  _send.periodicKeyFrames = enable;
  return _send.encoder ? _send.encoder->SetPeriodicKeyFrames(enable) : kVideoOk;
}

void CodecDatabase::ResetSendSide() {
  // The stored settings and the external registration survive; only the encoder and the key frame
  // choice are dropped.
  _send.encoder.reset();
  _send.periodicKeyFrames = false;
}

int32_t CodecDatabase::RegisterReceiveCodec(const VideoCodec& settings, int32_t numberOfCores,
                                            bool requireKeyFrame) {
  const std::string_view name = settings.Name();
  _trace.StateInfo("Codec: %.*s, Payload type %d, Height %d, Width %d, Bitrate %u, Framerate %d.",
                   static_cast<int>(name.size()), name.data(), settings.payloadType,
                   settings.height, settings.width, settings.startRate, settings.maxFrameRate);
  // The old entry must go first, because emplace would leave an existing one unchanged. It goes
  // even if the new settings are then refused, so registering kVideoCodecNone amounts to removing
  // the payload type.
  DeregisterReceiveCodec(settings.payloadType);
  if (settings.type == kVideoCodecNone) return kVideoBadArgument;
  _receive.codecs.emplace(settings.payloadType,
                          ReceiveCodecEntry{settings, numberOfCores, requireKeyFrame});
  return kVideoOk;
}

// The decoder stays open, but the next frame replaces it.
void CodecDatabase::DeregisterReceiveCodec(uint8_t payloadType) {
  if (_receive.codecs.erase(payloadType) > 0 && _receive.settings.payloadType == payloadType) {
    _receive.settings = {};
    _receive.renderTiming = true;
  }
}

void CodecDatabase::RegisterExternalDecoder(VideoDecoder& decoder, uint8_t payloadType,
                                            bool internalRenderTiming) {
  // Replacing an external decoder also drops the receive codec of that payload type, which must
  // then be registered again.
  static_cast<void>(DeregisterExternalDecoder(payloadType));  // There may be none to replace.
  _receive.externals.emplace(payloadType, ExternalDecoder{&decoder, internalRenderTiming});
}

int32_t CodecDatabase::DeregisterExternalDecoder(uint8_t payloadType) {
  if (_receive.externals.erase(payloadType) == 0) return kVideoBadArgument;
  // Tests decoderPayloadType and not the settings, since those may have been cleared while the
  // decoder stayed open. It would otherwise go on using an external decoder that the application
  // has withdrawn.
  if (_receive.decoderPayloadType == payloadType) CloseDecoder();
  DeregisterReceiveCodec(payloadType);
  return kVideoOk;
}

int32_t CodecDatabase::SetCodecConfigParameters(uint8_t payloadType, const uint8_t* buffer,
                                                int32_t length) {
  const auto entry = _receive.codecs.find(payloadType);
  if (entry == _receive.codecs.end()) return kVideoBadArgument;
  VideoCodec& settings = entry->second.settings;
  if (settings.type != kVideoCodecMPEG4) return kVideoError;
  // std::cmp_greater compares by value across signed and unsigned types. A null buffer is accepted
  // only with length 0, which clears the configuration.
  if (length < 0 || std::cmp_greater(length, Mpeg4Settings::kMaxConfigBytes) ||
      (!buffer && length > 0)) {
    return kVideoBadArgument;
  }
  std::copy_n(buffer, length, settings.mpeg4.configBytes.begin());
  settings.mpeg4.configLength = static_cast<uint8_t>(length);
  // The registered entry is updated in any case, so a decoder opened later gets the configuration
  // from DecoderFor. One already open for this type has to be told directly.
  const bool inUse = _receive.decoder && _receive.settings.payloadType == payloadType;
  return inUse ? _receive.decoder->SetCodecConfigParameters(settings.mpeg4) : kVideoOk;
}

GenericDecoder* CodecDatabase::DecoderFor(uint8_t payloadType, DecodedFrameCallback& callback) {
  // Payload type 0 means whatever decoder is open, so the result is null if there is none.
  if (payloadType == 0 || payloadType == _receive.settings.payloadType) return Decoder();
  // Closed before the lookup, as the old and the new one may wrap the same external decoder. If a
  // later step fails, the settings are already cleared, and the next frame of this type tries
  // again.
  CloseDecoder();
  const auto found = _receive.codecs.find(payloadType);
  if (found == _receive.codecs.end()) {
    _trace.Error("Unknown payload type: %u", payloadType);
    return nullptr;
  }

  const auto& [settings, numberOfCores, requireKeyFrame] = found->second;
  std::unique_ptr<GenericDecoder> decoder = NewDecoder(settings);
  if (!decoder || decoder->InitDecode(settings, numberOfCores, requireKeyFrame) < 0) return nullptr;
  if (settings.type == kVideoCodecMPEG4 && settings.mpeg4.configLength > 0) {
    // A decoder that takes no configuration decodes without it.
    static_cast<void>(decoder->SetCodecConfigParameters(settings.mpeg4));
  }
  if (decoder->RegisterDecodeCompleteCallback(callback) < 0) return nullptr;

  const auto external = _receive.externals.find(payloadType);
  // Built-in decoders count as using render timing; an external one decides by the flag given at
  // its registration.
  _receive.renderTiming =
      external == _receive.externals.end() || external->second.internalRenderTiming;
  // Stored only after every required step has succeeded, so the decoder, its payload type and its
  // settings change together.
  _receive.decoder = std::move(decoder);
  _receive.decoderPayloadType = payloadType;
  _receive.settings = settings;
  return Decoder();
}

std::unique_ptr<GenericDecoder> CodecDatabase::NewDecoder(const VideoCodec& settings) const {
  const auto external = _receive.externals.find(settings.payloadType);
  // Looked up by payload type alone, so an external decoder is used whatever codec type the
  // settings name.
  if (external != _receive.externals.end()) {
    return std::make_unique<GenericDecoder>(*external->second.decoder, _trace.Id());
  }
  std::unique_ptr<VideoDecoder> builtIn = CreateDecoder(settings.type);
  return builtIn ? std::make_unique<GenericDecoder>(std::move(builtIn), _trace.Id()) : nullptr;
}

void CodecDatabase::CloseDecoder() {
  _receive.decoder.reset();
  _receive.decoderPayloadType = 0;
  _receive.settings = {};
  _receive.renderTiming = true;
}

std::unique_ptr<GenericDecoder> CodecDatabase::CloneDecoder(DecodedFrameCallback& callback) const {
  return _receive.decoder ? _receive.decoder->Clone(callback) : nullptr;
}

void CodecDatabase::AdoptDecoder(GenericDecoder& source, DecodedFrameCallback& callback) {
  // If no copy can be made, the present decoder stays. The payload type, settings and render
  // timing are left as they were in either case.
  if (std::unique_ptr<GenericDecoder> copy = source.Clone(callback)) {
    _receive.decoder = std::move(copy);
  }
}

int32_t CodecDatabase::ReceiveCodec(VideoCodec& settings) const {
  // Registration does not open a decoder, so this is the answer until DecoderFor has succeeded or
  // AdoptDecoder has brought one in.
  if (!_receive.decoder) return kVideoNoFrameDecoded;
  settings = _receive.settings;
  return kVideoOk;
}

VideoCodecType CodecDatabase::ReceiveCodec() const {
  return _receive.decoder ? _receive.settings.type : kVideoCodecNone;
}

}  // namespace kavrel::video
