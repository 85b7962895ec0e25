#include "engine/channel/packet_path.h"

#include <algorithm>

#include "orvane/rtp_rtcp.h"
#include "platform/wrapping.h"

namespace kavrel::engine {
namespace {

constexpr uint8_t kPayloadTypeMask = 0x7F;

std::span<const uint8_t> AsPacket(const void* data, int length) {
  return {static_cast<const uint8_t*>(data), static_cast<size_t>(length)};
}

}  // namespace

/// All that differs between the two kinds of packet.
struct PacketPath::Protocol {
  const char* name;
  CipherCall encrypt;
  CipherCall decrypt;
  int (Transport::*send)(int, const void*, int);
};

const PacketPath::Protocol PacketPath::kRtp = {"RTP", &Encryption::Encrypt, &Encryption::Decrypt,
                                               &Transport::SendPacket};
const PacketPath::Protocol PacketPath::kRtcp = {
    "RTCP", &Encryption::EncryptRTCP, &Encryption::DecryptRTCP, &Transport::SendRTCPPacket};

int PacketPath::SendPacket(int /*channel*/, const void* data, int len) {
  _trace.Stream("Channel::SendPacket(channel=%d, len=%d)", _channelId, len);
  const Packet packet = AsPacket(data, len);
  const HeaderPatch patch = _patch;
  Buffer patched;
  if (packet.size() < 2 || packet.size() > patched.size() ||
      (packet[1] & kPayloadTypeMask) != patch.payloadType) {
    return Send(kRtp, packet);
  }
  std::ranges::copy(packet, patched.begin());
  patched[1] = static_cast<uint8_t>(patch.markerAndType);
  return Send(kRtp, Packet(patched).first(packet.size()));
}

int PacketPath::SendRTCPPacket(int /*channel*/, const void* data, int len) {
  _trace.Stream("Channel::SendRTCPPacket(channel=%d, len=%d)", _channelId, len);
  return Send(kRtcp, AsPacket(data, len));
}

void PacketPath::ReceiveRtp(Packet packet) { Receive(kRtp, packet); }
void PacketPath::ReceiveRtcp(Packet packet) { Receive(kRtcp, packet); }

int PacketPath::Send(const Protocol& protocol, Packet packet) {
  const bool rtcp = &protocol == &kRtcp;
  if (_outgoingRtpDump->DumpPacket(packet.data(), static_cast<uint16_t>(packet.size())) != 0) {
    _trace.Warning(rtcp ? "Channel::SendPacket() RTCP dump to output file failed"
                        : "Channel::SendPacket() RTP dump to output file failed");
  }

  Buffer buffer;
  const std::optional<Packet> wire = ApplyCipher(protocol.encrypt, packet, buffer);
  if (!wire) {
    return _statistics.Fail(ORV_ENCRYPTION_FAILED,
                            rtcp ? "Channel::SendRTCPPacket() encryption failed"
                                 : "Channel::SendPacket() encryption failed");
  }

  int sent = -1;
  const auto sendThrough = [&](Transport& transport) {
    sent = (transport.*protocol.send)(_channelId, wire->data(), static_cast<int>(wire->size()));
  };
  const bool external = _externalTransport.Call(sendThrough);
  if (!external) sendThrough(_udp);
  if (sent >= 0) return sent;
  if (rtcp) {
    // Reports are due even while there is nowhere to send them.
    return _trace.Fail(
        kTraceDebugInfo,
        external ? "Channel::SendRTCPPacket() transmission using external transport failed"
                 : "Channel::SendRTCPPacket() transmission using Kavrel sockets failed");
  }
  return _trace.Fail(external
                         ? "Channel::SendPacket() RTP transmission using external transport failed"
                         : "Channel::SendPacket() RTP transmission using Kavrel sockets failed");
}

void PacketPath::Receive(const Protocol& protocol, Packet packet) {
  Buffer buffer;
  const std::optional<Packet> clear = ApplyCipher(protocol.decrypt, packet, buffer);
  if (!clear) {
    _statistics.Fail(ORV_DECRYPTION_FAILED, "Channel::Incoming%sPacket() decryption failed",
                     protocol.name);
    return;
  }
  const auto length = static_cast<uint16_t>(clear->size());
  if (_incomingRtpDump->DumpPacket(clear->data(), length) != 0) {
    _trace.Warning("Channel::SendPacket() %s dump to input file failed", protocol.name);
  }
  // RTP is taken only where it belongs; RTCP may come either way.
  const auto intake = &protocol == &kRtcp ? &RtpRtcp::IncomingRTCPPacket : &RtpRtcp::IncomingPacket;
  if ((_rtp.*intake)(clear->data(), length) == -1) {
    _statistics.Warn(ORV_TRANSPORT_MODULE_ERROR,
                     "Channel::IncomingRTPPacket() %s packet is invalid", protocol.name);
  }
}

std::optional<PacketPath::Packet> PacketPath::ApplyCipher(CipherCall call, Packet packet,
                                                          Buffer& buffer) {
  std::optional<Packet> result = packet;
  _encryption.Call([&](Encryption& cipher) {
    result.reset();
    // A peer chooses the length, and a cipher writes about as much as it reads.
    if (packet.size() > buffer.size()) return;
    Buffer input;
    std::ranges::copy(packet, input.begin());
    int length = 0;
    (cipher.*call)(_channelId, input.data(), buffer.data(), static_cast<int>(packet.size()),
                   &length);
    if (length > 0 && length <= kMaxCipherPacketBytes) result = Packet(buffer).first(length);
  });
  return result;
}

int PacketPath::RegisterExternalTransport(Transport& transport) {
  TraceEntry("RegisterExternalTransport");
  if (_udp.SendSocketsInitialized()) {
    return _statistics.Fail(ORV_SEND_SOCKETS_EXIST,
                            "RegisterExternalTransport() send sockets already initialized");
  }
  if (_udp.ReceiveSocketsInitialized()) {
    return _statistics.Fail(ORV_RECEIVE_SOCKETS_EXIST,
                            "RegisterExternalTransport() receive sockets already initialized");
  }
  const int result = _externalTransport.Register(transport, _statistics,
                                                 "RegisterExternalTransport() external transport");
  if (result == 0) _state.externalTransport = true;
  return result;
}

int PacketPath::DeRegisterExternalTransport() {
  TraceEntry("DeRegisterExternalTransport");
  if (_state.externalTransport.exchange(false)) {
    _trace.DebugInfo("DeRegisterExternalTransport() internal Transport is enabled");
  }
  return _externalTransport.DeRegister(_statistics,
                                       "DeRegisterExternalTransport() external transport");
}

int PacketPath::RegisterExternalEncryption(Encryption& encryption) {
  TraceEntry("RegisterExternalEncryption");
  return _encryption.Register(encryption, _statistics, "RegisterExternalEncryption() encryption");
}

int PacketPath::DeRegisterExternalEncryption() {
  TraceEntry("DeRegisterExternalEncryption");
  return _encryption.DeRegister(_statistics, "DeRegisterExternalEncryption() encryption");
}

int PacketPath::StartRTPDump(const char* fileNameUTF8, int direction) {
  TraceEntry("StartRTPDump");
  RtpDump* const dump = DumpFor(direction, "StartRTPDump");
  if (!dump) return -1;
  if (dump->IsDumping()) static_cast<void>(dump->Stop());  // A new file replaces it anyway.
  if (!fileNameUTF8 || dump->Start(fileNameUTF8) != 0) {
    return _statistics.Fail(ORV_FILE_ERROR, "StartRTPDump() failed to create file");
  }
  return 0;
}

int PacketPath::StopRTPDump(int direction) {
  TraceEntry("StopRTPDump");
  RtpDump* const dump = DumpFor(direction, "StopRTPDump");
  if (!dump) return -1;
  return dump->IsDumping() ? dump->Stop() : 0;
}

bool PacketPath::RTPDumpIsActive(int direction) {
  const RtpDump* const dump = DumpFor(direction, "RTPDumpIsActive");
  return dump && dump->IsDumping();
}

RtpDump* PacketPath::DumpFor(int direction, const char* operation) {
  if (direction == kDumpIncoming) return _incomingRtpDump.get();
  if (direction == kDumpOutgoing) return _outgoingRtpDump.get();
  _statistics.Fail(ORV_INVALID_ARGUMENT, "%s() invalid RTP direction", operation);
  return nullptr;
}

int PacketPath::SendUDPPacket(const void* data, unsigned int length, int& transmittedBytes,
                              bool useRtcpSocket) {
  TraceEntry("SendUDPPacket");
  if (_state.externalTransport) {
    return _statistics.Fail(ORV_EXTERNAL_TRANSPORT_ENABLED,
                            "SendUDPPacket() external transport is enabled");
  }
  if (useRtcpSocket && _rtp.RTCP() == RTCPMethod::kOff) {
    return _statistics.Fail(ORV_RTCP_DISABLED, "SendUDPPacket() RTCP is disabled");
  }
  if (!_state.sending) return _statistics.Fail(ORV_NOT_SENDING, "SendUDPPacket() not sending");

  const Protocol& protocol = useRtcpSocket ? kRtcp : kRtp;
  transmittedBytes = std::max((_udp.*protocol.send)(_channelId, data, SaturateTo<int>(length)), 0);
  if (transmittedBytes == 0) {
    return _statistics.Fail(ORV_SEND_FAILED, "SendUDPPacket() transmission failed");
  }
  _trace.StateInfo("SendUDPPacket() => transmittedBytes=%d", transmittedBytes);
  return 0;
}

}  // namespace kavrel::engine
