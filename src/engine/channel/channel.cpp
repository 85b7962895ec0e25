/*
 * Creates one channel, wires its parts to the coding, RTP and socket modules, and starts or stops
 * playout, sending and receiving. CreateChannel builds a ChannelCore that holds the modules,
 * constructs the parts over it and calls Init, which configures the modules, connects the
 * callbacks and joins the process thread. The destructor undoes this and also cleans up after an
 * Init that failed halfway. Flags in _state record what is running, so repeated starts and stops
 * return 0 without touching the modules.
 */
#include "engine/channel/channel.h"

#include <algorithm>
#include <array>
#include <new>
#include <utility>

#include "engine/mixer/output_mixer.h"
#include "engine/module_version.h"
#include "platform/process_thread.h"

namespace kavrel::engine {
namespace {

constexpr uint32_t kSocketBuffers = 8;

}  // namespace

// The function-level try turns a failed allocation anywhere in here, including Init, into a
// recorded error and nullptr. Other exceptions pass through to the caller.
std::unique_ptr<Channel> Channel::CreateChannel(int number, const EngineServices& engine) try {
  auto core = std::make_unique<ChannelCore>(number, engine);
  core->trace.Memory("Channel::CreateChannel(channelId=%d, instanceId=%d)", number,
                     engine.instance);
  if (!core->rxProcessing) {
    engine.statistics.SetLastError(
        ORV_CREATION_FAILED, kTraceCritical,
        "Channel::Init() failed to create the far-end AudioProcessing module");
    return nullptr;
  }
  if (!core->IsComplete()) {
    engine.statistics.SetLastError(ORV_CREATION_FAILED, kTraceCritical,
                                   "Channel::CreateChannel() failed to create the modules");
    return nullptr;
  }
  std::unique_ptr<Channel> channel(new Channel(std::move(core)));
  // The unique_ptr already owns the channel, so a failed Init destroys it through ~Channel, which
  // must cope with modules and callbacks that were never registered.
  if (channel->Init() != 0) return nullptr;
  return channel;
} catch (const std::bad_alloc&) {
  engine.statistics.SetLastError(ORV_CREATION_FAILED, kTraceCritical,
                                 "Channel::CreateChannel() unable to allocate memory for channel");
  return nullptr;
}

// The base class is initialized first, so Log() is read before core is moved from. Members follow
// in the order of their declaration in the class, not of this list, and the references _engine,
// _state, _acm, _rtp and _udp have to be bound before the parts that take them.
Channel::Channel(std::unique_ptr<ChannelCore> core)
    : ChannelPart(core->Log()),
      _core(std::move(core)),
      _engine(_core->engine),
      _state(_core->state),
      _acm(*_core->coding),
      _rtp(*_core->rtpRtcp),
      _udp(*_core->udp),
      _packets(Log(), _core->number, _state, _rtp, _udp),
      _dtmf(Log(), _acm, _rtp, _engine.outputMixer),
      _send(Log(), _core->number, _state, _acm, _rtp, _packets, _dtmf),
      _receive(Log(), _state, _acm, _engine.audioDevice, _packets),
      _playout(Log(), _core->number, _acm, *_core->rxProcessing),
      _events(Log(), _core->number, _state, _acm, _rtp, _engine.observer, _playout),
      _codecs(Log(), _state, _acm, _rtp),
      _jitterBuffer(Log(), _acm),
      _network(Log(), _state, _udp, _receive),
      _rtpSettings(Log(), _state, _acm, _rtp),
      _reports(Log(), _acm, _rtp, _receive) {
  _trace.Memory("Channel::Channel() - ctor");
}

// Traffic is stopped first, then the process thread lets go of the modules, then the callbacks are
// cleared. All this has to happen in the body, because the parts the callbacks point to are
// destroyed right after it. No failure ends the destructor early, so that the later steps still
// run.
Channel::~Channel() {
  _trace.Memory("Channel::~Channel() - dtor");
  static_cast<void>(StopSend());       // A failure is recorded; the channel no longer sends.
  static_cast<void>(StopReceiving());  // A failure is recorded, and the sockets close below.
  if (_udp.InitializeReceiveSockets(nullptr, 0) != 0) {
    _trace.Warning("~Channel() failed to de-register receive callback");
  }
  static_cast<void>(StopPlayout());  // It fails only if the mixer does not hold the channel.
  // Neither is registered if Init failed before registering them.
  if (_engine.processThread.DeRegisterModule(&_udp) != 0) {
    _trace.DebugInfo("~Channel() failed to deregister socket module");
  }
  if (_engine.processThread.DeRegisterModule(&_rtp) != 0) {
    _trace.DebugInfo("~Channel() failed to deregister RTP/RTCP module");
  }
  DisconnectCallbacks();
}

// The first failure returns without undoing anything; ~Channel does that. Joining the process
// thread comes last so that the modules are set up and connected before it can drive them.
int Channel::Init() {
  TraceEntry("Init");
  TraceModuleVersion(_trace, _acm);
  TraceModuleVersion(_trace, _udp);
  TraceModuleVersion(_trace, _rtp);

  if (_acm.InitializeReceiver() != 0 || _acm.SetDtmfPlayoutStatus(true) != 0 ||
      _acm.SetReceiveVADStatus(true) != 0 || _acm.InitializeSender() != 0) {
    return _statistics.Fail(ORV_AUDIO_CODING_MODULE_ERROR,
                            "Channel::Init() unable to initialize the ACM - 1");
  }
  if (!ResetRtpReceiver(/*reportTelephoneEvents=*/false) || _rtp.InitSender() != 0 ||
      _rtp.SetRTCPStatus(RTCPMethod::kCompound) != 0) {
    return _statistics.Fail(ORV_RTP_RTCP_MODULE_ERROR,
                            "Channel::Init() RTP/RTCP module not initialized");
  }
  if (!std::ranges::all_of(ConnectCallbacks(true), [](int32_t result) { return result == 0; })) {
    return _statistics.Fail(ORV_MODULE_REGISTRATION_FAILED,
                            "Channel::Init() callbacks not registered");
  }
  _codecs.RegisterDefaultCodecs();
  _playout.Processing().Configure();

  // The coding module is not among these: the send path drives it.
  if (_engine.processThread.RegisterModule(&_rtp) != 0 ||
      _engine.processThread.RegisterModule(&_udp) != 0) {
    return _statistics.Fail(ORV_MODULE_REGISTRATION_FAILED,
                            "Channel::Init() modules not registered");
  }
  return 0;
}

// One list serves both registering and clearing, so the two cannot drift apart. Braced
// initializers are evaluated from left to right, and the position in the array is the index into
// kFailures, so a new callback needs a new message at the same place.
std::array<int32_t, Channel::kCallbacks> Channel::ConnectCallbacks(bool connect) {
  const auto to = [connect](auto& part) { return connect ? &part : nullptr; };
  return {_rtp.RegisterIncomingDataCallback(to(_receive)),
          _rtp.RegisterIncomingRTPCallback(to(_events)),
          _rtp.RegisterIncomingRTCPCallback(to(_events)),
          _rtp.RegisterSendTransport(to(_packets)),
          _rtp.RegisterAudioCallback(to(_dtmf)),
          _acm.RegisterTransportCallback(to(_send)),
          _acm.RegisterVADCallback(to(_send))};
}

void Channel::DisconnectCallbacks() {
  // In the order of ConnectCallbacks. A channel whose Init failed may not have them all.
  constexpr std::array<const char*, kCallbacks> kFailures = {
      "~Channel() failed to de-register incoming data callback (RTP module)",
      "~Channel() failed to de-register incoming RTP callback (RTP module)",
      "~Channel() failed to de-register incoming RTCP callback (RTP module)",
      "~Channel() failed to de-register send transport (RTP module)",
      "~Channel() failed to de-register audio callback (RTP module)",
      "~Channel() failed to de-register transport callback (Audio coding module)",
      "~Channel() failed to de-register VAD callback (Audio coding module)"};
  const std::array<int32_t, kCallbacks> results = ConnectCallbacks(false);
  for (size_t i = 0; i < kCallbacks; ++i) {
    if (results[i] != 0) _trace.Warning("%s", kFailures[i]);
  }
}

bool Channel::ResetRtpReceiver(bool reportTelephoneEvents) {
  return _rtp.InitReceiver() == 0 &&
         _rtp.SetTelephoneEventStatus(reportTelephoneEvents, /*forwardToDecoder=*/true,
                                      /*detectEndOfTone=*/true) == 0;
}

int Channel::StartPlayout() {
  TraceEntry("StartPlayout");
  if (_state.playing) return 0;
  if (_engine.outputMixer.SetMixabilityStatus(_playout, true) != 0) {
    return _statistics.Fail(ORV_CONFERENCE_MIXER_ERROR,
                            "StartPlayout() failed to add participant to mixer");
  }
  // Set only once the mixer has accepted the channel, so a failed start can be tried again.
  _state.playing = true;
  return 0;
}

int Channel::StopPlayout() {
  TraceEntry("StopPlayout");
  if (!_state.playing) return 0;
  if (_engine.outputMixer.SetMixabilityStatus(_playout, false) != 0) {
    return _statistics.Fail(ORV_CONFERENCE_MIXER_ERROR,
                            "StopPlayout() failed to remove participant from mixer");
  }
  _state.playing = false;
  // Clears the level so that the last sound is not still reported after playout has ended.
  _playout.Level().Clear();
  return 0;
}

int Channel::StartSend() {
  TraceEntry("StartSend");
  if (_state.sending) return 0;
  if (_rtp.SetSendingStatus(true) != 0) {
    return _statistics.Fail(ORV_RTP_RTCP_MODULE_ERROR,
                            "StartSend() RTP/RTCP failed to start sending");
  }
  _state.sending = true;
  return 0;
}

int Channel::StopSend() {
  TraceEntry("StopSend");
  // exchange reads and clears the flag in one step, so of two threads stopping at once only one
  // reaches the module. The flag stays false even if the module then refuses, so a second call
  // returns 0.
  if (!_state.sending.exchange(false)) return 0;
  // The module refuses while keepalive is on, which is how keepalives outlast the audio.
  if (_rtp.SetSendingStatus(false) != 0 || _rtp.ResetSendDataCountersRTP() != 0) {
    _statistics.Warn(ORV_RTP_RTCP_MODULE_ERROR, "StopSend() RTP/RTCP failed to stop sending");
    return -1;
  }
  return 0;
}

int Channel::StartReceiving() {
  TraceEntry("StartReceiving");
  if (_state.receiving) return 0;
  if (!_state.externalTransport) {
    if (!_udp.ReceiveSocketsInitialized()) {
      return _statistics.Fail(ORV_RECEIVE_SOCKETS_MISSING,
                              "StartReceive() must set local receiver first");
    }
    if (_udp.StartReceiving(kSocketBuffers) != 0) {
      return _statistics.Fail(ORV_TRANSPORT_MODULE_ERROR,
                              "StartReceiving() failed to start receiving");
    }
  }
  _state.receiving = true;
  _receive.ResetDiscardedPackets();
  return 0;
}

int Channel::StopReceiving() {
  TraceEntry("StopReceiving");
  if (!_state.receiving) return 0;
  if (!_state.externalTransport && _udp.ReceiveSocketsInitialized() && _udp.StopReceiving() != 0) {
    return _statistics.Fail(ORV_TRANSPORT_MODULE_ERROR, "StopReceiving() failed to stop receiving");
  }
  // TelephoneEvent() is read before the reset starts, since it is an argument, and so the current
  // setting is put back afterwards.
  if (!ResetRtpReceiver(_rtp.TelephoneEvent())) {
    _trace.Warning("StopReceiving() failed to reset the RTP receiver");
  }
  // Follows the reset because StartReceiving does not register the codecs itself; the next session
  // depends on this.
  _codecs.RegisterReceiveCodecsToRTPModule();
  _events.ArmPacketTimeout();
  _state.receiving = false;
  return 0;
}

int Channel::SetExternalMediaProcessing(ProcessingTypes type, OrvMediaProcessor* processor) {
  _trace.DebugInfo(processor ? "Channel::RegisterExternalMediaProcessing()"
                             : "Channel::DeRegisterExternalMediaProcessing()");
  if (type != kProcessChannelPlayout && type != kProcessChannelRecording) return 0;
  const bool playout = type == kProcessChannelPlayout;
  MediaHook& hook = playout ? _playout.Hook() : _send.Hook();
  if (processor) {
    // Both signals refuse a second processor in the same words.
    return hook.Register(*processor, _statistics,
                         "Channel::RegisterExternalMediaProcessing() output external media");
  }
  return hook.DeRegister(
      _statistics, playout ? "Channel::DeRegisterExternalMediaProcessing() output external media"
                           : "Channel::DeRegisterExternalMediaProcessing() input external media");
}

// Only the directions named by mode change. After holding both ways, releasing with kHoldPlayout
// leaves sending held, which GetOnHoldStatus reports as kHoldSending. A mode that matches none
// changes nothing and still returns 0.
int Channel::SetOnHoldStatus(bool enable, int mode) {
  TraceEntry("SetOnHoldStatus");
  if (mode == kHoldBothWays || mode == kHoldSending) _send.SetOnHold(enable);
  if (mode == kHoldBothWays || mode == kHoldPlayout) _playout.SetOnHold(enable);
  return 0;
}

int Channel::GetOnHoldStatus(bool& enabled, int& mode) const {
  TraceEntry("GetOnHoldStatus");
  const bool sendHeld = _send.InputIsOnHold();
  const bool playoutHeld = _playout.IsOnHold();
  enabled = sendHeld || playoutHeld;
  int held = kHoldBothWays;
  if (sendHeld != playoutHeld) held = sendHeld ? kHoldSending : kHoldPlayout;
  // The caller's mode is written only while something is held. With nothing held, the trace shows
  // kHoldBothWays from the default, but mode keeps its old value.
  if (enabled) mode = held;
  _trace.StateInfo("Channel::GetOnHoldStatus() => enabled=%d, mode=%d", enabled, held);
  return 0;
}

}  // namespace kavrel::engine
