// Real speech, from Debian's codec2-examples and pocketsphinx-testdata.
#pragma once

#include <string>

#include "support/signals.h"

namespace kavrel::test {

enum class Talker {
  kSentences,  ///< 10.8 s of short sentences by several speakers.
  kReader,     ///< 24.7 s of one man reading aloud.
};

/// `seconds` of a wideband recording, repeated as needed, at any sampling rate.
Samples Speech(int rateHz, double seconds, Talker talker = Talker::kSentences);

struct Wav {
  int rateHz = 0;
  int channels = 0;
  Samples samples;
};

/// Reads a 16-bit PCM WAV file without using the engine's own reader. Throws if it cannot.
Wav ReadWav(const std::string& path);
void WriteWav(const std::string& path, const Wav& wav);

}  // namespace kavrel::test
