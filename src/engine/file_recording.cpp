/*
 * Records an audio path to a file or stream: API calls start and stop a recorder, and the audio
 * thread hands it one frame at a time. Start derives the file format from the codec, creates a
 * recorder for it, starts it and raises _recording last. RecordAudioToFile tests that flag before
 * it takes the lock and again under it. When the recorder reports the end of its file only the
 * flag drops, and the recorder stays until the next Start or the destructor.
 */
#include "engine/file_recording.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "engine/codec_names.h"

namespace kavrel::engine {
namespace {

// Stands in when the caller gives no codec. It has to agree with Pcm16kHzFormat, which FormatFor
// chooses in the same case.
constexpr CodecInst kRawPcmCodec = {100, "L16", 16000, 320, 1, 320000};

// Asking for L16 by name gives a WAV file, whereas giving no codec at all gives Pcm16kHzFormat.
// Codecs other than the three named here go into CompressedFormat.
FileFormat FormatFor(const CodecInst* compression) {
  if (!compression) return Pcm16kHzFormat;
  const bool fitsWav = IsNamed(*compression, "L16") || IsNamed(*compression, "PCMU") ||
                       IsNamed(*compression, "PCMA");
  return fitsWav ? WavFormat : CompressedFormat;
}

}  // namespace

// Null is tested here for both kinds of target, so FileRecording::Start passes its target on
// unchecked and reports a null one as ORV_FILE_ERROR.
int32_t StartRecorder(FileRecorder& recorder, RecordingTarget target, const CodecInst& codec) {
  constexpr uint32_t kNoNotification = 0;
  const CodecInst safeCodec = WithTerminatedName(codec);
  if (const auto* stream = std::get_if<OutStream*>(&target)) {
    return *stream ? recorder.StartRecordingAudioFile(**stream, safeCodec, kNoNotification) : -1;
  }
  const char* const fileName = std::get<const char*>(target);
  return fileName ? recorder.StartRecordingAudioFile(fileName, safeCodec, kNoNotification) : -1;
}

// Compares the text of the names, not their addresses. An unknown owner gets the last entry, the
// channel's, so that entry has to stay last.
const FileRecording::Texts& FileRecording::TextsOf(const char* owner) {
  static constexpr Texts kTexts[] = {
      {"TransmitMixer", "StopRecordingMicrophone() isnot recording",
       "StartRecordingAudioFile() failed to start file recording",
       "StopRecording(), could not stop recording",
       "TransmitMixer::RecordFileEnded() => fileRecorder moduleis shutdown"},
      {"OutputMixer", "StopRecordingPlayout() file isnot recording",
       "StartRecordingAudioFile() failed to start file recording",
       "StopRecording(), could not stop recording",
       "OutputMixer::RecordFileEnded() =>output file recorder module is shutdown"},
      {"Channel", "StopRecordingPlayout() isnot recording",
       "StartRecordingPlayout() failed to start file recording",
       "StopRecording() could not stop recording",
       "Channel::RecordFileEnded() => output file recorder module is shutdown"},
  };
  const auto* const found = std::ranges::find_if(
      kTexts, [&](const Texts& texts) { return std::string_view(texts.owner) == owner; });
  return found != std::end(kTexts) ? *found : kTexts[std::size(kTexts) - 1];
}

// Keeps the pointers to both names and not copies, so the strings must outlive the object, as
// literals do.
FileRecording::FileRecording(const char* owner, const char* what, int32_t recorderId,
                             const Tracer& trace, Statistics& statistics)
    : _owner(owner),
      _what(what),
      _texts(TextsOf(owner)),
      _recorderId(recorderId),
      _trace(trace),
      _statistics(statistics) {}

FileRecording::~FileRecording() { DiscardRecorder(); }

int FileRecording::Start(RecordingTarget target, const CodecInst* compression) {
  if (const auto* fileName = std::get_if<const char*>(&target)) {
    _trace.DebugInfo("%s::StartRecording%s(fileName=%s)", _owner, _what, Printable(*fileName));
  } else {
    _trace.DebugInfo("%s::StartRecording%s()", _owner, _what);
  }

  const ScopedLock lock(*_lock);
  // A second start is no error: the running recording goes on, the new target and codec are
  // ignored unchecked, and the result is 0.
  if (_recording) {
    _trace.Warning("StartRecording%s() is already recording", _what);
    return 0;
  }
  // Only single-channel codecs are taken. The test comes before DiscardRecorder, so a refusal
  // changes nothing.
  if (compression && compression->channels != 1) {
    return _statistics.Fail(ORV_FILE_SETTING_ERROR, "StartRecording%s() invalid compression",
                            _what);
  }

  // Clears away a recorder whose file ended by itself, which is still held here.
  DiscardRecorder();
  _recorder.reset(CreateFileRecorder(_recorderId, FormatFor(compression)));
  if (!_recorder) {
    return _statistics.Fail(ORV_INVALID_ARGUMENT,
                            "StartRecording%s() fileRecorder format isnot correct", _what);
  }
  if (StartRecorder(*_recorder, target, compression ? *compression : kRawPcmCodec) != 0) {
    DiscardRecorder();
    return std::holds_alternative<OutStream*>(target)
               ? _statistics.Fail(ORV_FILE_ERROR, "%s", _texts.streamNotStarted)
               : _statistics.Fail(ORV_FILE_ERROR,
                                  "StartRecordingAudioFile() failed to start file recording");
  }
  // Registered only once the recorder has started, so a failed start makes no call into this
  // object.
  _recorder->RegisterModuleFileCallback(this);
  _recording = true;
  return 0;
}

int FileRecording::Stop() {
  _trace.DebugInfo("%s::StopRecording%s()", _owner, _what);
  const ScopedLock lock(*_lock);
  // Unlike in FilePlayback::Stop, having nothing to stop is a failure here, also when the
  // recording has ended by itself.
  if (!_recording) return _trace.Fail("%s", _texts.notRecording);
  // Three outcomes follow. A clean stop discards the recorder and gives 0; a failed stop that
  // still ended the recording discards it and gives the error; a recorder that goes on recording
  // is kept, so that Stop can be tried again.
  const bool stopped = _recorder->StopRecording() == 0;
  // A recorder that could not finish its file has stopped all the same, and a retry would fail too.
  if (stopped || !_recorder->IsRecording()) DiscardRecorder();
  return stopped ? 0 : _statistics.Fail(ORV_CANNOT_STOP, "%s", _texts.notStopped);
}

void FileRecording::RecordAudioToFile(const AudioFrame& frame) {
  if (!_recording) return;
  const ScopedLock lock(*_lock);
  // The flag is tested again because Stop may have discarded the recorder while this thread waited
  // for the lock. A failed write is only traced, and the next frame is tried as well unless
  // RecordFileEnded has dropped the flag.
  if (_recording && _recorder->RecordAudioToFile(frame) != 0) {
    _trace.Warning("%s::RecordAudioToFile() file recordingfailed", _owner);
  }
}

// The callback is removed before the recorder is stopped, so that stopping cannot call
// RecordFileEnded on this object, which may be in its destructor.
void FileRecording::DiscardRecorder() {
  _recording = false;
  if (!_recorder) return;
  _recorder->RegisterModuleFileCallback(nullptr);
  // The recorder is discarded either way, and traces a file it cannot finish.
  if (_recorder->IsRecording()) static_cast<void>(_recorder->StopRecording());
  _recorder.reset();
}

void FileRecording::RecordNotification(int32_t id, uint32_t durationMs) {
  _trace.Stream("%s::RecordNotification(id=%d, durationMs=%u)", _owner, id, durationMs);
}

// May come from within a write, so the recorder must not be destroyed here.
void FileRecording::RecordFileEnded(int32_t id) {
  _trace.Stream("%s::RecordFileEnded(id=%d)", _owner, id);
  _recording = false;
  _trace.StateInfo("%s", _texts.ended);
}

}  // namespace kavrel::engine
