// Picks the player or recorder that suits a format.
#include <new>

#include "utility/avi_recorder.h"
#include "utility/video_file_player_impl.h"

namespace kavrel {
namespace {

// Two ranges of enumerator values count as formats. What lies outside both gets null from the
// factories, which test AviFormat before they ask here.
bool IsFormat(FileFormat format) {
  return (format >= WavFormat && format <= PreEncodedFormat) ||
         (format >= Pcm16kHzFormat && format <= Pcm32kHzFormat);
}

}  // namespace

FilePlayer* CreateFilePlayer(uint32_t instanceId, FileFormat format) {
  // A failed allocation of the object also gives null, so callers must check even for a valid
  // format.
  if (format == AviFormat) return new (std::nothrow) VideoFilePlayerImpl(instanceId);
  return IsFormat(format) ? new (std::nothrow) FilePlayerImpl(instanceId, format) : nullptr;
}

void DestroyFilePlayer(FilePlayer* player) { delete player; }

FileRecorder* CreateFileRecorder(uint32_t instanceId, FileFormat format) {
  if (format == AviFormat) return new (std::nothrow) AviRecorder(instanceId);
  return IsFormat(format) ? new (std::nothrow) FileRecorderImpl(instanceId, format) : nullptr;
}

void DestroyFileRecorder(FileRecorder* recorder) { delete recorder; }

}  // namespace kavrel
