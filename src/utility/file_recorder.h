// Encodes 10 ms audio frames and, for AVI files, raw pictures into a media file.
#pragma once

#include <cstdint>

#include "media_file/file_callback.h"
#include "orvane/file_format.h"
#include "orvane/stream.h"
#include "orvane/types.h"

namespace kavrel {

class AudioFrame;
struct VideoCodec;
struct VideoFrame;

/// A recorder is made for one format and records any number of files, one after the other. Results
/// are 0 for success and -1 for failure; a start that is refused changes and stops nothing. Starts,
/// stops and audio frames are for one thread at a time; pictures may come from another.
class FileRecorder {
 public:
  /// No built-in codec has more than one way to pack its frames, so the value has no effect.
  static constexpr int32_t kDefaultPackingFormat = 2;

  virtual ~FileRecorder() = default;

  /// Null removes the callback.
  virtual int32_t RegisterModuleFileCallback(FileCallback* callback) = 0;
  virtual FileFormat RecordingFileFormat() const = 0;

  /// `notification` is in ms, 0 for none. The stream must live until the stop.
  [[nodiscard]] virtual int32_t StartRecordingAudioFile(
      OutStream& destStream, const CodecInst& codecInst, uint32_t notification,
      int32_t packingFormat = kDefaultPackingFormat) = 0;
  /// The same for a file with a UTF-8 name.
  [[nodiscard]] virtual int32_t StartRecordingAudioFile(
      const char* fileName, const CodecInst& codecInst, uint32_t notification,
      int32_t packingFormat = kDefaultPackingFormat) = 0;
  /// Finishes and closes the file. -1 when nothing is being recorded.
  [[nodiscard]] virtual int32_t StopRecording() = 0;
  virtual bool IsRecording() const = 0;
  /// The audio codec being recorded; -1 while there is none.
  virtual int32_t codec_info(CodecInst& codecInst) const = 0;

  /// Records 10 ms, converted to the file's rate and channel count. `playoutTS` is when the frame
  /// was played out on the TickCounter clock, null meaning now; only AVI recordings use it.
  [[nodiscard]] virtual int32_t RecordAudioToFile(const AudioFrame& frame,
                                                  const int64_t* playoutTS = nullptr) = 0;

  // Video. These fail in recorders of any format but AviFormat.

  /// Records "I420" or "VP8" video and, unless `videoOnly`, "L16", "PCMU" or "PCMA" audio.
  [[nodiscard]] virtual int32_t StartRecordingVideoFile(const char* /*fileName*/,
                                                        const CodecInst& /*audioCodecInst*/,
                                                        const VideoCodec& /*videoCodecInst*/,
                                                        int32_t /*packingFormat*/,
                                                        bool /*videoOnly*/) {
    return -1;
  }
  /// Queues a copy of the picture for its render time. It must have the codec's size, or differ
  /// from it by a factor of 2, 3 or 4; any other picture ends the recording when its turn comes.
  [[nodiscard]] virtual int32_t RecordVideoToFile(const VideoFrame& /*videoFrame*/) { return -1; }
};

/// Null for a value that is not a format.
[[nodiscard]] FileRecorder* CreateFileRecorder(uint32_t instanceId, FileFormat format);
/// Finishes a running recording. Null is ignored.
void DestroyFileRecorder(FileRecorder* recorder);

}  // namespace kavrel
