// The audio side of every file player.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "media_file/media_file.h"
#include "platform/owned.h"
#include "platform/trace.h"
#include "signal_processing/resampler.h"
#include "utility/audio_coder.h"
#include "utility/file_player.h"

namespace kavrel {

class FilePlayerImpl : public FilePlayer {
 public:
  FilePlayerImpl(uint32_t instanceId, FileFormat format);

  [[nodiscard]] int32_t Get10msAudioFromFile(int16_t* outBuffer, int32_t& lengthInSamples,
                                             int32_t frequencyInHz) override;
  int32_t RegisterModuleFileCallback(FileCallback* callback) override;
  [[nodiscard]] int32_t StartPlayingFile(InStream& sourceStream, uint32_t startPosition,
                                         float volumeScaling, uint32_t notification,
                                         uint32_t stopPosition,
                                         const CodecInst* codecInst) override;
  [[nodiscard]] int32_t StartPlayingFile(const char* fileName, bool loop, uint32_t startPosition,
                                         float volumeScaling, uint32_t notification,
                                         uint32_t stopPosition,
                                         const CodecInst* codecInst) override;
  [[nodiscard]] int32_t StopPlayingFile() override;
  bool IsPlayingFile() const override;
  [[nodiscard]] int32_t GetPlayoutPosition(uint32_t& durationMs) override;
  [[nodiscard]] int32_t AudioCodec(CodecInst& audioCodec) const override;
  int32_t Frequency() const override;
  [[nodiscard]] int32_t SetAudioScaling(float scaleFactor) override;

 protected:
  [[nodiscard]] int32_t SetUpAudioDecoder();
  void ForgetAudioCodec() { _codec = {}; }

  const FileFormat _format;
  const Owned<MediaFile, &DestroyMediaFile> _mediaFile;
  std::atomic<uint32_t> _decodedMs = 0;  // since the start; the video thread paces itself by it

 private:
  /// How the file's bytes become samples.
  enum class Coding {
    kLinear16,
    kLinear8,
    kG711,          // at 8 kHz, through the audio coder
    kWidebandG711,  // at a rate that the audio coder does not know
    kPackets,       // one frame of the file is one packet for the audio coder
  };

  /// Bytes that were read but not yet played: an AVI chunk can have any length.
  class Backlog {
   public:
    void Clear() { _begin = _end = 0; }
    size_t Size() const { return _end - _begin; }
    /// Appends the file's next frame. Returns its size, 0 at the end of the file, or -1.
    [[nodiscard]] int32_t ReadFrom(MediaFile& file);
    /// At most `count` bytes, which stay valid until the next read.
    std::span<const uint8_t> Take(size_t count);

   private:
    static constexpr size_t kMaxFrameBytes = 7680;
    static constexpr size_t kMaxBlockBytes = 960;

    std::array<uint8_t, kMaxFrameBytes + kMaxBlockBytes> _bytes{};
    size_t _begin = 0;
    size_t _end = 0;
  };

  /// What the media file needs to know beyond the file: the codec, and the range that applies.
  struct StartArguments;

  [[nodiscard]] int32_t FinishStart(float volumeScaling);
  [[nodiscard]] int32_t DecodePacket(AudioFrame& frame, int32_t frequencyInHz);
  [[nodiscard]] int32_t DecodeSamples(AudioFrame& frame, int32_t frequencyInHz);
  int16_t NextSample(ByteReader& bytes) const;
  [[nodiscard]] int32_t Resample(const AudioFrame& frame, std::span<int16_t> out,
                                 int32_t frequencyInHz);

  const Tracer _trace;
  AudioCoder _decoder;
  CodecInst _codec;
  Coding _coding = Coding::kLinear16;
  Backlog _backlog;
  int32_t _blocksSinceFrame = 0;
  Resampler _resampler;
  std::atomic<float> _scaling = 1.0F;
};

}  // namespace kavrel
