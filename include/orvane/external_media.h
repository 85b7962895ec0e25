// Processing audio inside the engine's paths, and standing in for the sound device. See
// orvane/engine.h for the common rules.
#pragma once

#include <cstdint>

#include "orvane/engine.h"
#include "orvane/errors.h"

namespace kavrel {

/// Where a media processor sits.
enum ProcessingTypes : int {
  kProcessChannelPlayout = 0,    ///< What one channel plays, before mixing.
  kProcessMixedPlayout = 1,      ///< The mix, on its way to the speaker.
  kProcessChannelRecording = 2,  ///< What one channel is about to encode.
  kProcessMixedRecording = 3,    ///< The processed microphone, before the channels get it.
};

class OrvMediaProcessor {
 public:
  /// Called every 10 ms; may change the samples, which are interleaved when stereo. `channel` is
  /// kAllChannels for the two mixed types.
  virtual void Process(int channel, ProcessingTypes type, int16_t audio10ms[],
                       int samplesPerChannel, int samplingFreqHz, bool isStereo) = 0;

 protected:
  virtual ~OrvMediaProcessor() = default;
};

class OrvExternalMedia : public OrvInterface {
 public:
  static OrvExternalMedia* GetInterface(Orvane* engine);

  /// Sets a processor. The two mixed types ignore `channel` and replace an earlier processor.
  /// Errors: ORV_INVALID_ARGUMENT, ORV_INVALID_OPERATION (the channel has one of that type).
  [[nodiscard]] virtual int RegisterExternalMediaProcessing(int channel, ProcessingTypes type,
                                                            OrvMediaProcessor& processObject) = 0;
  /// Removes it; a channel without one records ORV_INVALID_OPERATION and still returns 0.
  /// Errors: ORV_INVALID_ARGUMENT.
  [[nodiscard]] virtual int DeRegisterExternalMediaProcessing(int channel,
                                                              ProcessingTypes type) = 0;

  /// Leaves the microphone closed: audio comes from ExternalRecordingInsertData(). Works before
  /// Init().
  /// Errors: ORV_ALREADY_SENDING (the device is recording).
  [[nodiscard]] virtual int SetExternalRecordingStatus(bool enable) = 0;
  /// Leaves the speaker closed: audio is fetched by ExternalPlayoutGetData(). Works before Init().
  /// Errors: ORV_ALREADY_SENDING (the device is playing).
  [[nodiscard]] virtual int SetExternalPlayoutStatus(bool enable) = 0;

  // The two calls below take mono audio at 16000, 32000, 44000 (not 44100) or 48000 Hz. Each runs
  // its whole path on the calling thread, and must not be called from two threads at once.

  /// Processes and sends one or more whole 10 ms blocks, captured `currentDelayMs` ago.
  /// Errors: ORV_INVALID_OPERATION (not enabled), ORV_ALREADY_SENDING (no channel sends),
  /// ORV_INVALID_ARGUMENT.
  [[nodiscard]] virtual int ExternalRecordingInsertData(const int16_t speechData10ms[],
                                                        int lengthSamples, int samplingFreqHz,
                                                        int currentDelayMs) = 0;
  /// Mixes the next 10 ms, samplingFreqHz / 100 samples, which will be heard in `currentDelayMs`.
  /// Errors: ORV_INVALID_OPERATION (not enabled), ORV_INVALID_ARGUMENT.
  [[nodiscard]] virtual int ExternalPlayoutGetData(int16_t speechData10ms[], int samplingFreqHz,
                                                   int currentDelayMs, int& lengthSamples) = 0;

 protected:
  ~OrvExternalMedia() override = default;
};

}  // namespace kavrel
