#include <string_view>

#include "engine/api/interfaces.h"
#include "engine/module_version.h"
#include "platform/text.h"

namespace kavrel::engine {
namespace {

constexpr bool IsPortOrDefault(int port) { return port == kDefaultPort || IsPort(port); }

/// To the transport, 0 is the port after the RTP port.
constexpr uint16_t RtcpPortOrZero(int port) {
  return port == kDefaultPort ? 0 : static_cast<uint16_t>(port);
}

/// In pieces that fit a trace line, broken between lines where possible.
void TraceVersion(const Tracer& trace, std::string_view text) {
  constexpr size_t kMaxPiece = 180;
  trace.StateInfo("GetVersion() =>");
  while (!text.empty()) {
    const size_t lineEnd = text.rfind('\n', kMaxPiece);
    const bool cut = lineEnd == std::string_view::npos;
    const std::string_view piece = text.substr(0, cut ? kMaxPiece : lineEnd);
    trace.StateInfo("%.*s", static_cast<int>(piece.size()), piece.data());
    text.remove_prefix(piece.size() + (cut ? 0 : 1));
  }
}

class OrvBaseImpl final : public Api<OrvBase> {
 public:
  explicit OrvBaseImpl(SharedData& shared)
      : Api(shared, {"OrvBaseImpl", "OrvBaseImpl() - ctor", "~OrvBaseImpl() - dtor"}) {}

  [[nodiscard]] int RegisterOrvaneObserver(OrvaneObserver& observer) override {
    TraceCall("RegisterOrvaneObserver(observer=%p)", static_cast<void*>(&observer));
    return _shared.observer.Register(observer, _statistics, "RegisterOrvaneObserver() observer");
  }

  [[nodiscard]] int DeRegisterOrvaneObserver() override {
    TraceCall("DeRegisterOrvaneObserver()");
    return _shared.observer.DeRegister(_statistics, "DeRegisterOrvaneObserver()  observer");
  }

  [[nodiscard]] int RegisterAudioDeviceModule(AudioDeviceModule& adm) override {
    TraceCall("RegisterAudioDeviceModule(adm=%p)", static_cast<void*>(&adm));
    if (_shared.SetExternalDevice(&adm)) return 0;
    return _statistics.Fail(ORV_INVALID_OPERATION, "Cannot register ADM when initialized");
  }

  [[nodiscard]] int DeRegisterAudioDeviceModule() override {
    TraceCall("DeRegisterAudioDeviceModule()");
    if (_shared.SetExternalDevice(nullptr)) return 0;
    return _statistics.Fail(ORV_INVALID_OPERATION, "Cannot de-register ADM when initialized");
  }

  [[nodiscard]] int Init() override {
    TraceCall("Init()");
    return _shared.Init();
  }

  int Terminate() override {
    TraceCall("Terminate()");
    _shared.Terminate();
    return 0;
  }

  int MaxNumOfChannels() override {
    TraceCall("MaxNumOfChannels()");
    _trace.StateInfo("MaxNumOfChannels() => %d", ChannelManager::kMaxNumOfChannels);
    return ChannelManager::kMaxNumOfChannels;
  }

  [[nodiscard]] int CreateChannel() override {
    TraceCall("CreateChannel()");
    return Exclusively([&] {
      const std::optional<int> channel = _shared.CreateChannel();
      if (!channel) return -1;
      _trace.StateInfo("CreateChannel() => %d", *channel);
      return *channel;
    });
  }

  [[nodiscard]] int DeleteChannel(int channel) override {
    const CallName call = TraceCall("DeleteChannel(channel=%d)", channel);
    return WhenInitialized([&] {
      // Without the API lock, which one of the callbacks that this waits for might want.
      if (!_shared.channels.DestroyChannel(channel)) return ChannelNotFound(call);
      const ScopedLock lock(*_shared.apiLock);
      const int recording = _shared.StopDeviceRecordingIfIdle("StopSend");
      const int playout = _shared.StopDevicePlayoutIfIdle();
      return recording == 0 && playout == 0 ? 0 : -1;
    });
  }

  [[nodiscard]] int SetLocalReceiver(int channel, int port, int rtcpPort, const char* ipAddr,
                                     const char* multiCastAddr) override {
    const CallName call = TraceLocalReceiver(channel, port, rtcpPort, ipAddr, multiCastAddr);
    return Exclusively([&] {
      if (!IsPort(port)) return Refuse(ORV_INVALID_PORT, call, "invalid RTP port");
      if (!IsPortOrDefault(rtcpPort)) return Refuse(ORV_INVALID_PORT, call, "invalid RTCP port");
      return OnChannel(channel, call, [&](Channel& c) {
        return c.Network().SetLocalReceiver(static_cast<uint16_t>(port), RtcpPortOrZero(rtcpPort),
                                            ipAddr, multiCastAddr);
      });
    });
  }

