// The recording half of MediaFileImpl.
#include <utility>

#include "media_file/avi/avi_media.h"
#include "media_file/formats/compressed_file.h"
#include "media_file/formats/pcm_file.h"
#include "media_file/formats/pre_encoded_file.h"
#include "media_file/formats/wav_file.h"
#include "media_file/media_file_impl.h"
#include "platform/wrapping.h"

namespace kavrel {

int32_t MediaFileImpl::StartRecordingAudioFile(const char* fileName, FileFormat format,
                                               const CodecInst& codecInst,
                                               uint32_t notificationTimeMs, uint32_t maxSizeBytes) {
  return StartRecordingFile({.format = format,
                             .fileName = fileName,
                             .codec = codecInst,
                             .notificationMs = notificationTimeMs,
                             .maxSizeBytes = maxSizeBytes});
}

int32_t MediaFileImpl::StartRecordingVideoFile(const char* fileName, FileFormat format,
                                               const CodecInst& codecInst,
                                               const VideoCodec& videoCodecInst, bool videoOnly) {
  return StartRecordingFile({.format = format,
                             .fileName = fileName,
                             .codec = codecInst,
                             .videoCodec = videoCodecInst,
                             .videoOnly = videoOnly});
}

int32_t MediaFileImpl::StartRecordingAudioStream(OutStream& stream, FileFormat format,
                                                 const CodecInst& codecInst,
                                                 uint32_t notificationTimeMs) {
  const RecordRequest request{
      .format = format, .codec = codecInst, .notificationMs = notificationTimeMs};
  ScopedLock lock(*_lock);
  return CheckRecordRequest(request) == 0 ? StartRecordingStream(stream, request, nullptr) : -1;
}

int32_t MediaFileImpl::CheckRecordRequest(const RecordRequest& request) const {
  if (const char* name = BusyWith()) {
    return _trace.Fail("StartRecording called, but already recording or playing file %s!", name);
  }
  if (request.codec.channels != 2 || (request.format == AviFormat && request.videoOnly)) return 0;
  if (request.format != WavFormat)
    return _trace.Fail(kTraceWarning, "Stereo is only allowed for WAV files");
  if (!IsL16(request.codec) && !IsG711(request.codec)) {
    return _trace.Fail(kTraceWarning, "Stereo is only allowed for codec PCMU, PCMA and L16 ");
  }
  return 0;
}

int32_t MediaFileImpl::StartRecordingFile(const RecordRequest& request) {
  _trace.ModuleCall(
      "MediaFileImpl::StartRecordingFile(fileName= %s, format= %d, codecInst= %.32s, "
      "notificationMs= %u, maxSize= %u",
      request.fileName ? request.fileName : "NULL", request.format, request.codec.plname,
      request.notificationMs, request.maxSizeBytes);
  // Opening empties the file, which may be the one in use, so the checks come first.
  ScopedLock lock(*_lock);
  if (!ValidFileName(request.fileName) || CheckRecordRequest(request) != 0) return -1;

  auto file = FileStream::Create();
  OutStream& stream = *file;
  // The AVI writer creates the file itself.
  if (request.format == AviFormat) return StartRecordingStream(stream, request, nullptr);
  if (file->OpenFile(request.fileName, false) != 0) {
    return _trace.Fail("Could not open output file '%s' for writing!", request.fileName);
  }
  if (request.maxSizeBytes > 0) file->SetMaxFileSize(SaturateTo<int32_t>(request.maxSizeBytes));
  return StartRecordingStream(stream, request, std::move(file));
}

int32_t MediaFileImpl::StartRecordingStream(OutStream& stream, const RecordRequest& request,
                                            std::unique_ptr<FileStream> ownStream) {
  _trace.ModuleCall("MediaFileImpl::StartRecordingStream: format= %d, codec= %.32s, notify= %u",
                    request.format, request.codec.plname, request.notificationMs);
  auto writer = OpenWriter(stream, request);
  if (!writer) return -1;
  if (ownStream && ownStream->Flush() != 0)
    return _trace.Fail("Failed to write all requested bytes!");
  const CodecInst codec = request.format == AviFormat ? writer->codec_info() : request.codec;
  _recording = {std::move(ownStream),
                std::move(writer),
                request.fileName ? request.fileName : "",
                request.format,
                codec,
                0,
                request.notificationMs};
  return 0;
}

std::unique_ptr<MediaWriter> MediaFileImpl::OpenWriter(OutStream& stream,
                                                       const RecordRequest& request) const {
  const int32_t id = _trace.Id();
  const CodecInst& codec = request.codec;
  const auto orComplain = [this](std::unique_ptr<MediaWriter> writer, const char* kind) {
    if (!writer) _trace.Error("Failed to initialize %s file!", kind);
    return writer;
  };
  switch (request.format) {
    case WavFormat: return orComplain(InitWavWriting(id, stream, codec), "WAV");
    case CompressedFormat:
      return orComplain(InitCompressedWriting(id, stream, codec), "Compressed");
    case AviFormat:
      return orComplain(
          InitAviWriting(id, request.fileName, codec, request.videoCodec, request.videoOnly),
          "AVI");
    case PreEncodedFormat: return orComplain(InitFormatedWriting(id, stream, codec), "Pre-Encoded");
    case Pcm8kHzFormat:
    case Pcm16kHzFormat:
      return orComplain(
          ValidFrequency(codec.plfreq) ? InitPCMWriting(id, stream, codec.plfreq) : nullptr,
          "8 or 16KHz PCM");
    default: _trace.Error("Invalid file format %d specified!", request.format); return nullptr;
  }
}

int32_t MediaFileImpl::IncomingAudioData(const int8_t* buffer, uint32_t bufferLength) {
  return IncomingData(buffer, bufferLength, Medium::kAudio);
}

int32_t MediaFileImpl::IncomingVideoData(const int8_t* buffer, uint32_t bufferLength) {
  return IncomingData(buffer, bufferLength, Medium::kVideo);
}

int32_t MediaFileImpl::IncomingData(const int8_t* buffer, uint32_t length, Medium medium) {
  _trace.Stream("MediaFile::IncomingData(buffer= %p, bufLen= %u", static_cast<const void*>(buffer),
                length);
  const auto frame = AsBytes(buffer, length);
  if (frame.empty()) return _trace.Fail("Buffer pointer or length is NULL!");

  ScopedLock lock(*_lock);
  if (!_recording) return _trace.Fail(kTraceWarning, "Not currently recording!");
  MediaWriter& writer = *_recording->utility;
  if (!(medium == Medium::kVideo ? writer.WriteVideo(frame) : writer.WriteAudio(frame))) {
    _trace.Warning("Failed to write all requested bytes!");
    static_cast<void>(StopRecording());  // Its failure is traced.
    lock.Leave();
    Report(&FileCallback::RecordFileEnded);
    return -1;
  }

  const int32_t samplesPerMs = _recording->codec.plfreq / 1000;
  if (medium == Medium::kAudio && samplesPerMs > 0) {
    _recording->timeMs += writer.SamplesIn(frame.size()) / static_cast<uint32_t>(samplesPerMs);
  }
  const auto notification = _recording->TakeNotification();
  lock.Leave();
  if (notification) Report(&FileCallback::RecordNotification, *notification);
  return 0;
}

int32_t MediaFileImpl::StopRecording() {
  _trace.ModuleCall("MediaFileImpl::StopRecording()");
  ScopedLock lock(*_lock);
  if (!_recording) return _trace.Fail(kTraceWarning, "recording is not active!");

  FileStream* file = _recording->ownStream.get();
  const auto flush = [file] { return !file || file->Flush() == 0; };
  const bool finished = flush() && _recording->utility->Finish() && flush();
  if (!finished && file && _recording->format == WavFormat) {
    // After a disk error the stream is of no use, and less than the writer counted has arrived.
    file->CloseFile();
    RepairWavHeader(_recording->fileName.c_str());
  }
  _recording.reset();
  return finished ? 0 : _trace.Fail("Failed to finish the recorded file!");
}

void MediaFileImpl::AbortRecording() {
  ScopedLock lock(*_lock);
  if (!_recording) return;
  static_cast<void>(StopRecording());  // Its failure is traced.
  lock.Leave();
  Report(&FileCallback::RecordFileEnded);
}

bool MediaFileImpl::IsRecording() const {
  _trace.Stream("MediaFileImpl::IsRecording()");
  ScopedLock lock(*_lock);
  return _recording.has_value();
}

int32_t MediaFileImpl::RecordDurationMs(uint32_t& durationMs) const {
  _trace.ModuleCall("MediaFileImpl::RecordDurationMs()");
  ScopedLock lock(*_lock);
  durationMs = _recording ? _recording->timeMs : 0;
  return _recording ? 0 : -1;
}

}  // namespace kavrel
