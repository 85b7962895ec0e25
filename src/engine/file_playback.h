// A file or stream that is played into one of the engine's audio paths.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>

#include "engine/statistics.h"
#include "platform/audio_frame.h"
#include "platform/critical_section.h"
#include "platform/owned.h"
#include "utility/file_player.h"

namespace kavrel::engine {

using OwnedFilePlayer = Owned<FilePlayer, &DestroyFilePlayer>;

/// The room that a player may need for one block.
inline constexpr size_t kFileBlockCapacity = 1920;

struct PlaybackRequest {
  std::variant<const char*, InStream*> source;  ///< A UTF-8 file name, or a stream.
  FileFormat format = Pcm16kHzFormat;
  bool loop = false;  ///< Files only.
  float volumeScaling = 1.0F;
  int startMs = 0;
  int stopMs = 0;  ///< 0 for the end.
};

/// Returns the player's result. A stream must not be null.
[[nodiscard]] int32_t StartPlayer(FilePlayer& player, const PlaybackRequest& request);

/// API threads start and stop it and one audio thread reads it, all under its lock.
class FilePlayback : private FileCallback {
 public:
  /// Where the file goes, which decides the messages and the result of a second start.
  enum class Use { kChannelPlayout, kChannelMicrophone, kEngineMicrophone };

  FilePlayback(Use use, int32_t playerId, const Tracer& trace, Statistics& statistics);
  ~FilePlayback() override;

  [[nodiscard]] int Start(const PlaybackRequest& request);
  [[nodiscard]] int Stop();
  bool IsPlaying() const { return _playing; }
  [[nodiscard]] int Scale(float scale);
  [[nodiscard]] int GetLocalPlayoutPosition(int& positionMs);

  /// The rate that suits the file; 0 while none plays.
  int32_t Frequency() const;

  /// For a microphone: whether the file is added to the signal or replaces it.
  void SetMixWithMicStatus(bool mix) { _mixFileWithMic = mix; }

  // These two leave the frame as it is unless the file plays and has a block for it.
  void MixOrReplaceAudioWithFile(AudioFrame& microphone);
  void MixAudioWithFile(AudioFrame& playout);

 private:
  struct Wording;
  static const Wording& WordingOf(Use use);

  void TraceStart(const PlaybackRequest& request) const;
  void DiscardPlayer();
  /// Valid until the next read; empty at the end of the file, and nothing if the read failed.
  std::optional<std::span<const int16_t>> ReadBlock(int32_t frequencyHz);

  void PlayNotification(int32_t id, uint32_t durationMs) override;
  void RecordNotification(int32_t /*id*/, uint32_t /*durationMs*/) override {}
  void PlayFileEnded(int32_t id) override;
  void RecordFileEnded(int32_t /*id*/) override {}

  const Use _use;
  const Wording& _wording;
  const int32_t _playerId;
  const Tracer& _trace;
  Statistics& _statistics;

  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  OwnedFilePlayer _player;  ///< Outlives the end of its file, which it reports from within a read.
  std::atomic<bool> _playing = false;
  std::atomic<bool> _mixFileWithMic = false;
  std::array<int16_t, kFileBlockCapacity> _block{};  ///< The audio thread's.
};

}  // namespace kavrel::engine
