// Between a channel's RTP/RTCP module and the wire: dumps, the cipher and the choice of transport.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/channel/channel_core.h"
#include "orvane/encryption.h"
#include "utility/rtp_dump.h"

namespace kavrel::engine {

/// Packets leave on the capture and process threads and arrive on the socket thread, or on the
/// application's with an external transport. They are worked on in buffers on the stack, so the
/// only locks are those of the application's objects.
class PacketPath : private ChannelPart, public Transport {
 public:
  PacketPath(const ChannelLog& log, int channelId, ChannelState& state, RtpRtcp& rtp,
             UdpTransport& udp)
      : ChannelPart(log), _channelId(channelId), _state(state), _rtp(rtp), _udp(udp) {}

  /// A new second header byte for an outgoing RTP packet of the given payload type.
  struct alignas(4) HeaderPatch {
    int16_t payloadType = -1;
    uint16_t markerAndType = 0;
  };

  [[nodiscard]] int RegisterExternalTransport(Transport& transport);
  [[nodiscard]] int DeRegisterExternalTransport();
  [[nodiscard]] int RegisterExternalEncryption(Encryption& encryption);
  [[nodiscard]] int DeRegisterExternalEncryption();

  [[nodiscard]] int StartRTPDump(const char* fileNameUTF8, int direction);
  [[nodiscard]] int StopRTPDump(int direction);
  bool RTPDumpIsActive(int direction);

  [[nodiscard]] int SendUDPPacket(const void* data, unsigned int length, int& transmittedBytes,
                                  bool useRtcpSocket);

  /// Holds until replaced; a default patch matches nothing.
  void SetHeaderPatch(HeaderPatch patch) { _patch = patch; }

  // Received packets, which have at most 65535 bytes.
  void ReceiveRtp(std::span<const uint8_t> packet);
  void ReceiveRtcp(std::span<const uint8_t> packet);

  int SendPacket(int channel, const void* data, int len) override;
  int SendRTCPPacket(int channel, const void* data, int len) override;

 private:
  using Packet = std::span<const uint8_t>;
  using Buffer = std::array<uint8_t, kMaxCipherPacketBytes>;
  using CipherCall = void (Encryption::*)(int, unsigned char*, unsigned char*, int, int*);
  struct Protocol;
  static const Protocol kRtp;
  static const Protocol kRtcp;

  [[nodiscard]] int Send(const Protocol& protocol, Packet packet);
  void Receive(const Protocol& protocol, Packet packet);
  /// The packet itself without a cipher, else the cipher's output in `buffer`. Nothing on failure.
  [[nodiscard]] std::optional<Packet> ApplyCipher(CipherCall call, Packet packet, Buffer& buffer);
  [[nodiscard]] RtpDump* DumpFor(int direction, const char* operation);

  const int _channelId;
  ChannelState& _state;  ///< It alone says whether the transport is external.
  RtpRtcp& _rtp;
  UdpTransport& _udp;
  const Owned<RtpDump, &DestroyRtpDump> _incomingRtpDump{CreateRtpDump()};
  const Owned<RtpDump, &DestroyRtpDump> _outgoingRtpDump{CreateRtpDump()};
  CallbackSlot<Transport> _externalTransport;
  CallbackSlot<Encryption> _encryption;
  std::atomic<HeaderPatch> _patch{HeaderPatch{-1, 0}};
};

}  // namespace kavrel::engine
