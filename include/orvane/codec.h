// Codecs, payload types and silence suppression. See orvane/engine.h for the common rules.
#pragma once

#include "orvane/engine.h"
#include "orvane/errors.h"
#include "orvane/types.h"

namespace kavrel {

/// How readily the sender takes a frame for silence.
enum VoiceDetectionMode : int {
  kVoiceDetectionCautious = 0,
  kVoiceDetectionMild = 1,
  kVoiceDetectionFirm = 2,
  kVoiceDetectionEager = 3,
};

class OrvCodec : public OrvInterface {
 public:
  static OrvCodec* GetInterface(Orvane* engine);

  /// Returns the length of the codec list. Works before Init().
  virtual int NumOfCodecs() = 0;
  /// Reads an entry of the list, with its default settings. Works before Init().
  /// Errors: ORV_INVALID_INDEX.
  [[nodiscard]] virtual int GetCodec(int index, CodecInst& codec) = 0;

  /// Sets the codec a channel sends, also in mid-call. It must be a mono speech codec of the list;
  /// its payload type, packet size and rate may be changed within the codec's limits.
  /// Errors: ORV_INVALID_ARGUMENT, ORV_CANNOT_SET_SEND_CODEC.
  [[nodiscard]] virtual int SetSendCodec(int channel, const CodecInst& codec) = 0;
  /// Reads the send codec, with its current rate.
  /// Errors: ORV_CANNOT_GET_SEND_CODEC.
  [[nodiscard]] virtual int GetSendCodec(int channel, CodecInst& codec) = 0;
  /// Reads the codec of the last packet received for playout.
  /// Errors: ORV_CANNOT_GET_REC_CODEC.
  [[nodiscard]] virtual int GetRecCodec(int channel, CodecInst& codec) = 0;

  // The next three calls need xUNO as the send codec. Limits are given for 16 kHz, and in brackets
  // for 32 kHz.

  /// Sets where an adaptive xUNO starts: 10000..32000 (56000) bit/s, or 0 for its own choice.
  /// `useFixedFrameSize` stops it from changing the packet size.
  /// Errors: ORV_SEND_CODEC_ERROR, ORV_INVALID_ARGUMENT, ORV_AUDIO_CODING_MODULE_ERROR.
  [[nodiscard]] virtual int SetXUNOInitTargetRate(int channel, int rateBps,
                                                  bool useFixedFrameSize = false) = 0;
  /// Caps the rate of any one packet at 32000..53400 (107000) bit/s.
  /// Errors: as above, and ORV_CHANGE_WHILE_SENDING.
  [[nodiscard]] virtual int SetXUNOMaxRate(int channel, int rateBps) = 0;
  /// Caps the payload at 120..400 (600) bytes.
  /// Errors: as above, and ORV_CHANGE_WHILE_SENDING.
  [[nodiscard]] virtual int SetXUNOMaxPayloadSize(int channel, int sizeBytes) = 0;

  /// Receives the codec under `codec.pltype`, or with a type of -1 no longer receives it.
  /// Errors: ORV_ALREADY_PLAYING, ORV_ALREADY_RECEIVING, ORV_RTP_RTCP_MODULE_ERROR,
  /// ORV_AUDIO_CODING_MODULE_ERROR.
  [[nodiscard]] virtual int SetRecPayloadType(int channel, const CodecInst& codec) = 0;
  /// Fills in `codec.pltype` with the type under which that codec is received.
  /// Errors: ORV_RTP_RTCP_MODULE_ERROR.
  [[nodiscard]] virtual int GetRecPayloadType(int channel, CodecInst& codec) = 0;
  /// Sets the payload type, 96..127, of comfort noise at a `frequency` of 16000 or 32000 Hz.
  /// Errors: ORV_INVALID_PAYLOAD_TYPE, ORV_INVALID_PAYLOAD_FREQUENCY, ORV_CHANGE_WHILE_SENDING,
  /// ORV_AUDIO_CODING_MODULE_ERROR, ORV_RTP_RTCP_MODULE_ERROR.
  [[nodiscard]] virtual int SetSendCNPayloadType(int channel, int type, int frequency) = 0;

  /// Switches voice detection in a VoiceDetectionMode. Unless `disableDTX` is set, pauses are then
  /// sent as occasional comfort-noise packets.
  /// Errors: ORV_INVALID_ARGUMENT, ORV_AUDIO_CODING_MODULE_ERROR.
  [[nodiscard]] virtual int SetVADStatus(int channel, bool enable,
                                         int mode = kVoiceDetectionCautious,
                                         bool disableDTX = false) = 0;
  /// Reads that setting.
  /// Errors: ORV_INVALID_OPERATION, ORV_AUDIO_CODING_MODULE_ERROR.
  [[nodiscard]] virtual int GetVADStatus(int channel, bool& enabled, int& mode,
                                         bool& disabledDTX) = 0;

  /// The engine has no AMR codecs: these four always fail, even before Init().
  /// Errors: ORV_NOT_SUPPORTED.
  [[nodiscard]] virtual int SetAMREncFormat(int channel, int mode) = 0;
  [[nodiscard]] virtual int SetAMRDecFormat(int channel, int mode) = 0;
  [[nodiscard]] virtual int SetAMRWbEncFormat(int channel, int mode) = 0;
  [[nodiscard]] virtual int SetAMRWbDecFormat(int channel, int mode) = 0;

 protected:
  ~OrvCodec() override = default;
};

}  // namespace kavrel
