// One leg of a call. The channel starts and stops it; the work is done by its parts:
//
//   TransmitMixer -> SendPath -> coding module -> RTP/RTCP module -> PacketPath -> transport
//   transport -> ReceivePath, PacketPath -> RTP/RTCP module -> ReceivePath -> jitter buffer
//   jitter buffer -> PlayoutPath -> conference mixer
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/channel/channel_core.h"
#include "engine/channel/codec_settings.h"
#include "engine/channel/jitter_buffer_settings.h"
#include "engine/channel/network_settings.h"
#include "engine/channel/packet_path.h"
#include "engine/channel/playout_path.h"
#include "engine/channel/receive_path.h"
#include "engine/channel/rtp_reports.h"
#include "engine/channel/rtp_settings.h"
#include "engine/channel/send_path.h"
#include "engine/channel/stream_events.h"
#include "engine/channel/telephone_events.h"

namespace kavrel::engine {

/// API threads and the capture thread reach a channel through ChannelManager, which keeps it alive
/// meanwhile. The playout, socket and process threads come through callbacks, which the destructor
/// removes, waiting for any that is running. The starts and stops need the engine's API lock.
class Channel : private ChannelPart {
 public:
  /// A channel that is ready for use, or null with the reason recorded.
  [[nodiscard]] static std::unique_ptr<Channel> CreateChannel(int number,
                                                              const EngineServices& engine);
  ~Channel();

  // Each does nothing if the channel is already in that state.
  [[nodiscard]] int StartPlayout();
  [[nodiscard]] int StopPlayout();
  [[nodiscard]] int StartSend();
  /// -1 if the RTP/RTCP module would not stop; the channel counts as not sending all the same.
  [[nodiscard]] int StopSend();
  [[nodiscard]] int StartReceiving();
  [[nodiscard]] int StopReceiving();

  bool Playing() const { return _state.playing; }
  bool Sending() const { return _state.sending; }
  bool ExternalTransport() const { return _state.externalTransport; }

  /// For the playout or the send signal of this channel; other types are ignored. A null
  /// processor deregisters.
  [[nodiscard]] int SetExternalMediaProcessing(ProcessingTypes type, OrvMediaProcessor* processor);

  [[nodiscard]] int SetOnHoldStatus(bool enable, int mode);
  [[nodiscard]] int GetOnHoldStatus(bool& enabled, int& mode) const;

  SendPath& Send() { return _send; }
  PacketPath& Packets() { return _packets; }
  ReceivePath& Receive() { return _receive; }
  PlayoutPath& Playout() { return _playout; }
  TelephoneEvents& Dtmf() { return _dtmf; }
  StreamEvents& Events() { return _events; }
  CodecSettings& Codecs() { return _codecs; }
  JitterBufferSettings& JitterBuffer() { return _jitterBuffer; }
  NetworkSettings& Network() { return _network; }
  RtpSettings& Rtp() { return _rtpSettings; }
  RtpReports& Reports() { return _reports; }

 private:
  explicit Channel(std::unique_ptr<ChannelCore> core);

  [[nodiscard]] int Init();
  static constexpr size_t kCallbacks = 7;
  /// With `connect` false, removes the callbacks again. The modules' results, in a fixed order.
  [[nodiscard]] std::array<int32_t, kCallbacks> ConnectCallbacks(bool connect);
  /// Traces each callback that could not be removed.
  void DisconnectCallbacks();
  [[nodiscard]] bool ResetRtpReceiver(bool reportTelephoneEvents);

  const std::unique_ptr<ChannelCore> _core;
  // What the channel itself starts, stops and connects.
  const EngineServices& _engine;
  ChannelState& _state;
  AudioCodingModule& _acm;
  RtpRtcp& _rtp;
  UdpTransport& _udp;

  // Each is given what it uses, in the constructor.
  PacketPath _packets;
  TelephoneEvents _dtmf;
  SendPath _send;
  ReceivePath _receive;
  PlayoutPath _playout;
  StreamEvents _events;
  CodecSettings _codecs;
  JitterBufferSettings _jitterBuffer;
  NetworkSettings _network;
  RtpSettings _rtpSettings;
  RtpReports _reports;
};

}  // namespace kavrel::engine
