#include "signal_processing/resampling/block_converters.h"

#include <algorithm>

#include "signal_processing/resampling/converters_sse2.h"

namespace kavrel {
namespace {

// Takes one block through the stages. Every stage carries its own history, so the result does not
// depend on how a stream is cut, and the whole block goes through each stage at once.
class Pipeline {
 public:
  Pipeline(ConverterState* state, ConverterScratch* scratch) : _state(*state), _scratch(*scratch) {}

  Pipeline& Lowpass(const int16_t* in, int length) {
    KavrelSpl_LowpassBy2Int16ToInt32(in, length, NewFirInput(), _state.firstStage.data());
    return ExchangeHistory(length);
  }

  Pipeline& Double(const int16_t* in, int length) {
    KavrelSpl_UpBy2Int16ToInt32(in, length, NewFirInput(), _state.firstStage.data());
    return ExchangeHistory(2 * length);
  }

  Pipeline& Resample(void (*stage)(const int32_t*, SampleQ15*, int), int groupIn, int groupOut) {
    const int groups = _length / groupIn;
    stage(_scratch.firInput.data(), _scratch.firOutput.data(), groups);
    _length = groups * groupOut;
    return *this;
  }

  void Resample16To11Into(int16_t* out) const {
    KavrelSpl_Resample16To11ToInt16(out, _scratch.firInput.data(), _length / 16);
  }

  void HalveInto(int16_t* out) {
    KavrelSpl_DownBy2Int32ToInt16(_scratch.firOutput.data(), _length, out, _state.lastStage.data());
  }

  void DoubleInto(int16_t* out) {
    KavrelSpl_UpBy2Int32ToInt16(_scratch.firOutput.data(), _length, out, _state.lastStage.data());
  }

 private:
  int32_t* NewFirInput() { return _scratch.firInput.data() + kFirHistory; }

  // Puts the end of the previous block in front of the new values, and keeps the end of these.
  Pipeline& ExchangeHistory(int length) {
    std::copy_n(_state.firHistory.begin(), kFirHistory, _scratch.firInput.begin());
    std::copy_n(_scratch.firInput.begin() + length, kFirHistory, _state.firHistory.begin());
    _length = length;
    return *this;
  }

  ConverterState& _state;
  ConverterScratch& _scratch;
  int _length = 0;  // Of the latest stage's output.
};

}  // namespace

void KavrelSpl_Resample48To16(const int16_t* in, int16_t* out, ConverterState* state,
                              ConverterScratch* scratch) {
  // Nearly all audio can take the faster way.
  if (Resample48To16WithinFullScale(in, out, state)) return;
  Pipeline(state, scratch)
      .Lowpass(in, 480)
      .Resample(KavrelSpl_Resample3To2Int32, 3, 2)
      .HalveInto(out);
}

void KavrelSpl_Resample16To48(const int16_t* in, int16_t* out, ConverterState* state,
                              ConverterScratch* scratch) {
  // Nearly all audio can take the faster way.
  if (Resample16To48WithinFullScale(in, out, state)) return;
  Pipeline(state, scratch)
      .Double(in, 160)
      .Resample(KavrelSpl_Resample4To3Int32, 4, 3)
      .DoubleInto(out);
}

void KavrelSpl_Resample22To16(const int16_t* in, int16_t* out, ConverterState* state,
                              ConverterScratch* scratch) {
  Pipeline(state, scratch)
      .Double(in, 220)
      .Resample(KavrelSpl_Resample11To8Int32, 11, 8)
      .HalveInto(out);
}

void KavrelSpl_Resample22To8(const int16_t* in, int16_t* out, ConverterState* state,
                             ConverterScratch* scratch) {
  Pipeline(state, scratch)
      .Lowpass(in, 220)
      .Resample(KavrelSpl_Resample11To8Int32, 11, 8)
      .HalveInto(out);
}

void KavrelSpl_Resample16To22(const int16_t* in, int16_t* out, ConverterState* state,
                              ConverterScratch* scratch) {
  Pipeline(state, scratch).Double(in, 160).Resample16To11Into(out);
}

void KavrelSpl_Resample8To22(const int16_t* in, int16_t* out, ConverterState* state,
                             ConverterScratch* scratch) {
  Pipeline(state, scratch)
      .Double(in, 80)
      .Resample(KavrelSpl_Resample16To11Int32, 16, 11)
      .DoubleInto(out);
}

}  // namespace kavrel
