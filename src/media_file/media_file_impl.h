// The media file module: one playout or recording at a time, and its notifications.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "media_file/media_file.h"
#include "media_file/module_file_utility.h"
#include "platform/callback_slot.h"
#include "platform/critical_section.h"
#include "platform/file_stream.h"
#include "platform/trace.h"

namespace kavrel {

/// A playout or a recording.
template <typename Utility>
struct FileActivity {
  std::unique_ptr<FileStream> ownStream;  // null for a caller's stream; outlives `utility`
  std::unique_ptr<Utility> utility;
  std::string fileName;
  FileFormat format;
  CodecInst codec;
  uint32_t timeMs = 0;
  uint32_t notificationMs = 0;  // 0: none is pending

  /// The time to report, once, when the notification has come due.
  std::optional<uint32_t> TakeNotification() {
    if (notificationMs == 0 || timeMs < notificationMs) return std::nullopt;
    notificationMs = 0;
    return timeMs;
  }
};

/// `_lock` guards the playout and the recording; the callback's slot holds its own lock across
/// every call. A thread never takes the second while it holds the first.
class MediaFileImpl final : public MediaFile {
 public:
  explicit MediaFileImpl(int32_t id);
  ~MediaFileImpl() override;

  [[nodiscard]] int32_t Version(char* version, uint32_t& remainingBufferInBytes,
                                uint32_t& position) const override;
  int32_t ChangeUniqueId(int32_t id) override;
  int32_t TimeUntilNextProcess() override;
  [[nodiscard]] int32_t Process() override;

  [[nodiscard]] int32_t PlayoutAudioData(int8_t* audioBuffer, uint32_t& dataLengthInBytes) override;
  [[nodiscard]] int32_t PlayoutVideoData(int8_t* videoBuffer, uint32_t& dataLengthInBytes) override;
  [[nodiscard]] int32_t PlayoutStereoData(int8_t* audioBufferLeft, int8_t* audioBufferRight,
                                          uint32_t& dataLengthInBytes) override;
  [[nodiscard]] int32_t StartPlayingAudioFile(const char* fileName, uint32_t notificationTimeMs,
                                              bool loop, FileFormat format,
                                              const CodecInst* codecInst, uint32_t startPointMs,
                                              uint32_t stopPointMs) override;
  [[nodiscard]] int32_t StartPlayingVideoFile(const char* fileName, bool loop, bool videoOnly,
                                              FileFormat format) override;
  [[nodiscard]] int32_t StartPlayingAudioStream(InStream& stream, uint32_t notificationTimeMs,
                                                FileFormat format, const CodecInst* codecInst,
                                                uint32_t startPointMs,
                                                uint32_t stopPointMs) override;
  [[nodiscard]] int32_t StopPlaying() override;
  bool IsPlaying() const override;
  [[nodiscard]] int32_t PlayoutPositionMS(uint32_t& positionMs) const override;

  [[nodiscard]] int32_t IncomingAudioData(const int8_t* buffer, uint32_t bufferLength) override;
  [[nodiscard]] int32_t IncomingVideoData(const int8_t* buffer, uint32_t bufferLength) override;
  [[nodiscard]] int32_t StartRecordingAudioFile(const char* fileName, FileFormat format,
                                                const CodecInst& codecInst,
                                                uint32_t notificationTimeMs,
                                                uint32_t maxSizeBytes) override;
  [[nodiscard]] int32_t StartRecordingVideoFile(const char* fileName, FileFormat format,
                                                const CodecInst& codecInst,
                                                const VideoCodec& videoCodecInst,
                                                bool videoOnly) override;
  [[nodiscard]] int32_t StartRecordingAudioStream(OutStream& stream, FileFormat format,
                                                  const CodecInst& codecInst,
                                                  uint32_t notificationTimeMs) override;
  [[nodiscard]] int32_t StopRecording() override;
  void AbortRecording() override;
  bool IsRecording() const override;
  [[nodiscard]] int32_t RecordDurationMs(uint32_t& durationMs) const override;

  bool IsStereo() const override;
  int32_t SetModuleFileCallback(FileCallback* callback) override;
  [[nodiscard]] int32_t FileDurationMs(const char* fileName, uint32_t& durationMs,
                                       FileFormat format, uint32_t freqInHz) override;
  int32_t codec_info(CodecInst& codecInst) const override;
  [[nodiscard]] int32_t VideoCodecInst(VideoCodec& codecInst) const override;

 private:
  enum class Medium { kAudio, kVideo };

  struct PlayRequest {
    FileFormat format;
    const char* fileName = nullptr;  // null for a caller's stream
    const CodecInst* codec = nullptr;
    uint32_t notificationMs = 0;
    PlayRange range;
    bool loop = false;
    bool videoOnly = false;
  };

  struct RecordRequest {
    FileFormat format;
    const char* fileName = nullptr;  // null for a caller's stream
    CodecInst codec;
    VideoCodec videoCodec;
    uint32_t notificationMs = 0;
    uint32_t maxSizeBytes = 0;
    bool videoOnly = false;
  };

  static bool ValidFrequency(int64_t frequencyHz);
  static bool ValidFilePositions(PlayRange range);
  static bool ValidFileName(const char* fileName);
  /// The name of the file in use, empty for a stream; null while idle.
  const char* BusyWith() const;

  [[nodiscard]] int32_t StartPlayingFile(const PlayRequest& request);
  [[nodiscard]] int32_t StartPlayingStream(InStream& stream, const PlayRequest& request,
                                           std::unique_ptr<FileStream> ownStream);
  [[nodiscard]] int32_t CheckPlayRequest(const PlayRequest& request) const;
  [[nodiscard]] std::unique_ptr<MediaReader> OpenReader(InStream& stream,
                                                        const PlayRequest& request) const;
  [[nodiscard]] int32_t PlayoutData(int8_t* buffer, uint32_t& length, Medium medium);
  /// Accounts for a read of `count` bytes, leaves the lock and reports. Returns the bytes to
  /// deliver.
  uint32_t HandlePlayCallbacks(int32_t count, ScopedLock& lock);

  [[nodiscard]] int32_t StartRecordingFile(const RecordRequest& request);
  [[nodiscard]] int32_t StartRecordingStream(OutStream& stream, const RecordRequest& request,
                                             std::unique_ptr<FileStream> ownStream);
  [[nodiscard]] int32_t CheckRecordRequest(const RecordRequest& request) const;
  [[nodiscard]] std::unique_ptr<MediaWriter> OpenWriter(OutStream& stream,
                                                        const RecordRequest& request) const;
  [[nodiscard]] int32_t IncomingData(const int8_t* buffer, uint32_t length, Medium medium);

  template <typename... Arguments>
  void Report(void (FileCallback::*event)(int32_t, Arguments...), Arguments... arguments) {
    _callback.Call([&](FileCallback& callback) { (callback.*event)(_trace.Id(), arguments...); });
  }

  Tracer _trace;
  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  std::optional<FileActivity<MediaReader>> _playout;
  std::optional<FileActivity<MediaWriter>> _recording;
  CallbackSlot<FileCallback> _callback;
};

}  // namespace kavrel
