#include "audio_coding/codec_db.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "audio_coding/version_text.h"
#include "audio_coding/wrappers/codec_families.h"
#include "platform/text.h"

namespace kavrel {
namespace {

// In the order of the version text.
constexpr const CodecFamily* kFamilies[] = {
    &kXunoFamily,          // xUNO.
    &kL16Family,           // Linear PCM.
    &kG711Family,          // PCMU and PCMA.
    &kIlbcFamily,          // RFC 3951.
    &kG722Family,          // G.722.
    &kComfortNoiseFamily,  // RFC 3389.
    &kSignallingFamily,    // Telephone events and RED.
};

struct TableRow {
  CodecInst codec;
  KavrelTesva_CodecId tesvaId;
  ACMCodecSettings settings;
};

constexpr std::array<TableRow, ACMCodecDB::kNumCodecs> kTable = {{
    {{103, "XUNO", 16000, 480, 1, 32000}, kTesvaCodecXuno, {{480, 960}, 0, 1}},
    {{104, "XUNO", 32000, 960, 1, 56000}, kTesvaCodecXuno32k, {{960}, 0, 1}},
    {{105, "L16", 8000, 80, 1, 128000}, kTesvaCodecL16_8k, {{80, 160, 240, 320}, 0, 2}},
    {{107, "L16", 16000, 160, 1, 256000}, kTesvaCodecL16_16k, {{160, 320, 480, 640}, 0, 2}},
    {{108, "L16", 32000, 320, 1, 512000}, kTesvaCodecL16_32k, {{320, 640}, 0, 2}},
    {{0, "PCMU", 8000, 160, 1, 64000}, kTesvaCodecPCMU, {{80, 160, 240, 320, 400, 480}, 0, 2}},
    {{8, "PCMA", 8000, 160, 1, 64000}, kTesvaCodecPCMA, {{80, 160, 240, 320, 400, 480}, 0, 2}},
    {{102, "ILBC", 8000, 240, 1, 13300}, kTesvaCodecILBC, {{160, 240, 320, 480}, 0, 1}},
    {{9, "G722", 16000, 320, 1, 64000}, kTesvaCodecG722, {{160, 320, 480, 640, 800, 960}, 0, 2}},
    {{13, "CN", 8000, 240, 1, 0}, kTesvaCodecCN, {{240}, 240, 1}},
    {{98, "CN", 16000, 480, 1, 0}, kTesvaCodecCN, {{480}, 480, 1}},
    {{99, "CN", 32000, 960, 1, 0}, kTesvaCodecCN, {{960}, 960, 1}},
    {{106, "telephone-event", 8000, 240, 1, 0}, kTesvaCodecTelephoneEvent, {{240}, 240, 1}},
    {{127, "red", 8000, 0, 1, 0}, kTesvaCodecRED, {{}, 0, 1}},
}};

constexpr auto kTesvaDecoders = [] {
  std::array<KavrelTesva_CodecId, kTable.size()> ids{};
  std::ranges::transform(kTable, ids.begin(), &TableRow::tesvaId);
  return ids;
}();

bool IsRow(int row) { return row >= 0 && row < ACMCodecDB::kNumCodecs; }

// The row with the codec's name and frequency, or a Fault.
int FindRow(const CodecInst& codec) {
  int result = ACMCodecDB::kInvalidName;
  for (int row = 0; row < ACMCodecDB::kNumCodecs; ++row) {
    if (!EqualsIgnoreCase(kTable[row].codec.plname, TextIn(codec.plname))) continue;
    if (kTable[row].codec.plfreq == codec.plfreq) return row;
    result = ACMCodecDB::kInvalidFrequency;
  }
  return result;
}

bool IsPacketSizeValid(int row, int packetSize) {
  return packetSize > 0 && std::ranges::count(kTable[row].settings.packetSizes, packetSize) > 0;
}

bool IsRateValid(int row, const CodecInst& codec) {
  if (ACMCodecDB::InstanceRow(row) == ACMCodecDB::kXuno16kHz) {
    return ACMCodecDB::IsXunoRateValid(codec.rate);
  }
  if (row == ACMCodecDB::kILBC) return ACMCodecDB::IsILBCRateValid(codec.rate, codec.pacsize);
  return codec.rate == kTable[row].codec.rate;
}

void Explain(int fault, const CodecInst& codec, std::span<char> out) {
  const std::string name(TextIn(codec.plname));
  switch (fault) {
    case ACMCodecDB::kInvalidName:
      std::snprintf(out.data(), out.size(),
                    "Call to ACMCodecDB::CodecNumber failed, plname=%s is not a valid codec",
                    name.c_str());
      break;
    case ACMCodecDB::kInvalidFrequency:
      std::snprintf(
          out.data(), out.size(),
          "Call to ACMCodecDB::CodecNumber failed, plfreq=%d is not a valid frequency for "
          "the codec %s",
          codec.plfreq, name.c_str());
      break;
    case ACMCodecDB::kInvalidPayloadType:
      std::snprintf(
          out.data(), out.size(),
          "Call to ACMCodecDB::CodecNumber failed, payload number %d is out of range for %s",
          codec.pltype, name.c_str());
      break;
    case ACMCodecDB::kInvalidPacketSize:
      std::snprintf(out.data(), out.size(),
                    "Call to ACMCodecDB::CodecNumber failed, Packet size is out of range for %s",
                    name.c_str());
      break;
    default:
      std::snprintf(out.data(), out.size(),
                    "Call to ACMCodecDB::CodecNumber failed, rate=%d is not a valid rate for %s",
                    codec.rate, name.c_str());
  }
}

}  // namespace

int ACMCodecDB::Codec(int row, CodecInst& codec) {
  if (!IsRow(row)) return -1;
  codec = kTable[row].codec;
  return 0;
}

int ACMCodecDB::CodecFreq(int row) { return IsRow(row) ? kTable[row].codec.plfreq : -1; }

int ACMCodecDB::BasicCodingBlock(int row) {
  return IsRow(row) ? kTable[row].settings.basicCodingBlock : -1;
}

const CodecInst& ACMCodecDB::Defaults(int row) { return kTable[row].codec; }

const ACMCodecSettings& ACMCodecDB::Settings(int row) { return kTable[row].settings; }

std::span<const KavrelTesva_CodecId> ACMCodecDB::TesvaDecoders() { return kTesvaDecoders; }

int ACMCodecDB::CodecNumber(const CodecInst& codec, int& instanceRow) {
  const int row = FindRow(codec);
  if (row < 0) return row;
  if (!ValidPayloadType(codec.pltype)) return kInvalidPayloadType;

  // Comfort noise and RED take their timing from the speech codec.
  if (!IsComfortNoise(row) && row != kRED) {
    if (!IsPacketSizeValid(row, codec.pacsize)) return kInvalidPacketSize;
    if (!IsRateValid(row, codec)) return kInvalidRate;
  }
  instanceRow = InstanceRow(row);
  return row;
}

int ACMCodecDB::CodecNumber(const CodecInst& codec, int& instanceRow, char* errMessage,
                            int maxLen) {
  const int row = CodecNumber(codec, instanceRow);
  if (row < 0 && errMessage && maxLen > 0) {
    Explain(row, codec, {errMessage, static_cast<size_t>(maxLen)});
  }
  return row;
}

int ACMCodecDB::CheckedCodecNumber(const CodecInst& codec, const Tracer& trace) {
  char message[500];
  int instanceRow = -1;
  const int row = CodecNumber(codec, instanceRow, message, sizeof message);
  if (row < 0) trace.Error("%s", message);
  return row;
}

int ACMCodecDB::ReceiverCodecNumber(const CodecInst& codec, int& instanceRow) {
  const int row = FindRow(codec);
  if (row < 0) return -1;
  instanceRow = InstanceRow(row);
  return row;
}

// The rate follows from the frame mode: 30 ms or 20 ms (RFC 3951).
bool ACMCodecDB::IsILBCRateValid(int rate, int packetSize) {
  if (packetSize == 240 || packetSize == 480) return rate == 13300;
  return (packetSize == 160 || packetSize == 320) && rate == 15200;
}

std::unique_ptr<ACMCodecWrapper> ACMCodecDB::CreateCodecInstance(const CodecInst& codec) {
  const int row = FindRow(codec);
  if (row < 0) return nullptr;
  for (const CodecFamily* family : kFamilies) {
    if (auto wrapper = family->create(InstanceRow(row))) return wrapper;
  }
  return nullptr;
}

int32_t ACMCodecDB::CodecsVersion(char* version, uint32_t& remainingBufferInBytes,
                                  uint32_t& position) {
  std::string text;
  for (const CodecFamily* family : kFamilies) text += family->versionLine();
  return AppendVersionText(text, version, remainingBufferInBytes, position);
}

}  // namespace kavrel