  [[nodiscard]] int GetLocalReceiver(int channel, int& port, int& rtcpPort, char* ipAddr) override {
    const CallName call = TraceCall("GetLocalReceiver(channel=%d, ipAddr[]=?)", channel);
    return WithChannel(channel, call, [&](Channel& c) {
      if (c.Network().GetLocalReceiver(port, rtcpPort, ipAddr) != 0) return -1;
      if (ipAddr) {
        _trace.StateInfo("GetLocalReceiver() => port=%d, RTCPport=%d, ipAddr=%s", port, rtcpPort,
                         ipAddr);
      } else {
        _trace.StateInfo("GetLocalReceiver() => port=%d, RTCPport=%d", port, rtcpPort);
      }
      return 0;
    });
  }

  [[nodiscard]] int SetSendDestination(int channel, int port, const char* ipAddr, int sourcePort,
                                       int rtcpPort) override {
    const CallName call = TraceCall(
        "SetSendDestination(channel=%d, port=%d, ipaddr=%.63s,sourcePort=%d, RTCPport=%d)", channel,
        port, Printable(ipAddr), sourcePort, rtcpPort);
    return WithChannelExclusively(channel, call, [&](Channel& c) {
      if (!IsPort(port)) return Refuse(ORV_INVALID_PORT, call, "invalid RTP port");
      if (!IsPortOrDefault(rtcpPort)) return Refuse(ORV_INVALID_PORT, call, "invalid RTCP port");
      if (!IsPortOrDefault(sourcePort)) {
        return Refuse(ORV_INVALID_PORT, call, "invalid source port");
      }
      if (rtcpPort != kDefaultPort) {
        _trace.DebugInfo("SetSendDestination() non default RTCP port %d will be utilized",
                         rtcpPort);
      }
      return c.Network().SetSendDestination(static_cast<uint16_t>(port), ipAddr, sourcePort,
                                            RtcpPortOrZero(rtcpPort));
    });
  }

  [[nodiscard]] int GetSendDestination(int channel, int& port, char* ipAddr, int& sourcePort,
                                       int& rtcpPort) override {
    const CallName call =
        TraceCall("GetSendDestination(channel=%d, ipAddr[]=?, sourcePort=?,RTCPport=?)", channel);
    return WithChannel(channel, call, [&](Channel& c) {
      if (c.Network().GetSendDestination(port, ipAddr, sourcePort, rtcpPort) != 0) return -1;
      // The RTCP port is given twice.
      if (ipAddr) {
        _trace.StateInfo(
            "GetSendDestination() => port=%d, RTCPport=%d, ipAddr=%s, sourcePort=%d, RTCPport=%d",
            port, rtcpPort, ipAddr, sourcePort, rtcpPort);
      } else {
        _trace.StateInfo("GetSendDestination() => port=%d, RTCPport=%d, sourcePort=%d, RTCPport=%d",
                         port, rtcpPort, sourcePort, rtcpPort);
      }
      return 0;
    });
  }

  [[nodiscard]] int StartReceive(int channel) override {
    const CallName call = TraceCall("StartReceive(channel=%d)", channel);
    return WithChannelExclusively(channel, call, [](Channel& c) { return c.StartReceiving(); });
  }

  [[nodiscard]] int StopReceive(int channel) override {
    const CallName call = TraceCall("StopReceive(channel=%d)", channel);
    return WithChannelExclusively(channel, call, [](Channel& c) { return c.StopReceiving(); });
  }

  [[nodiscard]] int StartPlayout(int channel) override {
    const CallName call = TraceCall("StartPlayout(channel=%d)", channel);
    return WithChannelExclusively(channel, call, [&](Channel& c) {
      if (c.Playing()) return 0;
      if (_shared.StartDevicePlayout(call.Text()) != 0) {
        return Refuse(ORV_AUDIO_DEVICE_MODULE_ERROR, call, "failed to start playout");
      }
      return c.StartPlayout();
    });
  }

  [[nodiscard]] int StopPlayout(int channel) override {
    const CallName call = TraceCall("StopPlayout(channel=%d)", channel);
    return WithChannelExclusively(channel, call, [&](Channel& c) {
      if (c.StopPlayout() != 0) {
        _trace.Warning("StopPlayout() failed to stop playout for channel %d", channel);
      }
      return _shared.StopDevicePlayoutIfIdle();
    });
  }

