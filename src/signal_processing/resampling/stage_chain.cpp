/*
 * Turns a pair of sample rates into a short list of filter stages and runs 16-bit audio through
 * them. The reduced ratio picks a recipe from a fixed table, and the chain keeps its own copy of
 * it. Input is then cut into chunks, and each chunk passes through the stages in order by way of
 * two stack buffers. Filter states stay in the chain between calls, so one chain must serve one
 * stream, in order.
 */
#include "signal_processing/resampling/stage_chain.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace kavrel {

// Either a half-band filter, which takes any length, or a converter of whole blocks.
struct StageChain::Stage {
  // For a half-band filter the two lengths give only its ratio; for a converter they are the size
  // of one block.
  int lengthIn;
  int lengthOut;
  void (*halfBand)(const int16_t*, int, int16_t*, int32_t*);
  void (*converter)(const int16_t*, int16_t*, ConverterState*, ConverterScratch*);
};

namespace {

using Stage = StageChain::Stage;
constexpr Stage kDouble = {1, 2, KavrelSpl_UpsampleBy2, nullptr};
constexpr Stage kHalve = {2, 1, KavrelSpl_DownsampleBy2, nullptr};
constexpr Stage k8To22 = {80, 220, nullptr, KavrelSpl_Resample8To22};
constexpr Stage k16To22 = {160, 220, nullptr, KavrelSpl_Resample16To22};
constexpr Stage k16To48 = {160, 480, nullptr, KavrelSpl_Resample16To48};
constexpr Stage k22To8 = {220, 80, nullptr, KavrelSpl_Resample22To8};
constexpr Stage k22To16 = {220, 160, nullptr, KavrelSpl_Resample22To16};
constexpr Stage k48To16 = {480, 160, nullptr, KavrelSpl_Resample48To16};

// Ratios are in lowest terms, as the lookup compares them after dividing by the common divisor.
// The third number makes each converter receive whole blocks: for 11:16, 110 samples double to
// 220, one block of k22To16.
constexpr std::array<StageChain::Recipe, 19> kRecipes = {{
    {1, 1, 1, {}},
    {1, 2, 1, {&kDouble}},
    {1, 3, 160, {&k16To48}},
    {1, 4, 1, {&kDouble, &kDouble}},
    {1, 6, 80, {&kDouble, &k16To48}},
    {2, 3, 160, {&k16To48, &kHalve}},
    {2, 11, 80, {&kDouble, &k8To22}},
    {4, 11, 80, {&k8To22}},
    {8, 11, 160, {&k16To22}},
    {11, 16, 110, {&kDouble, &k22To16}},
    {11, 32, 110, {&kDouble, &k22To16, &kDouble}},
    {2, 1, 1, {&kHalve}},
    {3, 1, 480, {&k48To16}},
    {4, 1, 1, {&kHalve, &kHalve}},
    {6, 1, 480, {&k48To16, &kHalve}},
    {3, 2, 240, {&kDouble, &k48To16}},
    {11, 2, 220, {&k22To8, &kHalve}},
    {11, 4, 220, {&k22To8}},
    {11, 8, 220, {&k22To16}},
}};

// For the ratios that take any length. It can be halved twice and doubled twice.
constexpr int kFreeChunkLength = StageChain::kMaxChunkOut / 4;

}  // namespace

std::optional<StageChain> StageChain::ForRates(int inFreqHz, int outFreqHz) {
  // Also keeps the divisor below from being zero.
  if (inFreqHz <= 0 || outFreqHz <= 0) return std::nullopt;
  const int divisor = std::gcd(inFreqHz, outFreqHz);
  for (const Recipe& recipe : kRecipes) {
    if (recipe.ratioIn == inFreqHz / divisor && recipe.ratioOut == outFreqHz / divisor) {
      StageChain chain;
      chain._recipe = recipe;
      return chain;
    }
  }
  return std::nullopt;
}

// The free length, 960 / 4 = 240, is a multiple of 4, so only the last chunk can leave a remainder
// when halved.
int StageChain::ChunkLength() const {
  return _recipe.inputMultiple > 1 ? _recipe.inputMultiple : kFreeChunkLength;
}

void StageChain::Convert(const int16_t* in, int length, int16_t* out) {
  while (length > 0) {
    const int chunk = std::min(length, ChunkLength());
    ConvertChunk(in, chunk, out);
    in += chunk;
    out += OutputLength(chunk);
    length -= chunk;
  }
}

void StageChain::ConvertChunk(const int16_t* in, int length, int16_t* out) {
  std::array<std::array<int16_t, kMaxChunkOut>, 2> buffers;
  // Alternating buffers keep a stage from overwriting its own input; a third stage reuses the
  // first buffer.
  for (size_t i = 0; i < kMaxStages && _recipe.stages[i] != nullptr; ++i) {
    int16_t* result = buffers[i % 2].data();
    length = RunStage(i, in, length, result);
    in = result;
  }
  // With no stages, `in` is still the caller's input, which may overlap `out`.
  std::memmove(out, in, static_cast<size_t>(length) * sizeof(*out));
}

// Returns the length of the output.
int StageChain::RunStage(size_t index, const int16_t* in, int length, int16_t* out) {
  const Stage& stage = *_recipe.stages[index];
  const int blocks = length / stage.lengthIn;
  if (stage.halfBand != nullptr) {
    // States go by position, so two doublings in a row each keep their own.
    stage.halfBand(in, length, out, _halfBandStates[index].data());
  } else {
    ConverterScratch scratch;
    for (int block = 0; block < blocks; ++block, in += stage.lengthIn, out += stage.lengthOut) {
      stage.converter(in, out, &_converterState, &scratch);
    }
  }
  return blocks * stage.lengthOut;
}

}  // namespace kavrel
