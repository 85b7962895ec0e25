#include "media_file/media_file_impl.h"

#include <new>

#include "media_file/file_duration.h"
#include "platform/text.h"
#include "platform/wrapping.h"

namespace kavrel {
namespace {

constexpr Tracer kModuleTrace(kTraceFile);

}  // namespace

MediaFile* CreateMediaFile(int32_t id) {
  Tracer(kTraceFile, id).ModuleCall("CreateMediaFile()");
  return new (std::nothrow) MediaFileImpl(id);
}

void DestroyMediaFile(MediaFile* module) {
  kModuleTrace.ModuleCall("DestroyMediaFile()");
  delete module;
}

int32_t MediaFile::GetVersion(char* version, uint32_t& remainingBufferInBytes, uint32_t& position) {
  static constexpr char kText[] = "MediaFile 1.0.0";
  kModuleTrace.ModuleCall("GetVersion(?,bufferLength:%u,position:%u)", remainingBufferInBytes,
                          position);
  if (!version)
    return kModuleTrace.Fail(kTraceWarning, "Invalid buffer pointer in argument to Version()");
  if (!CopyText({version + position, remainingBufferInBytes}, kText)) return -1;
  position += sizeof(kText);
  remainingBufferInBytes -= sizeof(kText);
  return 0;
}

MediaFileImpl::MediaFileImpl(int32_t id) : _trace(kTraceFile, id) { _trace.Memory("Created"); }

MediaFileImpl::~MediaFileImpl() {
  _trace.Memory("~MediaFileImpl()");
  if (_recording) static_cast<void>(StopRecording());  // Its failure is traced.
}

int32_t MediaFileImpl::Version(char* version, uint32_t& remainingBufferInBytes,
                               uint32_t& position) const {
  _trace.ModuleCall("Version(?,bufferLength:%u,position:%u)", remainingBufferInBytes, position);
  return GetVersion(version, remainingBufferInBytes, position);
}

int32_t MediaFileImpl::ChangeUniqueId(int32_t id) {
  _trace.ModuleCall("ChangeUniqueId(new id:%d)", id);
  _trace.SetId(id);
  return 0;
}

int32_t MediaFileImpl::TimeUntilNextProcess() {
  return _trace.Fail(kTraceWarning,
                     "TimeUntilNextProcess: This method is not used by MediaFile class.");
}

int32_t MediaFileImpl::Process() {
  return _trace.Fail(kTraceWarning, "Process: This method is not used by MediaFile class.");
}

bool MediaFileImpl::ValidFrequency(int64_t frequencyHz) {
  if (frequencyHz == 8000 || frequencyHz == 16000 || frequencyHz == 32000) return true;
  kModuleTrace.Error("Frequency should be 8000, 16000 or 32000 (Hz)");
  return false;
}

bool MediaFileImpl::ValidFilePositions(PlayRange range) {
  constexpr uint32_t kMinDurationMs = 20;
  if (range.stopMs == 0) return true;
  if (range.startMs >= range.stopMs) {
    kModuleTrace.Error("startPointMs must be less than stopPointMs!");
    return false;
  }
  if (range.stopMs - range.startMs < kMinDurationMs) {
    kModuleTrace.Error("minimum play duration for files is 20 ms!");
    return false;
  }
  return true;
}

bool MediaFileImpl::ValidFileName(const char* fileName) {
  if (fileName && *fileName != '\0') return true;
  kModuleTrace.Error("FileName not specified!");
  return false;
}

const char* MediaFileImpl::BusyWith() const {
  if (_playout) return _playout->fileName.c_str();
  return _recording ? _recording->fileName.c_str() : nullptr;
}

bool MediaFileImpl::IsStereo() const {
  _trace.Stream("MediaFileImpl::IsStereo()");
  ScopedLock lock(*_lock);
  return (_playout && _playout->codec.channels == 2) ||
         (_recording && _recording->codec.channels == 2);
}

int32_t MediaFileImpl::SetModuleFileCallback(FileCallback* callback) {
  _trace.ModuleCall("MediaFileImpl::SetModuleFileCallback(callback= %p)",
                    static_cast<void*>(callback));
  _callback.Set(callback);
  return 0;
}

int32_t MediaFileImpl::FileDurationMs(const char* fileName, uint32_t& durationMs, FileFormat format,
                                      uint32_t freqInHz) {
  const char* tracedName = fileName ? fileName : "NULL";
  _trace.ModuleCall("MediaFileImpl::FileDurationMs(%s, -, format= %d, freqInHz= %u)", tracedName,
                    format, freqInHz);
  if (!ValidFileName(fileName) || !ValidFrequency(freqInHz)) return -1;
  _trace.ModuleCall("ModuleFileUtility::FileDuration(%s, format= %d, frequency %u)", tracedName,
                    format, freqInHz);
  const int64_t duration = FileDuration(fileName, format, _trace);
  durationMs = SaturateTo<uint32_t>(duration);
  return duration < 0 ? -1 : 0;
}

int32_t MediaFileImpl::codec_info(CodecInst& codecInst) const {
  _trace.ModuleCall("MediaFileImpl::codec_info(CodecInst= %p)", static_cast<void*>(&codecInst));
  ScopedLock lock(*_lock);
  if (_playout) {
    codecInst = _playout->codec;
  } else if (!_recording) {
    return _trace.Fail("Neither playout nor recording has been initialized!");
  } else if (_recording->codec.pltype == 0 && _recording->codec.plname[0] == '\0') {
    return _trace.Fail("The CodecInst for %s is unknown!", "Recording");
  } else {
    codecInst = _recording->codec;
  }
  return 0;
}

int32_t MediaFileImpl::VideoCodecInst(VideoCodec& codecInst) const {
  _trace.ModuleCall("MediaFileImpl::VideoCodecInst(CodecInst= %p)", static_cast<void*>(&codecInst));
  ScopedLock lock(*_lock);
  if (!BusyWith()) return _trace.Fail("Neither playout nor recording has been initialized!");
  const auto codec = _playout ? _playout->utility->VideoCodecInst() : std::nullopt;
  if (!codec) return _trace.Fail("VideoCodecInst: not currently reading a video file!");
  codecInst = *codec;
  return 0;
}

}  // namespace kavrel
