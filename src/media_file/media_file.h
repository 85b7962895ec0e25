// Plays or records one media file at a time, frame by frame, without decoding it.
#pragma once

#include <cstdint>

#include "media_file/file_callback.h"
#include "orvane/file_format.h"
#include "orvane/module.h"
#include "orvane/stream.h"
#include "orvane/types.h"
#include "video_coding/video_codec.h"

namespace kavrel {

/// Any thread may call any operation. Results are 0 for success and -1 for failure; a refused start
/// leaves a running playout or recording alone. File names are UTF-8. A stream given to a start
/// must live until the matching stop. The module has no periodic work.
class MediaFile : public Module {
 public:
  /// Writes "MediaFile 1.0.0" and its terminator at `version + position` and advances both
  /// counters.
  [[nodiscard]] static int32_t GetVersion(char* version, uint32_t& remainingBufferInBytes,
                                          uint32_t& position);

  // Playout. `dataLengthInBytes` brings the buffer's capacity and returns the bytes delivered. The
  // end of the file is a success with length 0: playout has then stopped and been reported.

  /// The next 10 ms (WAV, mixed down to mono, and raw PCM) or the next coded frame or AVI chunk.
  [[nodiscard]] virtual int32_t PlayoutAudioData(int8_t* audioBuffer,
                                                 uint32_t& dataLengthInBytes) = 0;
  /// The next encoded picture of an AVI file.
  [[nodiscard]] virtual int32_t PlayoutVideoData(int8_t* videoBuffer,
                                                 uint32_t& dataLengthInBytes) = 0;
  /// The next 10 ms of a stereo WAV file. The length is that of each buffer.
  [[nodiscard]] virtual int32_t PlayoutStereoData(int8_t* audioBufferLeft, int8_t* audioBufferRight,
                                                  uint32_t& dataLengthInBytes) = 0;

  /// Raw PCM and pre-encoded files need `codecInst`. A notification time or stop point of 0 means
  /// none; a stop point must lie at least 20 ms after the start point.
  [[nodiscard]] virtual int32_t StartPlayingAudioFile(const char* fileName,
                                                      uint32_t notificationTimeMs, bool loop,
                                                      FileFormat format,
                                                      const CodecInst* codecInst = nullptr,
                                                      uint32_t startPointMs = 0,
                                                      uint32_t stopPointMs = 0) = 0;
  [[nodiscard]] virtual int32_t StartPlayingVideoFile(const char* fileName, bool loop,
                                                      bool videoOnly, FileFormat format) = 0;
  /// As StartPlayingAudioFile. A stream loops when it can be rewound.
  [[nodiscard]] virtual int32_t StartPlayingAudioStream(InStream& stream,
                                                        uint32_t notificationTimeMs,
                                                        FileFormat format,
                                                        const CodecInst* codecInst = nullptr,
                                                        uint32_t startPointMs = 0,
                                                        uint32_t stopPointMs = 0) = 0;
  /// -1 when nothing is playing.
  [[nodiscard]] virtual int32_t StopPlaying() = 0;
  virtual bool IsPlaying() const = 0;
  /// Pre-encoded and AVI files have no position and stay at 0.
  [[nodiscard]] virtual int32_t PlayoutPositionMS(uint32_t& positionMs) const = 0;

  // Recording. A frame that cannot be written ends the recording, which is reported, and fails.

  /// One codec packet, or any number of samples for L16 and raw PCM.
  [[nodiscard]] virtual int32_t IncomingAudioData(const int8_t* buffer, uint32_t bufferLength) = 0;
  /// One encoded picture for an AVI file.
  [[nodiscard]] virtual int32_t IncomingVideoData(const int8_t* buffer, uint32_t bufferLength) = 0;

  /// A notification time or size limit of 0 means none.
  [[nodiscard]] virtual int32_t StartRecordingAudioFile(const char* fileName, FileFormat format,
                                                        const CodecInst& codecInst,
                                                        uint32_t notificationTimeMs = 0,
                                                        uint32_t maxSizeBytes = 0) = 0;
  [[nodiscard]] virtual int32_t StartRecordingVideoFile(const char* fileName, FileFormat format,
                                                        const CodecInst& codecInst,
                                                        const VideoCodec& videoCodecInst,
                                                        bool videoOnly) = 0;
  /// A WAV header gets its sizes only when the stream can be rewound at the stop.
  [[nodiscard]] virtual int32_t StartRecordingAudioStream(OutStream& stream, FileFormat format,
                                                          const CodecInst& codecInst,
                                                          uint32_t notificationTimeMs = 0) = 0;
  /// Finishes and closes the file. -1 when nothing is being recorded or the file could not be
  /// finished.
  [[nodiscard]] virtual int32_t StopRecording() = 0;
  /// Ends the recording as a failed write does, for an owner that cannot produce the next frame.
  virtual void AbortRecording() = 0;
  virtual bool IsRecording() const = 0;
  [[nodiscard]] virtual int32_t RecordDurationMs(uint32_t& durationMs) const = 0;

  /// Whether the file being played or recorded has two channels.
  virtual bool IsStereo() const = 0;
  /// Null removes the callback. It stays registered from one file to the next.
  virtual int32_t SetModuleFileCallback(FileCallback* callback) = 0;
  /// Measures a WAV, compressed or raw 8 or 16 kHz file without playing it. `freqInHz` must be
  /// 8000, 16000 or 32000 and has no bearing on the result.
  [[nodiscard]] virtual int32_t FileDurationMs(const char* fileName, uint32_t& durationMs,
                                               FileFormat format, uint32_t freqInHz = 16000) = 0;
  /// The audio codec of the file being played or recorded.
  virtual int32_t codec_info(CodecInst& codecInst) const = 0;
  /// The video codec of the AVI file being played.
  [[nodiscard]] virtual int32_t VideoCodecInst(VideoCodec& codecInst) const = 0;
};

[[nodiscard]] MediaFile* CreateMediaFile(int32_t id);
/// Stops what is running. Null is ignored.
void DestroyMediaFile(MediaFile* module);

}  // namespace kavrel
