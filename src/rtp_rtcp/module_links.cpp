// The module's links to other modules: default and children, and the pair for lip sync.
#include <algorithm>
#include <utility>

#include "platform/wrapping.h"
#include "rtp_rtcp/module_rtp_rtcp_impl.h"

namespace kavrel {
namespace {

// An offset beyond this, in either direction, is dropped and not clamped.
constexpr int64_t kMaxLipSyncOffsetMs = 1000;

// How much later `a` is than `b`.
int64_t DifferenceMs(NtpTime a, NtpTime b) {
  constexpr double kFractionsPerMs = 4294967.5;
  // The subtraction is done in double because a.fraction may be the smaller one, and an unsigned
  // result would wrap. With 5.25 s and 4.75 s the seconds give 1000 and the fractions about -500,
  // so about 500 ms remain.
  const double fractions = static_cast<double>(a.fraction) - b.fraction;
  // Widening to 64 bits before the multiplication leaves room for any 32-bit difference in
  // seconds.
  return int64_t{WrapDiff32(a.seconds, b.seconds)} * 1000 +
         static_cast<int64_t>(fractions / kFractionsPerMs);
}

NtpTime SendTime(const ReceivedSenderReport& report) {
  return {report.info.ntpSeconds, report.info.ntpFraction};
}

}  // namespace

// ---- Default and children ----

int32_t ModuleRtpRtcpImpl::RegisterDefaultModule(RtpRtcp* module) {
  _trace.ModuleCall("RegisterDefaultModule(module:0x%x)", Address(module));
  // A module that was its own default would forward its events to itself without end.
  if (!module || module == this) return -1;
  ScopedLock lock(*_generalLock);
  // Leaving the old default first keeps it from holding a pointer to this module. It also means
  // that registering the same default twice leaves one entry in its list, not two.
  if (_defaultModule) {
    static_cast<void>(_defaultModule->DeRegisterChildModule(this));  // It cannot fail.
  }
  _defaultModule = Impl(module);
  // This module's _generalLock is held while the default takes its _childLock. Code that needs
  // both must take them in this order.
  return module->RegisterChildModule(this);
}

int32_t ModuleRtpRtcpImpl::DeRegisterDefaultModule() {
  _trace.ModuleCall("DeRegisterDefaultModule()");
  ScopedLock lock(*_generalLock);
  if (_defaultModule) {
    // It cannot fail.
    static_cast<void>(std::exchange(_defaultModule, nullptr)->DeRegisterChildModule(this));
  }
  return 0;
}

bool ModuleRtpRtcpImpl::DefaultModuleRegistered() {
  _trace.ModuleCall("DefaultModuleRegistered()");
  ScopedLock lock(*_generalLock);
  return _defaultModule != nullptr;
}

uint32_t ModuleRtpRtcpImpl::NumberChildModules() {
  _trace.ModuleCall("NumberChildModules");
  ScopedLock lock(*_childLock);
  return static_cast<uint32_t>(_childModules.size());
}

bool ModuleRtpRtcpImpl::HasChildren() const {
  ScopedLock lock(*_childLock);
  return !_childModules.empty();
}

int32_t ModuleRtpRtcpImpl::RegisterChildModule(RtpRtcp* module) {
  _trace.ModuleCall("RegisterChildModule(module:0x%x)", Address(module));
  if (!module) return -1;
  ScopedLock lock(*_childLock);
  // Duplicates are not checked for, and DeRegisterChildModule erases one entry per call.
  _childModules.push_back(Impl(module));
  return 0;
}

int32_t ModuleRtpRtcpImpl::DeRegisterChildModule(RtpRtcp* module) {
  _trace.ModuleCall("DeRegisterChildModule(module:0x%x)", Address(module));
  ScopedLock lock(*_childLock);
  const auto found = std::find(_childModules.begin(), _childModules.end(), module);
  // An unknown module is ignored and still yields 0, which is why the callers can discard the
  // result.
  if (found != _childModules.end()) _childModules.erase(found);
  return 0;
}

// ---- Lip sync ----

int32_t ModuleRtpRtcpImpl::RegisterSyncModule(RtpRtcp* audioModule) {
  _trace.ModuleCall("RegisterSyncModule(module:0x%x)", Address(audioModule));
  if (!audioModule || _audio || !Impl(audioModule)->_audio) return -1;
  // Each of the two leaves its old partner, which would otherwise keep a pointer to it.
  static_cast<void>(DeRegisterSyncModule());                // Unlinking cannot fail.
  static_cast<void>(audioModule->DeRegisterVideoModule());  // Nor can this.
  {
    // The lock ends before the audio module is called, since that call takes the audio module's
    // own _generalLock. Two such locks held together could deadlock against a call from the other
    // side.
    ScopedLock lock(*_generalLock);
    _syncModule = Impl(audioModule);
  }
  return audioModule->RegisterVideoModule(this);
}

int32_t ModuleRtpRtcpImpl::DeRegisterSyncModule() {
  _trace.ModuleCall("DeRegisterSyncModule()");
  ScopedLock lock(*_generalLock);
  // The link is cleared before the partner is told. The partner's DeRegisterVideoModule calls back
  // into this method, which then finds null and returns 0, so the mutual calls end.
  RtpRtcp* const audioModule = std::exchange(_syncModule, nullptr);
  // A report of the old partner must not be compared with video after the link is gone.
  _remoteSyncNtp = {};
  // The callback from the partner takes this lock again, so it has to be free by then.
  lock.Leave();
  return audioModule ? audioModule->DeRegisterVideoModule() : 0;
}

int32_t ModuleRtpRtcpImpl::RegisterVideoModule(RtpRtcp* videoModule) {
  _trace.ModuleCall("RegisterVideoModule(module:0x%x)", Address(videoModule));
  if (!videoModule || !_audio || Impl(videoModule)->_audio) return -1;
  ScopedLock lock(*_generalLock);
  // This replaces an earlier partner without telling it. RegisterSyncModule has already unlinked
  // that one.
  _videoModule = Impl(videoModule);
  return 0;
}

int32_t ModuleRtpRtcpImpl::DeRegisterVideoModule() {
  _trace.ModuleCall("DeRegisterVideoModule()");
  ScopedLock lock(*_generalLock);
  // Mirrors DeRegisterSyncModule: clear first, unlock, then tell the partner, so either side may
  // start the unlinking.
  RtpRtcp* const videoModule = std::exchange(_videoModule, nullptr);
  lock.Leave();
  return videoModule ? videoModule->DeRegisterSyncModule() : 0;
}

int32_t ModuleRtpRtcpImpl::SetRemoteSyncNTP(uint32_t ntpSeconds, uint32_t ntpFraction,
                                            uint32_t arrivalSeconds, uint32_t arrivalFraction) {
  ScopedLock lock(*_generalLock);
  // These times count only while no sync module is linked; otherwise UpdateLipSync overwrites them
  // with that module's last report.
  _remoteSyncNtp = {{ntpSeconds, ntpFraction}, {arrivalSeconds, arrivalFraction}};
  return 0;
}

// The offset is how much longer the video's sender report was on its way than the audio's.
void ModuleRtpRtcpImpl::UpdateLipSync() {
  if (_audio) return;
  const ReceivedSenderReport video = _rtcpReceiver.LastSenderReport();
  ScopedLock lock(*_generalLock);
  // The lock keeps DeRegisterSyncModule from clearing the link between the check and the use.
  if (_syncModule) _remoteSyncNtp = _syncModule->_rtcpReceiver.LastSenderReport();
  const ReceivedSenderReport audio = _remoteSyncNtp;
  // The observer is notified from a copy and without the lock, so it may call back into this
  // module.
  lock.Leave();

  int64_t offsetMs = 0;
  // A fraction of 0 is taken as no audio report yet, and the observer then gets an offset of 0.
  if (audio.info.ntpFraction != 0) {
    offsetMs =
        DifferenceMs(SendTime(audio), SendTime(video)) - DifferenceMs(audio.arrival, video.arrival);
    // Suppose both reports were sent at the same time, and the audio took 1 s and the video 2 s.
    // The offset is 0 - (-1000) = 1000 ms, which is still reported; 1001 ms would not be.
    if (std::abs(offsetMs) > kMaxLipSyncOffsetMs) return;
  }
  _rtcpReceiver.Notify(&RtcpReceiverObserver::OnLipSyncUpdate, static_cast<int32_t>(offsetMs));
}

}  // namespace kavrel
