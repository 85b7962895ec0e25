// Files of every audio format into the player, and stereo WAV files into the media file module.
#include <cstdint>
#include <cstdlib>

#include "fuzz_clock.h"
#include "platform/byte_io.h"
#include "utility/file_tools.h"

namespace kavrel::test {
namespace {

constexpr FileFormat kFormats[] = {WavFormat,     CompressedFormat, PreEncodedFormat,
                                   Pcm8kHzFormat, Pcm16kHzFormat,   Pcm32kHzFormat};
constexpr int kRatesHz[] = {8000, 16000, 32000, 48000, 44100};
constexpr uint32_t kWavRatesHz[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
constexpr uint32_t kWavTags[] = {1, 6, 7};
constexpr size_t kMaxBlocks = 30;

template <typename T, size_t kSize>
const T& Pick(const T (&choices)[kSize], ByteReader& input) {
  return choices[input.U8() % kSize];
}

/// Half of the inputs get a sound header, so that the code behind it is reached.
Bytes MakeFile(FileFormat format, ByteReader& input) {
  const uint8_t flags = input.U8();
  const uint32_t rateHz = Pick(kWavRatesHz, input);
  const uint32_t tag = Pick(kWavTags, input);
  const Bytes rest(input.Rest().begin(), input.Rest().end());
  if ((flags & 1) == 0) return rest;
  if (format == WavFormat) return WavFile(rest, rateHz, flags & 2 ? 2 : 1, flags & 4 ? 16 : 8, tag);
  Bytes file;
  if (format == CompressedFormat) Append(file, flags & 2 ? "#!iLBC20\n" : "#!iLBC30\n");
  file.insert(file.end(), rest.begin(), rest.end());
  return file;
}

void PlayStereo(MemoryStream stream, uint32_t startMs, uint32_t stopMs) {
  const OwnedMediaFile file(CreateMediaFile(1));
  // A refusal is as welcome as anything else; only a crash or a bad read counts.
  static_cast<void>(file->StartPlayingAudioStream(stream, 0, WavFormat, nullptr, startMs, stopMs));
  int8_t left[960];
  int8_t right[960];
  uint32_t length = sizeof(left);
  for (size_t i = 0; i < kMaxBlocks && file->PlayoutStereoData(left, right, length) == 0; ++i) {
    if (length > sizeof(left)) std::abort();
  }
}

void Run(ByteReader input) {
  const CodecInst codecs[] = {Pcmu(), L16(16000), Ilbc(20), Codec("G722", 9, 16000, 320, 64000)};
  const FileFormat format = Pick(kFormats, input);
  const CodecInst codec = Pick(codecs, input);
  const int rateHz = Pick(kRatesHz, input);
  const uint32_t startMs = input.U8();
  const uint32_t stopMs = input.U8();
  const bool loop = input.U8() % 2 != 0;
  MemoryStream stream(MakeFile(format, input));
  stream.rewindable = loop;

  if (format == WavFormat) PlayStereo(stream, startMs, stopMs);
  const OwnedPlayer player(CreateFilePlayer(1, format));
  if (player->StartPlayingFile(stream, startMs, 1.5F, 30, stopMs, &codec) == 0)
    Play(*player, rateHz, kMaxBlocks);
}

}  // namespace
}  // namespace kavrel::test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kavrel::test::RunOnFuzzClock(data, size, kavrel::test::Run);
}
