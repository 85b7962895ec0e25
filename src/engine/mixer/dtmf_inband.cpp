#include "engine/mixer/dtmf_inband.h"

#include <algorithm>
#include <string_view>

#include "platform/wrapping.h"

namespace kavrel::engine {
namespace {

// For 697, 770, 852, 941 Hz (the keypad's rows) and 1209, 1336, 1477, 1633 Hz (its columns).
struct OscillatorTable {
  int32_t sampleRateHz;
  std::array<int16_t, 8> twiceCosineQ14;
  std::array<int16_t, 8> sineQ14;
};

constexpr std::array<OscillatorTable, 3> kOscillatorTables = {{
    {8000,
     {27978, 26956, 25701, 24219, 19073, 16325, 13085, 9314},
     {8527, 9315, 10163, 11036, 13322, 14206, 15021, 15708}},
    {16000,
     {31548, 31281, 30951, 30556, 29144, 28361, 27409, 26258},
     {4429, 4879, 5380, 5918, 7490, 8207, 8979, 9801}},
    {32000,
     {32462, 32394, 32311, 32210, 31849, 31647, 31400, 31098},
     {2235, 2468, 2728, 3010, 3853, 4249, 4685, 5164}},
}};

constexpr size_t kKeypadSide = 4;
constexpr std::string_view kKeypad = "123A456B789C*0#D";
constexpr std::string_view kKeysByCode = "0123456789*#ABCD";

constexpr auto kAttenuationQ14 = [] {
  constexpr double kOneDecibelDown = 0.8912509381337456;
  std::array<int16_t, kMaxDtmfAttenuationDb + 1> table{};
  double gain = 16141;
  for (int16_t& entry : table) {
    entry = static_cast<int16_t>(gain + 0.5);  // NOLINT(bugprone-incorrect-roundings): positive.
    gain *= kOneDecibelDown;
  }
  return table;
}();

// Lines lose more at high frequencies, so the low tone is sent 3 dB weaker.
constexpr int32_t kLowGroupGainQ15 = 23171;
constexpr int32_t kHighGroupGainQ15 = 32768;

const OscillatorTable* TableFor(int32_t sampleRateHz) {
  const auto found =
      std::ranges::find(kOscillatorTables, sampleRateHz, &OscillatorTable::sampleRateHz);
  return found == kOscillatorTables.end() ? nullptr : &*found;
}

bool IsValidTone(int eventCode, int attenuationDb) {
  return eventCode >= 0 && eventCode <= kMaxDtmfCode && attenuationDb >= 0 &&
         attenuationDb <= kMaxDtmfAttenuationDb;
}

}  // namespace

int16_t DtmfInband::Oscillator::Next() {
  const auto next = WrapTo<int16_t>(((coefficientQ14 * latest + (1 << 13)) >> 14) - previous);
  previous = latest;
  latest = next;
  return next;
}

int32_t DtmfInband::AddTone(int eventCode, int lengthMs, int attenuationDb) {
  if (!IsValidTone(eventCode, attenuationDb)) return -1;
  const ScopedLock lock(*_lock);
  if (IsAddingTone()) _trace.Warning("DtmfInband::AddTone() new tone interrupts ongoing tone");
  _eventCode = eventCode;
  _attenuationDb = attenuationDb;
  _lengthMs = lengthMs;
  ResetTone();
  return 0;
}

int32_t DtmfInband::StartTone(int eventCode, int attenuationDb) {
  const ScopedLock lock(*_lock);
  if (IsAddingTone() || AddTone(eventCode, /*lengthMs=*/0, attenuationDb) != 0) return -1;
  _continuous = true;
  return 0;
}

void DtmfInband::StopTone() {
  const ScopedLock lock(*_lock);
  _continuous = false;
}

bool DtmfInband::IsAddingTone() const {
  const ScopedLock lock(*_lock);
  return _remainingMs > 0 || _continuous;
}

void DtmfInband::ResetTone() {
  const OscillatorTable& table = *TableFor(_sampleRateHz);
  const size_t key = kKeypad.find(kKeysByCode[_eventCode]);
  const size_t row = key / kKeypadSide;
  const size_t column = kKeypadSide + key % kKeypadSide;
  _low = {table.twiceCosineQ14[row], table.sineQ14[row], 0};
  _high = {table.twiceCosineQ14[column], table.sineQ14[column], 0};
  _remainingMs = _lengthMs;
}

int32_t DtmfInband::Get10msTone(AudioFrame& frame) {
  const int32_t rateHz = frame._frequencyInHz;
  if (!TableFor(rateHz) || frame._payloadDataLengthInSamples != rateHz / 100) return -1;

  const ScopedLock lock(*_lock);
  if (rateHz != _sampleRateHz) {
    _sampleRateHz = rateHz;
    ResetTone();
  }

  const std::span<int16_t> samples = frame.Samples();
  std::ranges::fill(samples, int16_t{0});
  const int32_t gainQ14 = kAttenuationQ14[_attenuationDb];
  for (size_t i = 0; i < samples.size(); i += frame._audioChannel) {
    const int32_t both =
        (_low.Next() * kLowGroupGainQ15 + _high.Next() * kHighGroupGainQ15 + (1 << 14)) >> 15;
    samples[i] = WrapTo<int16_t>((gainQ14 * both + (1 << 13)) >> 14);
  }
  _remainingMs = std::max(_remainingMs - 10, 0);
  _delaySinceLastToneMs = 0;
  return 0;
}

void DtmfInband::UpdateDelaySinceLastTone() {
  const ScopedLock lock(*_lock);
  _delaySinceLastToneMs += 10;
  if (_delaySinceLastToneMs > (1U << 30)) _delaySinceLastToneMs = kLongAgoMs;
}

uint32_t DtmfInband::DelaySinceLastTone() const {
  const ScopedLock lock(*_lock);
  return _delaySinceLastToneMs;
}

int32_t DtmfInbandQueue::AddDtmf(const Tone& tone) {
  const ScopedLock lock(*_lock);
  if (_count == _tones.size()) {
    return _trace.Fail(kTraceWarning, "DtmfInbandQueue::AddDtmf() unable to add Dtmf tone");
  }
  _tones[(_first + _count++) % _tones.size()] = tone;
  return 0;
}

std::optional<DtmfInbandQueue::Tone> DtmfInbandQueue::NextDtmf() {
  const ScopedLock lock(*_lock);
  if (_count == 0) return std::nullopt;
  const Tone tone = _tones[_first];
  _first = (_first + 1) % _tones.size();
  --_count;
  return tone;
}

}  // namespace kavrel::engine
