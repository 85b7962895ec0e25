#include "utility/avi_recorder.h"

#include <algorithm>
#include <cstdint>

#include "platform/tick_counter.h"
#include "utility/frame_scaler.h"

namespace kavrel {
namespace {

constexpr uint32_t kMaxWaitMs = 500;
constexpr uint32_t kMaxPayloadBytes = 16000;

}  // namespace

AviRecorder::AviRecorder(uint32_t instanceId)
    : FileRecorderImpl(instanceId, AviFormat),
      _videoTrace(kTraceVideo, static_cast<int32_t>(instanceId)),
      _videoEncoder(instanceId) {}

AviRecorder::~AviRecorder() { StopThread(); }

int32_t AviRecorder::StartRecordingVideoFile(const char* fileName, const CodecInst& audioCodecInst,
                                             const VideoCodec& videoCodecInst,
                                             int32_t /*packingFormat*/, bool videoOnly) {
  // A recording that ended by itself may have left its thread behind, which must not find the new
  // file.
  if (!IsRecording()) StopThread();
  if (_mediaFile->StartRecordingVideoFile(fileName, AviFormat, audioCodecInst, videoCodecInst,
                                          videoOnly) != 0)
    return -1;
  _videoOnly = videoOnly;
  ForgetAudioCodec();
  if (!videoOnly && SetUpAudioEncoder(audioCodecInst) != 0) return -1;
  if (SetUpVideoEncoder(videoCodecInst) != 0 || StartThread() != 0) {
    static_cast<void>(StopRecording());  // The set-up's failure is the one reported.
    return -1;
  }
  return 0;
}

int32_t AviRecorder::SetUpVideoEncoder(const VideoCodec& codec) {
  _videoCodec = codec;
  _videoCodec.payloadType = VideoCoder::DefaultPayloadType(codec.Name()).value_or(0);
  _pacing = FramePacing(codec.maxFrameRate);
  _videoEncoder.Reset();
  return _videoEncoder.SetEncodeCodec(_videoCodec, 1, kMaxPayloadBytes);
}

int32_t AviRecorder::StartThread() {
  ScopedLock lock(*_queueLock);
  _audioQueue.Reset();
  _videoQueue.Clear();
  _written = {};
  _stopping = false;
  static_cast<void>(_wakeUp->Reset());  // Only an event never made fails.
  // With audio, each queued packet wakes the thread.
  if (_videoOnly && !_wakeUp->StartTimer(true, _pacing.IntervalMs())) return -1;
  _thread = ThreadWrapper::Create<&AviRecorder::Process>(this, kPriorityNormal, "AviRecorder()");
  lock.Leave();
  unsigned threadId = 0;
  return _thread->Start(threadId) ? 0 : -1;
}

void AviRecorder::StopThread() {
  _stopping = true;
  _wakeUp->StopTimer();
  static_cast<void>(_wakeUp->Set());  // Only an event never made fails.
  if (!_thread) return;
  _thread->Join();
  // A recording that ended by itself has nothing left to write.
  if (IsRecording()) WriteQueued();
}

void AviRecorder::WriteQueued() {
  ScopedLock lock(*_queueLock);
  for (auto oldest = _videoQueue.Oldest(); oldest; oldest = _videoQueue.Oldest()) {
    {
      ScopedUnlock unlock(*_queueLock);  // the oldest frame stays put until it is dropped
      const bool isNew = !oldest->written;
      // A picture is the one to record until the next is due. A pass that took it then, just as
      // some sound had ended, would have written what had ended: no part that reaches further.
      const int64_t endByMs = oldest->nextRenderTimeMs
                                  ? *oldest->nextRenderTimeMs - VideoFramesQueue::kRenderDelayMs
                                  : INT64_MAX;
      const int32_t result = _videoOnly
                                 ? (isNew ? EncodeAndWriteVideoToFile(*oldest->frame) : 0)
                                 : WriteBehindAudio(*oldest->frame, INT64_MAX, endByMs, isNew);
      if (result != 0) {
        _videoTrace.Error("AviRecorder::Process() error writing to file.");
        return;
      }
    }
    _videoQueue.DropOldest();
  }
}

int32_t AviRecorder::StopRecording() {
  StopThread();
  _videoEncoder.Reset();
  return FileRecorderImpl::StopRecording();
}

int32_t AviRecorder::GiveUp() {
  static_cast<void>(_mediaFile->StopRecording());  // Its failure is traced.
  static_cast<void>(_wakeUp->Set());               // Only an event never made fails.
  return -1;
}

int32_t AviRecorder::RecordVideoToFile(const VideoFrame& videoFrame) {
  if (!IsRecording() || videoFrame.buffer.Empty()) return -1;
  ScopedLock lock(*_queueLock);
  if (_videoQueue.AddFrame(videoFrame) == 0) return 0;
  lock.Leave();
  return GiveUp();
}

int32_t AviRecorder::WriteEncodedAudioData(std::span<const uint8_t> packet, uint32_t durationMs,
                                           int64_t playoutMs) {
  if (!IsRecording() || _videoOnly || packet.size() > kMaxPacketBytes) return -1;
  ScopedLock lock(*_queueLock);
  AudioRecord* record = _audioQueue.Push();
  if (!record) {
    lock.Leave();
    return GiveUp();
  }
  std::ranges::copy(packet, record->bytes.begin());
  record->length = static_cast<uint32_t>(packet.size());
  record->durationMs = durationMs;
  record->playoutTimeMs = playoutMs;
  record->written = 0;
  static_cast<void>(_wakeUp->Set());  // Only an event never made fails.
  return 0;
}

bool AviRecorder::Process() {
  const EventWaitResult woken = _wakeUp->Wait(kMaxWaitMs);
  if (_stopping) return false;
  if (woken == kEventTimeout) return true;

  ScopedLock lock(*_queueLock);
  VideoFrame* frame = _videoQueue.FrameToRecord();
  lock.Leave();
  if (woken == kEventSignaled && IsRecording()) {
    if (!frame ||
        (_videoOnly ? WriteOnTimer(*frame) : WriteBehindAudio(*frame, TickCounter::NowMs())) == 0)
      return true;
    _videoTrace.Error("AviRecorder::Process() error writing to file.");
  }
  _wakeUp->StopTimer();
  _mediaFile->AbortRecording();
  return false;
}

int32_t AviRecorder::WriteOnTimer(VideoFrame& frame) {
  if (_pacing.IsSurplusTick(++_written.frames)) return 0;
  if (EncodeAndWriteVideoToFile(frame) != 0) return -1;
  FrameWritten();
  return 0;
}

int32_t AviRecorder::WriteBehindAudio(VideoFrame& frame, int64_t startBeforeMs, int64_t endByMs,
                                      bool atLeastOnce) {
  if (ProcessAudio(frame.renderTimeMs, startBeforeMs, endByMs) != 0) return -1;
  // An AVI file has no timestamps, so a picture is repeated until the video is as long as the
  // audio.
  bool written = false;
  for (bool due = atLeastOnce; due || _written.videoMs < _written.audioMs; due = false) {
    if (EncodeAndWriteVideoToFile(frame) != 0) return -1;
    _written.videoMs += _pacing.DurationMs(++_written.frames);
    written = true;
  }
  if (written) FrameWritten();
  return 0;
}

void AviRecorder::FrameWritten() {
  ScopedLock lock(*_queueLock);
  _videoQueue.FrameWritten();
}

AviRecorder::AudioPart AviRecorder::NextPart(const AudioRecord& record) {
  constexpr uint32_t kPartMs = AudioPart::kMs;
  const bool divisible = record.durationMs > kPartMs && record.durationMs % kPartMs == 0 &&
                         record.length * kPartMs % record.durationMs == 0;
  const uint32_t bytes = divisible ? record.length * kPartMs / record.durationMs : record.length;
  return {bytes, divisible ? kPartMs : record.durationMs,
          record.playoutTimeMs + int64_t{record.written} * record.durationMs / record.length};
}

int32_t AviRecorder::ProcessAudio(int64_t firstFrameTimeMs, int64_t startBeforeMs,
                                  int64_t endByMs) {
  ScopedLock lock(*_queueLock);
  // Both streams begin together: sound from before the first picture is left out.
  bool leavingOut = _written.frames == 0;
  for (AudioRecord* record = _audioQueue.Front(); record; record = _audioQueue.Front()) {
    const AudioPart part = NextPart(*record);
    leavingOut = leavingOut && part.playoutTimeMs < firstFrameTimeMs;
    if (!leavingOut) {
      if (part.playoutTimeMs >= startBeforeMs || part.playoutTimeMs + part.durationMs > endByMs)
        break;
      ScopedUnlock unlock(*_queueLock);  // the record stays put until it is popped
      if (FileRecorderImpl::WriteEncodedAudioData(
              std::span(record->bytes).subspan(record->written, part.bytes), part.durationMs,
              part.playoutTimeMs) != 0) {
        return -1;
      }
      _written.audioMs += part.durationMs;
    }
    record->written += part.bytes;
    if (record->written == record->length) _audioQueue.Pop();
  }
  return 0;
}

int32_t AviRecorder::EncodeAndWriteVideoToFile(VideoFrame& frame) {
  const uint64_t pictureBytes = I420Length(_videoCodec.width, _videoCodec.height);
  if (FrameScaler::ResizeFrameIfNeeded(frame, _videoCodec.width, _videoCodec.height) != 0 ||
      frame.width != _videoCodec.width || frame.height != _videoCodec.height ||
      frame.buffer.Length() < pictureBytes) {
    return -1;
  }
  auto bytes = frame.buffer.Bytes().first(static_cast<size_t>(pictureBytes));
  if (_videoCodec.Name() != "I420") {
    if (_videoEncoder.Encode(frame, _encodedFrame) != 0) return -1;
    bytes = _encodedFrame.payload.Bytes();
  }
  if (bytes.empty()) {
    _videoTrace.Stream(
        "FileRecorder::RecordVideoToFile() frame dropped by encoder bitrate likely to low.");
    return 0;
  }
  if (_mediaFile->IncomingVideoData(reinterpret_cast<const int8_t*>(bytes.data()),
                                    static_cast<uint32_t>(bytes.size())) != 0) {
    return _videoTrace.Fail("Error writing AVI file");
  }
  return 0;
}

}  // namespace kavrel
