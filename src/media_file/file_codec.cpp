/*
 * Matches codec descriptions to the kinds that media files store, and converts single G.711
 * samples. KindOfCodec walks a table of rules; the two conversions call the block coder with a
 * count of one.
 */
#include "media_file/file_codec.h"

#include "codecs/g711/g711.h"
#include "platform/text.h"

namespace kavrel {
namespace {

struct KindRule {
  std::string_view name;
  int32_t plfreq;   // 0: any
  int32_t pacsize;  // 0: any
  FileCodecKind kind;
};

// L16 needs a listed rate, so L16 at 44100 matches nothing. The two ilbc kinds differ only in
// packet size, 160 or 240 samples.
constexpr KindRule kKindRules[] = {
    {"PCMU", 0, 0, FileCodecKind::kPcmu},          {"PCMA", 0, 0, FileCodecKind::kPcma},
    {"L16", 8000, 0, FileCodecKind::kL16At8kHz},   {"L16", 16000, 0, FileCodecKind::kL16At16kHz},
    {"L16", 32000, 0, FileCodecKind::kL16At32kHz}, {"ilbc", 0, 160, FileCodecKind::kIlbc20Ms},
    {"ilbc", 0, 240, FileCodecKind::kIlbc30Ms},    {"xuno", 16000, 0, FileCodecKind::kXuno16kHz},
    {"xuno", 32000, 0, FileCodecKind::kXuno32kHz}, {"G722", 0, 0, FileCodecKind::kG722},
};

}  // namespace

FileCodecKind KindOfCodec(const CodecInst& codec) {
  for (const KindRule& rule : kKindRules) {
    if (CodecIsNamed(codec, rule.name) && (rule.plfreq == 0 || rule.plfreq == codec.plfreq) &&
        (rule.pacsize == 0 || rule.pacsize == codec.pacsize)) {
      return rule.kind;
    }
  }
  return FileCodecKind::kNone;
}

bool CodecIsNamed(const CodecInst& codec, std::string_view name) {
  return EqualsIgnoreCase(TextIn(codec.plname), name);
}

int16_t ExpandG711(FileCodecKind kind, uint8_t code) {
  // Any kind other than kPcma takes the mu-law path, so callers must know beforehand that the
  // codec is G.711.
  const auto decode = kind == FileCodecKind::kPcma ? KavrelG711_DecodeALaw : KavrelG711_DecodeULaw;
  int16_t sample = 0;
  int16_t speechType = 0;
  decode(nullptr, &code, 1, &sample, &speechType);
  return sample;
}

uint8_t CompressG711(FileCodecKind kind, int16_t sample) {
  const auto encode = kind == FileCodecKind::kPcma ? KavrelG711_EncodeALaw : KavrelG711_EncodeULaw;
  uint8_t codes[2] = {};  // the encoder fills whole 16-bit words
  encode(nullptr, &sample, 1, codes);
  // Only the first byte belongs to the one sample given.
  return codes[0];
}

}  // namespace kavrel
