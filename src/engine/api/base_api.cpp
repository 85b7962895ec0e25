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
  explicit OrvBaseImpl(SharedData& shared) : Api(shared, "OrvBaseImpl") {}

  int RegisterOrvaneObserver(OrvaneObserver& observer) override {
    _trace.ApiCall("RegisterOrvaneObserver(observer=%p)", static_cast<void*>(&observer));
    return _shared.observer.Register(observer, _statistics, "RegisterOrvaneObserver() observer");
  }

  int DeRegisterOrvaneObserver() override {
    _trace.ApiCall("DeRegisterOrvaneObserver()");
    return _shared.observer.DeRegister(_statistics, "DeRegisterOrvaneObserver()  observer");
  }

  int RegisterAudioDeviceModule(AudioDeviceModule& adm) override {
    _trace.ApiCall("RegisterAudioDeviceModule(adm=%p)", static_cast<void*>(&adm));
    if (_shared.SetExternalDevice(&adm)) return 0;
    return _statistics.Fail(ORV_INVALID_OPERATION, "Cannot register ADM when initialized");
  }

  int DeRegisterAudioDeviceModule() override {
    _trace.ApiCall("DeRegisterAudioDeviceModule()");
    if (_shared.SetExternalDevice(nullptr)) return 0;
    return _statistics.Fail(ORV_INVALID_OPERATION, "Cannot de-register ADM when initialized");
  }

  int Init() override {
    _trace.ApiCall("Init()");
    return _shared.Init();
  }

  int Terminate() override {
    _trace.ApiCall("Terminate()");
    _shared.Terminate();
    return 0;
  }

  int MaxNumOfChannels() override {
    _trace.ApiCall("MaxNumOfChannels()");
    _trace.StateInfo("MaxNumOfChannels() => %d", ChannelManager::kMaxNumOfChannels);
    return ChannelManager::kMaxNumOfChannels;
  }

  int CreateChannel() override {
    _trace.ApiCall("CreateChannel()");
    return Exclusively([&] {
      const std::optional<int> channel = _shared.CreateChannel();
      if (!channel) return -1;
      _trace.StateInfo("CreateChannel() => %d", *channel);
      return *channel;
    });
  }

  int DeleteChannel(int channel) override {
    _trace.ApiCall("DeleteChannel(channel=%d)", channel);
    return WhenInitialized([&] {
      // Without the API lock, which one of the callbacks that this waits for might want.
      if (!_shared.channels.DestroyChannel(channel)) return ChannelNotFound("DeleteChannel");
      const ScopedLock lock(*_shared.apiLock);
      const int recording = _shared.StopDeviceRecordingIfIdle("StopSend");
      const int playout = _shared.StopDevicePlayoutIfIdle();
      return recording == 0 && playout == 0 ? 0 : -1;
    });
  }

  int SetLocalReceiver(int channel, int port, int rtcpPort, const char* ipAddr,
                       const char* multiCastAddr) override {
    _trace.ApiCall(
        "SetLocalReceiver(channel=%d, port=%d, RTCPport=%d, ipAddr=%.63s, multiCastAddr=%.63s)",
        channel, port, rtcpPort, Printable(ipAddr), Printable(multiCastAddr));
    constexpr const char* kCall = "SetLocalReceiver";
    return Exclusively([&] {
      if (!IsPort(port)) return Refuse(ORV_INVALID_PORT, kCall, "invalid RTP port");
      if (!IsPortOrDefault(rtcpPort)) return Refuse(ORV_INVALID_PORT, kCall, "invalid RTCP port");
      return OnChannel(channel, kCall, [&](Channel& c) {
        return c.Network().SetLocalReceiver(static_cast<uint16_t>(port), RtcpPortOrZero(rtcpPort),
                                            ipAddr, multiCastAddr);
      });
    });
  }

  int GetLocalReceiver(int channel, int& port, int& rtcpPort, char* ipAddr) override {
    _trace.ApiCall("GetLocalReceiver(channel=%d, ipAddr[]=?)", channel);
    return WithChannel(channel, "GetLocalReceiver", [&](Channel& c) {
      return c.Network().GetLocalReceiver(port, rtcpPort, ipAddr);
    });
  }

  int SetSendDestination(int channel, int port, const char* ipAddr, int sourcePort,
                         int rtcpPort) override {
    _trace.ApiCall(
        "SetSendDestination(channel=%d, port=%d, ipaddr=%.63s,sourcePort=%d, RTCPport=%d)", channel,
        port, Printable(ipAddr), sourcePort, rtcpPort);
    constexpr const char* kCall = "SetSendDestination";
    return WithChannelExclusively(channel, kCall, [&](Channel& c) {
      if (!IsPort(port)) return Refuse(ORV_INVALID_PORT, kCall, "invalid RTP port");
      if (!IsPortOrDefault(rtcpPort)) return Refuse(ORV_INVALID_PORT, kCall, "invalid RTCP port");
      if (!IsPortOrDefault(sourcePort)) {
        return Refuse(ORV_INVALID_PORT, kCall, "invalid source port");
      }
      if (rtcpPort != kDefaultPort) {
        _trace.DebugInfo("SetSendDestination() non default RTCP port %d will be utilized",
                         rtcpPort);
      }
      return c.Network().SetSendDestination(static_cast<uint16_t>(port), ipAddr, sourcePort,
                                            RtcpPortOrZero(rtcpPort));
    });
  }

  int GetSendDestination(int channel, int& port, char* ipAddr, int& sourcePort,
                         int& rtcpPort) override {
    _trace.ApiCall("GetSendDestination(channel=%d, ipAddr[]=?, sourcePort=?,RTCPport=?)", channel);
    return WithChannel(channel, "GetSendDestination", [&](Channel& c) {
      return c.Network().GetSendDestination(port, ipAddr, sourcePort, rtcpPort);
    });
  }

  int StartReceive(int channel) override {
    _trace.ApiCall("StartReceive(channel=%d)", channel);
    return WithChannelExclusively(channel, "StartReceive",
                                  [](Channel& c) { return c.StartReceiving(); });
  }

  int StopReceive(int channel) override {
    _trace.ApiCall("StopReceive(channel=%d)", channel);
    return WithChannelExclusively(channel, "StopReceive",
                                  [](Channel& c) { return c.StopReceiving(); });
  }

  int StartPlayout(int channel) override {
    _trace.ApiCall("StartPlayout(channel=%d)", channel);
    constexpr const char* kCall = "StartPlayout";
    return WithChannelExclusively(channel, kCall, [&](Channel& c) {
      if (c.Playing()) return 0;
      if (_shared.StartDevicePlayout(kCall) != 0) {
        return Refuse(ORV_AUDIO_DEVICE_MODULE_ERROR, kCall, "failed to start playout");
      }
      return c.StartPlayout();
    });
  }

  int StopPlayout(int channel) override {
    _trace.ApiCall("StopPlayout(channel=%d)", channel);
    return WithChannelExclusively(channel, "StopPlayout", [&](Channel& c) {
      if (c.StopPlayout() != 0) {
        _trace.Warning("StopPlayout() failed to stop playout for channel %d", channel);
      }
      return _shared.StopDevicePlayoutIfIdle();
    });
  }

  int StartSend(int channel) override {
    _trace.ApiCall("StartSend(channel=%d)", channel);
    constexpr const char* kCall = "StartSend";
    return WithChannelExclusively(channel, kCall, [&](Channel& c) {
      if (c.Sending()) return 0;
      if (!c.ExternalTransport() && !c.Network().HasSendDestination()) {
        return Refuse(ORV_SEND_DESTINATION_MISSING, kCall, "must set send destination first");
      }
      if (_shared.StartDeviceRecording(kCall) != 0) {
        return Refuse(ORV_AUDIO_DEVICE_MODULE_ERROR, kCall, "failed to start recording");
      }
      return c.StartSend();
    });
  }

  int StopSend(int channel) override {
    _trace.ApiCall("StopSend(channel=%d)", channel);
    return WithChannelExclusively(channel, "StopSend", [&](Channel& c) {
      c.StopSend();
      return _shared.StopDeviceRecordingIfIdle("StopSend");
    });
  }

  int GetVersion(char* version) override {
    _trace.ApiCall("GetVersion(version=?)");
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
    _trace.ApiCall("LastError()");
    const int error = _statistics.LastError();
    _trace.StateInfo("LastError() => %d", error);
    return error;
  }

  int SetOnHoldStatus(int channel, bool enable, int mode) override {
    _trace.ApiCall("SetOnHoldStatus(channel=%d, enable=%d, mode=%d)", channel, enable, mode);
    return WithChannel(channel, "SetOnHoldStatus",
                       [&](Channel& c) { return c.SetOnHoldStatus(enable, mode); });
  }

  int GetOnHoldStatus(int channel, bool& enabled, int& mode) override {
    _trace.ApiCall("GetOnHoldStatus(channel=%d, enabled=?, mode=?)", channel);
    return WithChannel(channel, "GetOnHoldStatus",
                       [&](Channel& c) { return c.GetOnHoldStatus(enabled, mode); });
  }

  int SetTesvaPlayoutMode(int channel, int mode) override {
    _trace.ApiCall("SetTesvaPlayoutMode(channel=%i, mode=%i)", channel, mode);
    return WithChannel(channel, "SetTesvaPlayoutMode",
                       [&](Channel& c) { return c.JitterBuffer().SetTesvaPlayoutMode(mode); });
  }

  int GetTesvaPlayoutMode(int channel, int& mode) override {
    _trace.ApiCall("GetTesvaPlayoutMode(channel=%i, mode=?)", channel);
    return WithChannel(channel, "GetTesvaPlayoutMode",
                       [&](Channel& c) { return c.JitterBuffer().GetTesvaPlayoutMode(mode); });
  }

  int SetTesvaBGNMode(int channel, int mode) override {
    _trace.ApiCall("SetTesvaBGNMode(channel=%i, mode=%i)", channel, mode);
    return WithChannel(channel, "SetTesvaBGNMode",
                       [&](Channel& c) { return c.JitterBuffer().SetTesvaBGNMode(mode); });
  }

  int GetTesvaBGNMode(int channel, int& mode) override {
    _trace.ApiCall("GetTesvaBGNMode(channel=%i, mode=?)", channel);
    return WithChannel(channel, "GetTesvaBGNMode",
                       [&](Channel& c) { return c.JitterBuffer().GetTesvaBGNMode(mode); });
  }

 private:
  template <typename Action>
  int WithChannelExclusively(int channel, const char* call, Action&& action) const {
    return Exclusively([&] { return OnChannel(channel, call, action); });
  }
};

}  // namespace

ApiPtr<OrvBase> MakeBaseApi(SharedData& shared) { return std::make_unique<OrvBaseImpl>(shared); }

}  // namespace kavrel::engine
