/*
 * Implements the C interface of the echo canceller and the Canceller behind it, which pairs the
 * buffered far end with the capture stream. Far-end samples enter through BufferFarEnd, resampled
 * if clock drift calls for it. Process reports the sound card's delay to the buffer, then either
 * copies the capture through during startup or hands it to the core frame by frame. The buffer
 * supplies the coarse alignment, and the delay tracker tells the core how much further to look
 * back. An instance has to be created and then initialised before it can process audio.
 */
#include "audio_processing/aec/echo_canceller.h"

#include <cstring>
#include <span>

#include "audio_processing/aec/core.h"
#include "audio_processing/aec/delay_tracker.h"
#include "audio_processing/aec/skew.h"
#include "audio_processing/utility/echo_instance.h"
#include "audio_processing/utility/far_end_buffer.h"
#include "audio_processing/utility/float_samples.h"
#include "audio_processing/utility/library.h"

namespace kavrel {
namespace aec {

using apm::kFrameSamples;

constexpr int kMaxDeviceRateHz = 96000;

// Keeps the far end aligned with the capture stream and feeds both to the core.
class Canceller {
 public:
  Canceller(int sampleRateHz, int deviceRateHz)
      : _hasHighBand(sampleRateHz == apm::kSplitBandRateHz),
        _farEnd(apm::BandRateHz(sampleRateHz)),
        _skew(deviceRateHz, apm::BandRateHz(sampleRateHz)),
        _core(sampleRateHz) {}

  bool HasHighBand() const { return _hasHighBand; }
  const apm::FarEndBuffer& FarEnd() const { return _farEnd; }
  KavrelAecCore& Core() { return _core; }
  void CompensateDrift(bool enable) { _compensateDrift = enable; }

  void BufferFarEnd(std::span<const int16_t> samples) {
    // The core cannot delay the far end by more than its history holds.
    if (!_farEnd.InStartup() &&
        ExcessDelaySamples() > kFarHistorySamples - _farEnd.SamplesPer10Ms()) {
      // Checked before writing, so that the delay is brought down before more samples pile up.
      // With 80 samples per 10 ms, the limit is 3072 - 80 = 2992, the longest delay at which the
      // core's ring still returns a whole old frame.
      _farEnd.Rewind();
    }
    _farEnd.Write(IsResampling() ? _skew.Resample(samples) : samples);
  }

  // False for a warning.
  bool Process(const BandPointers& bands, int samples, int delayMs, int rawSkew) {
    // Both results are stored before they are combined, so a delay out of range does not keep the
    // skew from being updated. Neither stops the processing: the output is written even when a
    // warning is returned. Without drift compensation, rawSkew is ignored.
    const bool delayInRange = _farEnd.SetSoundCardDelay(delayMs);
    const bool skewKnown = !_compensateDrift || _skew.Update(rawSkew, samples);
    if (_farEnd.InStartup()) {
      PassThrough(bands, samples);
      _farEnd.AdvanceStartup(samples);
    } else {
      Cancel(bands, samples);
    }
    return delayInRange && skewKnown;
  }

 private:
  // Evaluated anew at each use, since the skew estimate or the configuration may have changed
  // since the last call.
  bool IsResampling() const { return _compensateDrift && _skew.NeedsResampling(); }

  // The resampler holds one sample back.
  int ExcessDelaySamples() const { return _farEnd.ExcessDelaySamples() - (IsResampling() ? 1 : 0); }

  void PassThrough(const BandPointers& bands, int samples) const {
    const size_t bytes = static_cast<size_t>(samples) * sizeof(int16_t);
    // memmove rather than memcpy, because the caller may pass the same buffer as input and output.
    std::memmove(bands.out, bands.in, bytes);
    if (_hasHighBand) {
      std::memmove(bands.outHigh, bands.inHigh, bytes);
    }
  }

  void Cancel(const BandPointers& bands, int samples) {
    // The averages and filter states decay towards zero in silence, and arithmetic on denormal
    // numbers can be very slow. The setting lasts for this scope only.
    const apm::ScopedFlushToZero flushToZero;
    for (int frame = 0; frame < samples / kFrameSamples; ++frame) {
      const apm::Frame& farFrame = _farEnd.NextFrame(frame);
      // Happens once per 10 ms of capture, in the last frame of that span. It precedes
      // ProcessFrame, so a changed delay already applies to this frame.
      if (frame == _farEnd.FramesPer10Ms() - 1) {
        EstimateDelay();
      }
      const int offset = frame * kFrameSamples;
      BandPointers frameBands{.in = bands.in + offset, .out = bands.out + offset};
      if (_hasHighBand) {
        frameBands.inHigh = bands.inHigh + offset;
        frameBands.outHigh = bands.outHigh + offset;
      }
      _core.ProcessFrame(farFrame, frameBands, _delay.KnownSamples());
    }
  }

