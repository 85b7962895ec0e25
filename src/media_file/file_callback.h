// How a media file, and the player or recorder around it, reports progress to its owner.
#pragma once

#include <cstdint>

namespace kavrel {

/// Called on the thread that reads or writes the file, without the file's state lock, so a callback
/// may call back into the module. `id` is the module's id.
class FileCallback {
 public:
  virtual ~FileCallback() = default;

  /// The playout position has reached the notification time. Once per start.
  virtual void PlayNotification(int32_t id, uint32_t durationMs) = 0;
  /// The recorded duration has reached the notification time. Once per start.
  virtual void RecordNotification(int32_t id, uint32_t durationMs) = 0;
  /// Nothing more could be read. Playout has already stopped.
  virtual void PlayFileEnded(int32_t id) = 0;
  /// A frame could not be written. The recording has already been finished and closed.
  virtual void RecordFileEnded(int32_t id) = 0;
};

}  // namespace kavrel
