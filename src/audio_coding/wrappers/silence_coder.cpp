#include "audio_coding/wrappers/silence_coder.h"

#include <algorithm>
#include <array>

#include "audio_coding/channel_mixing.h"
#include "audio_coding/create_into.h"

namespace kavrel {
namespace {

constexpr int16_t kSidIntervalMs = 100;
constexpr int16_t kSidOrder = 8;

// The detector takes 10, 20 or 30 ms.
constexpr int kMaxVadBlockMs = 30;
constexpr int kMaxVadBlockSamples = 32 * kMaxVadBlockMs;

}  // namespace

int16_t SilenceCoder::EnableVAD(ACMVADMode mode) {
  if (!IsValidVadMode(mode)) return _trace.Fail("EnableVAD: error in VAD mode range");

  decltype(_vad) created;
  if (!_vad) {
    if (CreateInto(created, KavrelVad_Create) < 0) {
      return _trace.Fail("EnableVAD: error in create VAD");
    }
    if (KavrelVad_Init(created.get()) < 0) return _trace.Fail("EnableVAD: error in init VAD");
  }
  if (KavrelVad_SetMode((_vad ? _vad : created).get(), static_cast<int16_t>(mode)) < 0) {
    return _trace.Fail(kTraceDebug, "EnableVAD: failed to set the VAD mode");
  }
  if (created) _vad = std::move(created);
  _vadMode = mode;
  return 0;
}

int16_t SilenceCoder::EnableDTX(int rateHz) {
  if (_noiseEncoder && rateHz == _noiseRateHz) return 0;
  _noiseRateHz = rateHz;
  if (CreateInto(_noiseEncoder, KavrelCng_CreateEncoder) < 0 ||
      KavrelCng_EncoderInit(_noiseEncoder.get(), static_cast<int16_t>(rateHz), kSidIntervalMs,
                            kSidOrder) < 0) {
    DisableDTX();
    return -1;
  }
  return 0;
}

std::optional<SilenceCoder::Verdict> SilenceCoder::RunVADAndDTX(std::span<const int16_t> frame,
                                                                int channels, int rateHz,
                                                                uint8_t* sid) {
  Verdict verdict;
  if (!_vad) return verdict;

  const size_t samplesPerMs = rateHz / 1000 * channels;
  const size_t blockSize = (frame.size() == 40 * samplesPerMs ? 20 : kMaxVadBlockMs) * samplesPerMs;
  for (size_t start = 0; start < frame.size(); start += blockSize) {
    const auto block = frame.subspan(start, std::min(blockSize, frame.size() - start));
    std::array<int16_t, kMaxVadBlockSamples> storage;
    const auto mono = ConvertChannels(block, channels, 1, storage);
    const int active = KavrelVad_Process(_vad.get(), static_cast<int16_t>(rateHz), mono.data(),
                                         static_cast<int16_t>(mono.size()));
    if (active < 0) return std::nullopt;

    // The second block only keeps the detector up to date.
    if (start > 0 || active) continue;
    verdict.active = false;
    if (!_noiseEncoder) continue;

    // The rest of the frame may hold the next word. It stays, to be judged as a frame's start.
    const auto sidBytes = EncodeNoise(mono, sid);
    if (!sidBytes) return std::nullopt;
    return Verdict{false, static_cast<int>(block.size()), *sidBytes};
  }
  return verdict;
}

std::optional<int> SilenceCoder::EncodeNoise(std::span<const int16_t> mono, uint8_t* sid) {
  const auto samplesIn10Ms = static_cast<int16_t>(_noiseRateHz / 100);
  int total = 0;
  for (size_t start = 0; start < mono.size(); start += samplesIn10Ms) {
    int16_t bytes = 0;
    if (KavrelCng_Encode(_noiseEncoder.get(), &mono[start], samplesIn10Ms, sid + total, &bytes, 0) <
        0) {
      return std::nullopt;
    }
    total += bytes;
  }
  return total;
}

}  // namespace kavrel
