// The base of the codec wrappers. One object stands for one row of the codec table in both
// directions. As encoder it collects 10 ms blocks into frames and handles the pauses; as decoder it
// only prepares the codec's state, for the jitter buffer calls the decoder directly.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "audio_coding/audio_coding_types.h"
#include "audio_coding/codec_db.h"
#include "audio_coding/wrappers/input_buffer.h"
#include "audio_coding/wrappers/silence_coder.h"
#include "jitter_buffer/tesva_types.h"
#include "platform/rw_lock.h"
#include "platform/trace.h"

namespace kavrel {

class ACMTesva;

/// Also serves for a decoder, which uses only the codec.
struct ACMEncoderParams {
  CodecInst codecInstant;
  bool enableDTX = false;
  bool enableVAD = false;
  ACMVADMode vadMode = kVadModeNormal;
};

/// Any thread may call the public functions. Each takes the codec lock and then, if it can reach
/// the codec's state, the jitter buffer's decode lock: exclusively for the decoder, shared for the
/// encoder. So a subclass needs no lock of its own, even if both directions share one state.
/// Results are 0 or -1 unless said otherwise.
class ACMCodecWrapper {
 public:
  /// The room that Encode and GetRedundantPayload are given.
  static constexpr size_t kMaxPayloadBytes = 7680;

  ACMCodecWrapper(const ACMCodecWrapper&) = delete;
  ACMCodecWrapper& operator=(const ACMCodecWrapper&) = delete;
  virtual ~ACMCodecWrapper() = default;

  /// Needed before any other call. The lock must outlive the wrapper.
  void SetDecodeLock(RWLock* decodeLock) { _decodeLock = decodeLock; }
  void SetTraceId(int32_t id) { _trace.SetId(id); }

  // The encoder.

  /// Leaves an initialised encoder alone unless forced. The result is that of SetVAD.
  [[nodiscard]] int16_t InitEncoder(ACMEncoderParams& params, bool force);
  [[nodiscard]] int16_t ResetEncoder();
  void ReleaseEncoder();
  [[nodiscard]] int16_t EncoderParams(ACMEncoderParams& params);

  /// Takes a block at the encoder's rate and channel count. One with the timestamp of the previous
  /// block replaces it. When the buffer is full, returns minus the number of samples dropped.
  [[nodiscard]] int32_t Add10MsData(uint32_t timestamp, const int16_t* data,
                                    uint16_t samplesPerChannel, uint8_t channels);
  void DiscardInput();
  int SamplesMissingForFrame();

  /// Encodes one frame if there is one. Returns the length, which is 0 while audio is missing, and
  /// 1 with kEncodingNone when a frame has passed with nothing to send.
  [[nodiscard]] int16_t Encode(uint8_t* bitstream, int16_t* lengthBytes, uint32_t* timestamp,
                               ACMEncodingType* type);

  /// Returns 1 if the detector runs only because DTX needs it.
  [[nodiscard]] int16_t SetVAD(bool enableDTX, bool enableVAD, ACMVADMode mode);

  /// Only for a codec with a DTX of its own, and none has one.
  [[nodiscard]] int16_t ReplaceInternalDTX(bool replace);
  [[nodiscard]] int16_t IsInternalDTXReplaced(bool& replaced);

  [[nodiscard]] int16_t SetBitRate(int32_t rateBps);
  [[nodiscard]] int16_t SetReceivedBandwidthEstimate(int32_t rateBps);

  /// A smaller version of the last frame, if the codec can make one.
  [[nodiscard]] int16_t GetRedundantPayload(uint8_t* payload, int16_t* lengthBytes);

  [[nodiscard]] int16_t ConfigXUNOBandwidthEstimator(uint8_t initFrameSizeMs, uint16_t initRateBps,
                                                     bool enforceFrameSize);
  [[nodiscard]] int16_t SetXUNOMaxPayloadSize(uint16_t bytes);
  [[nodiscard]] int16_t SetXUNOMaxRate(uint32_t rateBps);
  [[nodiscard]] int16_t REDPayloadXUNO(int32_t rateBps, int16_t bandwidthIndex, uint8_t* payload,
                                       int16_t* lengthBytes);

  // The decoder.

  /// Leaves an initialised decoder alone unless forced. The codec may correct `params`.
  [[nodiscard]] int16_t InitDecoder(ACMEncoderParams& params, bool force);
  [[nodiscard]] int16_t ReinitDecoder(uint8_t payloadType);

  /// The decoder must have been removed from the jitter buffer first.
  void ReleaseDecoder();

  bool HasInitializedDecoder();
  [[nodiscard]] bool DecoderParams(ACMEncoderParams& params, uint8_t payloadType);
  void StoreDecoderParams(const ACMEncoderParams& params);

  /// Adds the decoder to the jitter buffer's master instance, or after SetMasterInstance(false) to
  /// its slave.
  [[nodiscard]] int16_t RegisterInTesva(ACMTesva* tesva, const CodecInst& codec);
  void SetMasterInstance(bool isMaster);

  /// For a wrapper that serves several rows: the one whose packets are arriving now.
  [[nodiscard]] int16_t SelectDecoderRate(int row);

  /// In bit/s, or -1.
  int32_t GetDecoderBandwidthEstimate();

 protected:
  explicit ACMCodecWrapper(int row) : _row(row) {}

