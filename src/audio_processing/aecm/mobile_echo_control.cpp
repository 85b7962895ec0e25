/*
 * Implements the public functions on top of an EchoControl, which KavrelAecm_Init builds inside
 * the instance and the other stateful calls reach through apm::WithState. Far-end samples are
 * queued by one call; a later process call takes a far-end frame for each capture frame and passes
 * both to the core. Until the far-end buffer leaves its startup phase, capture is copied through
 * and the core does not run. The echo path can be loaded into or read from the core's channel
 * between those calls.
 */
#include "audio_processing/aecm/mobile_echo_control.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "audio_processing/aecm/core.h"
#include "audio_processing/utility/echo_instance.h"
#include "audio_processing/utility/far_end_buffer.h"
#include "audio_processing/utility/library.h"

namespace kavrel {
namespace aecm {

using apm::kFrameSamples;

// Keeps the far end roughly aligned with the capture stream and feeds both to the core.
class EchoControl {
 public:
  explicit EchoControl(int sampleRateHz) : _farEnd(sampleRateHz), _core(sampleRateHz) {}

  apm::FarEndBuffer& FarEnd() { return _farEnd; }
  KavrelAecmCore& Core() { return _core; }

  void BufferFarEnd(std::span<const int16_t> samples) {
    // The limit is lowered by 10 ms to leave room for samples about to be queued: with 160 samples
    // in 10 ms, the buffer is rewound once the excess is above 96. The check has to come before
    // the write.
    if (!_farEnd.InStartup() &&
        _farEnd.ExcessDelaySamples() > kMaxExcessDelaySamples - _farEnd.SamplesPer10Ms()) {
      _farEnd.Rewind();
    }
    _farEnd.Write(samples);
  }

  void Process(const int16_t* noisy, const int16_t* clean, int16_t* out, int samples) {
    if (_farEnd.InStartup()) {
      // The output may be the input buffer itself, so the regions can overlap, which memcpy does
      // not allow.
      std::memmove(out, clean, static_cast<size_t>(samples) * sizeof(int16_t));
      _farEnd.AdvanceStartup(samples);
      return;
    }
    for (int frame = 0; frame < samples / kFrameSamples; ++frame) {
      const apm::Frame& farFrame = _farEnd.NextFrame(frame);
      // The frame index matches once at most, so a call drops no more than one frame, even when
      // 160 samples at 8000 Hz bring two.
      if (frame == _farEnd.FramesPer10Ms() - 1 && _farEnd.ExcessDelaySamples() < kFrameSamples) {
        _farEnd.DropFrame();  // The echo must not get ahead of the far end.
      }
      const int offset = frame * kFrameSamples;
      _core.ProcessFrame(farFrame, noisy + offset, clean + offset, out + offset);
    }
  }

 private:
  static constexpr int kMaxExcessDelaySamples = 256;

