// The module as a whole: creation, periodic work and the choice of loss protection.
#include "video_coding/module_impl.h"

#include <algorithm>
#include <array>
#include <new>
#include <string_view>

#include "video_coding/codecs/built_in_codecs.h"
#include "video_coding/rounding.h"

namespace kavrel {

VideoCodingModule* VideoCodingModule::Create(int32_t id) {
  Tracer(kTraceVideoCoding, TraceId(id, 0)).ModuleCall("VideoCodingModule::Create()");
  // If the memory cannot be had the result is null, not an exception, so callers have to check it.
  return new (std::nothrow) video::VideoCodingModuleImpl(id);
}

void VideoCodingModule::Destroy(VideoCodingModule* module) {
  if (!module) return;
  Tracer(kTraceVideoCoding, module->Id()).ModuleCall("VideoCodingModule::Destroy()");
  delete module;
}

uint8_t VideoCodingModule::NumberOfCodecs() {
  Tracer(kTraceVideoCoding).ModuleCall("NumberOfCodecs()");
  return video::kBuiltInCodecCount;
}

// `listIndex` runs from 0 to NumberOfCodecs() - 1. A refused call leaves `settings` untouched.
int32_t VideoCodingModule::Codec(uint8_t listIndex, VideoCodec* settings) {
  Tracer(kTraceVideoCoding).ModuleCall("Codec()");
  if (!settings || listIndex >= video::kBuiltInCodecCount) return kVideoBadArgument;
  *settings = video::DefaultSettings(listIndex);
  return kVideoOk;
}

namespace video {
namespace {

constexpr std::string_view kVersion = "VideoCodingModule 1.1.0\n";

// The low halves of the trace ids.
constexpr int32_t kWholeModule = 0;
// The receiver and the timing of one path share a low half, so that their traces can be matched.
constexpr int32_t kPrimary = 1;
constexpr int32_t kDual = 2;

}  // namespace

VideoCodingModuleImpl::VideoCodingModuleImpl(int32_t id)
    : _id(id),
      _trace(kTraceVideoCoding, TraceId(id, kWholeModule)),
      _optimization(id),
      _timing(TraceId(id, kPrimary)),
      _dualTiming(TraceId(id, kDual), &_timing),
      _receiver(_timing, TraceId(id, kPrimary), true),
      _dualReceiver(_dualTiming, TraceId(id, kDual), false),
      _codecs(TraceId(id, kWholeModule)) {}

// The caller must keep the result in a named variable: a temporary would give up the lock at the
// end of its statement.
ScopedLock VideoCodingModuleImpl::EnterSend(const char* operation) const {
  _trace.ModuleCall("%s()", operation);
  return ScopedLock(*_sendLock);
}

ScopedLock VideoCodingModuleImpl::EnterReceive(const char* operation) const {
  _trace.ModuleCall("%s()", operation);
  return ScopedLock(*_receiveLock);
}

int32_t VideoCodingModuleImpl::Id() const {
  _trace.ModuleCall("Id()");
  return _id;
}

int32_t VideoCodingModuleImpl::ChangeUniqueId(int32_t id) {
  _trace.ModuleCall("ChangeUniqueId()");
  _id = id;
  _trace.SetId(TraceId(id, kWholeModule));
  return kVideoOk;
}

// Both counters go in and come out. With 100 bytes left at position 0, the 24 characters of
// kVersion leave 76 bytes and position 24; the encoder versions and the terminator then go on from
// there.
int32_t VideoCodingModuleImpl::Version(char* version, uint32_t& remainingBufferInBytes,
                                       uint32_t& position) const {
  _trace.ModuleCall("Version()");
  if (!version) {
    _trace.Warning("Invalid buffer pointer in argument to Version()");
    return kVideoBadArgument;
  }
  // A piece is written whole or not at all. When one does not fit, the pieces before it stay in
  // the buffer and stay counted.
  const auto append = [&](std::string_view text) {
    if (remainingBufferInBytes < text.size()) return false;
    const auto length = static_cast<uint32_t>(text.copy(version + position, text.size()));
    remainingBufferInBytes -= length;
    position += length;
    return true;
  };
  if (!append(kVersion)) return kVideoNoMemory;
  const int32_t result =
      CodecDatabase::AppendEncoderVersions(version, remainingBufferInBytes, position);
  if (result < 0) return result;
  // Copying a string_view adds no terminator, so it is appended as a piece of one byte, which
  // needs room and is counted like the text.
  constexpr char kTerminator = '\0';
  return append({&kTerminator, 1}) ? kVideoOk : kVideoNoMemory;
}

int32_t VideoCodingModuleImpl::TimeUntilNextProcess() {
  _trace.ModuleCall("TimeUntilNextProcess()");
  uint32_t waitMs =
      std::min({_receiveStatisticsTimer.TimeUntilProcess(), _sendStatisticsTimer.TimeUntilProcess(),
                _keyRequestTimer.TimeUntilProcess()});
  // The same condition by which NackList finds a receiver to ask. Without it, the short
  // retransmission interval would wake an idle module for nothing. With 700, 400 and 250 ms left
  // on the other timers the answer is 250; with NACK on and 6 ms left on this one, it is 6.
  if (_receiver.GetNackMode() != NackMode::kNone ||
      _dualReceiver.State() != ReceiverState::kPassive) {
    waitMs = std::min(waitMs, _retransmissionTimer.TimeUntilProcess());
  }
  return static_cast<int32_t>(waitMs);
}

int32_t VideoCodingModuleImpl::Process() {
  _trace.ModuleCall("Process()");
  int32_t firstResult = kVideoOk;
  // Keeps the first result that is not kVideoOk. A failure does not stop the work that follows it,
  // so each timer still gets its turn.
  const auto note = [&](int32_t result) {
    if (firstResult == kVideoOk) firstResult = result;
  };
  if (_receiveStatisticsTimer.TakeTurn()) note(ReportReceiveStatistics());
  if (_sendStatisticsTimer.TakeTurn()) ReportSendStatistics();
  if (_retransmissionTimer.TakeTurn()) note(RequestRetransmissions());
  // The turn is taken first, so it is used up even when nothing is scheduled. A request that fails
  // leaves the flag set and is made again at a later turn.
  if (_keyRequestTimer.TakeTurn() && _keyRequestScheduled && _frameTypeCallback.IsSet()) {
    note(RequestKeyFrame());
  }
  return firstResult;
}

int32_t VideoCodingModuleImpl::ReportReceiveStatistics() {
  if (!_receiveStatisticsCallback.IsSet()) return kVideoOk;
  const ReceiveRates rates = _receiver.ReceiveStatistics();
  return _receiveStatisticsCallback.CallOr(kVideoOk, [&](VideoReceiveStatisticsCallback& callback) {
    return callback.ReceiveStatistics(rates.bitsPerSecond / 1000, rates.frameRate);
  });
}

void VideoCodingModuleImpl::ReportSendStatistics() {
  if (!_sendStatisticsCallback.IsSet()) return;
  ScopedLock lock(*_sendLock);
  const auto bitRateKbit = RoundTo<uint32_t>(_optimization.AverageSendBitRate());
  const auto frameRate = RoundTo<uint32_t>(_optimization.ActualSendFrameRate());
  // The rates have been copied, so the lock can go before user code runs. Held any longer, it
  // would block the send side for as long as the callback takes.
  lock.Leave();
  _sendStatisticsCallback.Call([&](VideoSendStatisticsCallback& callback) {
    static_cast<void>(callback.SendStatistics(bitRateKbit, frameRate));  // Statistics are advisory.
  });
}

int32_t VideoCodingModuleImpl::RequestRetransmissions() {
  if (!_packetRequestCallback.IsSet()) return kVideoOk;
  std::array<uint16_t, kMaxNackListLength> list;
  // Goes into NackList as the capacity and comes back as the length of the list.
  auto length = static_cast<uint16_t>(list.size());
  const int32_t result = NackList(list.data(), length);
  if (length > 0) {
    _packetRequestCallback.Call(
        // A request that cannot be sent is made again with the next list.
        [&](VideoPacketRequestCallback& callback) {
          static_cast<void>(callback.ResendPackets(list.data(), length));
        });
  }
  return result;
}

int32_t VideoCodingModuleImpl::SetVideoProtection(VideoProtection method, bool enable) {
  _trace.ModuleCall("SetVideoProtection()");
  const auto ifEnabled = [&](NackMode mode) { return enable ? mode : NackMode::kNone; };
  switch (method) {
    case ProtectionNack:
      // Each half goes through this same switch and is traced as a call of its own.
      static_cast<void>(SetVideoProtection(ProtectionNackSender, enable));  // It cannot fail.
      return SetVideoProtection(ProtectionNackReceiver, enable);
    case ProtectionNackSender: EnableSendProtection(ProtectionType::kNack, enable); break;
    case ProtectionNackReceiver: _receiver.SetNackMode(ifEnabled(NackMode::kInfinite)); break;
    case ProtectionDualDecoder: {
      ScopedLock lock(*_receiveLock);
      // NackList asks the dual receiver only while the main one has NACK off, so the main one must
      // give way here. Disabling the dual decoder leaves the main receiver's mode as it is.
      if (enable) _receiver.SetNackMode(NackMode::kNone);
      _dualReceiver.SetNackMode(ifEnabled(NackMode::kInfinite));
      break;
    }
    case ProtectionFEC: EnableSendProtection(ProtectionType::kFec, enable); break;
    case ProtectionNackFEC:
      _receiver.SetNackMode(ifEnabled(NackMode::kHybrid));
      EnableSendProtection(ProtectionType::kNackFec, enable);
      break;
    case ProtectionKeyOnLoss: return EnableKeyRequests(KeyRequestMode::kOnAnyLoss, enable);
    case ProtectionKeyOnKeyLoss: return EnableKeyRequests(KeyRequestMode::kOnKeyLoss, enable);
    case ProtectionPeriodicKeyFrames: {
      // The setting concerns the encoder and so goes under the send lock, although `_codecs`
      // serves the receive side as well.
      ScopedLock lock(*_sendLock);
      return _codecs.SetPeriodicKeyFrames(enable);
    }
    default: return kVideoBadArgument;
  }
  return kVideoOk;
}

void VideoCodingModuleImpl::EnableSendProtection(ProtectionType type, bool enable) {
  ScopedLock lock(*_sendLock);
  _optimization.EnableProtection(type, enable);
}

// One mode is in force at a time: enabling one replaces the other, and only the one in force can
// be disabled. Under kOnAnyLoss, disabling ProtectionKeyOnKeyLoss gives kVideoBadArgument and
// changes nothing, while disabling ProtectionKeyOnLoss goes back to kOnDecodeError.
int32_t VideoCodingModuleImpl::EnableKeyRequests(KeyRequestMode mode, bool enable) {
  ScopedLock lock(*_receiveLock);
  if (!enable && _keyRequestMode != mode) return kVideoBadArgument;
  _keyRequestMode = enable ? mode : KeyRequestMode::kOnDecodeError;
  return kVideoOk;
}

}  // namespace video
}  // namespace kavrel
