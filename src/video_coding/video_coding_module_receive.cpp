// The video coding module's receive side.
#include "platform/byte_io.h"
#include "platform/owned.h"
#include "video_coding/video_coding_module_impl.h"

namespace kavrel::video {

// Puts the receive side back to its starting state. The registered callbacks are dropped too, so
// an application has to register them after this call, not before it. Decode() returns
// kVideoUninitialized as long as _receiverInitialized, set at the end here, is false.
int32_t VideoCodingModuleImpl::InitializeReceiver() {
  const auto lock = EnterReceiveSide("InitializeReceiver");
  _receiver.Reset();
  _dualReceiver.Reset();
  _dualDecoder.reset();
  _codecs.ResetReceiveSide();
  _timing.Reset();
  _decodedFrames.SetUserCallback(nullptr);
  _frameTypeCallback = nullptr;
  _frameStorageCallback = nullptr;
  _receiveStatisticsCallback = nullptr;
  _packetRequestCallback = nullptr;
  // In this mode a damaged frame alone schedules no key frame request; DecodeFrame() makes one
  // when the decoder returns an error.
  _keyRequestMode = KeyRequestOnDecodeError;
  _keyRequestScheduled = false;
  _receiverInitialized = true;
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::SetReceiveChannelParameters(uint32_t rttMs) {
  const auto lock = EnterReceiveSide("SetReceiveChannelParameters");
  _receiver.SetRtt(rttMs);
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::RegisterReceiveCodec(const VideoCodec* settings,
                                                    int32_t numberOfCores, bool requireKeyFrame) {
  const auto lock = EnterReceiveSide("RegisterReceiveCodec");
  return settings ? _codecs.RegisterReceiveCodec(*settings, numberOfCores, requireKeyFrame)
                  : kVideoBadArgument;
}

int32_t VideoCodingModuleImpl::RegisterExternalDecoder(VideoDecoder* decoder, uint8_t payloadType,
                                                       bool internalRenderTiming) {
  const auto lock = EnterReceiveSide("RegisterExternalDecoder");
  // A null decoder means removal of whatever is registered for the payload type, and the result of
  // that removal is passed on.
  if (!decoder) return _codecs.DeregisterExternalDecoder(payloadType);
  _codecs.RegisterExternalDecoder(*decoder, payloadType, internalRenderTiming);
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::RegisterReceiveCallback(VideoReceiveCallback* callback) {
  const auto lock = EnterReceiveSide("RegisterReceiveCallback");
  _decodedFrames.SetUserCallback(callback);
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::RegisterReceiveStatisticsCallback(
    VideoReceiveStatisticsCallback* callback) {
  const auto lock = EnterReceiveSide("RegisterReceiveStatisticsCallback");
  _receiveStatisticsCallback = callback;
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::RegisterFrameTypeCallback(VideoFrameTypeCallback* callback) {
  const auto lock = EnterReceiveSide("RegisterFrameTypeCallback");
  _frameTypeCallback = callback;
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::RegisterFrameStorageCallback(VideoFrameStorageCallback* callback) {
  const auto lock = EnterReceiveSide("RegisterFrameStorageCallback");
  _frameStorageCallback = callback;
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::RegisterPacketRequestCallback(VideoPacketRequestCallback* callback) {
  const auto lock = EnterReceiveSide("RegisterPacketRequestCallback");
  _packetRequestCallback = callback;
  return kVideoOk;
}

// Works without EnterReceiveSide(), unlike Decode(). A null payload is accepted when its length is
// 0, and refused otherwise before a packet is built from it. Unless the dual receiver is passive
// it gets the packet first, and an error from it returns before the main receiver has seen the
// packet.
int32_t VideoCodingModuleImpl::IncomingPacket(const uint8_t* payload, uint32_t payloadLength,
                                              const RTPHeaderInfo& header) {
  _trace.ModuleCall("IncomingPacket()");
  if (!payload && payloadLength > 0) return kVideoJitterBufferError;
  const VideoPacket packet(AsBytes(payload, payloadLength), header);
  if (_dualReceiver.State() != ReceiverPassive) {
    if (const int32_t result = _dualReceiver.InsertPacket(packet); result < 0) return result;
  }
  return _receiver.InsertPacket(packet);
}

int32_t VideoCodingModuleImpl::Decode(uint16_t maxWaitTimeMs) {
  const auto lock = EnterReceiveSide("Decode");
  if (!_receiverInitialized) return kVideoUninitialized;
  if (!_codecs.HasReceiveCodecs()) return kVideoNoCodecRegistered;

  // Noted before the wait because FrameForDecoding() is handed the dual receiver and may make it
  // active. The comparison after the wait then detects the change from idle to active.
  const bool dualWasIdle =
      _dualReceiver.State() != ReceiverActive && _dualReceiver.GetNackMode() == NackInfinite;
  const bool renderTiming = _codecs.UsesRenderTiming();
  FrameBuffer* frame = nullptr;
  {
    // The wait can last maxWaitTimeMs, so the receive lock is given up for it and other
    // receive-side calls can get in. Codec state read before this block may be out of date after
    // it.
    ScopedUnlock unlock(*_receiveLock);
    frame = _receiver.FrameForDecoding(maxWaitTimeMs, renderTiming, &_dualReceiver);
  }
  // Running out of time without a frame is an ordinary outcome, not an error.
  if (!frame) return kVideoOk;
  // Covers the early return after a failed Store() as well as the normal path, so the frame goes
  // back to the receiver either way.
  const ScopeExit release([&] { _receiver.ReleaseFrame(*frame); });

  // This frame is about to damage the decoder's state, so the dual decoder starts from here.
  if (dualWasIdle && _dualReceiver.State() == ReceiverActive)
    _dualDecoder = _codecs.CloneDecoder(_dualDecodedFrames);
  _timing.UpdateCurrentDelay(frame->renderTimeMs, TickCounter::NowMs());
  // Storage comes before decoding, and a failed store returns its error with the frame left
  // undecoded.
  if (_frameStorageCallback) {
    if (const int32_t result = frame->Store(*_frameStorageCallback); result < 0) return result;
  }
  return DecodeFrame(*frame);
}

// Shared by Decode() and DecodeFromStorage(), which both hold the receive lock when they call it.
// The decoder's result decides about slice loss and key frame requests first, and after that the
// frame's own damage flags are looked at.
int32_t VideoCodingModuleImpl::DecodeFrame(const EncodedFrame& frame) {
  const bool renderTiming = _codecs.UsesRenderTiming();
  GenericDecoder* decoder = _codecs.DecoderFor(frame.payloadType, _decodedFrames);
  // DecoderFor() may switch decoders to suit the payload type. If that changes the use of render
  // timing, decode times measured so far no longer apply and are dropped.
  if (renderTiming != _codecs.UsesRenderTiming()) _timing.ResetDecodeTime();
  if (!decoder) return kVideoNoCodecRegistered;

  int32_t result = decoder->Decode(frame);
  // The picture after the last one received is taken as the lost one: with 41 received last, 42 is
  // reported.
  const uint64_t lostPictureId = _decodedFrames.LastReceivedPictureId() + 1;
  // Tested ahead of the general error branch, so that this code leads to a slice loss indication
  // instead of a key frame request.
  if (result == kVideoErrorRequestSliceLoss) return RegisterSliceLossIndication(lostPictureId);
  if (result < 0) {
    _trace.Error("Failed to decode frame %u, requesting key frame", frame.timeStamp);
    // From here on the caller gets the outcome of the request, not the decoder's error code.
    result = RequestKeyFrame();
  } else if (result == kVideoRequestSliceLoss) {
    result = RegisterSliceLossIndication(lostPictureId);
  }

  // A frame counts as damaged if it is incomplete itself or follows a lost one. With
  // KeyRequestOnKeyLoss, an incomplete key frame sets the schedule flag, while an incomplete delta
  // frame just returns the decoder's result.
  const bool damaged = !frame.completeFrame || frame.missingFrame;
  const bool damageMatters =
      _keyRequestMode == KeyRequestOnAnyLoss ||
      (_keyRequestMode == KeyRequestOnKeyLoss && frame.frameType == VideoFrameType::kKey);
  if (!damaged || !damageMatters) return result;
  _keyRequestScheduled = true;
  return kVideoOk;
}

// Returns 1 after decoding a frame, 0 when there was nothing to do and kVideoCodecError when
// decoding failed. Unlike Decode(), it keeps the receive lock during the wait.
int32_t VideoCodingModuleImpl::DecodeDualFrame(uint16_t maxWaitTimeMs) {
  const auto lock = EnterReceiveSide("DecodeDualFrame");
  if (_dualReceiver.State() != ReceiverActive || _dualReceiver.GetNackMode() != NackInfinite)
    return 0;
  FrameBuffer* frame = _dualReceiver.FrameForDecoding(maxWaitTimeMs, true, nullptr);
  if (!frame) return 0;
  // Set up before the decoder check below, so a frame fetched while no dual decoder exists is
  // still released.
  const ScopeExit release([&] { _dualReceiver.ReleaseFrame(*frame); });
  if (!_dualDecoder) return 0;

  _trace.Stream("Decoding frame %u with dual decoder", frame->timeStamp);
  if (_dualDecoder->Decode(*frame) != kVideoOk) {
    _trace.Warning("Failed to decode frame with dual decoder");
    return kVideoCodecError;
  }
  if (_receiver.DualDecoderCaughtUp(*frame, _dualReceiver)) {
    _trace.Stream("Dual decoder caught up");
    // The dual decoder's state replaces that of the main decoder. This has to come before the
    // reset, which destroys the object AdoptDecoder() is given.
    _codecs.AdoptDecoder(*_dualDecoder, _decodedFrames);
    _dualDecoder.reset();
  }
  return 1;
}

// Bypasses both receivers: the stored frame is loaded into _storedFrame and goes straight to
// DecodeFrame(), so damage flags can lead to key frame requests here too.
int32_t VideoCodingModuleImpl::DecodeFromStorage(const StoredVideoFrame& frame) {
  const auto lock = EnterReceiveSide("DecodeFromStorage");
  const int32_t result = _storedFrame.LoadStored(frame);
  return result < 0 ? result : DecodeFrame(_storedFrame);
}

int32_t VideoCodingModuleImpl::ResetDecoder() {
  const auto lock = EnterReceiveSide("ResetDecoder");
  if (GenericDecoder* decoder = _codecs.Decoder()) {
    _receiver.Reset();
    _timing.Reset();
    return decoder->Reset();
  }
  if (_dualReceiver.State() != ReceiverPassive) _dualReceiver.Reset();
  _dualDecoder.reset();
  return kVideoOk;
}

VideoCodecType VideoCodingModuleImpl::ReceiveCodec() const {
  const auto lock = EnterReceiveSide("ReceiveCodec");
  return _codecs.ReceiveCodec() ? _codecs.ReceiveCodec()->type : kVideoCodecNone;
}

int32_t VideoCodingModuleImpl::ReceiveCodec(VideoCodec* settings) const {
  const auto lock = EnterReceiveSide("ReceiveCodec");
  if (!settings) return kVideoBadArgument;
  // The caller's settings stay untouched when there is no receive codec to report.
  if (!_codecs.ReceiveCodec()) return kVideoNoFrameDecoded;
  *settings = *_codecs.ReceiveCodec();
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::SetCodecConfigParameters(uint8_t payloadType, const uint8_t* buffer,
                                                        int32_t length) {
  const auto lock = EnterReceiveSide("SetCodecConfigParameters");
  const int32_t result = _codecs.SetCodecConfigParameters(payloadType, buffer, length);
  if (result < 0) _trace.Error("SetCodecConfigParameters() failed, %d", result);
  // Results above kVideoOk are cut down to it, while lower ones, the errors, pass unchanged.
  return std::min(result, kVideoOk);
}

int32_t VideoCodingModuleImpl::SetMininumPlayoutDelay(uint32_t delayMs) {
  _trace.ModuleCall("SetMininumPlayoutDelay(%u)", delayMs);
  // _timing is used here without the receive lock, as in SetRenderDelay() and Delay(), so changes
  // to it must not count on that lock being held.
  _timing.SetMinimumTotalDelay(delayMs);
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::SetRenderDelay(uint32_t delayMs) {
  _trace.ModuleCall("SetRenderDelay(%u)", delayMs);
  _timing.SetRenderDelay(delayMs);
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::Delay() const {
  _trace.ModuleCall("Delay()");
  // A target above 2147483647 ms is reported as that maximum instead of turning negative.
  return SaturateTo<int32_t>(_timing.TargetDelay());
}

int32_t VideoCodingModuleImpl::ReceivedFrameCount(FrameCount& count) const {
  _trace.ModuleCall("ReceivedFrameCount()");
  count = _receiver.FrameCounts();
  return kVideoOk;
}

}  // namespace kavrel::video
