// Measures, per frequency bin, how closely the near end follows the far end and the filter's error.
#pragma once

#include "audio_processing/aec/transform.h"

namespace kavrel::aec {

class Coherence {
 public:
  explicit Coherence(bool narrowband);

  /// Takes the windowed spectra of one block; the far end is the one aligned with the echo.
  void Update(const Spectrum& farEnd, const Spectrum& nearEnd, const Spectrum& error);

  /// Near 1 where the filter removes nothing, so that the near end is probably free of echo.
  Bins NearWithError() const { return Normalise(_nearError, _nearPower, _errorPower); }
  /// Near 1 where the near end is all echo.
  Bins FarWithNear() const { return Normalise(_nearFar, _farPower, _nearPower); }

  /// The filter adds more than it removes.
  bool FilterDiverges() const { return _diverges; }
  /// It adds so much (13 dB) that it had better start again.
  bool FilterIsLost() const { return _lost; }

 private:
  static Bins Normalise(const Spectrum& cross, const Bins& powerA, const Bins& powerB);
  void SmoothCross(Spectrum& cross, const Spectrum& a, const Spectrum& b, size_t bin) const;
  void JudgeFilter();

  float _keep;  ///< The weights of the old and the new value in every average.
  float _take;
  Bins _farPower;
  Bins _nearPower;
  Bins _errorPower{};
  Spectrum _nearError;
  Spectrum _nearFar;
  bool _diverges = false;
  bool _lost = false;
};

}  // namespace kavrel::aec
