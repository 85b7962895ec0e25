// Inputs for the tests that hold outputs to what earlier builds produced, and a fingerprint of
// those outputs. Everything here is integer arithmetic on the recording itself, so the samples are
// the same whatever mathematics library the build uses.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/signals.h"
#include "support/speech.h"

namespace kavrel::test {

struct RecordedSignal {
  std::string name;
  Samples samples;  ///< At 16 kHz; taken at other rates as they stand, or stretched.
};

inline constexpr int kRecordedRateHz = 16000;
inline constexpr int kRecordedSeconds = 4;

/// Speech; white noise; and speech driven into clipping, then a square wave from rail to rail.
inline std::vector<RecordedSignal> RecordedSignals() {
  constexpr size_t kCount = size_t{kRecordedRateHz} * kRecordedSeconds;
  const Samples speech = Speech(kRecordedRateHz, kRecordedSeconds);

  Random random(21);
  Samples noise(kCount);
  std::ranges::generate(noise, [&] { return static_cast<int16_t>(random.Between(-3000, 3000)); });

  Samples loud(kCount);
  for (size_t i = 0; i < kCount; ++i) {
    const int louder = std::clamp(speech[i] * 16, -32768, 32767);
    loud[i] = static_cast<int16_t>(i < kCount / 2 ? louder : (i / 16 % 2 == 0 ? 32767 : -32768));
  }
  return {{"speech", speech}, {"noise", noise}, {"full scale", loud}};
}

/// Each sample `times` times over, which takes a signal to a multiple of its rate.
inline Samples Stretched(SampleView signal, int times) {
  Samples stretched;
  stretched.reserve(signal.size() * static_cast<size_t>(times));
  for (const int16_t sample : signal) stretched.insert(stretched.end(), times, sample);
  return stretched;
}

/// Every second sample: half the rate, aliasing and all, which matters not for these tests.
inline Samples Halved(SampleView signal) {
  Samples halved;
  for (size_t i = 0; i < signal.size(); i += 2) halved.push_back(signal[i]);
  return halved;
}

/// FNV-1a over the values, 64 bits.
class Fingerprint {
 public:
  void Add(int64_t value) {
    for (int byte = 0; byte < 8; ++byte) {
      _hash = (_hash ^ (static_cast<uint64_t>(value) >> (8 * byte) & 0xFF)) * 0x100000001B3;
    }
  }

  void Add(SampleView samples) {
    for (const int16_t sample : samples) Add(sample);
  }

  uint64_t Value() const { return _hash; }

 private:
  uint64_t _hash = 0xCBF29CE484222325;
};

}  // namespace kavrel::test
