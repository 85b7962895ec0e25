// The audio coding module's implementation. Its send path is in module_send.cpp and its receive
// path in module_receive.cpp; the two share the codec wrappers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "audio_coding/acm_resampler.h"
#include "audio_coding/acm_tesva.h"
#include "audio_coding/audio_coding_module.h"
#include "audio_coding/codec_db.h"
#include "audio_coding/red_encoder.h"
#include "audio_coding/wrappers/codec_wrapper.h"
#include "platform/callback_slot.h"

namespace kavrel {

/// Locks are taken in this order: a callback's, module, a wrapper's, the jitter buffer's, decode.
/// The module lock is never held across a callback, nor while a packet from the network is filed or
/// audio is played.
class AudioCodingModuleImpl final : public AudioCodingModule {
 public:
  explicit AudioCodingModuleImpl(int32_t id);
  ~AudioCodingModuleImpl() override;

  [[nodiscard]] int32_t Version(char* version, uint32_t& remainingBufferInBytes,
                                uint32_t& position) const override;
  int32_t ChangeUniqueId(int32_t id) override;
  int32_t TimeUntilNextProcess() override;
  [[nodiscard]] int32_t Process() override;

  [[nodiscard]] int32_t InitializeSender() override;
  [[nodiscard]] int32_t ResetEncoder() override;
  [[nodiscard]] int32_t RegisterSendCodec(const CodecInst& sendCodec) override;
  [[nodiscard]] int32_t SendCodec(CodecInst& currentSendCodec) const override;
  int32_t SendFrequency() const override;
  int32_t SendBitrate() const override;
  [[nodiscard]] int32_t SetReceivedEstimatedBandwidth(int32_t bandwidthBps) override;
  [[nodiscard]] int32_t RegisterTransportCallback(PacketizationCallback* transport) override;
  [[nodiscard]] int32_t RegisterVADCallback(VADCallback* vadCallback) override;
  [[nodiscard]] int32_t Add10MsData(const AudioFrame& audioFrame) override;
  [[nodiscard]] int32_t SetFECStatus(bool enabled) override;
  bool FECStatus() const override;
  [[nodiscard]] int32_t SetVAD(bool enableDTX, bool enableVAD, ACMVADMode vadMode) override;
  [[nodiscard]] int32_t VAD(bool& dtxEnabled, bool& vadEnabled, ACMVADMode& vadMode) const override;
  [[nodiscard]] int32_t ReplaceInternalDTXWithKavrel(bool useKavrelDTX) override;
  [[nodiscard]] int32_t IsInternalDTXReplacedWithKavrel(bool& usesKavrelDTX) override;
  [[nodiscard]] int32_t SetXUNOMaxRate(uint32_t maxRateBps) override;
  [[nodiscard]] int32_t SetXUNOMaxPayloadSize(uint16_t maxPayloadBytes) override;
  [[nodiscard]] int32_t ConfigXUNOBandwidthEstimator(uint8_t initFrameSizeMs, uint16_t initRateBps,
                                                     bool enforceFrameSize) override;

  [[nodiscard]] int32_t InitializeReceiver() override;
  [[nodiscard]] int32_t ResetDecoder() override;
  int32_t ReceiveFrequency() const override;
  int32_t PlayoutFrequency() const override;
  [[nodiscard]] int32_t RegisterReceiveCodec(const CodecInst& receiveCodec) override;
  [[nodiscard]] int32_t UnregisterReceiveCodec(int16_t payloadType) override;
  [[nodiscard]] int32_t ReceiveCodec(CodecInst& currentReceiveCodec) const override;
  [[nodiscard]] int32_t IncomingPacket(const uint8_t* payload, int32_t payloadLength,
                                       const RTPHeaderInfo& rtpInfo) override;
  [[nodiscard]] int32_t IncomingPacket(const uint8_t* payload, int32_t payloadLength,
                                       uint8_t payloadType, uint32_t timestamp) override;
  [[nodiscard]] int32_t PlayoutData10Ms(int32_t desiredFreqHz, AudioFrame& audioFrame) override;
  int32_t DecoderEstimatedBandwidth() const override;

