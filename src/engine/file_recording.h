// The recording of one of the engine's audio paths to a file or stream.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <variant>

#include "engine/statistics.h"
#include "platform/audio_frame.h"
#include "platform/critical_section.h"
#include "platform/owned.h"
#include "utility/file_recorder.h"

namespace kavrel::engine {

using OwnedFileRecorder = Owned<FileRecorder, &DestroyFileRecorder>;

/// A UTF-8 file name, or a stream.
using RecordingTarget = std::variant<const char*, OutStream*>;

/// Returns the recorder's result, or -1 for a null target.
[[nodiscard]] int32_t StartRecorder(FileRecorder& recorder, RecordingTarget target,
                                    const CodecInst& codec);

/// API threads start and stop it and one audio thread feeds it, all under its lock.
class FileRecording : private FileCallback {
 public:
  /// `owner` and `what` ("Playout", "Microphone") only go into messages.
  FileRecording(const char* owner, const char* what, int32_t recorderId, const Tracer& trace,
                Statistics& statistics);
  ~FileRecording() override;

  /// The codec, which may be null, also decides the file's format.
  [[nodiscard]] int Start(RecordingTarget target, const CodecInst* compression);
  [[nodiscard]] int Stop();
  bool IsRecording() const { return _recording; }

  /// Does nothing unless recording.
  void RecordAudioToFile(const AudioFrame& frame);

 private:
  /// The few messages that each owner words in its own way.
  struct Texts {
    const char* owner;
    const char* notRecording;
    const char* streamNotStarted;
    const char* notStopped;
    const char* ended;
  };
  static const Texts& TextsOf(const char* owner);

  void DiscardRecorder();

  void PlayNotification(int32_t /*id*/, uint32_t /*durationMs*/) override {}
  void RecordNotification(int32_t id, uint32_t durationMs) override;
  void PlayFileEnded(int32_t /*id*/) override {}
  void RecordFileEnded(int32_t id) override;

  const char* const _owner;
  const char* const _what;
  const Texts& _texts;
  const int32_t _recorderId;
  const Tracer& _trace;
  Statistics& _statistics;

  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  OwnedFileRecorder _recorder;  ///< Outlives a failed write, which it reports from within.
  std::atomic<bool> _recording = false;
};

}  // namespace kavrel::engine
