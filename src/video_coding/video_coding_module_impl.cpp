// The video coding module's creation, periodic work and choice of protection.
#include "video_coding/video_coding_module_impl.h"

#include <new>
#include <string_view>

#include "video_coding/codecs/builtin_codecs.h"

namespace kavrel {

VideoCodingModule* VideoCodingModule::Create(int32_t id) {
  Tracer(kTraceVideoCoding, TraceId(id, 0)).ModuleCall("VideoCodingModule::Create()");
  return new (std::nothrow) video::VideoCodingModuleImpl(id);
}

void VideoCodingModule::Destroy(VideoCodingModule* module) {
  if (!module) return;
  Tracer(kTraceVideoCoding, static_cast<video::VideoCodingModuleImpl*>(module)->Id())
      .ModuleCall("VideoCodingModule::Destroy()");
  delete module;
}

uint8_t VideoCodingModule::NumberOfCodecs() {
  Tracer(kTraceVideoCoding).ModuleCall("NumberOfCodecs()");
  return video::kBuiltinCodecCount;
}

int32_t VideoCodingModule::Codec(uint8_t listIndex, VideoCodec* settings) {
  Tracer(kTraceVideoCoding).ModuleCall("Codec()");
  const auto codec = video::BuiltinCodec(listIndex);
  if (!settings || !codec) return kVideoBadArgument;
  *settings = *codec;
  return kVideoOk;
}

namespace video {
namespace {

// The lower half of the two receivers' trace ids.
constexpr int32_t kPrimary = 1;
constexpr int32_t kDual = 2;

}  // namespace

VideoCodingModuleImpl::VideoCodingModuleImpl(int32_t id)
    : _id(id),
      _trace(kTraceVideoCoding, TraceId(id, 0)),
      _optimization(id),
      _extrapolator(TraceId(id, kPrimary)),
      _timing(TraceId(id, kPrimary), _extrapolator, true),
      _dualTiming(TraceId(id, kDual), _extrapolator, false),
      _receiver(TraceId(id, kPrimary), _timing, true),
      _dualReceiver(TraceId(id, kDual), _dualTiming, false),
      _codecs(TraceId(id, 0)) {}

ScopedLock VideoCodingModuleImpl::EnterSendSide(const char* call) const {
  _trace.ModuleCall("%s()", call);
  return ScopedLock(*_sendLock);
}

ScopedLock VideoCodingModuleImpl::EnterReceiveSide(const char* call) const {
  _trace.ModuleCall("%s()", call);
  return ScopedLock(*_receiveLock);
}

int32_t VideoCodingModuleImpl::Id() const {
  _trace.ModuleCall("Id()");
  return _id;
}

int32_t VideoCodingModuleImpl::ChangeUniqueId(int32_t id) {
  _trace.ModuleCall("ChangeUniqueId()");
  _id = id;
  _trace.SetId(TraceId(id, 0));
  return kVideoOk;
}

int32_t VideoCodingModuleImpl::Version(char* version, uint32_t& remainingBufferInBytes,
                                       uint32_t& position) const {
  constexpr std::string_view kText = "VideoCodingModule 1.1.0\n";
  _trace.ModuleCall("Version()");
  if (!version) {
    _trace.Warning("Invalid buffer pointer in argument to Version()");
    return kVideoBadArgument;
  }
  const auto append = [&](std::string_view text) {
    if (text.size() > remainingBufferInBytes) return kVideoNoMemory;
    std::ranges::copy(text, version + position);
    position += static_cast<uint32_t>(text.size());
    remainingBufferInBytes -= static_cast<uint32_t>(text.size());
    return kVideoOk;
  };
  int32_t result = append(kText);
  if (result == kVideoOk)
    result = CodecDatabase::AppendEncoderVersions(version, remainingBufferInBytes, position);
  return result == kVideoOk ? append({"", 1}) : result;
}

int32_t VideoCodingModuleImpl::TimeUntilNextProcess() {
  _trace.ModuleCall("TimeUntilNextProcess()");
  const int32_t waitMs =
      std::min({_receiveStatisticsTimer.TimeUntilProcess(), _sendStatisticsTimer.TimeUntilProcess(),
                _keyRequestTimer.TimeUntilProcess()});
  const bool mayNack =
      _receiver.GetNackMode() != NackNone || _dualReceiver.State() != ReceiverPassive;
  return mayNack ? std::min(waitMs, _retransmissionTimer.TimeUntilProcess()) : waitMs;
}

int32_t VideoCodingModuleImpl::Process() {
  _trace.ModuleCall("Process()");
  int32_t firstResult = kVideoOk;
  const auto note = [&firstResult](int32_t result) {
    if (firstResult == kVideoOk) firstResult = result;
  };
  if (_receiveStatisticsTimer.TakeTurn()) note(ReportReceiveStatistics());
  if (_sendStatisticsTimer.TakeTurn()) ReportSendStatistics();
  if (_retransmissionTimer.TakeTurn()) note(RequestRetransmissions());
  if (_keyRequestTimer.TakeTurn() && _keyRequestScheduled && _frameTypeCallback.load())
    note(RequestKeyFrame());
  return firstResult;
}

int32_t VideoCodingModuleImpl::ReportReceiveStatistics() {
  VideoReceiveStatisticsCallback* callback = _receiveStatisticsCallback;
  if (!callback) return kVideoOk;
  const ReceiveRates rates = _receiver.ReceiveStatistics();
  return callback->ReceiveStatistics(rates.bitRate / 1000, rates.frameRate);
}

void VideoCodingModuleImpl::ReportSendStatistics() {
  VideoSendStatisticsCallback* callback = _sendStatisticsCallback;
  if (!callback) return;
  ScopedLock lock(*_sendLock);
  const auto bitRateKbit = SaturateTo<uint32_t>(_optimization.AverageSendBitRate() + 0.5F);
  const auto frameRate = SaturateTo<uint32_t>(_optimization.ActualSendFrameRate() + 0.5F);
  lock.Leave();
  callback->SendStatistics(bitRateKbit, frameRate);
}

NackRequest VideoCodingModuleImpl::NackList() {
  if (_receiver.GetNackMode() != NackNone) return _receiver.NackList();
  return _dualReceiver.State() != ReceiverPassive ? _dualReceiver.NackList() : NackRequest{};
}

int32_t VideoCodingModuleImpl::RequestRetransmissions() {
  VideoPacketRequestCallback* callback = _packetRequestCallback;
  if (!callback) return kVideoOk;
  const NackRequest request = NackList();
  if (request.keyFrameWanted) {
    ScopedLock lock(*_receiveLock);
    _trace.Warning("Failed to get NACK list, requesting key frame");
    return RequestKeyFrame();
  }
  if (!request.sequenceNumbers.empty()) {
    callback->ResendPackets(request.sequenceNumbers.data(),
                            static_cast<uint16_t>(request.sequenceNumbers.size()));
  }
  return kVideoOk;
}

template <typename Request>
int32_t VideoCodingModuleImpl::AskRemoteSender(Request request) {
  VideoFrameTypeCallback* callback = _frameTypeCallback;
  if (!callback) {
    _trace.Warning("No frame type request callback registered");
    return kVideoMissingCallback;
  }
  const int32_t result = request(*callback);
  if (result < 0) _trace.Error("Failed to request key frame");
  return std::min(result, kVideoOk);
}

int32_t VideoCodingModuleImpl::RequestKeyFrame() {
  const int32_t result =
      AskRemoteSender([](auto& callback) { return callback.RequestFrameType(kVideoFrameKey); });
  if (result == kVideoOk) _keyRequestScheduled = false;
  return result;
}

int32_t VideoCodingModuleImpl::RegisterSliceLossIndication(uint64_t pictureId) {
  _trace.ModuleCall("RegisterSliceLossIndication()");
  return AskRemoteSender(
      [pictureId](auto& callback) { return callback.RequestSliceLossIndication(pictureId); });
}

int32_t VideoCodingModuleImpl::SetVideoProtection(VideoProtection method, bool enable) {
  _trace.ModuleCall("SetVideoProtection()");
  switch (method) {
    case ProtectionNack:
      SetVideoProtection(ProtectionNackSender, enable);
      return SetVideoProtection(ProtectionNackReceiver, enable);
    case ProtectionNackSender: EnableSendProtection(ProtectionType::kNack, enable); return kVideoOk;
    case ProtectionNackReceiver: EnableReceiveNack(NackInfinite, enable); return kVideoOk;
    case ProtectionDualDecoder: {
      ScopedLock lock(*_receiveLock);
      if (enable) _receiver.SetNackMode(NackNone);
      _dualReceiver.SetNackMode(enable ? NackInfinite : NackNone);
      return kVideoOk;
    }
    case ProtectionFEC: EnableSendProtection(ProtectionType::kFec, enable); return kVideoOk;
    case ProtectionNackFEC:
      EnableReceiveNack(NackHybrid, enable);
      EnableSendProtection(ProtectionType::kNackFec, enable);
      return kVideoOk;
    case ProtectionKeyOnLoss: return SetKeyRequestMode(KeyRequestOnAnyLoss, enable);
    case ProtectionKeyOnKeyLoss: return SetKeyRequestMode(KeyRequestOnKeyLoss, enable);
    case ProtectionPeriodicKeyFrames: {
      ScopedLock lock(*_sendLock);
      return _codecs.SetPeriodicKeyFrames(enable);
    }
  }
  return kVideoBadArgument;
}

void VideoCodingModuleImpl::EnableSendProtection(ProtectionType type, bool enable) {
  ScopedLock lock(*_sendLock);
  _optimization.EnableProtection(type, enable);
}

void VideoCodingModuleImpl::EnableReceiveNack(NackMode mode, bool enable) {
  ScopedLock lock(*_receiveLock);
  _receiver.SetNackMode(enable ? mode : NackNone);
}

int32_t VideoCodingModuleImpl::SetKeyRequestMode(KeyRequestMode mode, bool enable) {
  ScopedLock lock(*_receiveLock);
  if (!enable && _keyRequestMode != mode) return kVideoBadArgument;
  _keyRequestMode = enable ? mode : KeyRequestOnDecodeError;
  return kVideoOk;
}

}  // namespace video
}  // namespace kavrel