  // What a codec supplies. The locks are held, and the base keeps the four flags below. The
  // defaults suit a codec that has no state and one rate.

  [[nodiscard]] virtual int16_t InternalCreateEncoder() { return 0; }
  [[nodiscard]] virtual int16_t InternalInitEncoder(ACMEncoderParams&) { return 0; }
  virtual void DestroyEncoderInstance() {}

  /// Encodes one frame, which it consumes from `_input`. Returns the bytes written, or -1.
  [[nodiscard]] virtual int16_t InternalEncode(uint8_t* bitstream) = 0;

  [[nodiscard]] virtual int16_t InternalCreateDecoder() { return 0; }
  [[nodiscard]] virtual int16_t InternalInitDecoder(ACMEncoderParams&) { return 0; }
  virtual void DestroyDecoderInstance() {}

  /// Adds the functions and the state. The id, payload type and rate are there already.
  [[nodiscard]] virtual int16_t CodeDef(KavrelTesva_CodecDefinition& definition,
                                        const CodecInst& codec) = 0;

  [[nodiscard]] virtual int32_t Add10MsDataSafe(uint32_t timestamp, std::span<const int16_t> block);
  virtual int EncoderSampFreq() const { return ACMCodecDB::CodecFreq(_row); }
  [[nodiscard]] virtual int16_t ChangeEncoderRate(uint16_t freqHz);
  [[nodiscard]] virtual int16_t ReinitEncoder() { return InternalInitEncoder(_encoderParams); }
  virtual bool AcceptsNewEncoderParams(const CodecInst&) { return true; }
  [[nodiscard]] virtual int16_t EnableDTX() { return _silence.EnableDTX(EncoderSampFreq()); }
  [[nodiscard]] virtual int16_t DisableDTX();
  [[nodiscard]] virtual int16_t ReplaceInternalDTXSafe(bool) { return -1; }
  virtual bool IsInternalDTXReplacedSafe() const { return false; }

  [[nodiscard]] virtual int16_t SetBitRateSafe(int32_t rateBps);
  virtual void AdjustReportedRate(int32_t&) {}
  [[nodiscard]] virtual int16_t SetReceivedBandwidthEstimateSafe(int32_t) { return -1; }
  [[nodiscard]] virtual int16_t GetRedundantPayloadSafe(uint8_t*, int16_t*) { return -1; }

  [[nodiscard]] virtual int16_t ConfigXUNOBandwidthEstimatorSafe(uint8_t initFrameSizeMs,
                                                                 uint16_t initRateBps,
                                                                 bool enforceFrameSize);
  [[nodiscard]] virtual int16_t SetXUNOMaxPayloadSizeSafe(uint16_t bytes);
  [[nodiscard]] virtual int16_t SetXUNOMaxRateSafe(uint32_t rateBps);
  [[nodiscard]] virtual int16_t REDPayloadXUNOSafe(int32_t rateBps, int16_t bandwidthIndex,
                                                   uint8_t* payload, int16_t* lengthBytes);

  [[nodiscard]] virtual bool DecoderParamsForPayload(ACMEncoderParams& params, uint8_t payloadType);
  virtual void StoreDecoderParamsSafe(const ACMEncoderParams& params) { _decoderParams = params; }
  [[nodiscard]] virtual int16_t SelectDecoderRateSafe(int) { return 0; }
  virtual int32_t GetDecoderBandwidthEstimateSafe() { return -1; }

  /// Consumes one frame of all channels.
  std::span<const int16_t> ConsumeFrame() { return _input.Consume(_frameLength * _channels); }

  Tracer _trace{kTraceAudioCoding, 0};
  const int _row;

  bool _encoderCreated = false;
  bool _encoderInitialized = false;
  bool _decoderCreated = false;
  bool _decoderInitialized = false;

  InputBuffer _input;
  int _frameLength = -1;  ///< Samples per channel in the next packet.
  int _channels = 1;
  ACMEncoderParams _encoderParams;

 private:
  template <typename DecodeLockHolder>
  class Locks;
  using EncoderLocks = Locks<ScopedSharedLock>;
  using DecoderLocks = Locks<ScopedExclusiveLock>;

  struct Encoded {
    int length = 0;  ///< Negative on failure.
    ACMEncodingType type = kEncodingNone;
  };

  [[nodiscard]] int16_t InitEncoderSafe(ACMEncoderParams& params, bool force);
  [[nodiscard]] int16_t InitDecoderSafe(ACMEncoderParams& params, bool force);
  [[nodiscard]] int16_t ResetEncoderSafe();
  [[nodiscard]] int16_t SetVADSafe(bool enableDTX, bool enableVAD, ACMVADMode mode);
  [[nodiscard]] Encoded EncodeSafe(uint8_t* bitstream);
  [[nodiscard]] Encoded FinishNoiseFrame(const SilenceCoder::Verdict& verdict);
  [[nodiscard]] Encoded EncodeSpeechFrame(uint8_t* bitstream, bool active);

  const std::unique_ptr<RWLock> _codecLock = RWLock::Create();
  RWLock* _decodeLock = nullptr;

  SilenceCoder _silence{_trace};
  bool _previousFrameWasNoise = false;
  std::optional<uint32_t> _lastInputTimestamp;

  ACMEncoderParams _decoderParams;
  bool _isMaster = true;
};

}  // namespace kavrel
