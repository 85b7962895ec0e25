#include "codecs/xuno/xuno.h"

#include <new>
#include <utility>

#include "codecs/xuno/decoder.h"
#include "codecs/xuno/encoder.h"
#include "platform/trace.h"

namespace kavrel {

struct XunoInst {
  xuno::SampleRates rates;
  xuno::XunoBandwidthEstimator estimator;
  std::optional<xuno::Encoder> encoder;
  std::optional<xuno::Decoder> decoder;
  XunoError errorCode = kXunoOk;
};

namespace {

constinit const Tracer trace(kTraceAudioCoding);

using xuno::Encoder;
using xuno::Failure;
using xuno::Outcome;
using xuno::SampleRate;

int16_t Report(XunoInst* inst, Outcome outcome) {
  if (outcome.error != kXunoOk) inst->errorCode = outcome.error;
  return static_cast<int16_t>(outcome.result);
}

int16_t Report(XunoInst* inst, XunoError error) {
  return Report(inst, error == kXunoOk ? Outcome{} : Failure(error));
}

template <typename Action>
int16_t WithEncoder(XunoInst* inst, Action action) {
  if (!inst->encoder) return Report(inst, kXunoEncoderNotInitialized);
  return Report(inst, action(*inst->encoder));
}

template <typename Action>
int16_t WithPacket(XunoInst* inst, const uint8_t* encoded, int32_t length, Action action) {
  if (!inst->decoder) return Report(inst, kXunoDecoderNotInitialized);
  const auto packet =
      encoded && length > 0 ? std::span(encoded, length) : std::span<const uint8_t>();
  if (packet.empty()) {
    trace.Debug("xUNO: an empty packet");
    return Report(inst, kXunoEmptyPacket);
  }
  return Report(inst, action(packet));
}

int16_t Decode(XunoInst* inst, const uint8_t* encoded, int16_t length, bool redundant,
               int16_t* decoded, int16_t* speechType) {
  *speechType = 0;
  return WithPacket(inst, encoded, length, [&](std::span<const uint8_t> packet) {
    return inst->decoder->Decode(packet, redundant, decoded);
  });
}

std::span<uint8_t> PacketBuffer(uint8_t* encoded) { return {encoded, kXunoMaxPacketBytes}; }

bool IsSampleRate(int32_t kHz) { return kHz == 16 || kHz == 32; }

}  // namespace

int16_t KavrelXuno_Create(XunoInst** inst) {
  *inst = new (std::nothrow) XunoInst;
  return *inst ? 0 : -1;
}

int16_t KavrelXuno_Free(XunoInst* inst) {
  delete inst;
  return 0;
}

int16_t KavrelXuno_GetErrorCode(const XunoInst* inst) { return inst->errorCode; }

void KavrelXuno_Version(char* buffer) { std::ranges::copy("4.3.0", buffer); }

int16_t KavrelXuno_SetEncSampRate(XunoInst* inst, int32_t kHz) {
  if (!IsSampleRate(kHz)) return Report(inst, kXunoBadSampleRate);
  const SampleRate rate{kHz};
  if (std::exchange(inst->rates.encoder, rate) != rate && inst->encoder) {
    inst->encoder->OnSampleRateChanged();
  }
  return 0;
}

int16_t KavrelXuno_SetDecSampRate(XunoInst* inst, int32_t kHz) {
  if (!IsSampleRate(kHz)) return Report(inst, kXunoBadSampleRate);
  const SampleRate rate{kHz};
  if (std::exchange(inst->rates.decoder, rate) < rate && inst->decoder) {
    inst->decoder->RestartUpperBand();
  }
  return 0;
}

int32_t KavrelXuno_EncSampRate(const XunoInst* inst) {
  return static_cast<int32_t>(inst->rates.encoder);
}

int32_t KavrelXuno_DecSampRate(const XunoInst* inst) {
  return static_cast<int32_t>(inst->rates.decoder);
}

// The encoder.

int16_t KavrelXuno_EncoderInit(XunoInst* inst, int16_t codingMode) {
  if (codingMode != kXunoAdaptiveMode && codingMode != kXunoInstantaneousMode) {
    return Report(inst, kXunoBadCodingMode);
  }
  const auto bandwidth = inst->encoder ? inst->encoder->CodedBandwidth() : xuno::Bandwidth::k8kHz;
  inst->estimator = xuno::XunoBandwidthEstimator(inst->rates);
  inst->encoder.emplace(codingMode == kXunoAdaptiveMode, bandwidth, inst->rates, inst->estimator);
  return 0;
}

int16_t KavrelXuno_Encode(XunoInst* inst, const int16_t* speech, uint8_t* encoded) {
  return WithEncoder(inst, [&](Encoder& encoder) {
    return Outcome{encoder.Encode(speech, PacketBuffer(encoded))};
  });
}

int16_t KavrelXuno_GetNewFrameLength(const XunoInst* inst) {
  return static_cast<int16_t>(inst->encoder ? inst->encoder->NextPacketSamples()
                                            : 30 * KavrelXuno_EncSampRate(inst));
}

int16_t KavrelXuno_Control(XunoInst* inst, int32_t rateBps, int16_t frameSizeMs) {
  return WithEncoder(inst, [&](Encoder& encoder) { return encoder.Control(rateBps, frameSizeMs); });
}

int16_t KavrelXuno_ControlBwe(XunoInst* inst, int32_t rateBps, int16_t frameSizeMs,
                              int16_t enforceFrameSize) {
  return WithEncoder(inst, [&](Encoder& encoder) {
    return encoder.ControlAdaptation(rateBps, frameSizeMs, enforceFrameSize != 0);
  });
}

int16_t KavrelXuno_SetMaxPayloadSize(XunoInst* inst, int16_t bytes) {
  return WithEncoder(inst, [&](Encoder& encoder) {
    return encoder.SetMaxPayloadBytes(bytes) ? Outcome{} : Failure();
  });
}

int16_t KavrelXuno_SetMaxRate(XunoInst* inst, int32_t rateBps) {
  return WithEncoder(
      inst, [&](Encoder& encoder) { return encoder.SetMaxRate(rateBps) ? Outcome{} : Failure(); });
}

int16_t KavrelXuno_GetRedPayload(XunoInst* inst, uint8_t* encoded) {
  return WithEncoder(inst, [&](Encoder& encoder) {
    return Outcome{encoder.RedundantPayload(PacketBuffer(encoded))};
  });
}

int16_t KavrelXuno_GetNewBitStream(XunoInst* inst, int16_t bweIndex, int16_t jitterInfo,
                                   int32_t rateBps, uint8_t* encoded, int16_t isRcu) {
  if (!inst->encoder) return -1;
  return static_cast<int16_t>(
      inst->encoder->Recode(bweIndex, jitterInfo, rateBps, isRcu != 0, PacketBuffer(encoded)));
}

// The decoder.

int16_t KavrelXuno_DecoderInit(XunoInst* inst) {
  if (!inst->encoder) inst->estimator = xuno::XunoBandwidthEstimator(inst->rates);
  inst->decoder.emplace(inst->rates, inst->estimator);
  return 0;
}

int16_t KavrelXuno_Decode(XunoInst* inst, const uint8_t* encoded, int16_t lengthBytes,
                          int16_t* decoded, int16_t* speechType) {
  return Decode(inst, encoded, lengthBytes, false, decoded, speechType);
}

int16_t KavrelXuno_DecodeRcu(XunoInst* inst, const uint8_t* encoded, int16_t lengthBytes,
                             int16_t* decoded, int16_t* speechType) {
  return Decode(inst, encoded, lengthBytes, true, decoded, speechType);
}

// The bandwidth estimator.

int16_t KavrelXuno_UpdateBwEstimate(XunoInst* inst, const uint8_t* encoded, int32_t packetSizeBytes,
                                    uint16_t rtpSeqNumber, uint32_t sendTimestamp,
                                    uint32_t arrivalTimestamp) {
  return WithPacket(inst, encoded, packetSizeBytes, [&](std::span<const uint8_t> packet) {
    return inst->estimator.OnPacket(packet, rtpSeqNumber, sendTimestamp, arrivalTimestamp,
                                    inst->rates);
  });
}

int16_t KavrelXuno_GetDownlinkBwIndex(XunoInst* inst, int16_t* bweIndex, int16_t* jitterInfo) {
  if (!inst->decoder) return Report(inst, kXunoEncoderNotInitialized);
  const auto report = inst->estimator.NextReport(inst->rates.decoder);
  *bweIndex = static_cast<int16_t>(report.bandwidthIndex);
  *jitterInfo = report.highJitter;
  return 0;
}

int16_t KavrelXuno_UpdateUplinkBw(XunoInst* inst, int16_t bweIndex) {
  return WithEncoder(inst, [&](Encoder&) {
    return inst->estimator.OnBandwidthIndex(bweIndex, inst->rates.encoder);
  });
}

int16_t KavrelXuno_GetUplinkBw(const XunoInst* inst, int32_t* rateBps) {
  const bool fixed = inst->encoder && !inst->encoder->IsAdaptive();
  *rateBps =
      xuno::UsableRateBps(fixed ? inst->encoder->FixedRateBps() : inst->estimator.SendRateBps());
  return 0;
}

}  // namespace kavrel
