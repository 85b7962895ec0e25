// The module's send path: the choice of codec, the input, and the payloads.
#include <array>

#include "audio_coding/channel_mixing.h"
#include "audio_coding/module_impl.h"

namespace kavrel {
namespace {

using BlockStorage = std::array<int16_t, 2 * ACMResampler::kMaxSamplesPerChannel>;

}  // namespace

// Converts 10 ms blocks of input to the send codec's channels and rate, encodes them and hands the
// payloads to the callbacks. RegisterSendCodec has to choose an encoder first; then Add10MsData
// fills it, and Process draws a payload from it, labels it, pairs it with redundant data if FEC is
// on, and delivers it. The encoder, its parameters, the clocks and the redundancy state are kept
// in _send under the module lock. Process gives that lock up before Deliver, so no callback runs
// under it.
bool AudioCodingModuleImpl::HasSendCodec(const char* caller) const {
  if (!_send.encoder) _trace.Error("%s failed: No send codec is registered.", caller);
  return _send.encoder != nullptr;
}

// Runs the action on the current encoder, or returns -1 after tracing the caller's name. One lock
// covers the check and the action, so InitializeSender cannot take the encoder away in between.
template <typename Action>
int32_t AudioCodingModuleImpl::WithEncoder(const char* caller, Action action) {
  ScopedLock lock(*_lock);
  return HasSendCodec(caller) ? action(*_send.encoder) : -1;
}

// The send codec.

int32_t AudioCodingModuleImpl::InitializeSender() {
  _trace.ModuleCall("InitializeSender()");
  ScopedLock lock(*_lock);
  _send.encoder = nullptr;
  _send.red.Restart();
  for (const auto& wrapper : _wrappers[kMaster]) {
    // Only the encoder half is released. The wrappers stay, because the receive side may be
    // decoding with the same master objects. The parameters, payload types and FEC setting in
    // _send are kept too.
    if (wrapper) wrapper->ReleaseEncoder();
  }
  return 0;
}

int32_t AudioCodingModuleImpl::ResetEncoder() {
  _trace.ModuleCall("ResetEncoder()");
  return WithEncoder("ResetEncoder", [](auto& encoder) { return encoder.ResetEncoder(); });
}

int32_t AudioCodingModuleImpl::RegisterSendCodec(const CodecInst& sendCodec) {
  _trace.ModuleCall("Registering Send Codec");
  if (sendCodec.channels != 1 && sendCodec.channels != 2) {
    return _trace.Fail(
        "Registering Send codec failed due to wrong number of channels, %d. Onlymono codecs are "
        "supported, i.e. channels=1.",
        sendCodec.channels);
  }
  const int row = ACMCodecDB::CheckedCodecNumber(sendCodec, _trace);
  // CheckedCodecNumber has already traced the reason.
  if (row < 0) return -1;
  if (row == ACMCodecDB::kTelephoneEvent) {
    return _trace.Fail("telephone-event cannot be registered as send codec");
  }

  ScopedLock lock(*_lock);
  // RED and comfort noise accompany a send codec and do not replace it. Only the payload type that
  // their packets will carry is stored, which works before an encoder has been chosen.
  if (row == ACMCodecDB::kRED || ACMCodecDB::IsComfortNoise(row)) {
    _send.payloadTypes[row] = static_cast<uint8_t>(sendCodec.pltype);
    return 0;
  }
  if (sendCodec.channels > ACMCodecDB::Settings(row).maxChannels) {
    return _trace.Fail("%d number of channels not supportedn for %s.", sendCodec.channels,
                       sendCodec.plname);
  }

  // Compares wrappers, not rows: going from xUNO at 16 kHz to 32 kHz finds the same object and
  // counts as a change to the running encoder.
  const bool sameCodec = _send.encoder && _send.encoder == Wrapper(kMaster, row);
  if ((sameCodec ? ChangeSendCodec(sendCodec) : ReplaceSendCodec(sendCodec, row)) < 0) return -1;
  // LabelFrame gives this type to empty frames, so they carry the new type even before the new
  // codec has produced speech.
  _send.previousPayloadType = static_cast<uint8_t>(sendCodec.pltype);
  return 0;
}

// Disturbs the running encoder no more than the change needs.
int32_t AudioCodingModuleImpl::ChangeSendCodec(const CodecInst& codec) {
  // A reference into _send.params, so each assignment below counts at once. If the rate is refused
  // at the end, the new format and payload type stay and the old rate remains on record.
  CodecInst& current = _send.params.codecInstant;
  // Going from 320 to 480 samples at an unchanged frequency initializes the encoder again but
  // keeps the redundancy state; a new frequency or channel count restarts both.
  const bool newFormat = codec.plfreq != current.plfreq || codec.channels != current.channels;
  if (newFormat) _send.red.Restart();
  if (newFormat || codec.pacsize != current.pacsize) {
    if (InitEncoder(*_send.encoder, codec) < 0) {
      return _trace.Fail("Could not change the codec packet-size.");
    }
    current.plfreq = codec.plfreq;
    current.pacsize = codec.pacsize;
    current.channels = codec.channels;
  }
  // A new payload type needs no call to the encoder, because LabelFrame reads it from here for
  // each speech payload.
  current.pltype = codec.pltype;

  // The recorded rate is still the old one here, so a new rate is set explicitly even when
  // InitEncoder has just run.
  if (codec.rate != current.rate && _send.encoder->SetBitRate(codec.rate) < 0) {
    return _trace.Fail("Could not change the codec rate.");
  }
  current.rate = codec.rate;
  return 0;
}

int32_t AudioCodingModuleImpl::ReplaceSendCodec(const CodecInst& codec, int row) {
  ACMCodecWrapper* encoder = CreateCodec(kMaster, row);
  if (!encoder) return _trace.Fail("Cannot Create the codec");

  // Nothing in _send has changed yet, so after a failure the previous encoder, if there is one,
  // goes on as the send codec.
  const int16_t result = InitEncoder(*encoder, codec);
  if (result < 0) {
    return _trace.Fail("Cannot Initialize the encoder%s",
                       _send.encoder ? ", continue encoding with the previously registered codec"
                                     : " No Encoder is registered");
  }
  // A result of 1 is recorded as VAD being on, whatever the owner asked for, so that VAD() reports
  // it.
  if (result == 1) _send.params.enableVAD = true;

  encoder->DiscardInput();  // Left over from when it was last the send codec.
  _send.encoder = encoder;
  _send.params.codecInstant = codec;
  _send.red.Restart();
  return 0;
}

// Works on a copy of the parameters, so the owner's VAD and DTX settings carry over to the new
// codec, and a failure leaves _send.params as it was.
int16_t AudioCodingModuleImpl::InitEncoder(ACMCodecWrapper& encoder, const CodecInst& codec) const {
  ACMEncoderParams params = _send.params;
  params.codecInstant = codec;
  return encoder.InitEncoder(params, true);
}

int32_t AudioCodingModuleImpl::SendCodec(CodecInst& currentSendCodec) const {
  _trace.Stream("SendCodec()");
  ScopedLock lock(*_lock);
  if (!_send.encoder) return _trace.Fail(kTraceStream, "SendCodec Failed, no codec is registered");
  ACMEncoderParams params;
  if (_send.encoder->EncoderParams(params) < 0) return -1;
  currentSendCodec = params.codecInstant;
  // The encoder's own record may hold an older payload type, since ChangeSendCodec can alter the
  // type without telling it.
  currentSendCodec.pltype = _send.params.codecInstant.pltype;
  return 0;
}

int32_t AudioCodingModuleImpl::SendFrequency() const {
  _trace.Stream("SendFrequency()");
  ScopedLock lock(*_lock);
  if (_send.encoder) return _send.params.codecInstant.plfreq;
  return _trace.Fail(kTraceStream, "SendFrequency Failed, no codec is registered");
}

int32_t AudioCodingModuleImpl::SendBitrate() const {
  _trace.ModuleCall("SendBitrate()");
  ScopedLock lock(*_lock);
  if (!_send.encoder)
    return _trace.Fail(kTraceStream, "SendBitrate Failed, no codec is registered");
  ACMEncoderParams params;
  return _send.encoder->EncoderParams(params) < 0 ? -1 : params.codecInstant.rate;
}

// Input.

int32_t AudioCodingModuleImpl::Add10MsData(const AudioFrame& audioFrame) {
  ScopedLock lock(*_lock);
  if (!HasSendCodec("Add10MsData") || !IsValidInput(audioFrame)) return -1;
  const CodecInst& codec = _send.params.codecInstant;
  const auto channels = static_cast<uint8_t>(codec.channels);

  BlockStorage mixed;
  // Channels are matched before resampling, so stereo input for a mono codec is resampled as one
  // channel.
  const auto samples =
      ConvertChannels(audioFrame.Samples(), audioFrame._audioChannel, channels, mixed);
  BlockStorage block;
  const int16_t length = _inputResampler.Resample10Msec(samples.data(), audioFrame._frequencyInHz,
                                                        block.data(), codec.plfreq, channels);
  if (length < 0) return _trace.Fail("Cannot add 10 ms audio, resmapling failed");
  // The clock is moved only once the block is ready. If a block fails before this, the next step
  // spans both, 20 ms instead of 10 for steady input.
  return _send.encoder->Add10MsData(ToSendClock(audioFrame), block.data(), length, channels);
}

// Traces the first fault found. The length is counted per channel, so 10 ms at 48000 Hz must be
// 480 samples for mono and stereo alike.
bool AudioCodingModuleImpl::IsValidInput(const AudioFrame& frame) const {
  const int rateHz = frame._frequencyInHz;
  const char* fault = nullptr;
  if (frame._payloadDataLengthInSamples == 0) {
    fault = "payload length is zero";
  } else if (rateHz != 8000 && rateHz != 16000 && rateHz != 32000 && rateHz != 48000) {
    fault = "input frequency not valid";
  } else if (frame._payloadDataLengthInSamples != rateHz / 100) {
    fault = "input frequency and length doesn't match";
  } else if (frame._audioChannel != 1 && frame._audioChannel != 2) {
    fault = "number of channels not valid";
  }
  if (fault) _trace.Error("Cannot Add 10 ms audio, %s", fault);
  return !fault;
}

// Scales the step since the last frame, not the value, so that a wrap of the input does no harm.
uint32_t AudioCodingModuleImpl::ToSendClock(const AudioFrame& frame) {
  const int sendRateHz = _send.params.codecInstant.plfreq;
  // The subtraction wraps in 32 bits before it is widened: from 0xFFFFFF00 to 0x000000E0 is a step
  // of 480. The 64-bit type then keeps the multiplication by the rate below from overflowing.
  const uint64_t step = frame._timeStamp - _send.lastInputTimestamp;
  _send.lastInputTimestamp = frame._timeStamp;
  // At equal rates the input's timestamp goes through unchanged. It also becomes the base from
  // which scaled steps continue if the rates differ later.
  if (frame._frequencyInHz == sendRateHz) return _send.lastSendTimestamp = frame._timeStamp;
  // A step of 480 at 48000 Hz becomes 480 * 16000 / 48000 = 160 for a codec at 16000 Hz.
  return _send.lastSendTimestamp += static_cast<uint32_t>(step * sendRateHz / frame._frequencyInHz);
}

// Output.

int32_t AudioCodingModuleImpl::TimeUntilNextProcess() {
  return WithEncoder("TimeUntilNextProcess", [this](auto& encoder) {
    // Dividing by the samples in a millisecond gives the wait in milliseconds: 160 missing at
    // 16000 Hz is 160 / 16 = 10. With none missing the result is 0.
    return encoder.SamplesMissingForFrame() / (_send.params.codecInstant.plfreq / 1000);
  });
}

int32_t AudioCodingModuleImpl::Process() {
  ScopedLock lock(*_lock);
  if (!HasSendCodec("Process")) return -1;

  // Sized by RedEncoder and not by a single payload, because a paired frame is sent from this
  // buffer with its redundant part included.
  std::array<uint8_t, RedEncoder::kBufferBytes> bitstream;
  OutgoingFrame frame;
  int16_t length = 0;
  if (_send.encoder->Encode(bitstream.data(), &length, &frame.timestamp, &frame.encodingType) < 0) {
    return _trace.Fail("Process(): Encoding Failed");
  }
  // With no bytes from the encoder neither callback is called. A frame marked kEncodingNone that
  // has a length does go on, and LabelFrame sets its length to 0.
  if (length == 0) return 0;
  frame.length = length;
  LabelFrame(frame);

  // Comfort noise and empty frames are sent plainly, under their own payload type.
  if (_send.fecEnabled && frame.frameType == kAudioFrameSpeech) {
    frame.red =
        _send.red.Pair(bitstream, frame.length, frame.payloadType, frame.timestamp, *_send.encoder);
    if (!frame.red) return frame.length;  // It goes out with the next one.
    // A new payload of 60 bytes with 50 redundant ones goes out as 110 bytes under RED's type.
    // LabelFrame has already noted the speech type as the previous one, so a later empty frame
    // does not carry RED's.
    frame.length += frame.red->redundantLength;
    frame.payloadType = _send.payloadTypes[ACMCodecDB::kRED];
  }

  // The frame and the bitstream are local to this call, so another thread in Process cannot change
  // them once the lock is gone.
  lock.Leave();
  Deliver(frame, bitstream.data());
  return frame.length;
}

void AudioCodingModuleImpl::LabelFrame(OutgoingFrame& frame) {
  switch (frame.encodingType) {
    case kEncodingNone:
      frame.length = 0;
      // An empty frame repeats the last type, so the receiver of the callback sees no change of
      // codec.
      frame.payloadType = _send.previousPayloadType;
      break;
    case kEncodingActiveSpeech:
    case kEncodingPassiveSpeech:
      frame.frameType = kAudioFrameSpeech;
      frame.payloadType = static_cast<uint8_t>(_send.params.codecInstant.pltype);
      break;
    case kEncodingComfortNoise8kHz:
    case kEncodingComfortNoise16kHz:
    case kEncodingComfortNoise32kHz:
      frame.frameType = kAudioFrameComfortNoise;
      // Needs the encoding types and the table's rows to list 8, 16 and 32 kHz in the same order
      // without gaps: the 16 kHz type is one past the first and so picks kCN16kHz.
      frame.payloadType =
          _send
              .payloadTypes[ACMCodecDB::kCN8kHz + (frame.encodingType - kEncodingComfortNoise8kHz)];
      // Redundancy starts afresh with the speech that follows the pause.
      _send.red.Restart();
      break;
  }
  _send.previousPayloadType = frame.payloadType;
}

void AudioCodingModuleImpl::Deliver(const OutgoingFrame& frame, const uint8_t* payload) {
  _packetizationCallback.Call([&](PacketizationCallback& transport) {
    // Filled in inside the call because the slot guards _fragmentation; written outside, it could
    // be overwritten by another delivery while the transport reads it.
    if (frame.red) frame.red->Describe(_fragmentation);
    transport.SendData(frame.frameType, frame.payloadType, frame.timestamp, payload, frame.length,
                       frame.red ? &_fragmentation : nullptr);
  });
  // The VAD callback hears of each delivered frame, empty ones included, but not of a payload that
  // Process held back for pairing.
  _vadCallback.Call([&](VADCallback& vad) { vad.InFrameType(frame.encodingType); });
}

int32_t AudioCodingModuleImpl::RegisterTransportCallback(PacketizationCallback* transport) {
  _trace.ModuleCall("RegisterTransportCallback()");
  // The module lock is not taken here: the slot guards itself, and a callback's lock comes before
  // the module's in the lock order.
  _packetizationCallback.Set(transport);
  return 0;
}

int32_t AudioCodingModuleImpl::RegisterVADCallback(VADCallback* vadCallback) {
  _trace.Debug("RegisterVADCallback()");
  _vadCallback.Set(vadCallback);
  return 0;
}

// Settings.

int32_t AudioCodingModuleImpl::SetFECStatus(bool enabled) {
  _trace.ModuleCall("SetFECStatus()");
  ScopedLock lock(*_lock);
  _send.fecEnabled = enabled;
  // Restarted at each call, even if the setting stays the same, so that pairing begins with
  // payloads encoded from now on.
  _send.red.Restart();
  return 0;
}

bool AudioCodingModuleImpl::FECStatus() const {
  _trace.ModuleCall("FECStatus()");
  ScopedLock lock(*_lock);
  return _send.fecEnabled;
}

int32_t AudioCodingModuleImpl::SetVAD(bool enableDTX, bool enableVAD, ACMVADMode vadMode) {
  _trace.ModuleCall("SetVAD()");
  if (!IsValidVadMode(vadMode)) {
    return _trace.Fail("Invalid VAD Mode %d, no change is made to VAD/DTX status", vadMode);
  }
  ScopedLock lock(*_lock);
  ACMEncoderParams& params = _send.params;
  // Without a send codec the missing encoder is traced, but the call succeeds: the settings are
  // remembered, and InitEncoder passes them to the next encoder.
  const int result =
      HasSendCodec("SetVAD") ? _send.encoder->SetVAD(enableDTX, enableVAD, vadMode) : 0;
  if (result < 0) {
    // After a refusal both are recorded as off, while the VAD mode keeps its earlier value.
    params.enableDTX = params.enableVAD = false;
    return _trace.Fail("SetVAD failed");
  }
  params.enableDTX = enableDTX;
  // A result of 1 means that VAD counts as on although it was not requested: with enableVAD false
  // and a result of 1, VAD() reports true.
  params.enableVAD = enableVAD || result == 1;
  params.vadMode = vadMode;
  return 0;
}

int32_t AudioCodingModuleImpl::VAD(bool& dtxEnabled, bool& vadEnabled, ACMVADMode& vadMode) const {
  _trace.ModuleCall("VAD()");
  ScopedLock lock(*_lock);
  dtxEnabled = _send.params.enableDTX;
  vadEnabled = _send.params.enableVAD;
  vadMode = _send.params.vadMode;
  return 0;
}

int32_t AudioCodingModuleImpl::ReplaceInternalDTXWithKavrel(bool useKavrelDTX) {
  _trace.ModuleCall("ReplaceInternalDTXWithKavrel()");
  ScopedLock lock(*_lock);
  if (!HasSendCodec("ReplaceInternalDTXWithKavrel")) {
    return _trace.Fail("Cannot replace codec internal DTX when no send codec is registered.");
  }
  const int result = _send.encoder->ReplaceInternalDTX(useKavrelDTX);
  if (result < 0)
    return _trace.Fail("Failed to set ReplaceInternalDTXWithKavrel(%d)", useKavrelDTX);
  // As in SetVAD, a result of 1 is recorded as VAD being on.
  if (result == 1) _send.params.enableVAD = true;
  return 0;
}

int32_t AudioCodingModuleImpl::IsInternalDTXReplacedWithKavrel(bool& usesKavrelDTX) {
  _trace.ModuleCall("IsInternalDTXReplacedWithKavrel()");
  return WithEncoder("IsInternalDTXReplacedWithKavrel",
                     [&](auto& encoder) { return encoder.IsInternalDTXReplaced(usesKavrelDTX); });
}

int32_t AudioCodingModuleImpl::SetReceivedEstimatedBandwidth(int32_t bandwidthBps) {
  _trace.ModuleCall("SetReceivedEstimatedBandwidth()");
  ScopedLock lock(*_lock);
  // Here a missing encoder gives -1 without a trace, unlike in the methods that use WithEncoder.
  return _send.encoder ? _send.encoder->SetReceivedBandwidthEstimate(bandwidthBps) : -1;
}

int32_t AudioCodingModuleImpl::SetXUNOMaxRate(uint32_t maxRateBps) {
  _trace.ModuleCall("SetXUNOMaxRate()");
  // The limit goes straight to the current encoder, whichever codec that is, and is not noted in
  // _send. A call made before a send codec is registered returns -1 and has no later effect.
  return WithEncoder("SetXUNOMaxRate",
                     [&](auto& encoder) { return encoder.SetXUNOMaxRate(maxRateBps); });
}

int32_t AudioCodingModuleImpl::SetXUNOMaxPayloadSize(uint16_t maxPayloadBytes) {
  _trace.ModuleCall("SetXUNOPayloadSize()");
  return WithEncoder("SetXUNOMaxPayloadSize",
                     [&](auto& encoder) { return encoder.SetXUNOMaxPayloadSize(maxPayloadBytes); });
}

int32_t AudioCodingModuleImpl::ConfigXUNOBandwidthEstimator(uint8_t initFrameSizeMs,
                                                            uint16_t initRateBps,
                                                            bool enforceFrameSize) {
  _trace.ModuleCall("ConfigXUNOBandwidthEstimator()");
  // Like the two limits above, this needs a registered send codec, and the outcome is whatever
  // that encoder returns.
  return WithEncoder("ConfigXUNOBandwidthEstimator", [&](auto& encoder) {
    return encoder.ConfigXUNOBandwidthEstimator(initFrameSizeMs, initRateBps, enforceFrameSize);
  });
}

}  // namespace kavrel