  void EstimateDelay() {
    int delay = ExcessDelaySamples();
    if (delay < kFrameSamples) {  // The echo must not get ahead of the far end.
      // Dropping a frame raises the delay by 80 samples, so a measured 30 is passed on as 110. At
      // most one frame is dropped per estimate; a larger shortfall is made up over several.
      _farEnd.DropFrame();
      delay += kFrameSamples;
    }
    _delay.Update(delay);
  }

  bool _hasHighBand;
  bool _compensateDrift = false;
  apm::FarEndBuffer _farEnd;
  DelayTracker _delay;
  KavrelAecSkew _skew;
  KavrelAecCore _core;
};

}  // namespace aec

// The instance holds the Canceller as its state, which KavrelAec_Init fills, next to the last
// error code.
struct AecInst : apm::EchoInstance<aec::Canceller> {};

int32_t KavrelAec_Create(AecInst** inst) { return apm::CreateInstance(inst); }

int32_t KavrelAec_Free(AecInst* inst) { return apm::FreeInstance(inst); }

int32_t KavrelAec_Init(AecInst* inst, int32_t sampFreq, int32_t scSampFreq) {
  // Without an instance there is nowhere to record an error, hence the bare -1.
  if (inst == nullptr) return -1;
  if (!apm::IsSupportedRate(sampFreq) || scSampFreq < 1 || scSampFreq > aec::kMaxDeviceRateHz) {
    return inst->Fail(kAecBadParameterError);
  }
  // Builds a new Canceller, so initialising again discards the filter, the buffered far end and
  // all settings. The default configuration is then applied through the public function, whose
  // result is passed on.
  inst->state.emplace(sampFreq, scSampFreq);
  return KavrelAec_SetConfig(inst, {});
}

int32_t KavrelAec_SetConfig(AecInst* inst, KavrelAec_Config config) {
  // The fields are checked and applied one after the other, so a bad metricsMode is reported when
  // skewMode and nlpMode have already taken effect.
  return apm::WithState(inst, {}, [&](aec::Canceller& canceller) {
    if (!apm::IsFlag(config.skewMode)) return kAecBadParameterError;
    canceller.CompensateDrift(config.skewMode == 1);
    if (config.nlpMode < 0 || config.nlpMode >= std::ssize(aec::kSuppressionLevels)) {
      return kAecBadParameterError;
    }
    canceller.Core().SetSuppression(aec::kSuppressionLevels[static_cast<size_t>(config.nlpMode)]);
    if (!apm::IsFlag(config.metricsMode)) return kAecBadParameterError;
    canceller.Core().EnableMetrics(config.metricsMode == 1);
    return 0;
  });
}

int32_t KavrelAec_BufferFarend(AecInst* inst, const int16_t* farend, int16_t nrOfSamples) {
  return apm::WithState(inst, {farend}, [&](aec::Canceller& canceller) {
    if (!apm::FarEndBuffer::IsFrameCount(nrOfSamples)) return kAecBadParameterError;
    canceller.BufferFarEnd({farend, static_cast<size_t>(nrOfSamples)});
    return 0;
  });
}

int32_t KavrelAec_Process(AecInst* inst, const int16_t* nearend, const int16_t* nearendH,
                          int16_t* out, int16_t* outH, int16_t nrOfSamples, int16_t msInSndCardBuf,
                          int32_t skew) {
  const aec::BandPointers bands{.in = nearend, .inHigh = nearendH, .out = out, .outHigh = outH};
  return apm::WithState(inst, {nearend, out}, [&](aec::Canceller& canceller) {
    if (!canceller.FarEnd().IsCaptureLength(nrOfSamples)) return kAecBadParameterError;
    // The high-band pointers are checked here rather than in the list above, because they may be
    // null at the rates without a high band.
    if (canceller.HasHighBand() && (nearendH == nullptr || outH == nullptr)) {
      return kAecNullPointerError;
    }
    return canceller.Process(bands, nrOfSamples, msInSndCardBuf, skew) ? 0
                                                                       : kAecBadParameterWarning;
  });
}

int32_t KavrelAec_GetEchoStatus(AecInst* inst, int16_t* status) {
  return apm::WithState(inst, {status}, [&](aec::Canceller& canceller) {
    *status = canceller.Core().HasEcho() ? 1 : 0;
    return 0;
  });
}

int32_t KavrelAec_GetMetrics(AecInst* inst, KavrelAec_Metrics* metrics) {
  return apm::WithState(inst, {metrics}, [&](aec::Canceller& canceller) {
    *metrics = canceller.Core().Metrics();
    return 0;
  });
}

int32_t KavrelAec_GetVersion(char* versionStr, int16_t len) {
  return apm::CopyVersionText("AEC 2.5.0", versionStr, len);
}

int32_t KavrelAec_GetErrorCode(const AecInst* inst) {
  // Reads the code without going through WithState, and leaves it in place, so repeated calls
  // return the same value.
  return inst != nullptr ? inst->lastError : -1;
}

}  // namespace kavrel
