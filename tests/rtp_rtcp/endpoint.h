// One end of a call for the RTP/RTCP tests: a module, and a record of all that it sends and
// reports.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/owned.h"
#include "rtp_rtcp/rtp_rtcp.h"
#include "support/signals.h"

namespace kavrel::test {

// The payload types that every endpoint of that medium knows, for sending and for receiving.
enum : int8_t { kPcmu = 0, kPcma = 8, kG722 = 9, kCn = 13, kCn16k = 98, kEvent = 106, kL16 = 108 };
enum : int8_t { kH263 = 34, kVp8 = 120, kH263Plus = 121, kMpeg4 = 122, kI420 = 124, kFec = 97 };
inline constexpr int8_t kRed = 127;

// Two SSRCs that are easy to spot in hexadecimal.
inline constexpr uint32_t kNear = 0x11111111;
inline constexpr uint32_t kFar = 0x22222222;

enum class Medium { kAudio, kVideo };

using Packets = std::vector<Bytes>;
using Events = std::vector<std::string>;

// Bytes from hexadecimal digits; spaces are ignored.
Bytes Hex(std::string_view digits);
Bytes Join(std::initializer_list<Bytes> parts);
Bytes Tail(const Bytes& bytes, size_t from);
Bytes Word(uint32_t value);

Bytes RtpPacket(int8_t payloadType, uint16_t sequenceNumber, uint32_t timestamp,
                const Bytes& payload, uint32_t ssrc = kFar);
RTPHeader HeaderOf(const Bytes& packet);

struct Delivery {
  Bytes payload;
  RTPHeaderInfo info;
};

class Endpoint : private Transport,
                 private RtpPayloadReceiver,
                 private RtpReceiverObserver,
                 private RtcpReceiverObserver,
                 private TelephoneEventReceiver,
                 private RtpVideoObserver {
 public:
  // An SSRC of 0 is left to the module. Timestamps start at 0 and RTCP is off.
  explicit Endpoint(Medium medium = Medium::kAudio, uint32_t ssrc = kNear);

  RtpRtcp* operator->() const { return _module.get(); }
  RtpRtcp* Get() const { return _module.get(); }
  void Connect();

  int32_t Send(int8_t payloadType, uint32_t timestamp, const Bytes& payload,
               FrameType type = kAudioFrameSpeech);
  // A frame as the audio encoder hands it over with RED on.
  int32_t SendRed(int8_t codecType, uint32_t timestamp, const Bytes& primary,
                  const Bytes& previous);

  int32_t Receive(const Bytes& packet);
  void Receive(const Packets& packets);

  Packets TakeRtp() { return std::exchange(rtp, {}); }
  Packets TakeRtcp() { return std::exchange(rtcp, {}); }
  Events TakeEvents() { return std::exchange(events, {}); }
  std::vector<Delivery> TakeDelivered() { return std::exchange(delivered, {}); }

  // The payloads delivered so far, one after the other.
  Bytes DeliveredBytes() const;

  Packets rtp;
  Packets rtcp;
  std::vector<Delivery> delivered;
  Events events;   // Each other callback as a word and its numbers, such as "tone 5 1".
  Events reports;  // Apart, because every RTCP datagram causes one.
  RTCPVoIPMetric voipMetric;
  Bytes voipMetricBytes;
  Bytes appData;
  uint32_t networkBitrateBps = 0;

  bool recording = true;  // While false, nothing above grows.
  bool transportFails = false;
  bool decoderFails = false;

 private:
  void Note(std::string event, std::initializer_list<int64_t> numbers = {});
  int Record(Packets& packets, const void* data, int len) const;

  int SendPacket(int, const void* data, int len) override { return Record(rtp, data, len); }
  int SendRTCPPacket(int, const void* data, int len) override { return Record(rtcp, data, len); }
  int32_t OnReceivedPayloadData(const uint8_t* data, uint16_t size,
                                const RTPHeaderInfo* info) override;
  int32_t OnInitializeDecoder(int32_t, int8_t type, const char* name, int frequency, uint8_t,
                              uint32_t) override;
  void OnPacketTimeout(int32_t) override { Note("timeout"); }
  void OnReceivedPacket(int32_t, RtpRtcpPacketType type) override {
    Note(type == RtpRtcpPacketType::kMedia ? "media" : "keepalive");
  }
  void OnPeriodicDeadOrAlive(int32_t, DeadOrAliveState state) override {
    Note("alive", {static_cast<int>(state)});
  }
  void OnIncomingSSRCChanged(int32_t, uint32_t) override { Note("ssrc"); }
  void OnIncomingCSRCChanged(int32_t, uint32_t csrc, bool added) override {
    Note("csrc", {csrc, added});
  }
  void OnLipSyncUpdate(int32_t, int32_t offsetMs) override { Note("sync", {offsetMs}); }
  void OnApplicationDataReceived(int32_t, uint8_t subType, uint32_t name, uint16_t length,
                                 const uint8_t* data) override;
  void OnXRVoIPMetricReceived(int32_t, const RTCPVoIPMetric* metric, const uint8_t* bytes) override;
  void OnRTCPPacketTimeout(int32_t) override { Note("rtcp-timeout"); }
  void OnBandwidthEstimateUpdate(int32_t, uint16_t kbit) override { Note("bandwidth", {kbit}); }
  void OnSLIReceived(int32_t, uint8_t pictureId) override { Note("sli", {pictureId}); }
  void OnRPSIReceived(int32_t, uint64_t pictureId) override {
    Note("rpsi " + std::to_string(pictureId));
  }
  void OnSendReportReceived(int32_t, uint32_t) override;
  void OnReceiveReportReceived(int32_t, uint32_t) override;
  void OnReceivedTelephoneEvent(int32_t, uint8_t event, bool end) override {
    Note("tone", {event, end});
  }
  void OnPlayTelephoneEvent(int32_t, uint8_t event, uint16_t lengthMs, uint8_t volume) override {
    Note("play", {event, lengthMs, volume});
  }
  void OnReceivedIntraFrameRequest(int32_t, uint8_t) override { Note("intra"); }
  void OnNetworkChanged(int32_t, uint32_t minBps, uint32_t maxBps, uint8_t, uint16_t, uint16_t,
                        uint16_t) override;

  Owned<RtpRtcp, &DestroyRtpRtcp> _module;  // Last, so that it can report while it is destroyed.
};

}  // namespace kavrel::test
