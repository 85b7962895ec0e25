#include "platform/log/trace_impl.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <utility>

namespace kavrel {
namespace {

constexpr uint32_t kIdleFlushMs = 1000;

std::string_view LevelTag(TraceLevel level) {
  switch (level) {
    case kTraceStateInfo: return "STATEINFO ; ";
    case kTraceWarning: return "WARNING   ; ";
    case kTraceError: return "ERROR     ; ";
    case kTraceCritical: return "CRITICAL  ; ";
    case kTraceApiCall: return "APICALL   ; ";
    case kTraceModuleCall: return "MODULECALL; ";
    case kTraceMemory: return "MEMORY    ; ";
    case kTraceTimer: return "TIMER     ; ";
    case kTraceStream: return "STREAM    ; ";
    case kTraceDebug: return "DEBUG     ; ";
    case kTraceDebugInfo: return "DEBUGINFO ; ";
    default: return {};
  }
}

std::string_view ModuleTag(TraceModule module) {
  switch (module) {
    case kTraceVoice: return "       VOICE:";
    case kTraceVideo: return "       VIDEO:";
    case kTraceUtility: return "     UTILITY:";
    case kTraceRtpRtcp: return "    RTP/RTCP:";
    case kTraceTransport: return "   TRANSPORT:";
    case kTraceSrtp: return "        SRTP:";
    case kTraceAudioCoding: return "AUDIO CODING:";
    case kTraceAudioMixS: return " AUDIO MIX/S:";
    case kTraceAudioMixC: return " AUDIO MIX/C:";
    case kTraceFile: return "        FILE:";
    case kTraceAudioProcessing: return "  AUDIO PROC:";
    case kTraceVideoCoding: return "VIDEO CODING:";
    case kTraceVideoMixer: return "   VIDEO MIX:";
    case kTraceAudioDevice: return "AUDIO DEVICE:";
    case kTraceVideoRender: return "VIDEO RENDER:";
    case kTraceVideoCapture: return "VIDEO CAPTUR:";
    case kTraceVideoProcessing: return "  VIDEO PROC:";
  }
  return {};
}

void AddModuleAndId(TraceLineBuilder& line, TraceModule module, int32_t id) {
  const std::string_view tag = ModuleTag(module);
  if (tag.empty()) return;
  line.Append(tag);
  if (id == -1) {
    line.Format("%11d;", id);
  } else {
    line.Format("%5d %5d;", id >> 16, id & 0xFFFF);
  }
}

}  // namespace

void TraceLineBuilder::Append(std::string_view text) {
  _length += text.copy(&_text[_length], kMaxTraceText - _length);
}

void TraceLineBuilder::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int wanted = std::vsnprintf(&_text[_length], _text.size() - _length, format, args);
  va_end(args);
  _length = std::min(_length + std::max(wanted, 0), kMaxTraceText);
}

// Without its writer, the log keeps its lines queued.
void TraceImpl::StartThread() { static_cast<void>(_writer->Start(_writerThreadId)); }

void TraceImpl::StopThread() {
  _writer->SetNotAlive();
  static_cast<void>(_wakeUp->Set());  // Only an event never made fails.
  _writer->Join();
  WriteToFile();
}

void TraceImpl::AddImpl(TraceLevel level, TraceModule module, int32_t id,
                        std::string_view message) {
  TraceLineBuilder line;
  line.Append(LevelTag(level));
  AddTime(line, level);
  AddModuleAndId(line, module, id);
  AddThreadId(line);
  line.Append(message);
  {
    ScopedLock lock(*_queueLock);
    _activeQueue.AddMessageToList(level, line.Text(), _hasSink);
  }
  // Without a sink the writer has nothing to do; setting one wakes it.
  if (_hasSink) static_cast<void>(_wakeUp->Set());  // Only an event never made fails.
}

bool TraceImpl::SetFile(const std::string& name, bool numbered) {
  ScopedLock lock(*_fileLock);
  const bool opened = _file.Open(name, numbered);
  OnSinkChanged();
  return opened;
}

void TraceImpl::SetCallback(TraceCallback* callback) {
  ScopedLock lock(*_fileLock);
  _callback = callback;
  OnSinkChanged();
}

void TraceImpl::OnSinkChanged() {
  _hasSink = _callback || _file.IsOpen();
  static_cast<void>(_wakeUp->Set());  // Only an event never made fails.
}

bool TraceImpl::Run() {
  if (_wakeUp->Wait(kIdleFlushMs) == kEventSignaled) {
    WriteToFile();
  } else {
    ScopedLock lock(*_fileLock);
    _file.Flush();
  }
  return true;
}

void TraceImpl::WriteToFile() {
  ScopedLock fileLock(*_fileLock);
  if (!_hasSink) return;
  {
    ScopedLock queueLock(*_queueLock);
    std::swap(_activeQueue, _writerQueue);
  }
  for (const TraceLine& line : _writerQueue.Lines()) {
    if (_callback) _callback->Print(line.level, line.text.data(), line.length + 1);
    if (!_file.IsOpen()) continue;
    _file.RollOverIfFull();
    if (_file.AtStart()) WriteHeading();
    _file.WriteLine(line.Text());
  }
  _writerQueue.Clear();
  _hasSink = _callback || _file.IsOpen();  // A failed write closes the file.
}

void TraceImpl::WriteHeading() {
  TraceLineBuilder date;
  AddDateTimeInfo(date);
  _file.WriteLine(date.Text());

  TraceLineBuilder build;
  AddBuildInfo(build);
  _file.WriteLine(build.Text());
  _file.WriteLine("");
}

}  // namespace kavrel
