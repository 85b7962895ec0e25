#include "engine/api/file_conversion.h"

#include <optional>

#include "engine/file_playback.h"

namespace kavrel::engine {
namespace {

constexpr auto kUnnumbered = static_cast<uint32_t>(kNoTraceId);

/// A player loops any stream that can rewind, and the conversion would never end.
class SinglePass : public InStream {
 public:
  explicit SinglePass(InStream& stream) : _stream(stream) {}
  [[nodiscard]] int32_t Read(void* buf, int32_t len) override { return _stream.Read(buf, len); }

 private:
  InStream& _stream;
};

/// Until the input ends, or gives less than a whole block. False if a write fails.
bool CopyBlocks(FilePlayer& player, FileRecorder& recorder) {
  static_assert(kAudioFrameMaxSamples >= kFileBlockCapacity);
  AudioFrame frame;
  // The conversion codec's frame fits.
  static_cast<void>(frame.UpdateFrame(-1, 0, nullptr, kConversionCodec.pacsize,
                                      kConversionCodec.plfreq, kNormalSpeech, kVadActive));
  for (;;) {
    int32_t length = 0;
    if (player.Get10msAudioFromFile(frame._payloadData, length, frame._frequencyInHz) != 0 ||
        length != frame._payloadDataLengthInSamples) {
      return true;
    }
    if (recorder.RecordAudioToFile(frame) != 0) return false;
  }
}

}  // namespace

int ConvertFile(const char* call, const Conversion& conversion,
                std::variant<const char*, InStream*> source, RecordingTarget target,
                const Tracer& trace, Statistics& statistics) {
  std::optional<SinglePass> singlePass;
  if (auto* const stream = std::get_if<InStream*>(&source)) *stream = &singlePass.emplace(**stream);

  // The player goes first, so that a missing input does not empty the output.
  const OwnedFilePlayer player(CreateFilePlayer(kUnnumbered, conversion.from));
  if (!player || StartPlayer(*player, {.source = source, .format = conversion.from}) != 0) {
    return statistics.Fail(ORV_FILE_ERROR, "%s failed to create player object", call);
  }
  const OwnedFileRecorder recorder(CreateFileRecorder(kUnnumbered, conversion.to));
  if (!recorder || StartRecorder(*recorder, target, conversion.codec) != 0) {
    return statistics.Fail(ORV_FILE_ERROR, "%s failed to create recorder object", call);
  }
  if (CopyBlocks(*player, *recorder) && recorder->StopRecording() == 0) return 0;
  return trace.Fail("%s failed during converstion (write frame)", call);
}

}  // namespace kavrel::engine
