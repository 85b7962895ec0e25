// The playing half of MediaFileImpl.
#include <utility>

#include "media_file/avi/avi_media.h"
#include "media_file/formats/compressed_file.h"
#include "media_file/formats/pcm_file.h"
#include "media_file/formats/pre_encoded_file.h"
#include "media_file/formats/wav_file.h"
#include "media_file/media_file_impl.h"

namespace kavrel {
namespace {

bool DescribesNoCodec(FileFormat format) {
  return format == PreEncodedFormat || format == Pcm8kHzFormat || format == Pcm16kHzFormat ||
         format == Pcm32kHzFormat;
}

}  // namespace

int32_t MediaFileImpl::StartPlayingAudioFile(const char* fileName, uint32_t notificationTimeMs,
                                             bool loop, FileFormat format,
                                             const CodecInst* codecInst, uint32_t startPointMs,
                                             uint32_t stopPointMs) {
  return StartPlayingFile({.format = format,
                           .fileName = fileName,
                           .codec = codecInst,
                           .notificationMs = notificationTimeMs,
                           .range = {startPointMs, stopPointMs},
                           .loop = loop});
}

int32_t MediaFileImpl::StartPlayingVideoFile(const char* fileName, bool loop, bool videoOnly,
                                             FileFormat format) {
  return StartPlayingFile(
      {.format = format, .fileName = fileName, .loop = loop, .videoOnly = videoOnly});
}

int32_t MediaFileImpl::StartPlayingAudioStream(InStream& stream, uint32_t notificationTimeMs,
                                               FileFormat format, const CodecInst* codecInst,
                                               uint32_t startPointMs, uint32_t stopPointMs) {
  const PlayRequest request{.format = format,
                            .codec = codecInst,
                            .notificationMs = notificationTimeMs,
                            .range = {startPointMs, stopPointMs}};
  return CheckPlayRequest(request) == 0 ? StartPlayingStream(stream, request, nullptr) : -1;
}

int32_t MediaFileImpl::CheckPlayRequest(const PlayRequest& request) const {
  if (!request.codec && DescribesNoCodec(request.format)) {
    return _trace.Fail("Codec info required for file format specified!");
  }
  return ValidFilePositions(request.range) ? 0 : -1;
}

int32_t MediaFileImpl::StartPlayingFile(const PlayRequest& request) {
  const PlayRange range = request.range;
  _trace.ModuleCall(
      "MediaFileImpl::StartPlayingFile: fileName= %s, notify= %u, loop= %d, format= %d, "
      "codecInst=%.32s, start= %u, stop= %u",
      request.fileName ? request.fileName : "NULL", request.notificationMs, request.loop,
      request.format, request.codec ? request.codec->plname : "NULL", range.startMs, range.stopMs);
  if (!ValidFileName(request.fileName) || CheckPlayRequest(request) != 0) return -1;
  if (range.startMs > 0 && range.stopMs > 0 && !request.loop &&
      request.notificationMs > range.stopMs - range.startMs) {
    return _trace.Fail(
        "specified notification time is longer than amount of ms that will be played");
  }

  auto file = FileStream::Create();
  InStream& stream = *file;
  // The AVI reader opens the file itself, once for each stream.
  if (request.format != AviFormat && file->OpenFile(request.fileName, true, request.loop) != 0) {
    return _trace.Fail("Could not open input file %s", request.fileName);
  }
  return StartPlayingStream(stream, request, std::move(file));
}

int32_t MediaFileImpl::StartPlayingStream(InStream& stream, const PlayRequest& request,
                                          std::unique_ptr<FileStream> ownStream) {
  _trace.ModuleCall(
      "MediaFileImpl::StartPlayingStream(stream=%p, notify=%u, format=%d, codecInst=%.32s, "
      "start=%u, stop=%u",
      static_cast<void*>(&stream), request.notificationMs, request.format,
      request.codec ? request.codec->plname : "NULL", request.range.startMs, request.range.stopMs);
  ScopedLock lock(*_lock);
  if (const char* name = BusyWith()) {
    return _trace.Fail("StartPlaying called, but already playing or recording file %s", name);
  }
  auto reader = OpenReader(stream, request);
  if (!reader) return -1;
  const CodecInst codec = reader->codec_info();
  if (codec.channels == 2 && request.format != WavFormat) {
    return _trace.Fail(kTraceWarning, "Stereo is only allowed for WAV files");
  }
  const uint32_t positionMs = reader->PlayoutPosition();
  _playout = {std::move(ownStream),
              std::move(reader),
              request.fileName ? request.fileName : "",
              request.format,
              codec,
              positionMs,
              request.notificationMs};
  return 0;
}

std::unique_ptr<MediaReader> MediaFileImpl::OpenReader(InStream& stream,
                                                       const PlayRequest& request) const {
  const int32_t id = _trace.Id();
  const auto orComplain = [this](std::unique_ptr<MediaReader> reader, const char* kind) {
    if (!reader) _trace.Error("Not a valid %s file!", kind);
    return reader;
  };
  switch (request.format) {
    case WavFormat: return orComplain(InitWavReading(id, stream, request.range), "WAV");
    case CompressedFormat:
      return orComplain(InitCompressedReading(id, stream, request.range), "Compressed");
    case AviFormat:
      return orComplain(InitAviReading(id, request.fileName, request.videoOnly, request.loop),
                        "AVI");
    case PreEncodedFormat:
      return orComplain(InitPreEncodedReading(id, stream, *request.codec), "PreEncoded");
    case Pcm8kHzFormat:
    case Pcm16kHzFormat:
    case Pcm32kHzFormat: {
      const int32_t rateHz = request.codec->plfreq;
      return orComplain(
          ValidFrequency(rateHz) ? InitPCMReading(id, stream, request.range, rateHz) : nullptr,
          "raw 8 or 16 KHz PCM");
    }
  }
  _trace.Error("Invalid file format specified!");
  return nullptr;
}

int32_t MediaFileImpl::PlayoutAudioData(int8_t* audioBuffer, uint32_t& dataLengthInBytes) {
  return PlayoutData(audioBuffer, dataLengthInBytes, Medium::kAudio);
}

int32_t MediaFileImpl::PlayoutVideoData(int8_t* videoBuffer, uint32_t& dataLengthInBytes) {
  return PlayoutData(videoBuffer, dataLengthInBytes, Medium::kVideo);
}

int32_t MediaFileImpl::PlayoutData(int8_t* buffer, uint32_t& length, Medium medium) {
  _trace.Stream("MediaFileImpl::PlayoutData(buffer= %p, bufLen= %u)", static_cast<void*>(buffer),
                length);
  const auto out = AsWritableBytes(buffer, std::exchange(length, 0));
  if (out.empty()) return _trace.Fail("Buffer pointer or length is NULL!");

  ScopedLock lock(*_lock);
  if (!_playout) return _trace.Fail(kTraceWarning, "Not currently playing!");
  MediaReader& reader = *_playout->utility;
  length = HandlePlayCallbacks(
      medium == Medium::kVideo ? reader.ReadVideo(out) : reader.ReadAudio(out), lock);
  return 0;
}

int32_t MediaFileImpl::PlayoutStereoData(int8_t* audioBufferLeft, int8_t* audioBufferRight,
                                         uint32_t& dataLengthInBytes) {
  _trace.Stream("MediaFileImpl::PlayoutStereoData(Left = %p, Right = %p, Len= %u)",
                static_cast<void*>(audioBufferLeft), static_cast<void*>(audioBufferRight),
                dataLengthInBytes);
  const auto left = AsWritableBytes(audioBufferLeft, dataLengthInBytes);
  const auto right = AsWritableBytes(audioBufferRight, dataLengthInBytes);
  dataLengthInBytes = 0;
  if (left.empty() || right.empty()) return _trace.Fail("A buffer pointer or the length is NULL!");

  ScopedLock lock(*_lock);
  if (!_playout || _playout->codec.channels != 2)
    return _trace.Fail(kTraceWarning, "Not currently playing stereo!");
  dataLengthInBytes = HandlePlayCallbacks(_playout->utility->ReadStereo(left, right), lock);
  return 0;
}

uint32_t MediaFileImpl::HandlePlayCallbacks(int32_t count, ScopedLock& lock) {
  if (count <= 0 || !_playout) {
    static_cast<void>(StopPlaying());  // The end is reported below either way.
    lock.Leave();
    Report(&FileCallback::PlayFileEnded);
    return 0;
  }
  _playout->timeMs = _playout->utility->PlayoutPosition();
  const auto notification = _playout->TakeNotification();
  lock.Leave();
  if (notification) Report(&FileCallback::PlayNotification, *notification);
  return static_cast<uint32_t>(count);
}

int32_t MediaFileImpl::StopPlaying() {
  _trace.ModuleCall("MediaFileImpl::StopPlaying()");
  ScopedLock lock(*_lock);
  if (!_playout) return _trace.Fail(kTraceWarning, "playing is not active!");
  _playout.reset();
  return 0;
}

bool MediaFileImpl::IsPlaying() const {
  _trace.Stream("MediaFileImpl::IsPlaying()");
  ScopedLock lock(*_lock);
  return _playout.has_value();
}

int32_t MediaFileImpl::PlayoutPositionMS(uint32_t& positionMs) const {
  _trace.ModuleCall("MediaFileImpl::PlayoutPositionMS(?)");
  ScopedLock lock(*_lock);
  positionMs = _playout ? _playout->timeMs : 0;
  return _playout ? 0 : -1;
}

}  // namespace kavrel
