// The audio side of every file recorder.
#pragma once

#include <cstdint>
#include <span>

#include "media_file/media_file.h"
#include "platform/owned.h"
#include "platform/trace.h"
#include "signal_processing/resampler.h"
#include "utility/audio_coder.h"
#include "utility/file_recorder.h"

namespace kavrel {

class FileRecorderImpl : public FileRecorder {
 public:
  FileRecorderImpl(uint32_t instanceId, FileFormat format);

  int32_t RegisterModuleFileCallback(FileCallback* callback) override;
  FileFormat RecordingFileFormat() const override { return _format; }
  [[nodiscard]] int32_t StartRecordingAudioFile(OutStream& destStream, const CodecInst& codecInst,
                                                uint32_t notification,
                                                int32_t packingFormat) override;
  [[nodiscard]] int32_t StartRecordingAudioFile(const char* fileName, const CodecInst& codecInst,
                                                uint32_t notification,
                                                int32_t packingFormat) override;
  [[nodiscard]] int32_t StopRecording() override;
  bool IsRecording() const override;
  int32_t codec_info(CodecInst& codecInst) const override;
  [[nodiscard]] int32_t RecordAudioToFile(const AudioFrame& frame,
                                          const int64_t* playoutTS) override;

 protected:
  static constexpr size_t kMaxPacketBytes = 3840;

  /// For a media file that has just been started. Stops it again on failure.
  [[nodiscard]] int32_t SetUpAudioEncoder(const CodecInst& codec);
  void ForgetAudioCodec() { _codec = {}; }
  /// `playoutMs` is when the packet's first sample was played out: the time given with the first
  /// frame that went into it.
  [[nodiscard]] virtual int32_t WriteEncodedAudioData(std::span<const uint8_t> packet,
                                                      uint32_t durationMs, int64_t playoutMs);

  const Owned<MediaFile, &DestroyMediaFile> _mediaFile;

 private:
  bool UsesEncoder() const;
  [[nodiscard]] int32_t Record(const AudioFrame& frame, const int64_t* playoutTS);
  [[nodiscard]] int32_t ResampleToPcm(const AudioFrame& frame, std::span<uint8_t> packet,
                                      uint32_t& length);

  const FileFormat _format;
  const Tracer _trace;
  CodecInst _codec;  // a rate of 0: no audio is being recorded
  AudioCoder _encoder;
  Resampler _resampler;
  uint32_t _collectedMs = 0;     // given to the encoder since its last packet
  int64_t _packetPlayoutMs = 0;  // of the first frame given to the encoder since its last packet
};

}  // namespace kavrel
