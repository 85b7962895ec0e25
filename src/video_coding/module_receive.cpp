// The module's receive side: from packets and stored frames to pictures.
#include <algorithm>

#include "platform/owned.h"
#include "video_coding/module_impl.h"

namespace kavrel::video {

// Drops the receive side's callbacks and goes back to kOnDecodeError, so callbacks and key request
// modes have to be set after this call, not before. NACK modes are not set here.
int32_t VideoCodingModuleImpl::InitializeReceiver() {
  const ScopedLock lock = EnterReceive("InitializeReceiver");
  _receiver.Reset();
  _dualReceiver.Reset();
  _codecs.ResetReceiveSide();
  _timing.Reset();
  _decodedFrames.SetUserCallback(nullptr);
  _frameTypeCallback.Set(nullptr);
  _storageCallback.Set(nullptr);
  _receiveStatisticsCallback.Set(nullptr);
  _packetRequestCallback.Set(nullptr);
  _keyRequestMode = KeyRequestMode::kOnDecodeError;
  _keyRequestScheduled = false;
  _receiverInitialized = true;
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::RegisterReceiveCodec(const VideoCodec* settings,
                                                    int32_t numberOfCores, bool requireKeyFrame) {
  const ScopedLock lock = EnterReceive("RegisterReceiveCodec");
  if (!settings) return kVideoBadArgument;
  return _codecs.RegisterReceiveCodec(*settings, numberOfCores, requireKeyFrame);
}

int32_t VideoCodingModuleImpl::RegisterExternalDecoder(VideoDecoder* decoder, uint8_t payloadType,
                                                       bool internalRenderTiming) {
  const ScopedLock lock = EnterReceive("RegisterExternalDecoder");
  // A null decoder withdraws the one registered for this payload type.
  if (!decoder) return _codecs.DeregisterExternalDecoder(payloadType);
  _codecs.RegisterExternalDecoder(*decoder, payloadType, internalRenderTiming);
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::RegisterReceiveCallback(VideoReceiveCallback* callback) {
  const ScopedLock lock = EnterReceive("RegisterReceiveCallback");
  _decodedFrames.SetUserCallback(callback);
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::RegisterReceiveStatisticsCallback(
    VideoReceiveStatisticsCallback* callback) {
  const ScopedLock lock = EnterReceive("RegisterReceiveStatisticsCallback");
  _receiveStatisticsCallback.Set(callback);
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::RegisterFrameTypeCallback(VideoFrameTypeCallback* callback) {
  const ScopedLock lock = EnterReceive("RegisterFrameTypeCallback");
  _frameTypeCallback.Set(callback);
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::RegisterFrameStorageCallback(VideoFrameStorageCallback* callback) {
  const ScopedLock lock = EnterReceive("RegisterFrameStorageCallback");
  _storageCallback.Set(callback);
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::RegisterPacketRequestCallback(VideoPacketRequestCallback* callback) {
  const ScopedLock lock = EnterReceive("RegisterPacketRequestCallback");
  _packetRequestCallback.Set(callback);
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::SetReceiveChannelParameters(uint32_t rttMs) {
  _trace.ModuleCall("SetReceiveChannelParameters()");
  _receiver.SetRtt(rttMs);
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::IncomingPacket(const uint8_t* payload, uint32_t payloadLength,
                                              const RTPHeaderInfo& header) {
  _trace.ModuleCall("IncomingPacket()");
  // An empty packet may come with a null pointer: it still uses up a sequence number, which the
  // receivers need to know of.
  if (!payload && payloadLength > 0) return kVideoJitterBufferError;
  const VideoPacket packet({payload, payloadLength}, header);
  // While the dual receiver is awake both receivers get each packet, the dual one first. If that
  // one fails, the call ends before the main receiver sees the packet.
  if (_dualReceiver.State() != ReceiverState::kPassive) {
    if (const int32_t result = _dualReceiver.InsertPacket(packet); result < 0) return result;
  }
  return _receiver.InsertPacket(packet);
}

int32_t VideoCodingModuleImpl::Decode(uint16_t maxWaitTimeMs) {
  const ScopedLock lock = EnterReceive("Decode");
  if (!_receiverInitialized) return kVideoUninitialized;
  if (!_codecs.HasReceiveCodecs()) return kVideoNoCodecRegistered;

  // Read before the lock is given up, since `_codecs` may only be used under it.
  const bool renderTiming = _codecs.UsesRenderTiming();
  FrameBuffer* frame = nullptr;
  {
    // The wait can last `maxWaitTimeMs`, and with the lock held every other receive call that
    // needs it would stall as long. The lock is taken again at the closing brace. Codecs may have
    // been registered meanwhile, and DecodeFrame looks the decoder up afresh.
    ScopedUnlock unlock(*_receiveLock);
    frame = _receiver.FrameForDecoding(maxWaitTimeMs, renderTiming, &_dualReceiver);
  }
  if (!frame) return kVideoOk;
  // From here on each way out hands the frame back, the early return after a storage error
  // included. Being declared after `lock`, this runs while the lock is still held.
  const ScopeExit release([&] { _receiver.ReleaseFrame(*frame); });

  // The decoder is copied before the damaged frame spoils it. Waking the dual receiver under the
  // lock keeps DecodeDualFrame from taking a frame before the copy exists.
  if (_dualReceiver.UpdateState(*frame)) _dualDecoder = _codecs.CloneDecoder(_dualDecodedFrames);

  _timing.UpdateCurrentDelay(frame->renderTimeMs, TickCounter::NowMs());
  // Without a storage callback this gives kVideoOk and decoding goes on. A negative result from
  // the callback leaves the frame undecoded.
  const int32_t stored = _storageCallback.CallOr(
      kVideoOk, [&](VideoFrameStorageCallback& storage) { return frame->Store(storage); });
  if (stored < 0) return stored;
  return DecodeFrame(*frame);
}

// Shared by live and stored frames. It picks the decoder by payload type, decodes, and turns what
// went wrong into a request to the remote encoder: at once for a decoder error or a slice loss,
// through `_keyRequestScheduled` for a frame that came damaged.
int32_t VideoCodingModuleImpl::DecodeFrame(const EncodedFrame& frame) {
  // DecoderFor may switch to another codec, so the old answer has to be kept for the comparison
  // below.
  const bool renderTiming = _codecs.UsesRenderTiming();
  GenericDecoder* const decoder = _codecs.DecoderFor(frame.payloadType, _decodedFrames);
  // A decoder that times its own rendering has the wait in its decode times.
  if (renderTiming != _codecs.UsesRenderTiming()) _timing.ResetDecodeTime();
  if (!decoder) return kVideoNoCodecRegistered;

  int32_t result = decoder->Decode(frame);
  // Read after decoding, so that a picture which has just come out counts. If the last one was 41,
  // picture 42 is reported as the first lost.
  const uint64_t firstLostPictureId = _decodedFrames.LastReceivedPictureId() + 1;
  // This result ends the matter, with neither a key frame request nor the damage check. The milder
  // kVideoRequestSliceLoss below still goes through that check.
  if (result == kVideoErrorRequestSliceLoss) return RegisterSliceLossIndication(firstLostPictureId);
  if (result < 0) {
    _trace.Error("Failed to decode frame %u, requesting key frame", frame.timeStamp);
    // The outcome of the request replaces the decoder's error, so the caller sees kVideoOk once a
    // key frame has been asked for.
    result = RequestKeyFrame();
  } else if (result == kVideoRequestSliceLoss) {
    result = RegisterSliceLossIndication(firstLostPictureId);
  }

  if (!WantsKeyFrameAfter(frame)) return result;
  // Process sends the request at a turn of its timer. kVideoOk is returned even if a request above
  // has just failed, since this flag brings about another try.
  _keyRequestScheduled = true;
  return kVideoOk;
}

// A damaged delta frame counts only under kOnAnyLoss, a damaged key frame under kOnKeyLoss as
// well. Under kOnDecodeError neither does.
bool VideoCodingModuleImpl::WantsKeyFrameAfter(const EncodedFrame& frame) const {
  if (frame.Intact()) return false;
  return _keyRequestMode == KeyRequestMode::kOnAnyLoss ||
         (_keyRequestMode == KeyRequestMode::kOnKeyLoss && frame.frameType == VideoFrameType::kKey);
}

// Runs the copied decoder over the dual receiver's frames, for whose lost packets NackList asks,
// until it is level with the main receiver. Its state then replaces that of the main decoder,
// which went on past the loss.
int32_t VideoCodingModuleImpl::DecodeDualFrame(uint16_t maxWaitTimeMs) {
  const ScopedLock lock = EnterReceive("DecodeDualFrame");
  if (_dualReceiver.State() != ReceiverState::kActive ||
      _dualReceiver.GetNackMode() != NackMode::kInfinite) {
    return 0;
  }
  FrameBuffer* const frame = _dualReceiver.FrameForDecoding(maxWaitTimeMs, true, nullptr);
  if (!frame) return 0;
  const ScopeExit release([&] { _dualReceiver.ReleaseFrame(*frame); });
  // The frame has been taken by now, so without a decoder it is released undecoded.
  if (!_dualDecoder) return 0;

  _trace.Stream("Decoding frame %u with dual decoder", frame->timeStamp);
  // Stricter than DecodeFrame: any result but kVideoOk is a failure here, kVideoRequestSliceLoss
  // included. The copy is kept for the next frame.
  if (_dualDecoder->Decode(*frame) != kVideoOk) {
    _trace.Warning("Failed to decode frame with dual decoder");
    return kVideoCodecError;
  }
  if (_receiver.DualDecoderCaughtUp(*frame, _dualReceiver)) {
    _trace.Stream("Dual decoder caught up");
    // The copy is passed by reference and destroyed on the next line, so the database must not
    // hold on to the object itself. A later waking of the dual receiver makes a new copy.
    _codecs.AdoptDecoder(*_dualDecoder, _decodedFrames);
    _dualDecoder.reset();
  }
  return 1;
}

// Goes past the receivers and the storage callback, but shares DecodeFrame, so a stored frame that
// fails to decode also asks the remote encoder for a key frame.
int32_t VideoCodingModuleImpl::DecodeFromStorage(const StoredVideoFrame& frame) {
  const ScopedLock lock = EnterReceive("DecodeFromStorage");
  if (const int32_t result = _frameFromStorage.LoadStored(frame); result < 0) return result;
  return DecodeFrame(_frameFromStorage);
}

int32_t VideoCodingModuleImpl::ResetDecoder() {
  const ScopedLock lock = EnterReceive("ResetDecoder");
  if (GenericDecoder* const decoder = _codecs.Decoder()) {
    _receiver.Reset();
    _timing.Reset();
    return decoder->Reset();
  }
  if (_dualReceiver.State() != ReceiverState::kPassive) _dualReceiver.Reset();
  _dualDecoder.reset();
  return kVideoOk;
}

VideoCodecType VideoCodingModuleImpl::ReceiveCodec() const {
  const ScopedLock lock = EnterReceive("ReceiveCodec");
  return _codecs.ReceiveCodec();
}

int32_t VideoCodingModuleImpl::ReceiveCodec(VideoCodec* settings) const {
  const ScopedLock lock = EnterReceive("ReceiveCodec");
  return settings ? _codecs.ReceiveCodec(*settings) : kVideoBadArgument;
}

int32_t VideoCodingModuleImpl::SetCodecConfigParameters(uint8_t payloadType, const uint8_t* buffer,
                                                        int32_t length) {
  const ScopedLock lock = EnterReceive("SetCodecConfigParameters");
  const int32_t result = _codecs.SetCodecConfigParameters(payloadType, buffer, length);
  if (result >= 0) return kVideoOk;
  _trace.Error("SetCodecConfigParameters() failed, %d", result);
  return result;
}

int32_t VideoCodingModuleImpl::SetMininumPlayoutDelay(uint32_t delayMs) {
  _trace.ModuleCall("SetMininumPlayoutDelay(%u)", delayMs);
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
  return SaturateTo<int32_t>(_timing.TargetDelay());
}

int32_t VideoCodingModuleImpl::ReceivedFrameCount(FrameCount& count) const {
  _trace.ModuleCall("ReceivedFrameCount()");
  count = _receiver.FrameCounts();
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::NackList(uint16_t* list, uint16_t& size) {
  _trace.ModuleCall("NackList()");
  NackRequest request;
  // The main receiver comes first. The dual one is asked only while the main one has NACK off, and
  // with neither in use the request stays as constructed.
  if (_receiver.GetNackMode() != NackMode::kNone) {
    request = _receiver.NackList();
  } else if (_dualReceiver.State() != ReceiverState::kPassive) {
    request = _dualReceiver.NackList();
  }

  // A null `list` counts as no room, which lets a caller ask for the length alone. With 12 numbers
  // and room for 10, `size` becomes 12, nothing is copied and the result is kVideoNoMemory.
  const uint16_t capacity = list ? size : 0;
  size = static_cast<uint16_t>(request.sequenceNumbers.size());
  if (request.keyFrameWanted) {
    ScopedLock lock(*_receiveLock);
    _trace.Warning("Failed to get NACK list, requesting key frame");
    return RequestKeyFrame();
  }
  if (size > capacity) {
    _trace.Error("Out of memory");
    return kVideoNoMemory;
  }
  std::ranges::copy(request.sequenceNumbers, list);
  return kVideoOk;
}

template <typename Request>
int32_t VideoCodingModuleImpl::AskRemoteEncoder(Request request) {
  // Filled in by the lambda, so it means something only when Call reports that there was a
  // callback.
  int32_t result = 0;
  if (!_frameTypeCallback.Call(
          [&](VideoFrameTypeCallback& callback) { result = request(callback); })) {
    _trace.Warning("No frame type request callback registered");
    return kVideoMissingCallback;
  }
  if (result >= 0) return kVideoOk;
  _trace.Error("Failed to request key frame");
  return result;
}

// Takes no lock itself, because DecodeFrame calls it with the receive lock held and Process
// without it.
int32_t VideoCodingModuleImpl::RequestKeyFrame() {
  _trace.ModuleCall("RequestKeyFrame()");
  const int32_t result = AskRemoteEncoder(
      [](VideoFrameTypeCallback& remote) { return remote.RequestFrameType(kVideoFrameKey); });
  // Any successful request clears the flag, also one made directly after a decoder error. After a
  // failure or without a callback it stays as it was, so a scheduled request is not lost.
  if (result == kVideoOk) _keyRequestScheduled = false;
  return result;
}

// Uses the same callback as key frame requests but leaves `_keyRequestScheduled` alone: reporting
// a lost picture does not stand in for a key frame.
int32_t VideoCodingModuleImpl::RegisterSliceLossIndication(uint64_t pictureId) {
  _trace.ModuleCall("RegisterSliceLossIndication()");
  return AskRemoteEncoder(
      [&](VideoFrameTypeCallback& remote) { return remote.RequestSliceLossIndication(pictureId); });
}

}  // namespace kavrel::video
