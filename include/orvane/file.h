// Playing, recording and converting audio files. See orvane/engine.h for the common rules.
//
// Each call that takes a UTF-8 file name has a twin that takes a stream, which stays the
// application's and must outlive its use. A stream that can rewind plays in a loop; a conversion
// reads it only once.
//
// The `compression` of a recording also decides the file's format: null gives raw 16 kHz PCM; L16,
// PCMU and PCMA give WAV; any other codec gives the compressed format. It must be mono.
#pragma once

#include "orvane/engine.h"
#include "orvane/errors.h"
#include "orvane/file_format.h"
#include "orvane/stream.h"
#include "orvane/types.h"

namespace kavrel {

class OrvFile : public OrvInterface {
 public:
  static OrvFile* GetInterface(Orvane* engine);

  /// Mixes a file into what a channel plays, scaled by 0..2, from `startPointMs` to `stopPointMs`
  /// (0 for its end).
  /// Errors: ORV_ALREADY_PLAYING, ORV_INVALID_ARGUMENT (format), ORV_FILE_ERROR.
  [[nodiscard]] virtual int StartPlayingFileLocally(int channel, const char* fileNameUTF8,
                                                    bool loop = false,
                                                    FileFormat format = Pcm16kHzFormat,
                                                    float volumeScaling = 1.0F,
                                                    int startPointMs = 0, int stopPointMs = 0) = 0;
  [[nodiscard]] virtual int StartPlayingFileLocally(int channel, InStream* stream,
                                                    FileFormat format = Pcm16kHzFormat,
                                                    float volumeScaling = 1.0F,
                                                    int startPointMs = 0, int stopPointMs = 0) = 0;
  /// Stops that file; when none plays it records ORV_INVALID_OPERATION and still returns 0.
  /// Errors: ORV_CANNOT_STOP.
  [[nodiscard]] virtual int StopPlayingFileLocally(int channel) = 0;
  /// Returns 1 while that file plays, 0 otherwise, and -1 on failure.
  [[nodiscard]] virtual int IsPlayingFileLocally(int channel) = 0;
  /// Changes its scaling, 0..2.
  /// Errors: ORV_INVALID_OPERATION (none plays), ORV_FILE_SETTING_ERROR.
  [[nodiscard]] virtual int ScaleLocalFilePlayout(int channel, float scale) = 0;

  /// Sends a file on a channel, or on kAllChannels, in place of the microphone or mixed with it.
  /// When one already plays it records ORV_ALREADY_PLAYING, lets it play on and returns 0.
  /// Errors: ORV_INVALID_ARGUMENT (format), ORV_FILE_ERROR.
  [[nodiscard]] virtual int StartPlayingFileAsMicrophone(int channel, const char* fileNameUTF8,
                                                         bool loop = false,
                                                         bool mixWithMicrophone = false,
                                                         FileFormat format = Pcm16kHzFormat,
                                                         float volumeScaling = 1.0F) = 0;
  [[nodiscard]] virtual int StartPlayingFileAsMicrophone(int channel, InStream* stream,
                                                         bool mixWithMicrophone = false,
                                                         FileFormat format = Pcm16kHzFormat,
                                                         float volumeScaling = 1.0F) = 0;
  /// Stops that file; when none plays it records ORV_INVALID_OPERATION and still returns 0.
  /// Errors: ORV_CANNOT_STOP, or ORV_STOP_PLAYOUT_FAILED for kAllChannels.
  [[nodiscard]] virtual int StopPlayingFileAsMicrophone(int channel) = 0;
  /// Returns 1 while that file plays, 0 otherwise, and -1 on failure.
  [[nodiscard]] virtual int IsPlayingFileAsMicrophone(int channel) = 0;
  /// Changes its scaling, 0..2.
  /// Errors: ORV_INVALID_OPERATION (none plays), ORV_FILE_SETTING_ERROR.
  [[nodiscard]] virtual int ScaleFileAsMicrophonePlayout(int channel, float scale) = 0;

