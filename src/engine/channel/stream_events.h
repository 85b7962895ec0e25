// What a channel does when the received stream changes, stops or resumes, and whom it tells.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/channel/channel_core.h"
#include "orvane/network.h"
#include "orvane/rtp_rtcp.h"

namespace kavrel::engine {

class PlayoutPath;

/// Events come on the thread that delivers packets; time-outs and dead-or-alive samples on the
/// process thread. The settings are for API threads.
class StreamEvents : private ChannelPart, public RtpReceiverObserver, public RtcpReceiverObserver {
 public:
  StreamEvents(const ChannelLog& log, int channelId, const ChannelState& state,
               AudioCodingModule& acm, RtpRtcp& rtp, const CallbackSlot<OrvaneObserver>& observer,
               const PlayoutPath& playout)
      : ChannelPart(log),
        _channelId(channelId),
        _state(state),
        _acm(acm),
        _rtp(rtp),
        _observer(observer),
        _playout(playout) {}

  [[nodiscard]] int RegisterRTPObserver(OrvRTPObserver& observer);
  [[nodiscard]] int DeRegisterRTPObserver();
  [[nodiscard]] int RegisterRTCPObserver(OrvRTCPObserver& observer);
  [[nodiscard]] int DeRegisterRTCPObserver();

  [[nodiscard]] int SetPacketTimeoutNotification(bool enable, int timeoutSeconds);
  [[nodiscard]] int GetPacketTimeoutNotification(bool& enabled, int& timeoutSeconds) const;
  /// Hands the time-out to the RTP receiver, which forgets it when it is reset.
  void ArmPacketTimeout();

  [[nodiscard]] int RegisterDeadOrAliveObserver(OrvDeadOrAliveObserver& observer);
  [[nodiscard]] int DeRegisterDeadOrAliveObserver();
  [[nodiscard]] int SetPeriodicDeadOrAliveStatus(bool enable, int sampleTimeSeconds);
  [[nodiscard]] int GetPeriodicDeadOrAliveStatus(bool& enabled, int& sampleTimeSeconds) const;
  void ResetDeadOrAliveCounters();
  /// -1, without a code, while the reports are off.
  [[nodiscard]] int GetDeadOrAliveCounters(int& countDead, int& countAlive) const;

 private:
  int32_t OnInitializeDecoder(int32_t id, int8_t payloadType, const char* payloadName,
                              int frequency, uint8_t channels, uint32_t rate) override;
  void OnIncomingSSRCChanged(int32_t id, uint32_t ssrc) override;
  void OnIncomingCSRCChanged(int32_t id, uint32_t csrc, bool added) override;
  void OnApplicationDataReceived(int32_t id, uint8_t subType, uint32_t name, uint16_t length,
                                 const uint8_t* data) override;
  void OnPacketTimeout(int32_t id) override;
  void OnReceivedPacket(int32_t id, RtpRtcpPacketType packetType) override;
  void OnPeriodicDeadOrAlive(int32_t id, DeadOrAliveState state) override;

  const int _channelId;
  const ChannelState& _state;
  AudioCodingModule& _acm;  ///< Gets the decoders that new payload types ask for.
  RtpRtcp& _rtp;
  const CallbackSlot<OrvaneObserver>& _observer;  ///< The engine's, told of time-outs.
  const PlayoutPath& _playout;
  CallbackSlot<OrvRTPObserver> _rtpObserver;
  CallbackSlot<OrvRTCPObserver> _rtcpObserver;
  CallbackSlot<OrvDeadOrAliveObserver> _deadOrAliveObserver;
  std::atomic<int> _packetTimeoutSeconds = 0;  ///< 0 when off.
  std::atomic<bool> _packetTimedOut = false;
  std::atomic<int> _deadCount = 0;
  std::atomic<int> _aliveCount = 0;
};

}  // namespace kavrel::engine
