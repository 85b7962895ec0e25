/*
 * Supplies recorded speech at a chosen rate and length, and reads and writes the WAV files it
 * comes from. Speech loads a recording on each call, cuts it, resamples it and repeats it to fill
 * the time asked for. ReadWav walks the chunks of a file, while WriteWav writes one fixed layout.
 */
#include "support/speech.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/byte_io.h"
#include "support/files.h"

namespace kavrel::test {
namespace {

// Speech resamples from this rate and does not consult the one that ReadWav reports.
constexpr int kRecordingRateHz = 16000;
constexpr uint32_t kRiffTag = 0x52494646;
constexpr uint32_t kWaveTag = 0x57415645;
constexpr uint32_t kFormatTag = 0x666D7420;
constexpr uint32_t kDataTag = 0x64617461;

Samples Recording(Talker talker) {
  if (talker == Talker::kSentences) {
    return ReadWav("/usr/share/codec2/raw/speech_orig_16k.wav").samples;
  }
  const std::string book =
      "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-";
  Samples all;
  for (const char* passage : {"0870", "0880", "0890", "0920", "0930"}) {
    const Samples samples = ReadWav(book + passage + ".wav").samples;
    all.insert(all.end(), samples.begin(), samples.end());
  }
  return all;
}

}  // namespace

Samples Speech(int rateHz, double seconds, Talker talker) {
  Samples recording = Recording(talker);
  // Resampling is slow, so only what is needed is kept, plus a second to spare. For 2 s at 8000
  // Hz, 48000 samples become 24000, of which 16000 are used.
  recording.resize(
      std::min(recording.size(), static_cast<size_t>((seconds + 1) * kRecordingRateHz)));
  const Samples once = Resampled(recording, kRecordingRateHz, rateHz);

  Samples speech(std::lround(seconds * rateHz));
  // Starts again from the beginning once a short recording runs out.
  for (size_t i = 0; i < speech.size(); ++i) speech[i] = once[i % once.size()];
  return speech;
}

Wav ReadWav(const std::string& path) {
  const Bytes bytes = ReadFile(path);
  ByteReader file(bytes);
  file.Skip(12);
  Wav wav;
  int bits = 0;
  while (file.Remaining() >= 8) {
    const uint32_t tag = file.U32();
    const size_t size = file.U32Le();
    // A size larger than the file is cut to what remains, so a truncated recording still yields
    // its samples.
    ByteReader chunk(file.Take(std::min(size, file.Remaining())));
    if (tag == kFormatTag) {
      chunk.Skip(2);
      wav.channels = chunk.U16Le();
      wav.rateHz = static_cast<int>(chunk.U32Le());
      // Passes over the byte rate and block size, which follow from the other fields.
      chunk.Skip(6);
      bits = chunk.U16Le();
    } else if (tag == kDataTag && bits == 16) {
      wav.samples = FromPcm(chunk.Rest());
      return wav;
    }
  }
  throw std::runtime_error(path + " is not a 16-bit WAV file");
}

void WriteWav(const std::string& path, const Wav& wav) {
  constexpr uint32_t kHeaderSize = 44;
  const Bytes pcm = ToPcm(wav.samples);
  Bytes bytes(kHeaderSize + pcm.size());
  ByteWriter file(bytes);
  file.U32(kRiffTag);
  // Counts everything after this field, hence the 8 bytes less.
  file.U32Le(bytes.size() - 8);
  file.U32(kWaveTag);
  file.U32(kFormatTag);
  file.U32Le(16);
  file.U16Le(1);
  file.U16Le(wav.channels);
  file.U32Le(wav.rateHz);
  // Bytes per second: 32000 for 16000 Hz mono.
  file.U32Le(wav.rateHz * wav.channels * 2);
  file.U16Le(wav.channels * 2);
  file.U16Le(16);
  file.U32(kDataTag);
  file.U32Le(pcm.size());
  file.Bytes(pcm);
  WriteFile(path, bytes);
}

}  // namespace kavrel::test
