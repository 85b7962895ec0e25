// Feeds fuzz input to an RTP/RTCP module as a series of datagrams, with time passing between them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <span>
#include <vector>

#include "fuzz_clock.h"
#include "platform/byte_io.h"
#include "platform/owned.h"
#include "rtp_rtcp/rtp_rtcp.h"

namespace kavrel::test {

// A set-up step that failed would leave part of the module unreached.
inline void Require(int32_t result) {
  if (result != 0) std::abort();
}

class RtpRtcpSession : private Transport, private RtpPayloadReceiver, private RtcpReceiverObserver {
 public:
  // Every feature that a peer can reach is on. Our SSRC is one that a fuzzer readily guesses.
  RtpRtcpSession(bool audio, const char* sendCodec) : _module(CreateRtpRtcp(1, audio)) {
    Require(_module->SetSSRC(1));
    Require(_module->SetSequenceNumber(0));
    Require(_module->RegisterSendTransport(this));
    Require(_module->RegisterIncomingDataCallback(this));
    Require(_module->RegisterIncomingRTCPCallback(this));
    Require(_module->SetRTCPStatus(RTCPMethod::kNonCompound));
    Require(_module->SetTMMBRStatus(true));
    Require(_module->SetTelephoneEventStatus(true, true, true));
    Require(_module->SetSendBitrate(300000, 0, 0));
    Require(_module->SetStorePacketsStatus(true, 4));
    Require(_module->SetSendingStatus(true));
    Require(_module->RegisterSendPayload(sendCodec, 0, 8000, 1, 0));
    const uint8_t frame = 0;
    Require(_module->SendOutgoingData(kAudioFrameSpeech, 0, 0, &frame, 1, nullptr, nullptr));
  }

  RtpRtcp* operator->() const { return _module.get(); }

  // Each datagram follows a byte of pause and two of length, whose top bit says that it came to the
  // RTCP port. The last takes what is left.
  void Run(std::span<const uint8_t> input) {
    for (ByteReader reader(input); reader.Remaining() > 0;) {
      const uint32_t pause = reader.U8();
      _clock.Advance(pause * pause / 2);
      const uint16_t lengthAndPort = reader.U16();
      const bool toRtcpPort = (lengthAndPort & 0x8000) != 0;
      const size_t length = lengthAndPort % 2048;
      const std::span<const uint8_t> bytes = reader.Take(std::min(length, reader.Remaining()));
      // A buffer of its own, so that a read past its end is caught.
      const std::vector<uint8_t> datagram(bytes.begin(), bytes.end());
      // Refusing most of what a fuzzer sends is right.
      const auto intake = toRtcpPort ? &RtpRtcp::IncomingRTCPPacket : &RtpRtcp::IncomingPacket;
      static_cast<void>(
          (_module.get()->*intake)(datagram.data(), static_cast<uint16_t>(datagram.size())));
      static_cast<void>(_module->Process());  // Only crashes are looked for here.
    }
  }

 private:
  // Reading every byte lets the sanitizer check what the module hands out.
  int Touch(const void* data, int size) {
    const std::span<const uint8_t> bytes = AsBytes(data, size);
    _checksum = std::accumulate(bytes.begin(), bytes.end(), 0U);
    return size;
  }

  int SendPacket(int, const void* data, int len) override {
    if (len < 8 || len > int{kMaxPacketBytes}) std::abort();
    return Touch(data, len);
  }
  int SendRTCPPacket(int id, const void* data, int len) override {
    return SendPacket(id, data, len);
  }
  int32_t OnReceivedPayloadData(const uint8_t* data, uint16_t size, const RTPHeaderInfo*) override {
    Touch(data, size);
    return 0;
  }
  void OnApplicationDataReceived(int32_t, uint8_t, uint32_t, uint16_t size,
                                 const uint8_t* data) override {
    Touch(data, size);
  }

  FuzzClock _clock{0U - 100000};  // so that the tick wraps
  const Owned<RtpRtcp, &DestroyRtpRtcp> _module;
  volatile unsigned _checksum = 0;
};

}  // namespace kavrel::test
