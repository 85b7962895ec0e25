#include "jitter_buffer/control/codec_traits.h"

#include <array>

namespace kavrel::tesva {
namespace {

struct CodecTraits {
  BufferNeed need;
  SplitRule split;
};

constexpr SplitRule Whole() { return {SplitRule::kWhole}; }
constexpr SplitRule Samples(int bytes, int time) { return {SplitRule::kSamples, bytes, time}; }
constexpr SplitRule Frames(int bytes, int time) { return {SplitRule::kFrames, bytes, time}; }

// RFC 3952, 3.2: a payload holds frames of one mode, told apart by their length.
constexpr std::array kIlbcModes = {Frames(38, 160), Frames(50, 240)};
constexpr size_t kMaxIlbcFrames = 12;

constexpr std::array<CodecTraits, kTesvaCodecEnd> kTraits = {{
    {},
    {{1680, 30}, Samples(320, 320)},     // PCMU
    {{1680, 30}, Samples(320, 320)},     // PCMA
    {{380, 10}, kIlbcModes[0]},          // iLBC
    {{960, 8}, Whole()},                 // xUNO, 16 kHz
    {{1560, 8}, Whole()},                // xUNO, 32 kHz
    {{3360, 15}, Samples(640, 320)},     // L16, 8 kHz
    {{6720, 15}, Samples(1280, 640)},    // L16, 16 kHz
    {{13440, 15}, Samples(2560, 1280)},  // L16, 32 kHz
    {{20160, 15}, {}},                   // 9
    {{1680, 15}, Samples(320, 640)},     // G.722
    {},                                  // RED
    {},                                  // Telephone events
    {},                                  // Comfort noise
    {{6720, 15}, Whole()},               // 14
    {{210, 20}, Frames(10, 80)},         // 15
    {{840, 10}, Whole()},                // 16
    {{400, 10}, {}},                     // 17
    {{600, 10}, {}},                     // 18
    {{800, 10}, {}},                     // 19
    {{1000, 10}, {}},                    // 20
    {{420, 10}, Frames(40, 320)},        // 21
    {{630, 10}, Frames(60, 320)},        // 22
    {{840, 10}, Frames(80, 320)},        // 23
    {{630, 10}, Frames(60, 640)},        // 24
    {{840, 10}, Frames(80, 640)},        // 25
    {{1260, 10}, Frames(120, 640)},      // 26
    {{1250, 10}, Whole()},               // 27
    {{1250, 10}, Whole()},               // 28
    {{340, 10}, Frames(33, 160)},        // 29
    {{384, 10}, Whole()},                // 30
    {{744, 10}, Whole()},                // 31
}};

KavrelTesva_Error FindIlbcSplitRule(size_t payloadBytes, SplitRule& rule) {
  for (const SplitRule& mode : kIlbcModes) {
    const size_t frames = payloadBytes / mode.bytes;
    if (frames >= 1 && frames <= kMaxIlbcFrames && payloadBytes % mode.bytes == 0) {
      rule = mode;
      return kTesvaOk;
    }
  }
  return kTesvaErrorIlbcFrameSize;
}

}  // namespace

bool IsSupportedCodec(KavrelTesva_CodecId codec) {
  if (!IsValidTesvaCodecId(codec)) return false;
  return kTraits[codec].split.kind != SplitRule::kNotSpeech || codec == kTesvaCodecRED ||
         codec == kTesvaCodecTelephoneEvent || codec == kTesvaCodecCN;
}

KavrelTesva_Error FindSplitRule(KavrelTesva_CodecId codec, size_t payloadBytes, SplitRule& rule) {
  if (codec == kTesvaCodecILBC) return FindIlbcSplitRule(payloadBytes, rule);
  rule = kTraits[codec].split;
  return rule.kind == SplitRule::kNotSpeech ? kTesvaErrorUnknownCodec : kTesvaOk;
}

BufferNeed BufferNeedOf(KavrelTesva_CodecId codec) { return kTraits[codec].need; }

}  // namespace kavrel::tesva
