// The audio coding module: 10 ms frames to codec payloads, and received payloads through the jitter
// buffer back to 10 ms frames.
//
// Unless a call says otherwise it returns 0, or -1 after tracing the reason. One thread may send
// (Add10MsData, Process), one deliver packets and one play out, while any others change settings.
#pragma once

#include <cstdint>

#include "audio_coding/audio_coding_types.h"
#include "orvane/jitter_statistics.h"
#include "orvane/module.h"
#include "orvane/types.h"
#include "platform/audio_frame.h"
#include "platform/media_records.h"

namespace kavrel {

/// Receives the payloads. It is called inside Process and may call back into the module.
class PacketizationCallback {
 public:
  virtual ~PacketizationCallback() = default;

  /// `fragmentation` is null except for RED. Then it locates the primary encoding (entry 0) and the
  /// previous frame (entry 1) in `payloadData`, where they do not adjoin, and `payloadSize` is the
  /// sum of their lengths. A kFrameEmpty frame has no bytes. The result is ignored.
  virtual int32_t SendData(FrameType frameType, uint8_t payloadType, uint32_t timeStamp,
                           const uint8_t* payloadData, uint16_t payloadSize,
                           const FragmentationInfo* fragmentation) = 0;
};

/// Learns the ACMEncodingType of each frame, right after SendData. The result is ignored.
class VADCallback {
 public:
  virtual ~VADCallback() = default;
  virtual int32_t InFrameType(int16_t frameType) = 0;
};

/// For tones detected in received audio. The module has no detector and never calls it.
class IncomingMessagesCallback {
 public:
  virtual ~IncomingMessagesCallback() = default;
  virtual int32_t IncomingDtmf(uint8_t digit, bool toneEnded) = 0;
};

/// No process thread drives this Module: its owner calls Process after each Add10MsData. Process
/// returns the payload's bytes, 0 while the codec is still collecting audio, or -1.
class AudioCodingModule : public Module {
 public:
  /// A module that traces with `id`; null if there is no memory.
  [[nodiscard]] static AudioCodingModule* Create(int32_t id);
  static void Destroy(AudioCodingModule* module);

  /// Appends the versions of the module, the jitter buffer and the codecs at `version + position`.
  /// The text is always terminated; the result is -1 if it had to be cut.
  [[nodiscard]] static int32_t GetVersion(char* version, uint32_t& remainingBufferInBytes,
                                          uint32_t& position);

  // The codec table. Names are compared without regard to case.

  static uint8_t NumberOfCodecs();

  /// Copies one row. Beyond the table the result is -1 and `codec` is untouched.
  [[nodiscard]] static int32_t Codec(uint8_t listId, CodecInst& codec);

  /// Copies the first row with that name and frequency (-1: any), or clears `codec` and fails.
  [[nodiscard]] static int32_t Codec(const char* payloadName, CodecInst& codec, int frequency = -1);

  /// Whether the name, frequency, payload type, packet size and rate describe something to send.
  static bool IsCodecValid(const CodecInst& codec);

  // Sending.

  /// Forgets the send codec and releases every encoder.
  [[nodiscard]] virtual int32_t InitializeSender() = 0;

  /// Drops the buffered audio and restarts the encoder.
  [[nodiscard]] virtual int32_t ResetEncoder() = 0;

  /// Chooses the send codec. "CN" and "red" only set the payload type used for them.
  ///
  /// G.722 has two peculiarities on the wire. Its timestamps count 8000 a second (RFC 3551, 4.5.2).
  /// And in stereo the right channel takes the high nibble of each byte, which an RTP receiver
  /// hands to its first channel: a loopback swaps left and right.
  [[nodiscard]] virtual int32_t RegisterSendCodec(const CodecInst& sendCodec) = 0;

  /// The send codec, with the rate and packet size that the encoder uses now.
  [[nodiscard]] virtual int32_t SendCodec(CodecInst& currentSendCodec) const = 0;

  /// In Hz and in bit/s; -1 without a send codec.
  virtual int32_t SendFrequency() const = 0;
  virtual int32_t SendBitrate() const = 0;

  /// Tells an xUNO encoder the bandwidth in bit/s that the far end has measured.
  [[nodiscard]] virtual int32_t SetReceivedEstimatedBandwidth(int32_t bandwidthBps) = 0;

  /// Null removes the callback. Once these return, the old one is no longer running.
  [[nodiscard]] virtual int32_t RegisterTransportCallback(PacketizationCallback* transport) = 0;
  [[nodiscard]] virtual int32_t RegisterVADCallback(VADCallback* vadCallback) = 0;

  /// Buffers 10 ms at 8, 16, 32 or 48 kHz, converted to the codec's rate and channel count. If
  /// Process has not kept up, the result is minus the number of samples that had to be dropped.
  [[nodiscard]] virtual int32_t Add10MsData(const AudioFrame& audioFrame) = 0;

  /// RED (RFC 2198): each packet also carries the frame before it. The first frame of a talkspurt
  /// is held back and travels only as redundancy.
  [[nodiscard]] virtual int32_t SetFECStatus(bool enabled) = 0;
  virtual bool FECStatus() const = 0;

  /// DTX replaces silence by comfort noise (RFC 3389), and turns the detector on with it.
  [[nodiscard]] virtual int32_t SetVAD(bool enableDTX = true, bool enableVAD = false,
                                       ACMVADMode vadMode = kVadModeNormal) = 0;
  [[nodiscard]] virtual int32_t VAD(bool& dtxEnabled, bool& vadEnabled,
                                    ACMVADMode& vadMode) const = 0;

