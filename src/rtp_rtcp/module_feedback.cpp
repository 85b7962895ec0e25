// The module's requests for packets and pictures, and its answers to those of the far end.
#include "rtp_rtcp/module_rtp_rtcp_impl.h"

namespace kavrel {
namespace {

// AdmitNack waits this long while RemoteRoundTrip() gives an average of 0, where the formula would
// leave only the margin of 5 ms.
constexpr uint32_t kNackWaitWithoutRoundTripMs = 100;
constexpr uint32_t kNackWaitMarginMs = 5;

}  // namespace

// ---- Retransmission ----

NACKMethod ModuleRtpRtcpImpl::NACK() const {
  _trace.ModuleCall("NACK()");
  NACKMethod method = NACKMethod::kOff;
  // The first child with a method other than kOff decides. The loop still visits the later
  // children, so the check inside keeps them from overwriting that answer.
  ForEachChild([&](auto& child) {
    if (method == NACKMethod::kOff) method = child.NACK();
  });
  return method != NACKMethod::kOff ? method : _nackMethod.load();
}

int32_t ModuleRtpRtcpImpl::SetNACKStatus(NACKMethod method) {
  _trace.ModuleCall("SetNACKStatus(%u)", static_cast<unsigned>(method));
  _nackMethod = method;
  // The receiver gets the method as well, while SendNACK reads the copy in _nackMethod. Children
  // keep their own setting, which NACK() prefers to this one.
  _rtpReceiver.SetNACKStatus(method);
  return 0;
}

int32_t ModuleRtpRtcpImpl::SendNACK(const uint16_t* nackList, uint16_t size) {
  _trace.ModuleCall("SendNACK(size:%u)", size);
  if (!nackList || size == 0) return -1;
  if (size > rtcp::kMaxNackListSize) {
    // So many missing packets are better replaced by a fresh picture than resent one by one.
    static_cast<void>(RequestKeyFrame(kVideoFrameKey));  // The list fails either way.
    return -1;
  }
  const std::span<const uint16_t> list(nackList, size);
  // A list that AdmitNack holds back counts as success, because the earlier request for it is
  // still pending.
  if (!AdmitNack(list.back())) return 0;
  if (_nackMethod != NACKMethod::kRtcp) return -1;
  return _rtcpSender.SendRTCP({.flags = kRtcpFlagNack, .nackList = list});
}

// The same request is not repeated while the answer to it may still be on its way.
bool ModuleRtpRtcpImpl::AdmitNack(uint16_t lastSequenceNumber) {
  const uint32_t roundTripMs = RemoteRoundTrip().average;
  // One and a half round trips plus the margin: an average of 40 ms gives 40 * 3 / 2 + 5 = 65 ms.
  // Multiplying before dividing keeps the half, so 15 ms gives 22 + 5 = 27 ms.
  const uint32_t waitMs =
      roundTripMs != 0 ? roundTripMs * 3 / 2 + kNackWaitMarginMs : kNackWaitWithoutRoundTripMs;
  ScopedLock lock(*_settingsLock);
  const uint32_t nowMs = RtpClock::TickMs();
  // The last sequence number stands for the whole list, so a list that ends in another number
  // passes at once. The unsigned difference stays right when the tick counter wraps. At exactly
  // waitMs the repeat is still held back.
  if (nowMs - _lastNack.timeMs <= waitMs && lastSequenceNumber == _lastNack.sequenceNumber) {
    return false;
  }
  // Only an admitted request is recorded. A refused repeat therefore does not prolong the wait.
  _lastNack = {nowMs, lastSequenceNumber};
  return true;
}

int32_t ModuleRtpRtcpImpl::SetStorePacketsStatus(bool enable, uint16_t numberToStore) {
  if (enable) {
    _trace.ModuleCall("SetStorePacketsStatus(enable, numberToStore:%d)", numberToStore);
  } else {
    _trace.ModuleCall("SetStorePacketsStatus(disable)");
  }
  return _rtpSender.SetStorePacketsStatus(enable, numberToStore);
}

void ModuleRtpRtcpImpl::OnReceivedNACK(uint16_t nackSequenceNumbersLength,
                                       const uint16_t* nackSequenceNumbers) {
  // Without stored packets there is nothing to resend, so the request is dropped silently.
  if (!_rtpSender.StorePackets() || !nackSequenceNumbers || nackSequenceNumbersLength == 0) return;
  _rtpSender.OnReceivedNACK({nackSequenceNumbers, nackSequenceNumbersLength},
                            RemoteRoundTrip().average);
}

// ---- Asking for pictures ----

int32_t ModuleRtpRtcpImpl::SetKeyFrameRequestMethod(KeyFrameRequestMethod method) {
  _trace.ModuleCall("SetKeyFrameRequestMethod(method:%u)", static_cast<unsigned>(method));
  _keyFrameMethod = method;
  return 0;
}

// The frame type only reaches the trace. What is sent depends on _keyFrameMethod alone.
int32_t ModuleRtpRtcpImpl::RequestKeyFrame(FrameType frameType) {
  _trace.ModuleCall("RequestKeyFrame(frameType:%d)", frameType);
  switch (_keyFrameMethod.load()) {
    case KeyFrameRequestMethod::kFirOverRtp:
      // The sender has a video part only in a video module, so an audio module must fail before
      // Video() is used.
      return _audio ? -1 : _rtpSender.Video()->SendIntraRequestPacket();
    case KeyFrameRequestMethod::kPli: return _rtcpSender.SendRTCP({.flags = kRtcpFlagPli});
    case KeyFrameRequestMethod::kFirOverRtcp: return SendWithRoundTrip(kRtcpFlagFir);
  }
  // Reached only when the stored method matches none of the cases.
  return -1;
}

void ModuleRtpRtcpImpl::OnRequestIntraFrame(FrameType frameType) {
  static_cast<void>(RequestKeyFrame(frameType));  // Requesting is best effort.
}

int32_t ModuleRtpRtcpImpl::SendRTCPReferencePictureSelection(uint64_t pictureID) {
  return _rtcpSender.SendRTCP({.flags = kRtcpFlagRpsi, .pictureId = pictureID});
}

int32_t ModuleRtpRtcpImpl::SendRTCPSliceLossIndication(uint8_t pictureID) {
  _trace.ModuleCall("SendRTCPSliceLossIndication (pictureID:%d)", pictureID);
  // The 8-bit id travels in the same pictureId field as the 64-bit id of a reference picture
  // selection; the flag tells them apart.
  return _rtcpSender.SendRTCP({.flags = kRtcpFlagSli, .pictureId = pictureID});
}

// ---- Being asked for pictures: the encoder is with the default module ----

void ModuleRtpRtcpImpl::OnReceivedIntraFrameRequest(uint8_t message) {
  // Once the default module has taken the request, this module must not report it too, or the
  // encoder would be asked twice.
  if (ForwardToDefault([&](auto& module) { module.OnReceivedIntraFrameRequest(message); })) return;
  _rtcpReceiver.OnReceivedIntraFrameRequest(message);
}

void ModuleRtpRtcpImpl::OnReceivedSliceLossIndication(uint8_t pictureID) {
  if (ForwardToDefault([&](auto& module) { module.OnReceivedSliceLossIndication(pictureID); }))
    return;
  _rtcpReceiver.Notify(&RtcpReceiverObserver::OnSLIReceived, pictureID);
}

void ModuleRtpRtcpImpl::OnReceivedReferencePictureSelectionIndication(uint64_t pictureID) {
  const auto forward = [&](auto& module) {
    module.OnReceivedReferencePictureSelectionIndication(pictureID);
  };
  if (ForwardToDefault(forward)) return;
  _rtcpReceiver.Notify(&RtcpReceiverObserver::OnRPSIReceived, pictureID);
}

}  // namespace kavrel
