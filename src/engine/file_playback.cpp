/*
 * Plays a file or stream into an audio path: API calls start, stop and scale a player, while the
 * audio thread pulls 10 ms blocks from it and adds them to a frame or puts them in its place.
 * Start builds a new player and raises _playing last, and the mixing calls test that flag before
 * they ask for a block. ReadBlock fills the object's own buffer under the lock, and the mixing
 * then runs outside it. A file that runs out drops _playing from inside a read but leaves the
 * player in place until the next Start or the destructor.
 */
#include "engine/file_playback.h"

#include <algorithm>

#include "engine/mixer/audio_frame_operations.h"

namespace kavrel::engine {

/// Each use words some of its messages in its own way.
struct FilePlayback::Wording {
  const char* owner;
  const char* how;  ///< Completes "StartPlayingFile" and "StopPlayingFile".
  const char* scaleCall;
  const char* nullStream;
  // Start picks the file or the stream text by the kind of source. The two differ only for
  // kChannelMicrophone, here and in the texts for a refused format.
  const char* fileIsPlaying;
  const char* streamIsPlaying;
  const char* fileFormatRefused;
  const char* streamFormatRefused;
  const char* scaleNotPlaying;
  const char* scaleRefused;
  const char* ended;
};

// The entries stand in the order of Use, whose value is the index: kEngineMicrophone is 2 and gets
// the TransmitMixer entry. A new use needs its entry at the matching place.
const FilePlayback::Wording& FilePlayback::WordingOf(Use use) {
  static constexpr Wording kWordings[] = {
      {"Channel", "Locally", "ScaleLocalFilePlayout",
       "StartPlayingFileLocally() NULL as input stream",
       "StartPlayingFileLocally() is already playing",
       "StartPlayingFileLocally() is already playing",
       "StartPlayingFileLocally() filePlayer format isnot correct",
       "StartPlayingFileLocally() filePlayer format isnot correct",
       "ScaleLocalFilePlayout() isnot playing", "SetAudioScaling() failed to scale the playout",
       "Channel::PlayFileEnded() => output file player module is shutdown"},
      {"Channel", "AsMicrophone", "ScaleFileAsMicrophonePlayout",
       "StartPlayingFileAsMicrophone NULL as input stream",
       "StartPlayingFileAsMicrophone() filePlayer is playing",
       "StartPlayingFileAsMicrophone() is playing",
       "StartPlayingFileAsMicrophone() filePlayer format isnot correct",
       "StartPlayingInputFile() filePlayer format isnot correct",
       "ScaleFileAsMicrophonePlayout() isnot playing", "SetAudioScaling() failed to scale playout",
       "Channel::PlayFileEnded() => input file player module is shutdown"},
      {"TransmitMixer", "AsMicrophone", "ScaleFileAsMicrophonePlayout",
       "StartPlayingFileAsMicrophone() NULL as input stream",
       "StartPlayingFileAsMicrophone() is already playing",
       "StartPlayingFileAsMicrophone() is already playing",
       "StartPlayingFileAsMicrophone() filePlayer format isnot correct",
       "StartPlayingFileAsMicrophone() filePlayer format isnot correct",
       "ScaleFileAsMicrophonePlayout() isnot playing file",
       "SetAudioScaling() failed to scale playout",
       "TransmitMixer::PlayFileEnded() =>file player module is shutdown"},
  };
  return kWordings[static_cast<size_t>(use)];
}

// A null file name gets as far as this and gives -1, which FilePlayback::Start reports as
// ORV_FILE_ERROR; a null stream has been turned away by Start before. The loop flag reaches the
// player only with a file name.
int32_t StartPlayer(FilePlayer& player, const PlaybackRequest& request) {
  constexpr uint32_t kNoNotification = 0;
  if (const auto* stream = std::get_if<InStream*>(&request.source)) {
    return player.StartPlayingFile(**stream, request.startMs, request.volumeScaling,
                                   kNoNotification, request.stopMs, nullptr);
  }
  const char* const fileName = std::get<const char*>(request.source);
  if (!fileName) return -1;
  return player.StartPlayingFile(fileName, request.loop, request.startMs, request.volumeScaling,
                                 kNoNotification, request.stopMs, nullptr);
}

FilePlayback::FilePlayback(Use use, int32_t playerId, const Tracer& trace, Statistics& statistics)
    : _use(use),
      _wording(WordingOf(use)),
      _playerId(playerId),
      _trace(trace),
      _statistics(statistics) {}

// DiscardPlayer takes no lock, so no other thread may still be using the object.
FilePlayback::~FilePlayback() { DiscardPlayer(); }

int FilePlayback::Start(const PlaybackRequest& request) {
  TraceStart(request);
  const auto* const stream = std::get_if<InStream*>(&request.source);
  if (stream && !*stream) return _statistics.Fail(ORV_FILE_ERROR, "%s", _wording.nullStream);

  const ScopedLock lock(*_lock);
  // A second start leaves the running playback as it is and drops the new request. For
  // kChannelPlayout that is an error with -1; both microphone uses get a warning and 0, so their
  // callers learn of it only through the last error.
  if (_playing) {
    const bool refused = _use == Use::kChannelPlayout;
    _statistics.SetLastError(ORV_ALREADY_PLAYING, refused ? kTraceError : kTraceWarning, "%s",
                             stream ? _wording.streamIsPlaying : _wording.fileIsPlaying);
    return refused ? -1 : 0;
  }

  // A player whose file has ended is still held here, with its callback registered, and has to go
  // before a new one takes its place.
  DiscardPlayer();
  _player.reset(CreateFilePlayer(_playerId, request.format));
  if (!_player) {
    return _statistics.Fail(ORV_INVALID_ARGUMENT, "%s",
                            stream ? _wording.streamFormatRefused : _wording.fileFormatRefused);
  }
  // A player that did not start is dropped at once, because GetLocalPlayoutPosition takes the mere
  // presence of a player as its cue to answer.
  if (StartPlayer(*_player, request) != 0) {
    DiscardPlayer();
    return _statistics.Fail(ORV_FILE_ERROR, "StartPlayingFile() failed to start file playout");
  }
  _player->RegisterModuleFileCallback(this);
  // Raised last, since the audio thread tests it without the lock and then expects a started
  // player.
  _playing = true;
  return 0;
}

int FilePlayback::Stop() {
  _trace.DebugInfo("%s::StopPlayingFile%s()", _wording.owner, _wording.how);
  const ScopedLock lock(*_lock);
  // A file that has run out counts as not playing, so stopping it afterwards is a warning and a
  // success.
  if (!_playing) {
    _statistics.Warn(ORV_INVALID_OPERATION, "StopPlayingFile%s() isnot playing", _wording.how);
    return 0;
  }
  // If the player refuses to stop, it is kept, so that Stop can be called again. The error code
  // depends on the use.
  if (_player->StopPlayingFile() != 0) {
    return _use == Use::kEngineMicrophone
               ? _statistics.Fail(ORV_STOP_PLAYOUT_FAILED,
                                  "StopPlayingFile() couldnot stop playing file")
               : _statistics.Fail(ORV_CANNOT_STOP, "StopPlayingFile() could not stop playing");
  }
  DiscardPlayer();
  return 0;
}

// The scale belongs to the current player. The next Start creates a new one, which begins with the
// volumeScaling of its request.
int FilePlayback::Scale(float scale) {
  _trace.DebugInfo("%s::%s(scale=%5.3f)", _wording.owner, _wording.scaleCall, scale);
  const ScopedLock lock(*_lock);
  if (!_playing) {
    return _statistics.Fail(ORV_INVALID_OPERATION, "%s", _wording.scaleNotPlaying);
  }
  if (_player->SetAudioScaling(scale) != 0) {
    return _statistics.Fail(ORV_FILE_SETTING_ERROR, "%s", _wording.scaleRefused);
  }
  return 0;
}

int FilePlayback::GetLocalPlayoutPosition(int& positionMs) {
  _trace.DebugInfo("%s::GetLocalPlayoutPosition(position=?)", _wording.owner);
  const ScopedLock lock(*_lock);
  // Tests the player, not _playing, so the position can still be asked for after the file has
  // ended, up to the next Start. The caller's positionMs is written only on success.
  if (!_player) {
    return _statistics.Fail(ORV_INVALID_OPERATION,
                            "GetLocalPlayoutPosition() filePlayer instance doesnot exist");
  }
  uint32_t position = 0;
  if (_player->GetPlayoutPosition(position) != 0) {
    return _statistics.Fail(ORV_FILE_ERROR, "GetLocalPlayoutPosition() failed");
  }
  positionMs = static_cast<int>(position);
  return 0;
}

int32_t FilePlayback::Frequency() const {
  // This test spares the lock while nothing plays. It is repeated under the lock because Stop may
  // have discarded the player in between.
  if (!_playing) return 0;
  const ScopedLock lock(*_lock);
  return _playing ? _player->Frequency() : 0;
}

void FilePlayback::MixOrReplaceAudioWithFile(AudioFrame& microphone) {
  if (!_playing) return;
  // Should Stop get in after the test above, ReadBlock finds no player and returns nothing, which
  // ends in the first warning and an untouched frame.
  const auto block = ReadBlock(microphone._frequencyInHz);
  if (!block) {
    _trace.Warning("%s::MixOrReplaceAudioWithFile() file mixing failed", _wording.owner);
  } else if (block->empty()) {
    _trace.Warning("%s::MixOrReplaceAudioWithFile() file is ended", _wording.owner);
  } else if (_mixFileWithMic) {
    MixWithSat(microphone.Samples(), *block);
  } else {
    // A file's last block may be short, but the encoder takes only whole ones.
    const std::span<int16_t> samples = microphone.Samples();
    // Silence goes in first, so a last block of 100 samples in a frame of 160 leaves 60 zeros at
    // the end and nothing of the microphone.
    std::ranges::fill(samples, int16_t{0});
    std::copy_n(block->begin(), std::min(block->size(), samples.size()), samples.begin());
    // Both values described the microphone signal that has just been overwritten.
    microphone._vadActivity = kVadUnknown;
    microphone._energy = AudioFrame::kEnergyUnset;
  }
}

// The block must match the frame's samples per channel exactly, because AddToEveryChannel reads
// one mono sample for each. A short last block, say 100 against 160, is therefore left out with a
// warning, and so is the empty one that marks the end of the file.
void FilePlayback::MixAudioWithFile(AudioFrame& playout) {
  if (!_playing) return;
  const auto block = ReadBlock(playout._frequencyInHz);
  if (!block) {
    _trace.Warning("%s::MixAudioWithFile() file mixing failed", _wording.owner);
  } else if (block->size() != playout._payloadDataLengthInSamples) {
    _trace.Warning("%s::MixAudioWithFile() _payloadDataLengthInSamples(%d) != fileSamples(%zu)",
                   _wording.owner, playout._payloadDataLengthInSamples, block->size());
  } else {
    AudioFrameOperations::AddToEveryChannel(*block, playout);
  }
}

// Start calls this before it checks anything, so refused requests are traced too, and the file
// name may still be null here.
void FilePlayback::TraceStart(const PlaybackRequest& request) const {
  if (const auto* fileName = std::get_if<const char*>(&request.source)) {
    // The capture mixer's text has no blank after the name.
    _trace.DebugInfo(_use == Use::kEngineMicrophone
                         ? "%s::StartPlayingFile%s(fileNameUTF8[]=%s,loop=%d, format=%d, "
                           "volumeScaling=%5.3f, startPosition=%d, stopPosition=%d)"
                         : "%s::StartPlayingFile%s(fileNameUTF8[]=%s, loop=%d, format=%d, "
                           "volumeScaling=%5.3f, startPosition=%d, stopPosition=%d)",
                     _wording.owner, _wording.how, Printable(*fileName), request.loop,
                     request.format, request.volumeScaling, request.startMs, request.stopMs);
  } else {
    _trace.DebugInfo(
        "%s::StartPlayingFile%s(format=%d, volumeScaling=%5.3f, startPosition=%d, stopPosition=%d)",
        _wording.owner, _wording.how, request.format, request.volumeScaling, request.startMs,
        request.stopMs);
  }
}

// The order matters: _playing drops first so that the audio thread stops asking, and the callback
// is removed before the player is stopped, so that stopping cannot report back into this object.
// Start and Stop call it under the lock.
void FilePlayback::DiscardPlayer() {
  _playing = false;
  if (!_player) return;
  _player->RegisterModuleFileCallback(nullptr);
  // The player is discarded either way.
  if (_player->IsPlayingFile()) static_cast<void>(_player->StopPlayingFile());
  _player.reset();
}

// The lock keeps Stop from destroying the player during the read. It is released before the
// samples are used, which works because only the audio thread touches _block. The player must not
// deliver more than kFileBlockCapacity samples.
std::optional<std::span<const int16_t>> FilePlayback::ReadBlock(int32_t frequencyHz) {
  const ScopedLock lock(*_lock);
  int32_t length = 0;
  if (!_player || _player->Get10msAudioFromFile(_block.data(), length, frequencyHz) != 0) {
    return std::nullopt;
  }
  return std::span<const int16_t>(_block).first(length);
}

void FilePlayback::PlayNotification(int32_t id, uint32_t durationMs) {
  _trace.Stream("%s::PlayNotification(id=%d, durationMs=%u)", _wording.owner, id, durationMs);
}

// Runs within ReadBlock's call to the player, with the lock held. Discarding the player here would
// destroy an object whose method is still running, so only the flag drops.
void FilePlayback::PlayFileEnded(int32_t id) {
  _trace.Stream("%s::PlayFileEnded(id=%d)", _wording.owner, id);
  _playing = false;
  _trace.StateInfo("%s", _wording.ended);
}

}  // namespace kavrel::engine