  /// For a codec with a DTX of its own. There is none, so replacing always fails.
  [[nodiscard]] virtual int32_t ReplaceInternalDTXWithKavrel(bool useKavrelDTX) = 0;
  [[nodiscard]] virtual int32_t IsInternalDTXReplacedWithKavrel(bool& usesKavrelDTX) = 0;

  /// These fail unless the send codec is xUNO.
  [[nodiscard]] virtual int32_t SetXUNOMaxRate(uint32_t maxRateBps) = 0;
  [[nodiscard]] virtual int32_t SetXUNOMaxPayloadSize(uint16_t maxPayloadBytes) = 0;
  [[nodiscard]] virtual int32_t ConfigXUNOBandwidthEstimator(uint8_t initFrameSizeMs,
                                                             uint16_t initRateBps,
                                                             bool enforceFrameSize = false) = 0;

  // Receiving.

  /// Empties the jitter buffer and unregisters every decoder. RED and comfort noise are then
  /// receivable under the payload types of the codec table.
  [[nodiscard]] virtual int32_t InitializeReceiver() = 0;

  /// Restarts the decoders and drops the buffered audio.
  [[nodiscard]] virtual int32_t ResetDecoder() = 0;

  /// In Hz: of the last payload's codec if there is one, and of the jitter buffer's output.
  virtual int32_t ReceiveFrequency() const = 0;
  virtual int32_t PlayoutFrequency() const = 0;

  /// Binds a row of the table, chosen by name and frequency, to a payload type. The three "CN" rows
  /// share a decoder: unregistering or re-registering one drops them all.
  [[nodiscard]] virtual int32_t RegisterReceiveCodec(const CodecInst& receiveCodec) = 0;

  /// Also 0 for a type that is not registered.
  [[nodiscard]] virtual int32_t UnregisterReceiveCodec(int16_t payloadType) = 0;

  /// The codec of the last payload other than comfort noise. On failure `pltype` is -1.
  [[nodiscard]] virtual int32_t ReceiveCodec(CodecInst& currentReceiveCodec) const = 0;

  /// Hands over one channel of a packet's payload; `rtpInfo.type.Audio.channel` is 1 or 2.
  [[nodiscard]] virtual int32_t IncomingPacket(const uint8_t* payload, int32_t payloadLength,
                                               const RTPHeaderInfo& rtpInfo) = 0;

  /// The same for mono payloads without RTP, as from a file. The module numbers them itself, and a
  /// timestamp of 0 means "right after the previous one".
  [[nodiscard]] virtual int32_t IncomingPacket(const uint8_t* payload, int32_t payloadLength,
                                               uint8_t payloadType, uint32_t timestamp = 0) = 0;

  /// The next 10 ms at `desiredFreqHz` (-1: as decoded), concealed if nothing has arrived.
  [[nodiscard]] virtual int32_t PlayoutData10Ms(int32_t desiredFreqHz, AudioFrame& audioFrame) = 0;

  /// The RTP timestamp of the first sample of the last 10 ms played.
  [[nodiscard]] virtual int32_t PlayoutTimestamp(uint32_t& timestamp) = 0;

  /// Adds 0 to 1000 ms to the delay that the jitter buffer aims for.
  [[nodiscard]] virtual int32_t SetMinimumPlayoutDelay(int32_t timeMs) = 0;

  /// The audio received and not yet played.
  [[nodiscard]] virtual int32_t Delay(uint16_t& delayMs) const = 0;

  /// Always fails: there is no tone detector.
  [[nodiscard]] virtual int32_t RegisterIncomingMessagesCallback(IncomingMessagesCallback* callback,
                                                                 int32_t countryCode = 0) = 0;

  /// Whether received telephone events (RFC 2833) are played as tones.
  [[nodiscard]] virtual int32_t SetDtmfPlayoutStatus(bool enable) = 0;
  virtual bool DtmfPlayoutStatus() const = 0;

  [[nodiscard]] virtual int32_t SetBackgroundNoiseMode(ACMBackgroundNoiseMode mode) = 0;
  [[nodiscard]] virtual int32_t BackgroundNoiseMode(ACMBackgroundNoiseMode& mode) = 0;

  [[nodiscard]] virtual int32_t SetPlayoutMode(ACMPlayoutMode mode) = 0;
  virtual ACMPlayoutMode PlayoutMode() const = 0;

  /// A detector on the decoded audio, which sets the played frames' `_vadActivity`.
  [[nodiscard]] virtual int32_t SetReceiveVADStatus(bool enable) = 0;
  virtual bool ReceiveVADStatus() const = 0;
  [[nodiscard]] virtual int32_t SetReceiveVADMode(ACMVADMode mode) = 0;
  virtual ACMVADMode ReceiveVADMode() const = 0;

  /// The bandwidth in bit/s that the xUNO decoder has measured; -1 while another codec is received.
  virtual int32_t DecoderEstimatedBandwidth() const = 0;

  /// Reading the network statistics restarts their window.
  [[nodiscard]] virtual int32_t NetworkStatistics(kavrel::NetworkStatistics& statistics) const = 0;
  [[nodiscard]] virtual int32_t JitterStatistics(kavrel::JitterStatistics& statistics) const = 0;
  [[nodiscard]] virtual int32_t ResetJitterStatistics() const = 0;

  /// The delay that the jitter buffer aims for. Fails until it has seen enough packets to have one.
  [[nodiscard]] virtual int32_t PreferedBufferSize(uint16_t& preferredMs) const = 0;
};

}  // namespace kavrel
