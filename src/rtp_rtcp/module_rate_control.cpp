// The module's rate control: what it asks of the far end, and how it follows what that asks.
#include <algorithm>
#include <limits>

#include "platform/wrapping.h"
#include "rtp_rtcp/module_rtp_rtcp_impl.h"

namespace kavrel {
namespace {

// Every child reports its loss, but the encoder is retuned only this often.
constexpr uint32_t kChildBitratePeriodMs = 1500;

// A limit of 0 means that there is none: 800 limited to 500 gives 500, but 800 limited to 0 stays
// 800.
uint32_t LimitedTo(uint32_t value, uint32_t limitOrZero) {
  return limitOrZero != 0 ? std::min(value, limitOrZero) : value;
}

}  // namespace

// ---- Asking ----

bool ModuleRtpRtcpImpl::TMMBR() const {
  _trace.ModuleCall("TMMBR()");
  return _rtcpSender.TMMBR();
}

int32_t ModuleRtpRtcpImpl::SetTMMBRStatus(bool enable) {
  _trace.ModuleCall("SetTMMBRStatus(%s)", enable ? "enable" : "disable");
  _rtcpSender.SetTMMBRStatus(enable);
  return 0;
}

int32_t ModuleRtpRtcpImpl::RequestTMMBRBitrate(uint16_t bitrateKbit) {
  // With TMMBR off there is nothing to ask for, which is not an error.
  if (!_rtcpSender.TMMBR()) return 0;
  // The codec's maximum is in bit/s and the request in kbit/s. With a maximum of 512000 a request
  // for 700 becomes 512; with no maximum it stays 700.
  return RequestTMMBR(LimitedTo(bitrateKbit, _rtpReceiver.LastPayload().maxBitrate / 1000),
                      _rtpReceiver.ReceivedPacketOverhead());
}

int32_t ModuleRtpRtcpImpl::RequestTMMBR(uint32_t estimatedKbit, uint32_t packetOverhead) {
  _trace.ModuleCall("RequestTMMBR()");
  return _rtcpSender.RequestTMMBR(estimatedKbit, packetOverhead);
}

RateControlRegion ModuleRtpRtcpImpl::OnOverUseStateUpdate(const RateControlInput& input) {
  bool firstOverUse = false;
  // The call also sets firstOverUse, which decides below whether a request goes out at once or
  // waits for the next regular report.
  const RateControlRegion region = _rtcpSender.FeedRateControl(input, firstOverUse);
  // A lone TMMBR is small enough to be sent out of turn.
  if (firstOverUse && _rtcpSender.Status() == RTCPMethod::kNonCompound) {
    static_cast<void>(SendWithRoundTrip(kRtcpFlagTmmbr));  // Sending early is best effort.
  }
  return region;
}

int32_t ModuleRtpRtcpImpl::BoundingSet(bool& tmmbrOwner, TMMBRTupleSet& boundingSet) {
  return _rtcpReceiver.BoundingSet(tmmbrOwner, boundingSet);
}

// ---- Following loss reports ----

int32_t ModuleRtpRtcpImpl::SetSendBitrate(uint32_t startBitrateBps, uint16_t minBitrateKbit,
                                          uint16_t maxBitrateKbit) {
  _trace.ModuleCall("SetSendBitrate start:%ubit/s min:%uKbit/s max:%uKbit/s", startBitrateBps,
                    minBitrateKbit, maxBitrateKbit);
  // The children get the same start and bounds before this module's own sender and rate control,
  // so both levels begin from one rate. The start is in bit/s, the bounds in kbit/s.
  ForEachChild([&](auto& child) {
    // It cannot fail.
    static_cast<void>(child.SetSendBitrate(startBitrateBps, minBitrateKbit, maxBitrateKbit));
  });
  _rtpSender.SetTargetBitrate(startBitrateBps);
  _sendRate.SetSendBitrate(startBitrateBps, minBitrateKbit, maxBitrateKbit);
  return 0;
}

void ModuleRtpRtcpImpl::OnPacketLossStatisticsUpdate(uint8_t fractionLost, uint16_t roundTripTime,
                                                     uint32_t lastReceivedExtendedHighSeqNum,
                                                     uint32_t jitter) {
  // Asked once, so that the rate control and the branch below agree even if a child is registered
  // meanwhile.
  const bool hasChildren = HasChildren();
  const std::optional<SendRate> rate = _sendRate.ApplyLossReport(
      lastReceivedExtendedHighSeqNum, hasChildren, fractionLost, roundTripTime);
  if (hasChildren) {
    FollowChildBitrates(rate.value_or(SendRate{0, fractionLost, roundTripTime}));
    return;
  }
  // No value means that the report does not change the rate.
  if (!rate) return;

  _rtpSender.SetTargetBitrate(rate->bitrateBps);
  const auto forward = [&](auto& module) {
    module.OnPacketLossStatisticsUpdate(fractionLost, roundTripTime, lastReceivedExtendedHighSeqNum,
                                        jitter);
  };
  // With a default module the report goes there, and its own child branch combines the rates. Only
  // a module on its own reports directly, and then lowest and highest are the same rate.
  if (!ForwardToDefault(forward)) ReportNetworkChange(rate->bitrateBps, rate->bitrateBps, *rate);
}

// One encoder serves all children, so it learns the range of what their paths carry.
void ModuleRtpRtcpImpl::FollowChildBitrates(const SendRate& conditions) {
  {
    // This lock covers only the time check, and is released before the children are visited under
    // another lock.
    ScopedLock lock(*_settingsLock);
    const uint32_t nowMs = RtpClock::TickMs();
    // Unsigned subtraction stays right when the tick counter wraps. An update exactly 1500 ms
    // after the last one goes through.
    if (nowMs - _lastChildBitrateUpdate < kChildBitratePeriodMs) return;
    _lastChildBitrateUpdate = nowMs;
  }

  // An empty value means that no child is sending, which a plain 0 could not tell from a child
  // whose target is 0.
  std::optional<uint32_t> lowestKbit;
  uint32_t highestKbit = 0;
  ForEachChild([&](auto& child) {
    // This leaves the lambda for one child only; the loop goes on with the next.
    if (!child.Sending()) return;
    const uint32_t targetKbit = child._rtpSender.TargetBitrateKbps();
    lowestKbit = std::min(lowestKbit.value_or(targetKbit), targetKbit);
    highestKbit = std::max(highestKbit, targetKbit);
  });
  if (!lowestKbit) return;

  // Children at 300 and 800 kbit/s with estimates of 0 and 500 give 300000 and 500000 bit/s: no
  // lower limit applies, and the highest is cut to 500.
  const uint32_t minBps = LimitedTo(*lowestKbit, conditions.bwEstimateKbitMin) * 1000;
  const uint32_t maxBps = LimitedTo(highestKbit, conditions.bwEstimateKbitMax) * 1000;
  _sendRate.SetSendBitrate(minBps, 0, 0);
  // A highest rate of 0 is not passed on, though the rate control above has already been set.
  if (maxBps != 0) ReportNetworkChange(minBps, maxBps, conditions);
}

void ModuleRtpRtcpImpl::ReportNetworkChange(uint32_t minBitrateBps, uint32_t maxBitrateBps,
                                            const SendRate& conditions) {
  _rtpReceiver.Video().OnNetworkChanged(minBitrateBps, maxBitrateBps, conditions);
}

// ---- Following TMMBR ----

void ModuleRtpRtcpImpl::OnReceivedTMMBR() {
  static_cast<void>(UpdateTMMBR());  // A callback has no one to tell.
}

int32_t ModuleRtpRtcpImpl::TMMBRReceived(uint32_t size, uint32_t accNumCandidates,
                                         TMMBRTupleSet* candidateSet) {
  _trace.ModuleCall("TMMBRReceived()");
  return _rtcpReceiver.TMMBRReceived(size, accNumCandidates, candidateSet);
}

int32_t ModuleRtpRtcpImpl::SetTMMBN(const TMMBRTupleSet* boundingSet, uint32_t maxBitrateKbit) {
  _trace.ModuleCall("SetTMMBN()");
  _rtcpSender.SetTMMBN(boundingSet, maxBitrateKbit);
  return 0;
}

int32_t ModuleRtpRtcpImpl::UpdateTMMBR() {
  int32_t forwarded = 0;
  // The default module computes the limit for all its children. Its result comes back through the
  // captured variable, as ForwardToDefault only tells whether there was a default.
  if (ForwardToDefault([&](auto& module) { forwarded = module.UpdateTMMBR(); })) return forwarded;

  // The lock guards _tmmbrKeeper. It must be held to the end, because the candidates and the
  // bounding set are references, not copies.
  ScopedLock lock(*_tmmbrLock);
  GatherTmmbrCandidates();
  const TMMBRTupleSet& boundingSet = _tmmbrKeeper.ComputeBoundingSet();
  const uint32_t codecLimitKbit = _audio ? 0 : _rtpSender.Video()->MaxConfiguredBitrate() / 1000;
  static_cast<void>(ApplyToChildrenOrSelf(  // Queueing a TMMBN cannot fail.
      [&](auto& module) { return module.SetTMMBN(&boundingSet, codecLimitKbit); }));
  // The packet rate is needed because a TMMBR limit includes the overhead of each packet, so the
  // share left for media shrinks as more packets are sent.
  const std::optional<uint32_t> limit = _tmmbrKeeper.BitrateBounds(_rtpSender.PacketRate());
  if (limit) {
    // Bounds are 16 bits wide. Saturating turns 70000 into 65535, where a plain cast would give
    // 4464.
    const auto limitKbit = SaturateTo<uint16_t>(*limit);
    OnTMMBRBoundsUpdate(limitKbit, limitKbit);
    _trace.Stream("Set TMMBR request min:%d kbps max:%d kbps, channel: %d", limitKbit, limitKbit,
                  _trace.Id());
  }
  return 0;
}

// The set grows as it is filled, so a request that arrives meanwhile has room too.
void ModuleRtpRtcpImpl::GatherTmmbrCandidates() {
  TMMBRTupleSet& candidates = _tmmbrKeeper.Candidates();
  // The set is reused between calls, so requests from the last round must go first.
  candidates.clear();
  // A module that knows no peer adds nothing, which the set itself shows.
  static_cast<void>(ApplyToChildrenOrSelf([&](auto& module) {
    // The current size tells each module how many candidates are there already, so it adds behind
    // them. If the first child adds two, the second starts with a count of 2.
    return module.TMMBRReceived(std::numeric_limits<uint32_t>::max(),
                                static_cast<uint32_t>(candidates.size()), &candidates);
  }));
}

void ModuleRtpRtcpImpl::OnTMMBRBoundsUpdate(uint16_t minBitrateKbit, uint16_t maxBitrateKbit) {
  const auto forward = [&](auto& module) {
    module.OnTMMBRBoundsUpdate(minBitrateKbit, maxBitrateKbit);
  };
  if (ForwardToDefault(forward)) return;
  // Audio has no send rate control to adjust here, so the observer learns the lower bound and
  // decides itself.
  if (_audio) {
    _rtcpReceiver.Notify(&RtcpReceiverObserver::OnBandwidthEstimateUpdate, minBitrateKbit);
    return;
  }
  const std::optional<SendRate> rate = _sendRate.ApplyTmmbrBounds(minBitrateKbit, maxBitrateKbit);
  if (!rate) return;
  ReportNetworkChange(rate->bitrateBps, rate->bitrateBps, *rate);
  // With children, the packets leave through their senders, so this module's own target stays as
  // it is.
  if (!HasChildren()) _rtpSender.SetTargetBitrate(rate->bitrateBps);
}

}  // namespace kavrel
