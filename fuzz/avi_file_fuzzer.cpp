// Damaged AVI files into the player.
#include <cstdint>

#include "fuzz_clock.h"
#include "platform/byte_io.h"
#include "utility/file_tools.h"

namespace kavrel::test {
namespace {

constexpr size_t kHeaderBytes = 360;
constexpr size_t kMediaOffset = 2048;
constexpr size_t kFrameRectangleEnd = 160;  // right and bottom, 16 bits each
constexpr int kMaxFrames = 12;

/// A sound file of two pictures and two audio chunks.
Bytes SoundFile(const std::string& path, const CodecInst& audio) {
  const OwnedMediaFile file(CreateMediaFile(1));
  // The same fixed file each time; should it not record, the player refuses what is left.
  static_cast<void>(file->StartRecordingVideoFile(path.c_str(), AviFormat, audio,
                                                  Video("I420", 8, 8, 30), false));
  for (uint32_t i = 0; i < 2; ++i) {
    WriteVideo(*file, Pixels(Picture(8, 8, i)));
    WriteAudio(*file, Bytes(161));
  }
  static_cast<void>(file->StopRecording());  // As above.
  return ReadFile(path);
}

/// The input overwrites some bytes of a sound file's headers and media, cuts it, and goes on from
/// there.
void Damage(Bytes& file, ByteReader& input) {
  for (int edits = input.U8() % 16; edits > 0; --edits) {
    const size_t place = input.U16() % (kHeaderBytes + file.size() - kMediaOffset);
    file[place < kHeaderBytes ? place : place - kHeaderBytes + kMediaOffset] = input.U8();
  }
  file.resize(file.size() - input.U16() % (file.size() + 1));
  file.insert(file.end(), input.Rest().begin(), input.Rest().end());
}

void Run(ByteReader input) {
  static const TempDir dir;
  static const std::string path = dir.Path("fuzz.avi");
  static const Bytes originals[] = {SoundFile(path, L16(16000)), SoundFile(path, Pcmu())};
  const uint8_t flags = input.U8();
  Bytes file = originals[flags & 1];
  // As some other writers leave it, so that the size comes from the stream format.
  if ((flags & 16) != 0) PutLe(file, kFrameRectangleEnd, 0);
  Damage(file, input);
  WriteFile(path, file);

  const OwnedPlayer player(CreateFilePlayer(1, AviFormat));
  if (player->StartPlayingVideoFile(path.c_str(), (flags & 2) != 0, (flags & 4) != 0) != 0) return;
  VideoFrame frame;
  const uint32_t side = 2U << (flags >> 6);
  for (int i = 0; i < kMaxFrames; ++i) {
    if ((flags & 8) != 0) Play(*player, 16000, 1);
    player->TimeUntilNextVideoFrame();
    // A refusal is as welcome as anything else; only a crash or a bad read counts.
    static_cast<void>(player->GetVideoFromFile(frame, side, side));
  }
}

}  // namespace
}  // namespace kavrel::test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kavrel::test::RunOnFuzzClock(data, size, kavrel::test::Run);
}
