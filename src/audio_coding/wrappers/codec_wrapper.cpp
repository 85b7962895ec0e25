#include "audio_coding/wrappers/codec_wrapper.h"

#include <algorithm>
#include <utility>

#include "audio_coding/acm_tesva.h"

namespace kavrel {

template <typename DecodeLockHolder>
class ACMCodecWrapper::Locks {
 public:
  [[nodiscard]] explicit Locks(ACMCodecWrapper& wrapper)
      : _codec(*wrapper._codecLock), _decode(*wrapper._decodeLock) {}

 private:
  ScopedExclusiveLock _codec;
  DecodeLockHolder _decode;
};

// Setting up the encoder.

int16_t ACMCodecWrapper::InitEncoder(ACMEncoderParams& params, bool force) {
  EncoderLocks locks(*this);
  return InitEncoderSafe(params, force);
}

int16_t ACMCodecWrapper::InitEncoderSafe(ACMEncoderParams& params, bool force) {
  const CodecInst& codec = params.codecInstant;
  int instanceRow = -1;
  if (ACMCodecDB::CodecNumber(codec, instanceRow) < 0) {
    return _trace.Fail("InitEncoderSafe: error, codec number negative");
  }
  if (instanceRow != _row) {
    return _trace.Fail(
        "InitEncoderSafe: current codec is not the same as the one given by codecParams");
  }
  if (!AcceptsNewEncoderParams(codec)) {
    return _trace.Fail("InitEncoderSafe: cannot change encoding parameters");
  }
  if (_encoderInitialized && !force) return 0;

  if (!_encoderCreated && InternalCreateEncoder() < 0) {
    _trace.Error("CreateEncoder: error in internal create encoder");
    return _trace.Fail("InitEncoderSafe: cannot create encoder");
  }
  _encoderCreated = true;

  if (std::exchange(_channels, codec.channels) != codec.channels) _input.Clear();
  _frameLength = codec.pacsize;
  _encoderInitialized = InternalInitEncoder(params) >= 0;
  if (!_encoderInitialized) return _trace.Fail("InitEncoderSafe: error in init encoder");
  _encoderParams = params;
  return SetVADSafe(params.enableDTX, params.enableVAD, params.vadMode);
}

int16_t ACMCodecWrapper::ResetEncoder() {
  EncoderLocks locks(*this);
  return ResetEncoderSafe();
}

int16_t ACMCodecWrapper::ResetEncoderSafe() {
  if (!_encoderInitialized) return 0;
  _input.Clear();
  if (ReinitEncoder() < 0) return _trace.Fail("ResetEncoderSafe: error in reset encoder");

  const bool dtx = _silence.DtxEnabled();
  const bool vad = _silence.VadEnabled();
  static_cast<void>(DisableDTX());  // Only a codec without DTX refuses, and it has none to stop.
  _silence.DisableVAD();
  return SetVADSafe(dtx, vad, _silence.VadMode());
}

void ACMCodecWrapper::ReleaseEncoder() {
  EncoderLocks locks(*this);
  _silence.DisableVAD();
  _silence.DisableDTX();
  DestroyEncoderInstance();
  _encoderCreated = _encoderInitialized = false;
}

int16_t ACMCodecWrapper::EncoderParams(ACMEncoderParams& params) {
  EncoderLocks locks(*this);
  params = _encoderInitialized ? _encoderParams : ACMEncoderParams{};
  if (!_encoderInitialized) return _trace.Fail("EncoderParamsSafe: error, encoder not initialized");
  AdjustReportedRate(params.codecInstant.rate);
  return 0;
}

int16_t ACMCodecWrapper::SetVAD(bool enableDTX, bool enableVAD, ACMVADMode mode) {
  EncoderLocks locks(*this);
  return SetVADSafe(enableDTX, enableVAD, mode);
}

int16_t ACMCodecWrapper::SetVADSafe(bool enableDTX, bool enableVAD, ACMVADMode mode) {
  if (!enableDTX) {
    static_cast<void>(DisableDTX());  // Only a codec without DTX refuses, and it has none to stop.
    if (enableVAD) return _silence.EnableVAD(mode);
    _silence.DisableVAD();
    return 0;
  }

  if (EnableDTX() < 0) return _trace.Fail("SetVADSafe: error in enable DTX");
  if (_silence.EnableVAD(mode) < 0) {
    if (!_silence.VadEnabled()) static_cast<void>(DisableDTX());  // It has just been enabled.
    return _trace.Fail("SetVADSafe: error in enable VAD");
  }
  return enableVAD ? 0 : 1;
}

int16_t ACMCodecWrapper::DisableDTX() {
  _silence.DisableDTX();
  return 0;
}

// Encoding.

int32_t ACMCodecWrapper::Add10MsData(uint32_t timestamp, const int16_t* data,
                                     uint16_t samplesPerChannel, uint8_t channels) {
  EncoderLocks locks(*this);
  if (samplesPerChannel != EncoderSampFreq() / 100 || channels != _channels) return -1;
  return Add10MsDataSafe(timestamp, {data, size_t{samplesPerChannel} * channels});
}

int32_t ACMCodecWrapper::Add10MsDataSafe(uint32_t timestamp, std::span<const int16_t> block) {
  if (std::exchange(_lastInputTimestamp, timestamp) == timestamp) {
    _trace.Debug("Adding 10ms with previous timestamp, %s",
                 _input.DropLastBlock() ? "overwriting the previous 10ms" : "this will sound bad");
  }
  return -_input.Append(timestamp, block);
}

void ACMCodecWrapper::DiscardInput() {
  ScopedExclusiveLock lock(*_codecLock);
  _input.Clear();
}

int ACMCodecWrapper::SamplesMissingForFrame() {
  ScopedSharedLock lock(*_codecLock);
  return std::max(_frameLength - _input.Buffered() / _channels, 0);
}

int16_t ACMCodecWrapper::Encode(uint8_t* bitstream, int16_t* lengthBytes, uint32_t* timestamp,
                                ACMEncodingType* type) {
  EncoderLocks locks(*this);
  *lengthBytes = 0;
  *timestamp = 0;
  *type = kEncodingNone;
  if (_input.Buffered() < _frameLength * _channels) return 0;
  if (!_encoderInitialized) {
    return _trace.Fail("EncodeSafe: error, basic coding sample block is negative");
  }

  const uint32_t frameTimestamp = _input.FirstTimestamp();
  const Encoded encoded = EncodeSafe(bitstream);
  _input.DropConsumed();
  if (encoded.length < 0) return -1;

  *lengthBytes = static_cast<int16_t>(encoded.length);
  *timestamp = frameTimestamp;
  *type = encoded.type;
  return *lengthBytes;
}

ACMCodecWrapper::Encoded ACMCodecWrapper::EncodeSafe(uint8_t* bitstream) {
  const auto frame = _input.Unconsumed().first(_frameLength * _channels);
  const auto verdict = _silence.RunVADAndDTX(frame, _channels, EncoderSampFreq(), bitstream);
  if (!verdict) return {-1};

  const bool noise = verdict->samplesAsNoise > 0;
  const bool withinPause = std::exchange(_previousFrameWasNoise, noise) && noise;
  const Encoded encoded =
      noise ? FinishNoiseFrame(*verdict) : EncodeSpeechFrame(bitstream, verdict->active);

  // The RTP sender is told that time has passed even when there is nothing to send.
  const bool nothingToSend = encoded.length == 0 && (withinPause || _input.Unconsumed().empty());
  return nothingToSend ? Encoded{1, kEncodingNone} : encoded;
}

ACMCodecWrapper::Encoded ACMCodecWrapper::FinishNoiseFrame(const SilenceCoder::Verdict& verdict) {
  _input.Consume(verdict.samplesAsNoise);
  switch (EncoderSampFreq()) {
    case 8000: return {verdict.sidBytes, kEncodingComfortNoise8kHz};
    case 16000: return {verdict.sidBytes, kEncodingComfortNoise16kHz};
    case 32000: return {verdict.sidBytes, kEncodingComfortNoise32kHz};
    default: return {_trace.Fail("EncodeSafe: Wrong sampling frequency for DTX.")};
  }
}

ACMCodecWrapper::Encoded ACMCodecWrapper::EncodeSpeechFrame(uint8_t* bitstream, bool active) {
  const int length = InternalEncode(bitstream);
  if (length < 0) return {_trace.Fail("EncodeSafe: error in internalEncode")};
  return {length, active ? kEncodingActiveSpeech : kEncodingPassiveSpeech};
}

// What only some encoders can do.

int16_t ACMCodecWrapper::ReplaceInternalDTX(bool replace) {
  EncoderLocks locks(*this);
  return ReplaceInternalDTXSafe(replace);
}

int16_t ACMCodecWrapper::IsInternalDTXReplaced(bool& replaced) {
  EncoderLocks locks(*this);
  replaced = IsInternalDTXReplacedSafe();
  return 0;
}

int16_t ACMCodecWrapper::SetBitRate(int32_t rateBps) {
  EncoderLocks locks(*this);
  return SetBitRateSafe(rateBps);
}

int16_t ACMCodecWrapper::SetBitRateSafe(int32_t rateBps) {
  if (rateBps == ACMCodecDB::Defaults(_row).rate) return 0;
  return _trace.Fail("SetBitRateSafe: rate value is not acceptable");
}

int16_t ACMCodecWrapper::ChangeEncoderRate(uint16_t) {
  return _trace.Fail(
      "It is asked for a change in smapling frequency while the current send-codec supports only "
      "one sampling rate.");
}

int16_t ACMCodecWrapper::SetReceivedBandwidthEstimate(int32_t rateBps) {
  EncoderLocks locks(*this);
  return SetReceivedBandwidthEstimateSafe(rateBps);
}

int16_t ACMCodecWrapper::GetRedundantPayload(uint8_t* payload, int16_t* lengthBytes) {
  EncoderLocks locks(*this);
  return GetRedundantPayloadSafe(payload, lengthBytes);
}

int16_t ACMCodecWrapper::ConfigXUNOBandwidthEstimator(uint8_t initFrameSizeMs, uint16_t initRateBps,
                                                      bool enforceFrameSize) {
  EncoderLocks locks(*this);
  return ConfigXUNOBandwidthEstimatorSafe(initFrameSizeMs, initRateBps, enforceFrameSize);
}

int16_t ACMCodecWrapper::ConfigXUNOBandwidthEstimatorSafe(uint8_t, uint16_t, bool) {
  return _trace.Fail(kTraceWarning,
                     "The send-codec is not xUNO, failed to config xUNO bandwidth estimator.");
}

int16_t ACMCodecWrapper::SetXUNOMaxPayloadSize(uint16_t bytes) {
  EncoderLocks locks(*this);
  return SetXUNOMaxPayloadSizeSafe(bytes);
}

int16_t ACMCodecWrapper::SetXUNOMaxPayloadSizeSafe(uint16_t) {
  return _trace.Fail(kTraceWarning,
                     "The send-codec is not xUNO, failed to set xUNO max payload-size.");
}

int16_t ACMCodecWrapper::SetXUNOMaxRate(uint32_t rateBps) {
  EncoderLocks locks(*this);
  return SetXUNOMaxRateSafe(rateBps);
}

int16_t ACMCodecWrapper::SetXUNOMaxRateSafe(uint32_t) {
  return _trace.Fail(kTraceWarning, "The send-codec is not xUNO, failed to set xUNO max rate.");
}

int16_t ACMCodecWrapper::REDPayloadXUNO(int32_t rateBps, int16_t bandwidthIndex, uint8_t* payload,
                                        int16_t* lengthBytes) {
  EncoderLocks locks(*this);
  return REDPayloadXUNOSafe(rateBps, bandwidthIndex, payload, lengthBytes);
}

int16_t ACMCodecWrapper::REDPayloadXUNOSafe(int32_t, int16_t, uint8_t*, int16_t*) {
  return _trace.Fail("Error: REDPayloadXUNO is an xUNO specific function");
}

// The decoder.

int16_t ACMCodecWrapper::InitDecoder(ACMEncoderParams& params, bool force) {
  DecoderLocks locks(*this);
  return InitDecoderSafe(params, force);
}

int16_t ACMCodecWrapper::InitDecoderSafe(ACMEncoderParams& params, bool force) {
  int instanceRow = -1;
  if (ACMCodecDB::ReceiverCodecNumber(params.codecInstant, instanceRow) < 0) {
    return _trace.Fail("InitDecoderSafe: error, invalid codec number");
  }
  if (instanceRow != _row) {
    return _trace.Fail(
        "InitDecoderSafe: current codec is not the same as the one given by codecParams");
  }
  if (_decoderInitialized && !force) return 0;

  if (!_decoderCreated && InternalCreateDecoder() < 0) {
    _trace.Error("CreateDecoder: error in internal create decoder");
    return _trace.Fail("InitDecoderSafe: cannot create decoder");
  }
  _decoderCreated = true;

  _decoderInitialized = InternalInitDecoder(params) >= 0;
  if (!_decoderInitialized) return _trace.Fail("InitDecoderSafe: cannot init decoder");
  StoreDecoderParamsSafe(params);
  return 0;
}

int16_t ACMCodecWrapper::ReinitDecoder(uint8_t payloadType) {
  DecoderLocks locks(*this);
  if (!_decoderInitialized) return 0;
  ACMEncoderParams params;
  // Another payload type leaves the record cleared, and the codec's defaults apply.
  static_cast<void>(DecoderParamsForPayload(params, payloadType));
  return InternalInitDecoder(params);
}

void ACMCodecWrapper::ReleaseDecoder() {
  DecoderLocks locks(*this);
  _decoderParams = {};
  DestroyDecoderInstance();
  _decoderCreated = _decoderInitialized = false;
}

bool ACMCodecWrapper::HasInitializedDecoder() {
  ScopedSharedLock lock(*_codecLock);
  return _decoderInitialized;
}

bool ACMCodecWrapper::DecoderParams(ACMEncoderParams& params, uint8_t payloadType) {
  ScopedSharedLock lock(*_codecLock);
  return DecoderParamsForPayload(params, payloadType);
}

bool ACMCodecWrapper::DecoderParamsForPayload(ACMEncoderParams& params, uint8_t payloadType) {
  const bool serves = _decoderInitialized && _decoderParams.codecInstant.pltype == payloadType;
  params = serves ? _decoderParams : ACMEncoderParams{};
  return serves;
}

void ACMCodecWrapper::StoreDecoderParams(const ACMEncoderParams& params) {
  ScopedExclusiveLock lock(*_codecLock);
  StoreDecoderParamsSafe(params);
}

int16_t ACMCodecWrapper::RegisterInTesva(ACMTesva* tesva, const CodecInst& codec) {
  ScopedExclusiveLock lock(*_codecLock);
  int instanceRow = -1;
  const int row = ACMCodecDB::ReceiverCodecNumber(codec, instanceRow);
  if (instanceRow != _row) return _trace.Fail("RegisterInTesva: error, failed to register");

  KavrelTesva_CodecDefinition definition{.codec = ACMCodecDB::TesvaDecoders()[row],
                                         .payloadType = static_cast<int16_t>(codec.pltype),
                                         .sampleRateHz = static_cast<int16_t>(codec.plfreq)};
  if (CodeDef(definition, codec) < 0) {
    return _trace.Fail("RegisterInTesva: error, failed to register");
  }
  if (tesva->AddCodec(&definition, _isMaster) < 0) {
    return _trace.Fail("RegisterInTesva: error, failed to add codec");
  }
  return 0;
}

void ACMCodecWrapper::SetMasterInstance(bool isMaster) {
  ScopedExclusiveLock lock(*_codecLock);
  _isMaster = isMaster;
}

int16_t ACMCodecWrapper::SelectDecoderRate(int row) {
  DecoderLocks locks(*this);
  return SelectDecoderRateSafe(row);
}

int32_t ACMCodecWrapper::GetDecoderBandwidthEstimate() {
  DecoderLocks locks(*this);
  return GetDecoderBandwidthEstimateSafe();
}

}  // namespace kavrel
