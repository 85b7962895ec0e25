// The module's life and its periodic work.
#include "rtp_rtcp/module_rtp_rtcp_impl.h"

#include <new>
#include <string_view>

#include "platform/text.h"
#include "platform/wrapping.h"

namespace kavrel {
namespace {

// Creates and destroys modules and does their periodic work. A caller asks TimeUntilNextProcess
// how long to wait and then calls Process, which checks timeouts, updates bitrates, samples
// whether the far end is alive and sends the reports and keepalives that are due. The
// dead-or-alive settings are shared between Process and callers on other threads, so they are
// touched only under the settings lock.
constexpr std::string_view kVersion = "Module RTP RTCP 1.3.0";
constexpr uint32_t kProcessPeriodMs = 10;

// Longer than the longest interval between two audio reports.
constexpr uint32_t kRtcpAliveWindowMs = 12000;

}  // namespace

RtpRtcp* CreateRtpRtcp(int32_t id, bool audio) {
  Tracer(kTraceRtpRtcp, id).ModuleCall("CreateRtpRtcp(%s)", audio ? "audio" : "video");
  // Yields null when there is no memory for the module, so callers must check the result.
  return new (std::nothrow) ModuleRtpRtcpImpl(id, audio);
}

void DestroyRtpRtcp(RtpRtcp* module) {
  if (!module) return;
  Tracer(kTraceRtpRtcp).ModuleCall("DestroyRtpRtcp()");
  delete module;
}

ModuleRtpRtcpImpl::ModuleRtpRtcpImpl(int32_t id, bool audio)
    : _trace(kTraceRtpRtcp, id),
      _audio(audio),
      _rtpSender(id, audio),
      _rtpReceiver(id, audio, *this),
      _rtcpReceiver(id, *this),
      _rtcpSender(id, audio, *this),
      _lastProcessTime(RtpClock::TickMs()),
      _tmmbrKeeper(audio) {
  // Done in the body, when all members have been built.
  AnnounceSSRC(_rtpSender.SSRC());
  _trace.Memory("%s created", "kavrel::ModuleRtpRtcpImpl::ModuleRtpRtcpImpl");
}

ModuleRtpRtcpImpl::~ModuleRtpRtcpImpl() {
  std::vector<ModuleRtpRtcpImpl*> children;
  {
    ScopedLock lock(*_childLock);
    // The list is emptied under the lock but walked after it is released. Unlinking a child takes
    // the child's general lock, which must come before this module's child lock.
    children.swap(_childModules);
  }
  // Unlinking cannot fail.
  for (ModuleRtpRtcpImpl* child : children) static_cast<void>(child->DeRegisterDefaultModule());
  static_cast<void>(DeRegisterDefaultModule());
  static_cast<void>(_audio ? DeRegisterVideoModule() : DeRegisterSyncModule());
  _trace.Memory("%s deleted", "kavrel::ModuleRtpRtcpImpl::~ModuleRtpRtcpImpl");
}

int32_t ModuleRtpRtcpImpl::Version(char* version, uint32_t& remainingBufferInBytes,
                                   uint32_t& position) const {
  _trace.ModuleCall("Version(bufferLength:%u)", remainingBufferInBytes);
  if (!version) return _trace.Fail(kTraceWarning, "Invalid in argument to Version()");
  if (!CopyText({version, remainingBufferInBytes}, kVersion)) return -1;
  // The terminating zero counts too: 21 characters make 22 bytes, so 100 bytes left become 78 and
  // position 0 becomes 22.
  constexpr uint32_t kWritten = kVersion.size() + 1;
  remainingBufferInBytes -= kWritten;
  position += kWritten;
  return 0;
}

int32_t ModuleRtpRtcpImpl::ChangeUniqueId(int32_t id) {
  _trace.ModuleCall("ChangeUniqueId(new id:%d)", id);
  _trace.SetId(id);
  _rtpReceiver.ChangeUniqueId(id);
  _rtcpReceiver.ChangeUniqueId(id);
  _rtpSender.ChangeUniqueId(id);
  _rtcpSender.ChangeUniqueId(id);
  return 0;
}

int32_t ModuleRtpRtcpImpl::TimeUntilNextProcess() {
  // If the last pass began at 1000 and the clock shows 1004, 1010 is compared with 1004 and 6 ms
  // remain.
  return WrapDiff32(_lastProcessTime + kProcessPeriodMs, RtpClock::TickMs());
}

int32_t ModuleRtpRtcpImpl::Process() {
  // Stamped before the work, so the time the work takes does not lengthen the period.
  _lastProcessTime = RtpClock::TickMs();
  _rtpReceiver.CheckPacketTimeout();
  _rtcpReceiver.PacketTimeout();
  _rtpSender.UpdateBitrate();
  _rtpReceiver.UpdateBitrate();
  SampleDeadOrAlive();
  SendReportIfDue(false);
  // Keepalives are best effort, and recomputing the bound cannot fail.
  if (_rtpSender.KeepaliveDue()) static_cast<void>(_rtpSender.SendKeepalive());
  if (_rtcpReceiver.SweepReceiveInformation()) static_cast<void>(UpdateTMMBR());
  return 0;
}

int32_t ModuleRtpRtcpImpl::SetPacketTimeout(uint32_t rtpTimeoutMs, uint32_t rtcpTimeoutMs) {
  _trace.ModuleCall("SetPacketTimeout(%u,%u)", rtpTimeoutMs, rtcpTimeoutMs);
  _rtpReceiver.SetPacketTimeout(rtpTimeoutMs);
  _rtcpReceiver.SetPacketTimeout(rtcpTimeoutMs);
  return 0;
}

int32_t ModuleRtpRtcpImpl::SetPeriodicDeadOrAliveStatus(bool enable, uint8_t sampleTimeSeconds) {
  if (enable) {
    _trace.ModuleCall("SetPeriodicDeadOrAliveStatus(enable, %d)", sampleTimeSeconds);
  } else {
    _trace.ModuleCall("SetPeriodicDeadOrAliveStatus(disable)");
  }
  if (sampleTimeSeconds == 0) return -1;
  ScopedLock lock(*_settingsLock);
  // Seconds become milliseconds, and the period starts again from now even if the settings are
  // unchanged.
  _deadOrAlive = {enable, sampleTimeSeconds * 1000U, RtpClock::TickMs()};
  return 0;
}

int32_t ModuleRtpRtcpImpl::PeriodicDeadOrAliveStatus(bool& enable, uint8_t& sampleTimeSeconds) {
  _trace.ModuleCall("PeriodicDeadOrAliveStatus()");
  ScopedLock lock(*_settingsLock);
  enable = _deadOrAlive.active;
  sampleTimeSeconds = static_cast<uint8_t>(_deadOrAlive.periodMs / 1000);
  return 0;
}

void ModuleRtpRtcpImpl::SampleDeadOrAlive() {
  ScopedLock lock(*_settingsLock);
  if (!_deadOrAlive.active) return;
  // The unsigned difference stays right when the tick counter wraps. An elapsed time equal to the
  // period is not yet enough.
  if (RtpClock::TickMs() - _deadOrAlive.lastSampleMs <= _deadOrAlive.periodMs) return;
  // By one period and not to now, so that the samples do not drift.
  _deadOrAlive.lastSampleMs += _deadOrAlive.periodMs;
  // The receivers lock themselves and nothing else may be locked under the settings lock, so it is
  // released before they are called.
  lock.Leave();
  _rtpReceiver.ReportDeadOrAlive(_rtcpReceiver.ReceivedWithin(kRtcpAliveWindowMs));
}

}  // namespace kavrel