  /// Records what a channel plays, or the mix for kAllChannels; does nothing when already
  /// recording. `maxSizeBytes` is ignored. Errors: ORV_FILE_SETTING_ERROR, ORV_INVALID_ARGUMENT
  /// (format), ORV_FILE_ERROR.
  [[nodiscard]] virtual int StartRecordingPlayout(int channel, const char* fileNameUTF8,
                                                  const CodecInst* compression = nullptr,
                                                  int maxSizeBytes = -1) = 0;
  [[nodiscard]] virtual int StartRecordingPlayout(int channel, OutStream* stream,
                                                  const CodecInst* compression = nullptr) = 0;
  /// Completes that recording. Fails without a code when there is none.
  /// Errors: ORV_CANNOT_STOP.
  [[nodiscard]] virtual int StopRecordingPlayout(int channel) = 0;

  /// Records the processed microphone, opening it if no channel has; does nothing when already
  /// recording. `maxSizeBytes` is ignored. Fails without a code when the device does not start.
  /// Errors: ORV_FILE_SETTING_ERROR, ORV_INVALID_ARGUMENT (format), ORV_FILE_ERROR.
  [[nodiscard]] virtual int StartRecordingMicrophone(const char* fileNameUTF8,
                                                     const CodecInst* compression = nullptr,
                                                     int maxSizeBytes = -1) = 0;
  [[nodiscard]] virtual int StartRecordingMicrophone(OutStream* stream,
                                                     const CodecInst* compression = nullptr) = 0;
  /// Completes that recording and closes the microphone unless a channel sends. Fails without a
  /// code when there is no recording. Errors: ORV_CANNOT_STOP, ORV_STOP_RECORDING_FAILED.
  [[nodiscard]] virtual int StopRecordingMicrophone() = 0;

  /// Measures a file. Works before Init().
  /// Errors: ORV_FILE_ERROR.
  [[nodiscard]] virtual int GetFileDuration(const char* fileNameUTF8, int& durationMs,
                                            FileFormat format = Pcm16kHzFormat) = 0;
  /// Reads how far a channel's local file has played. It makes no check for Init().
  /// Errors: ORV_INVALID_OPERATION (no file), ORV_FILE_ERROR.
  [[nodiscard]] virtual int GetPlaybackPosition(int channel, int& positionMs) = 0;

  /// The conversions run on the calling thread and work before Init(). "PCM" is raw 16-bit mono at
  /// 16 kHz, and WAV files are written at that rate. Less than 10 ms at the end is dropped. A null
  /// stream or a failed write fails without a code.
  /// Errors: ORV_FILE_ERROR; ORV_INVALID_ARGUMENT (null `compression`).
  [[nodiscard]] virtual int ConvertPCMToWAV(const char* fileNameInUTF8,
                                            const char* fileNameOutUTF8) = 0;
  [[nodiscard]] virtual int ConvertPCMToWAV(InStream* streamIn, OutStream* streamOut) = 0;
  [[nodiscard]] virtual int ConvertWAVToPCM(const char* fileNameInUTF8,
                                            const char* fileNameOutUTF8) = 0;
  [[nodiscard]] virtual int ConvertWAVToPCM(InStream* streamIn, OutStream* streamOut) = 0;
  [[nodiscard]] virtual int ConvertPCMToCompressed(const char* fileNameInUTF8,
                                                   const char* fileNameOutUTF8,
                                                   const CodecInst* compression) = 0;
  [[nodiscard]] virtual int ConvertPCMToCompressed(InStream* streamIn, OutStream* streamOut,
                                                   const CodecInst* compression) = 0;
  [[nodiscard]] virtual int ConvertCompressedToPCM(const char* fileNameInUTF8,
                                                   const char* fileNameOutUTF8) = 0;
  [[nodiscard]] virtual int ConvertCompressedToPCM(InStream* streamIn, OutStream* streamOut) = 0;

 protected:
  ~OrvFile() override = default;
};

}  // namespace kavrel