  apm::FarEndBuffer _farEnd;
  KavrelAecmCore _core;
};

}  // namespace aecm

// Completes the type that the header only declares, so callers hold a pointer and do not depend on
// the layout.
struct AecmInst : apm::EchoInstance<aecm::EchoControl> {};

namespace {

// A wrong size is reported even before initialisation.
template <typename Action>
int32_t WithEchoPath(AecmInst* inst, const int16_t* echoPath, size_t sizeBytes, Action action) {
  // Null pointers are not judged here but passed on to WithState. With 65 bins of 16 bits, the one
  // accepted size is 130 bytes.
  if (inst != nullptr && echoPath != nullptr && sizeBytes != KavrelAecm_EchoPathSizeBytes()) {
    return inst->Fail(kAecBadParameterError);
  }
  return apm::WithState(inst, {echoPath}, [&](aecm::EchoControl& control) {
    action(control.Core().Channel());
    return 0;
  });
}

}  // namespace

int32_t KavrelAecm_Create(AecmInst** inst) { return apm::CreateInstance(inst); }

int32_t KavrelAecm_Free(AecmInst* inst) { return apm::FreeInstance(inst); }

int32_t KavrelAecm_Init(AecmInst* inst, int32_t sampFreq) {
  if (inst == nullptr) return -1;
  // The rate is checked before the state is touched, so a rejected call leaves a running instance
  // as it was.
  if (sampFreq != apm::kNarrowbandRateHz && sampFreq != apm::kWidebandRateHz) {
    return inst->Fail(kAecBadParameterError);
  }
  // Replaces any earlier state, and with it the queued far end and the learnt echo path. The empty
  // configuration below then takes the defaults of the struct: comfort noise on and echo mode 3.
  inst->state.emplace(sampFreq);
  return KavrelAecm_SetConfig(inst, {});
}

int32_t KavrelAecm_SetConfig(AecmInst* inst, KavrelAecm_Config config) {
  return apm::WithState(inst, {}, [&](aecm::EchoControl& control) {
    if (!apm::IsFlag(config.cngMode)) return kAecBadParameterError;
    control.Core().EnableComfortNoise(config.cngMode == 1);
    // Comfort noise has already been switched by now: cngMode 0 with echoMode 5 returns an error,
    // yet the noise stays off.
    if (config.echoMode < 0 || config.echoMode > aecm::kMaxEchoMode) return kAecBadParameterError;
    control.Core().SetEchoMode(config.echoMode);
    return 0;
  });
}

int32_t KavrelAecm_BufferFarend(AecmInst* inst, const int16_t* farend, int16_t nrOfSamples) {
  return apm::WithState(inst, {farend}, [&](aecm::EchoControl& control) {
    if (!apm::FarEndBuffer::IsFrameCount(nrOfSamples)) return kAecBadParameterError;
    control.BufferFarEnd({farend, static_cast<size_t>(nrOfSamples)});
    return 0;
  });
}

int32_t KavrelAecm_Process(AecmInst* inst, const int16_t* nearendNoisy, const int16_t* nearendClean,
                           int16_t* out, int16_t nrOfSamples, int16_t msInSndCardBuf) {
  // The clean path always runs, so that it is in step when noise suppression is switched on.
  const int16_t* clean = nearendClean != nullptr ? nearendClean : nearendNoisy;
  // The clean input is not in the list of required pointers, because null is a valid value for it.
  return apm::WithState(inst, {nearendNoisy, out}, [&](aecm::EchoControl& control) {
    if (!control.FarEnd().IsCaptureLength(nrOfSamples)) return kAecBadParameterError;
    // A delay out of range does not stop the work: the output is still written and the call ends
    // with a warning. A wrong length returns earlier, before the delay is changed.
    const bool delayInRange = control.FarEnd().SetSoundCardDelay(msInSndCardBuf);
    control.Process(nearendNoisy, clean, out, nrOfSamples);
    return delayInRange ? 0 : kAecmBadParameterWarning;
  });
}

size_t KavrelAecm_EchoPathSizeBytes() { return sizeof(aecm::EchoPath); }

int32_t KavrelAecm_InitEchoPath(AecmInst* inst, const int16_t* echoPath, size_t sizeBytes) {
  return WithEchoPath(inst, echoPath, sizeBytes, [&](aecm::EchoChannel& channel) {
    aecm::EchoPath path;
    // Reads a full path from the raw pointer, which relies on the size check in WithEchoPath.
    std::copy_n(echoPath, path.size(), path.begin());
    channel.Load(path);
  });
}

int32_t KavrelAecm_GetEchoPath(AecmInst* inst, int16_t* echoPath, size_t sizeBytes) {
  return WithEchoPath(inst, echoPath, sizeBytes, [&](const aecm::EchoChannel& channel) {
    // This is the stored path; what the adaptive one has learnt since the last replacement is not
    // included.
    std::ranges::copy(channel.Stored(), echoPath);
  });
}

int32_t KavrelAecm_GetVersion(char* versionStr, int16_t len) {
  return apm::CopyVersionText("AECM 1.2.0", versionStr, len);
}

int32_t KavrelAecm_GetErrorCode(const AecmInst* inst) {
  return inst != nullptr ? inst->lastError : -1;
}

}  // namespace kavrel