  [[nodiscard]] int32_t PlayoutTimestamp(uint32_t& timestamp) override;
  [[nodiscard]] int32_t SetMinimumPlayoutDelay(int32_t timeMs) override;
  [[nodiscard]] int32_t Delay(uint16_t& delayMs) const override;
  [[nodiscard]] int32_t RegisterIncomingMessagesCallback(IncomingMessagesCallback* callback,
                                                         int32_t countryCode) override;
  [[nodiscard]] int32_t SetDtmfPlayoutStatus(bool enable) override;
  bool DtmfPlayoutStatus() const override;
  [[nodiscard]] int32_t SetBackgroundNoiseMode(ACMBackgroundNoiseMode mode) override;
  [[nodiscard]] int32_t BackgroundNoiseMode(ACMBackgroundNoiseMode& mode) override;
  [[nodiscard]] int32_t SetPlayoutMode(ACMPlayoutMode mode) override;
  ACMPlayoutMode PlayoutMode() const override;
  [[nodiscard]] int32_t SetReceiveVADStatus(bool enable) override;
  bool ReceiveVADStatus() const override;
  [[nodiscard]] int32_t SetReceiveVADMode(ACMVADMode mode) override;
  ACMVADMode ReceiveVADMode() const override;
  [[nodiscard]] int32_t NetworkStatistics(kavrel::NetworkStatistics& statistics) const override;
  [[nodiscard]] int32_t JitterStatistics(kavrel::JitterStatistics& statistics) const override;
  [[nodiscard]] int32_t ResetJitterStatistics() const override;
  [[nodiscard]] int32_t PreferedBufferSize(uint16_t& preferredMs) const override;

 private:
  /// The master side encodes, and decodes mono and the left channel; the slave decodes the right.
  enum Side { kMaster, kSlave };

  /// Where the clocks of input and encoder both start: a value that no stream is expected to.
  static constexpr uint32_t kInitialTimestamp = 0xD87F3F9F;

  struct Sender {
    ACMCodecWrapper* encoder = nullptr;                          ///< Null without a send codec.
    ACMEncoderParams params;                                     ///< As the owner has set them.
    std::array<uint8_t, ACMCodecDB::kNumCodecs> payloadTypes{};  ///< Used for CN and RED.
    uint8_t previousPayloadType = 255;
    uint32_t lastInputTimestamp = kInitialTimestamp;
    uint32_t lastSendTimestamp = kInitialTimestamp;
    bool fecEnabled = false;
    RedEncoder red;
  };

  struct OutgoingFrame {
    ACMEncodingType encodingType = kEncodingNone;
    FrameType frameType = kFrameEmpty;
    uint8_t payloadType = 0;
    uint32_t timestamp = 0;
    uint16_t length = 0;
    std::optional<RedLayout> red;
  };

  struct Registration {
    std::optional<uint8_t> payloadType;
    bool stereo = false;  ///< Outlives the payload type, to show a change.
  };

  struct Receiver {
    bool initialized = false;
    std::array<Registration, ACMCodecDB::kNumCodecs> rows;
    std::optional<uint8_t> redPayloadType;
    std::optional<uint8_t> lastPayloadType;
    std::optional<uint8_t> selectedPayloadType;  ///< The decoders and RecOut are set up for this.
    std::optional<RTPHeaderInfo> ownHeader;      ///< For payloads that come without one.
  };

  ACMCodecWrapper* Wrapper(Side side, int row) const;
  [[nodiscard]] ACMCodecWrapper* CreateCodec(Side side, int row);

  // Sending.
  bool HasSendCodec(const char* caller) const;
  template <typename Action>
  [[nodiscard]] int32_t WithEncoder(const char* caller, Action action);
  [[nodiscard]] int32_t ChangeSendCodec(const CodecInst& codec);
  [[nodiscard]] int32_t ReplaceSendCodec(const CodecInst& codec, int row);
  [[nodiscard]] int16_t InitEncoder(ACMCodecWrapper& encoder, const CodecInst& codec) const;
  bool IsValidInput(const AudioFrame& frame) const;
  uint32_t ToSendClock(const AudioFrame& frame);
  void LabelFrame(OutgoingFrame& frame);
  void Deliver(const OutgoingFrame& frame, const uint8_t* payload);

  // Receiving.
  [[nodiscard]] int32_t InitializeReceiverSafe();
  [[nodiscard]] int32_t RegisterReceiveCodecMSSafe(const CodecInst& codec, int row, Side side);
  [[nodiscard]] int32_t UnregisterReceiveCodecSafe(int row);
  void ReleaseDecoderIfUnused(int row);
  std::optional<int> ReceiveRow(std::optional<uint8_t> payloadType) const;
  std::optional<CodecInst> DecoderParamByPlType(std::optional<uint8_t> payloadType) const;
  bool IsValidPayloadLength(int32_t length) const;
  bool IsComfortNoiseType(uint8_t payloadType) const;
  void SelectDecoder(uint8_t payloadType);

  Tracer _trace;
  ACMTesva _tesva;
  ACMResampler _inputResampler;
  ACMResampler _outputResampler;

  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  using Wrappers = std::array<std::unique_ptr<ACMCodecWrapper>, ACMCodecDB::kNumCodecs>;
  std::array<Wrappers, 2> _wrappers;  ///< By side and instance row; made when first needed.
  Sender _send;
  Receiver _receive;

  CallbackSlot<PacketizationCallback> _packetizationCallback;
  CallbackSlot<VADCallback> _vadCallback;
  FragmentationInfo _fragmentation;  ///< The callback's copy, guarded by its slot.
};

}  // namespace kavrel
