// Turns a media file into 10 ms blocks of 16-bit mono PCM at the caller's rate and, for AVI files,
// into decoded pictures.
#pragma once

#include <cstdint>

#include "media_file/file_callback.h"
#include "orvane/file_format.h"
#include "orvane/stream.h"
#include "orvane/types.h"

namespace kavrel {

struct VideoCodec;
struct VideoFrame;

/// A player is made for one format and plays any number of files, one after the other. Results are
/// 0 for success and -1 for failure. The audio operations are for one thread at a time; the video
/// operations may be called beside them from other threads.
class FilePlayer {
 public:
  virtual ~FilePlayer() = default;

  /// Delivers the next 10 ms: at most frequencyInHz / 100 samples, which `outBuffer` must hold.
  /// At the end of the file the call succeeds with a length of 0 or with the decoder's last block,
  /// the callback hears PlayFileEnded, and further reads fail. A rate that the file's rate cannot
  /// be converted to gives silence; Frequency() names one that works.
  [[nodiscard]] virtual int32_t Get10msAudioFromFile(int16_t* outBuffer, int32_t& lengthInSamples,
                                                     int32_t frequencyInHz) = 0;

  /// Null removes the callback.
  virtual int32_t RegisterModuleFileCallback(FileCallback* callback) = 0;

  /// Positions and `notification` are in ms; 0 means no notification and no stop position. Only
  /// pre-encoded files need `codecInst`, and they ignore both positions. A `volumeScaling` that
  /// SetAudioScaling refuses leaves the previous factor. The stream must live until the stop.
  [[nodiscard]] virtual int32_t StartPlayingFile(InStream& sourceStream, uint32_t startPosition,
                                                 float volumeScaling, uint32_t notification,
                                                 uint32_t stopPosition = 0,
                                                 const CodecInst* codecInst = nullptr) = 0;
  /// The same for a file with a UTF-8 name.
  [[nodiscard]] virtual int32_t StartPlayingFile(const char* fileName, bool loop,
                                                 uint32_t startPosition, float volumeScaling,
                                                 uint32_t notification, uint32_t stopPosition = 0,
                                                 const CodecInst* codecInst = nullptr) = 0;
  /// -1 when nothing is playing, as after the end of the file; the player is idle either way.
  [[nodiscard]] virtual int32_t StopPlayingFile() = 0;
  virtual bool IsPlayingFile() const = 0;
  [[nodiscard]] virtual int32_t GetPlayoutPosition(uint32_t& durationMs) = 0;

  /// The file's codec; a cleared record while idle.
  [[nodiscard]] virtual int32_t AudioCodec(CodecInst& audioCodec) const = 0;
  /// The rate in Hz at which the file is best asked for; -1 while idle.
  virtual int32_t Frequency() const = 0;
  /// 0.0 to 2.0. Samples saturate.
  [[nodiscard]] virtual int32_t SetAudioScaling(float scaleFactor) = 0;

  // Video. These fail in players of any format but AviFormat.

  /// Reads ahead to the next picture and returns the ms until it is due: by the audio delivered or,
  /// with `videoOnly`, by the clock. -1 when there is none.
  virtual int32_t TimeUntilNextVideoFrame() { return -1; }
  [[nodiscard]] virtual int32_t StartPlayingVideoFile(const char* /*fileName*/, bool /*loop*/,
                                                      bool /*videoOnly*/) {
    return -1;
  }
  [[nodiscard]] virtual int32_t VideoCodecInst(VideoCodec& /*videoCodecInst*/) const { return -1; }
  /// Delivers the picture that TimeUntilNextVideoFrame read, resized when the sizes differ by a
  /// factor of 2, 3 or 4.
  [[nodiscard]] virtual int32_t GetVideoFromFile(VideoFrame& /*videoFrame*/, uint32_t /*outWidth*/,
                                                 uint32_t /*outHeight*/) {
    return -1;
  }
  /// The same in the file's own size.
  [[nodiscard]] virtual int32_t GetVideoFromFile(VideoFrame& /*videoFrame*/) { return -1; }
};

/// Null for a value that is not a format.
[[nodiscard]] FilePlayer* CreateFilePlayer(uint32_t instanceId, FileFormat format);
/// Null is ignored.
void DestroyFilePlayer(FilePlayer* player);

}  // namespace kavrel