  [[nodiscard]] int StartSend(int channel) override {
    const CallName call = TraceCall("StartSend(channel=%d)", channel);
    return WithChannelExclusively(channel, call, [&](Channel& c) {
      if (c.Sending()) return 0;
      if (!c.ExternalTransport() && !c.Network().HasSendDestination()) {
        return Refuse(ORV_SEND_DESTINATION_MISSING, call, "must set send destination first");
      }
      if (_shared.StartDeviceRecording(call.Text()) != 0) {
        return Refuse(ORV_AUDIO_DEVICE_MODULE_ERROR, call, "failed to start recording");
      }
      return c.StartSend();
    });
  }

  [[nodiscard]] int StopSend(int channel) override {
    const CallName call = TraceCall("StopSend(channel=%d)", channel);
    return WithChannelExclusively(channel, call, [&](Channel& c) {
      if (c.StopSend() != 0) {
        _trace.Warning("StopSend() failed to stop sending for channel %d", channel);
      }
      return _shared.StopDeviceRecordingIfIdle(call.Text());
    });
  }

  [[nodiscard]] int GetVersion(char* version) override {
    TraceCall("GetVersion(version=?)");
    if (!version) return _statistics.Fail(ORV_INVALID_ARGUMENT);
    const UsageGate::Pass pass = _shared.Enter();
    const std::optional<std::string> text =
        EngineVersion(_shared.DeviceIfAny(pass), pass ? &_shared.Processing() : nullptr);
    if (!text) return -1;
    CopyTextCut({version, kVersionTextSize}, *text);
    TraceVersion(_trace, version);
    return 0;
  }

  int LastError() override {
    TraceCall("LastError()");
    const int error = _statistics.LastError();
    _trace.StateInfo("LastError() => %d", error);
    return error;
  }

  [[nodiscard]] int SetOnHoldStatus(int channel, bool enable, int mode) override {
    const CallName call =
        TraceCall("SetOnHoldStatus(channel=%d, enable=%d, mode=%d)", channel, enable, mode);
    return WithChannel(channel, call, [&](Channel& c) { return c.SetOnHoldStatus(enable, mode); });
  }

  [[nodiscard]] int GetOnHoldStatus(int channel, bool& enabled, int& mode) override {
    const CallName call = TraceCall("GetOnHoldStatus(channel=%d, enabled=?, mode=?)", channel);
    return WithChannel(channel, call, [&](Channel& c) { return c.GetOnHoldStatus(enabled, mode); });
  }

  [[nodiscard]] int SetTesvaPlayoutMode(int channel, int mode) override {
    const CallName call = TraceCall("SetTesvaPlayoutMode(channel=%i, mode=%i)", channel, mode);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.JitterBuffer().SetTesvaPlayoutMode(mode); });
  }

  [[nodiscard]] int GetTesvaPlayoutMode(int channel, int& mode) override {
    const CallName call = TraceCall("GetTesvaPlayoutMode(channel=%i, mode=?)", channel);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.JitterBuffer().GetTesvaPlayoutMode(mode); });
  }

  [[nodiscard]] int SetTesvaBGNMode(int channel, int mode) override {
    const CallName call = TraceCall("SetTesvaBGNMode(channel=%i, mode=%i)", channel, mode);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.JitterBuffer().SetTesvaBGNMode(mode); });
  }

  [[nodiscard]] int GetTesvaBGNMode(int channel, int& mode) override {
    const CallName call = TraceCall("GetTesvaBGNMode(channel=%i, mode=?)", channel);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.JitterBuffer().GetTesvaBGNMode(mode); });
  }

 private:
  template <typename Action>
  int WithChannelExclusively(int channel, const CallName& call, Action&& action) const {
    return Exclusively([&] { return OnChannel(channel, call, action); });
  }

  /// In one of four forms, by which of the two addresses are given.
  CallName TraceLocalReceiver(int channel, int port, int rtcpPort, const char* ipAddr,
                              const char* multiCastAddr) const {
    if (ipAddr && multiCastAddr) {
      return TraceCall(
          "SetLocalReceiver(channel=%d, port=%d, RTCPport=%d, ipAddr=%.63s, multiCastAddr=%.63s)",
          channel, port, rtcpPort, ipAddr, multiCastAddr);
    }
    if (ipAddr) {
      return TraceCall("SetLocalReceiver(channel=%d, port=%d, RTCPport=%d, ipAddr=%.63s)", channel,
                       port, rtcpPort, ipAddr);
    }
    if (multiCastAddr) {
      return TraceCall("SetLocalReceiver(channel=%d, port=%d, RTCPport=%d, multiCastAddr=%.63s)",
                       channel, port, rtcpPort, multiCastAddr);
    }
    return TraceCall("SetLocalReceiver(channel=%d, port=%d, RTCPport=%d)", channel, port, rtcpPort);
  }
};

}  // namespace

ApiPtr<OrvBase> MakeBaseApi(SharedData& shared) { return std::make_unique<OrvBaseImpl>(shared); }

}  // namespace kavrel::engine
