// The half of the jitter buffer that deals in packets and time: it files what arrives and, once a
// block, tells the signal side what to do. It touches no samples.
#pragma once

#include <cstdint>
#include <optional>

#include "jitter_buffer/control/automode.h"
#include "jitter_buffer/control/codec_database.h"
#include "jitter_buffer/control/decision.h"
#include "jitter_buffer/control/dtmf_buffer.h"
#include "jitter_buffer/control/packet_buffer.h"
#include "jitter_buffer/control/timestamp_scaler.h"
#include "jitter_buffer/instruction.h"
#include "jitter_buffer/statistics.h"
#include "jitter_buffer/stereo_link.h"

namespace kavrel::tesva {

class ControlSide {
 public:
  struct Settings {
    KavrelTesva_PlayoutMode playoutMode = kTesvaPlayoutNormal;
    int extraDelayMs = 0;
    bool playTones = false;
  };

  ControlSide(const CodecDatabase& codecs, PacketBuffer& packets, Statistics& statistics)
      : _codecs(codecs), _packets(packets), _statistics(statistics) {}

  void Init(SampleRate rate);

  /// Drops all packets; the next one starts playout anew.
  void Flush();

  /// After a codec has been replaced or removed: drops what can no longer be decoded.
  void ForgetCodec(KavrelTesva_CodecId codec);

  /// Files one RTP payload (packet_input.cpp).
  [[nodiscard]] KavrelTesva_Error RecIn(const Packet& packet, uint32_t ssrc,
                                        uint32_t arrivalTimestamp);

  /// Plans the next block (playout_control.cpp).
  Instruction Instruct(const StatusReport& report, StereoLink stereo);

  SampleRate Rate() const { return _state.rate; }
  int PacketSizeSamples() const { return _state.packetSizeSamples; }
  int SamplesInPackets() const { return _state.packetSizeSamples * _packets.Count(); }
  int PreferredBufferSizeMs() const;
  uint32_t ToExternal(uint32_t timestamp) const { return _state.scaler.ToExternal(timestamp); }

  Settings settings;

 private:
  /// The time since the last packet was played.
  struct Pause {
    CngState cngState = CngState::kNone;
    uint32_t cngPlayedTimestamps = 0;
    int64_t noOfExpands = 0;
    int64_t concealedBlocks = 0;  ///< More than noOfExpands: one expansion may last two blocks.
  };

  /// What the timestamps of the played audio follow. Until a stream has given them a meaning, the
  /// distance from them to a packet says nothing.
  enum class Timeline {
    kNone,    ///< Nothing of the current stream has been played.
    kTones,   ///< The stream's telephone events, which came before any of its packets.
    kStream,  ///< A packet of the current stream.
  };

  struct State {
    SampleRate rate;
    std::optional<uint32_t> ssrc;
    KavrelTesva_CodecId currentCodecId = kTesvaCodecNone;
    bool firstPacket = true;        ///< The next packet played starts a new timeline.
    uint32_t playoutTimestamp = 0;  ///< Up to here, audio has been handed to the signal side.
    int packetSizeSamples = 0;      ///< Of one buffered piece, as last decoded.
    Timeline timeline = Timeline::kNone;
    bool masterSlaveActive = false;
    TimestampScaler scaler;
    DtmfBuffer tones;
    Automode automode;
    Pause pause;
  };

  /// The working state of one call of Instruct.
  struct Plan {
    StatusReport report;
    std::optional<PacketBuffer::Stored> packet;
    std::optional<uint32_t> tonesStart;  ///< Where the tones begin a timeline, if they do.
    Decision decision = Decision::kNormal;
    Instruction instruction;
  };

  // Packet input.
  bool IsSignalling(const Packet& packet) const;
  [[nodiscard]] KavrelTesva_Error Store(Packet& packet);
  [[nodiscard]] KavrelTesva_Error StoreTone(const Packet& packet);
  [[nodiscard]] KavrelTesva_Error StoreSid(const Packet& packet);
  [[nodiscard]] KavrelTesva_Error StoreSpeech(const Packet& packet,
                                              const KavrelTesva_CodecDefinition& decoder,
                                              const SplitRule& rule);
  void UpdateAutomode(const Packet& packet, int piecesAdded);

  // Playout.
  void TakeReport(const StatusReport& report, StereoLink stereo);
  std::optional<Tone> FindTone(Plan& plan, StereoLink stereo);
  std::optional<PacketBuffer::Stored> FindNextPacket(uint32_t timestamp, StereoLink stereo);
  Situation Assess(const Plan& plan) const;
  void CarryOut(Plan& plan);
  void CountExpands(Decision decision);
  void StartTimeline(Plan& plan, const Packet& first);
  void PlanOperation(Plan& plan);
  void PlanTone(Plan& plan);
  void PlanTimeScaling(Plan& plan);
  int Extract(Plan& plan, int samplesWanted);
  bool Continues(const Packet& previous, const Packet& next) const;
  void EndPause();

  const CodecDatabase& _codecs;
  PacketBuffer& _packets;
  Statistics& _statistics;
  State _state;
};

}  // namespace kavrel::tesva
