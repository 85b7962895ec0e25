// The enhancer lowers the coding noise of voiced speech by drawing each stretch of the excitation a
// little toward the pitch cycles around it (RFC 3951, 4.6). It needs later cycles too, so its
// output is Mode::enhancerDelay samples late. That delay also leaves time to mend the end of a
// loss.
#pragma once

#include "codecs/ilbc/frame.h"

namespace kavrel::ilbc {

class Enhancer {
 public:
  static constexpr int kHistoryLength = 640;
  static constexpr int kStretchLength = 80;
  static constexpr int kStretches = kHistoryLength / kStretchLength;

  /// Zeros at both ends of the history, into which searches and filters may reach.
  static constexpr int kMargin = 8;

  using History = std::array<int16_t, kMargin + kHistoryLength + kMargin>;
  using Periods = std::array<int, kStretches>;  ///< Of each stretch, in quarter samples.

  /// What the newest block would have been preceded by; Mode::enhancerDelay samples are used.
  using LeadIn = std::array<int16_t, kStretchLength>;

  Enhancer();

  void ClearHistory() { _history = {}; }

  /// The first step for every block.
  void Append(std::span<const int16_t> excitation);

  /// After a loss: the newest block continued backward, at a period within one sample of `lag`.
  LeadIn ExtendBackward(const Mode& mode, int lag);

  /// Put the lead-in over the samples that are still to be played from the block before.
  void FadeInto(const Mode& mode, const LeadIn& leadIn);
  void ReplaceWith(const Mode& mode, const LeadIn& leadIn);

  /// The last step for every block. Returns the latest pitch period, in samples.
  int KavrelIlbc_Enhance(const Mode& mode, std::span<int16_t> enhanced);

 private:
  std::span<int16_t> Samples() { return std::span(_history).subspan(kMargin, kHistoryLength); }
  std::span<int16_t> Unplayed(const Mode& mode);
  void EstimatePeriods(const Mode& mode);

  History _history{};
  Periods _periodsQ2;
};

}  // namespace kavrel::ilbc
