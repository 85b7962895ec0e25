#include "video_coding/codec_database.h"

#include <algorithm>
#include <utility>

#include "video_coding/codecs/builtin_codecs.h"

namespace kavrel::video {
namespace {

constexpr uint32_t kMaxCores = 32;
constexpr uint32_t kMaxStartRateKbit = 1000000;
constexpr uint32_t kDefaultMaxPayloadBytes = 1440;
constexpr uint8_t kH263PayloadType = 34;  // RFC 3551, 6

bool IsValidSendCodec(const VideoCodec& settings) {
  return settings.payloadType != 0 &&
         (settings.Name() != "H263" || settings.payloadType == kH263PayloadType) &&
         settings.startRate <= kMaxStartRateKbit && settings.type != kVideoCodecNone;
}

}  // namespace

int32_t CodecDatabase::AppendEncoderVersions(char* buffer, uint32_t& remaining,
                                             uint32_t& position) {
  for (const VideoCodecType type : {kVideoCodecVP8, kVideoCodecI420}) {
    const int32_t length =
        CreateBuiltinEncoder(type)->Version(buffer + position, SaturateTo<int32_t>(remaining));
    if (length < 0) return length;
    remaining -= static_cast<uint32_t>(length);
    position += static_cast<uint32_t>(length);
  }
  return kVideoOk;
}

int32_t CodecDatabase::RegisterSendCodec(const VideoCodec& settings, uint32_t numberOfCores,
                                         uint32_t maxPayloadSize) {
  if (numberOfCores > kMaxCores || !IsValidSendCodec(settings)) return kVideoBadArgument;
  _send.numberOfCores = numberOfCores;
  _send.maxPayloadBytes = maxPayloadSize == 0 ? kDefaultMaxPayloadBytes : maxPayloadSize;
  _send.settings = settings;
  if (settings.maxRate == 0) {
    const uint64_t oneBitPerPixelKbit =
        uint64_t{settings.width} * settings.height * settings.maxFrameRate / 1000;
    _send.settings.maxRate = std::max(SaturateTo<uint32_t>(oneBitPerPixelKbit), settings.startRate);
  }
  return kVideoOk;
}

bool CodecDatabase::OpenEncoder(const VideoCodec& settings, EncodedFrameCallback& callback) {
  CloseEncoder();
  if (_send.external.encoder && settings.payloadType == _send.external.payloadType) {
    _send.encoder =
        std::make_unique<GenericEncoder>(*_send.external.encoder, _send.external.internalSource);
  } else if (auto builtin = CreateBuiltinEncoder(settings.type)) {
    _send.encoder = std::make_unique<GenericEncoder>(std::move(builtin));
  }
  callback.SetPayloadType(settings.payloadType);
  if (!_send.encoder ||
      _send.encoder->InitEncode(settings, static_cast<int32_t>(_send.numberOfCores),
                                _send.maxPayloadBytes) < 0 ||
      _send.encoder->RegisterEncodeCallback(callback) < 0) {
    CloseEncoder();
    return false;
  }
  _send.encoder->SetPeriodicKeyFrames(_send.periodicKeyFrames);
  return true;
}

void CodecDatabase::RegisterExternalEncoder(VideoEncoder& encoder, uint8_t payloadType,
                                            bool internalSource) {
  _send.external = {&encoder, payloadType, internalSource};
}

int32_t CodecDatabase::DeregisterExternalEncoder(uint8_t payloadType) {
  if (payloadType != _send.external.payloadType) return kVideoBadArgument;
  if (payloadType == _send.settings.payloadType) CloseEncoder();
  _send.external = {};
  return kVideoOk;
}

int32_t CodecDatabase::SetPeriodicKeyFrames(bool enable) {
  _send.periodicKeyFrames = enable;
  return _send.encoder ? _send.encoder->SetPeriodicKeyFrames(enable) : kVideoOk;
}

void CodecDatabase::ResetSendSide() {
  CloseEncoder();
  _send.periodicKeyFrames = false;
}

int32_t CodecDatabase::RegisterReceiveCodec(const VideoCodec& settings, int32_t numberOfCores,
                                            bool requireKeyFrame) {
  _trace.StateInfo("Codec: %.32s, Payload type %d, Height %d, Width %d, Bitrate %u, Framerate %d.",
                   settings.payloadName, settings.payloadType, settings.height, settings.width,
                   settings.startRate, settings.maxFrameRate);
  DeregisterReceiveCodec(settings.payloadType);
  if (settings.type == kVideoCodecNone) return kVideoBadArgument;
  _receive.codecs[settings.payloadType] = {settings, numberOfCores, requireKeyFrame};
  return kVideoOk;
}

void CodecDatabase::DeregisterReceiveCodec(uint8_t payloadType) {
  _receive.codecs.erase(payloadType);
  if (payloadType == _receive.settings.payloadType) CloseDecoder();
}

void CodecDatabase::RegisterExternalDecoder(VideoDecoder& decoder, uint8_t payloadType,
                                            bool internalRenderTiming) {
  DeregisterExternalDecoder(payloadType);
  _receive.externals[payloadType] = {&decoder, internalRenderTiming};
}

int32_t CodecDatabase::DeregisterExternalDecoder(uint8_t payloadType) {
  if (_receive.externals.erase(payloadType) == 0) return kVideoBadArgument;
  DeregisterReceiveCodec(payloadType);
  return kVideoOk;
}

void CodecDatabase::CloseDecoder() {
  _receive.decoder.reset();
  _receive.settings = {};
}

GenericDecoder* CodecDatabase::DecoderFor(uint8_t payloadType, DecodedFrameCallback& callback) {
  if (payloadType == 0 || payloadType == _receive.settings.payloadType) return Decoder();
  CloseDecoder();
  const auto entry = _receive.codecs.find(payloadType);
  if (entry == _receive.codecs.end()) {
    _trace.Error("Unknown payload type: %u", payloadType);
    return nullptr;
  }
  _receive.decoder = OpenDecoder(entry->second, callback);
  if (_receive.decoder) _receive.settings = entry->second.settings;
  return Decoder();
}

std::unique_ptr<GenericDecoder> CodecDatabase::OpenDecoder(const ReceiveCodecEntry& entry,
                                                           DecodedFrameCallback& callback) const {
  const VideoCodec& settings = entry.settings;
  std::unique_ptr<GenericDecoder> decoder;
  if (const auto external = _receive.externals.find(settings.payloadType);
      external != _receive.externals.end()) {
    decoder = std::make_unique<GenericDecoder>(_trace.Id(), *external->second.decoder);
  } else if (auto builtin = CreateBuiltinDecoder(settings.type)) {
    decoder = std::make_unique<GenericDecoder>(_trace.Id(), std::move(builtin));
  }
  if (!decoder || decoder->InitDecode(settings, entry.numberOfCores, entry.requireKeyFrame) < 0)
    return nullptr;
  if (settings.type == kVideoCodecMPEG4 && settings.mpeg4.configLength > 0) {
    decoder->SetCodecConfigParameters(
        settings.mpeg4.configBytes.data(),
        std::min<int32_t>(settings.mpeg4.configLength, Mpeg4Settings::kMaxConfigBytes));
  }
  return decoder->RegisterDecodeCompleteCallback(callback) < 0 ? nullptr : std::move(decoder);
}

std::unique_ptr<GenericDecoder> CodecDatabase::CloneDecoder(DecodedFrameCallback& callback) const {
  return _receive.decoder ? _receive.decoder->Copy(callback) : nullptr;
}

void CodecDatabase::AdoptDecoder(const GenericDecoder& source, DecodedFrameCallback& callback) {
  if (!_receive.decoder) return;  // closed since the source was cloned from it
  if (auto copy = source.Copy(callback)) _receive.decoder = std::move(copy);
}

bool CodecDatabase::UsesRenderTiming() const {
  const auto external = _receive.externals.find(_receive.settings.payloadType);
  return !_receive.decoder || !_receive.decoder->IsExternal() ||
         external == _receive.externals.end() || external->second.internalRenderTiming;
}

int32_t CodecDatabase::SetCodecConfigParameters(uint8_t payloadType, const uint8_t* buffer,
                                                int32_t length) {
  const auto entry = _receive.codecs.find(payloadType);
  if (entry == _receive.codecs.end()) return kVideoBadArgument;
  VideoCodec& settings = entry->second.settings;
  if (settings.type != kVideoCodecMPEG4) return kVideoError;
  if (length < 0 || std::cmp_greater(length, Mpeg4Settings::kMaxConfigBytes) ||
      (!buffer && length > 0))
    return kVideoBadArgument;

  std::copy_n(buffer, length, settings.mpeg4.configBytes.begin());
  settings.mpeg4.configLength = static_cast<uint8_t>(length);
  const bool inUse = _receive.decoder && payloadType == _receive.settings.payloadType;
  return inUse ? _receive.decoder->SetCodecConfigParameters(buffer, length) : kVideoOk;
}

}  // namespace kavrel::video
