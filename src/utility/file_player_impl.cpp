/*
 * Opens a media file or stream, works out how its audio is coded, and then converts it block by
 * block into PCM for the caller. Both starts end in FinishStart, which fills `_codec` and picks
 * `_coding`; these two steer the later reads. A read draws bytes through `_backlog`, decodes them
 * with `_decoder` or unpacks them directly, then resamples and scales. A `_codec.plfreq` of 0
 * marks the player as idle, so a start must succeed before audio can be read.
 */
#include "utility/file_player_impl.h"

#include <algorithm>
#include <optional>

#include "media_file/file_codec.h"
#include "platform/text.h"
#include "platform/wrapping.h"

namespace kavrel {
namespace {

constexpr int32_t kG711RateHz = 8000;

// Describes 16-bit mono PCM. The packet is 10 ms of samples capped at 160: 8000 Hz gives 80, 16000
// Hz gives 160, and 32000 Hz gives 160 rather than 320.
CodecInst RawPcmCodec(int32_t rateHz) {
  CodecInst codec{.pltype = 93,
                  .plfreq = rateHz,
                  .pacsize = std::min(rateHz / 100, 160),
                  .channels = 1,
                  .rate = rateHz * 16};
  static_cast<void>(CopyText(codec.plname, "L16"));  // The name fits.
  return codec;
}

}  // namespace

// Raw PCM formats get a codec made here, pre-encoded ones take the caller's, and the rest pass
// null and ignore `codecInst`. Codec() points into this object, which must outlive the call that
// receives it.
struct FilePlayerImpl::StartArguments {
  StartArguments(FileFormat format, const CodecInst* callersCodec, uint32_t start, uint32_t stop)
      : startMs(start), stopMs(stop) {
    switch (format) {
      case Pcm8kHzFormat: codec = RawPcmCodec(8000); break;
      case Pcm16kHzFormat: codec = RawPcmCodec(16000); break;
      case Pcm32kHzFormat: codec = RawPcmCodec(32000); break;
      case PreEncodedFormat:
        if (callersCodec) codec = *callersCodec;
        startMs = stopMs = 0;
        break;
      default: break;
    }
  }

  const CodecInst* Codec() const { return codec ? &*codec : nullptr; }

  std::optional<CodecInst> codec;
  uint32_t startMs;
  uint32_t stopMs;
};

int32_t FilePlayerImpl::Backlog::ReadFrom(MediaFile& file) {
  // The unread bytes move to the front so that the new ones follow without a gap. With nothing
  // taken yet the copy is skipped, as std::copy may not start writing inside its own source range.
  if (_begin > 0) std::copy(_bytes.begin() + _begin, _bytes.begin() + _end, _bytes.begin());
  _end = Size();
  _begin = 0;
  auto length = static_cast<uint32_t>(std::min(kMaxFrameBytes, _bytes.size() - _end));
  if (file.PlayoutAudioData(reinterpret_cast<int8_t*>(_bytes.data() + _end), length) != 0)
    return -1;
  _end += length;
  return static_cast<int32_t>(length);
}

// Gives a view into `_bytes`, not a copy, so it must be used up before the next ReadFrom moves the
// bytes. It is shorter than `count` when less is left.
std::span<const uint8_t> FilePlayerImpl::Backlog::Take(size_t count) {
  const auto taken = std::span(_bytes).subspan(_begin, std::min(count, Size()));
  _begin += taken.size();
  return taken;
}

FilePlayerImpl::FilePlayerImpl(uint32_t instanceId, FileFormat format)
    : _format(format),
      _mediaFile(CreateMediaFile(static_cast<int32_t>(instanceId))),
      _trace(kTraceVoice, static_cast<int32_t>(instanceId)),
      _decoder(instanceId) {}

int32_t FilePlayerImpl::StartPlayingFile(const char* fileName, bool loop, uint32_t startPosition,
                                         float volumeScaling, uint32_t notification,
                                         uint32_t stopPosition, const CodecInst* codecInst) {
  const StartArguments start(_format, codecInst, startPosition, stopPosition);
  if (_mediaFile->StartPlayingAudioFile(fileName, notification, loop, _format, start.Codec(),
                                        start.startMs, start.stopMs) == 0) {
    return FinishStart(volumeScaling);
  }
  const char* name = fileName ? fileName : "NULL";
  if (_format == PreEncodedFormat) {
    return _trace.Fail(
        "FilePlayerImpl::StartPlayingPreEncodedFile() failed to initialize pre-encoded file %s "
        "playout.",
        name);
  }
  return _trace.Fail("FilePlayerImpl::StartPlayingFile() failed to initialize file %s playout.",
                     name);
}

int32_t FilePlayerImpl::StartPlayingFile(InStream& sourceStream, uint32_t startPosition,
                                         float volumeScaling, uint32_t notification,
                                         uint32_t stopPosition, const CodecInst* codecInst) {
  const StartArguments start(_format, codecInst, startPosition, stopPosition);
  if (_mediaFile->StartPlayingAudioStream(sourceStream, notification, _format, start.Codec(),
                                          start.startMs, start.stopMs) != 0) {
    return _trace.Fail("FilePlayerImpl::StartPlayingFile() failed to initialize stream playout.");
  }
  return FinishStart(volumeScaling);
}

// The media file is already open here, so a decoder that cannot be set up has to stop it again.
int32_t FilePlayerImpl::FinishStart(float volumeScaling) {
  static_cast<void>(SetAudioScaling(volumeScaling));  // A factor refused leaves the previous one.
  if (SetUpAudioDecoder() == 0) return 0;
  static_cast<void>(StopPlayingFile());  // The decoder's failure is the one reported.
  return -1;
}

int32_t FilePlayerImpl::SetUpAudioDecoder() {
  if (_mediaFile->codec_info(_codec) != 0) {
    return _trace.Fail(
        "FilePlayerImpl::StartPlayingFile() failed to retrieve Codec info of file data.");
  }
  _backlog.Clear();
  _blocksSinceFrame = 0;
  _resampler = {};
  _decodedMs = 0;

  if (_format == PreEncodedFormat || _format == CompressedFormat) {
    _coding = Coding::kPackets;
  } else if (IsL16(_codec)) {
    // Bits per second over samples per second gives the sample width: 64000 / 8000 is 8 bits,
    // 128000 / 8000 is 16.
    _coding = _codec.rate / _codec.plfreq == 8 ? Coding::kLinear8 : Coding::kLinear16;
  } else {
    _coding = _codec.plfreq == kG711RateHz ? Coding::kG711 : Coding::kWidebandG711;
  }
  if (_coding != Coding::kPackets && _coding != Coding::kG711) return 0;

  CodecInst mono = _codec;
  mono.channels = 1;  // the media file has already mixed a stereo file down
  // Below 100 Hz, plfreq / 100 would be 0, and DecodePacket divides by it.
  if (_codec.plfreq < 100 || _decoder.SetDecodeCodec(mono) != 0) {
    return _trace.Fail("FilePlayerImpl::StartPlayingFile() codec %.32s not supported",
                       _codec.plname);
  }
  return 0;
}

int32_t FilePlayerImpl::Get10msAudioFromFile(int16_t* outBuffer, int32_t& lengthInSamples,
                                             int32_t frequencyInHz) {
  if (_codec.plfreq == 0) {
    return _trace.Fail(kTraceWarning,
                       "FilePlayerImpl::Get10msAudioFromFile() playing not started! codecFreq = "
                       "%d, wantedFreq = %d",
                       _codec.plfreq, frequencyInHz);
  }
  if (!outBuffer || frequencyInHz <= 0) return -1;

  AudioFrame frame;
  if ((_coding == Coding::kPackets ? DecodePacket(frame, frequencyInHz)
                                   : DecodeSamples(frame, frequencyInHz)) != 0)
    return -1;
  // Success without samples is how the end of the data shows; `_decodedMs` does not advance.
  if (frame.Samples().empty()) {
    lengthInSamples = 0;
    return 0;
  }

  const std::span<int16_t> out(outBuffer, static_cast<size_t>(frequencyInHz / 100));
  lengthInSamples = Resample(frame, out, frequencyInHz);
  // Read once, so the whole block gets the same factor. At 2.0 a sample of 20000 becomes 40000 and
  // saturates at 32767.
  if (const float scaling = _scaling; scaling != 1) {
    for (int16_t& sample : out.first(static_cast<size_t>(lengthInSamples))) {
      sample = SaturateTo<int16_t>(scaling * static_cast<float>(sample));
    }
  }
  _decodedMs += 10;
  return 0;
}

// A packet can last several blocks but is read once; in the other calls the decoder gets an empty
// payload and only plays out. With 480 samples at 16000 Hz, blocksPerFrame is 480 / 160 = 3, so
// calls 3, 6 and 9 read.
int32_t FilePlayerImpl::DecodePacket(AudioFrame& frame, int32_t frequencyInHz) {
  const int32_t blocksPerFrame = _codec.pacsize / (_codec.plfreq / 100);
  if (++_blocksSinceFrame >= blocksPerFrame) {
    _blocksSinceFrame = 0;
    if (_backlog.ReadFrom(*_mediaFile) < 0) return -1;
  }
  return _decoder.Decode(frame, frequencyInHz, _backlog.Take(_backlog.Size()));
}

int32_t FilePlayerImpl::DecodeSamples(AudioFrame& frame, int32_t frequencyInHz) {
  const size_t bytesPerSample = _coding == Coding::kLinear16 ? 2 : 1;
  // At 16000 Hz and 16 bits a block is 160 * 2 = 320 bytes. Bytes read beyond the block wait in
  // the backlog for the next call.
  const size_t blockBytes = static_cast<size_t>(_codec.plfreq / 100) * bytesPerSample;
  while (_backlog.Size() < blockBytes) {
    const int32_t read = _backlog.ReadFrom(*_mediaFile);
    if (read < 0) return -1;
    // In every format but AVI, only the last frame can be short.
    if (read == 0 || _format != AviFormat) break;
  }

  ByteReader block(_backlog.Take(blockBytes));
  if (_coding == Coding::kG711) return _decoder.Decode(frame, frequencyInHz, block.Rest());
  frame._frequencyInHz = _codec.plfreq;
  // The length must be set before Samples() is walked, which takes its extent from it. The
  // division drops an odd last byte: 5 bytes of 16-bit sound give 2 samples.
  frame._payloadDataLengthInSamples = static_cast<uint16_t>(block.Remaining() / bytesPerSample);
  for (int16_t& sample : frame.Samples()) sample = NextSample(block);
  return 0;
}

int16_t FilePlayerImpl::NextSample(ByteReader& bytes) const {
  switch (_coding) {
    case Coding::kLinear16: return static_cast<int16_t>(bytes.U16Le());
    // 8-bit samples are unsigned with silence at 128, so 0 becomes -32768 and 255 becomes 32512.
    case Coding::kLinear8: return static_cast<int16_t>((bytes.U8() - 128) * 256);
    // Only kWidebandG711 arrives here, since DecodeSamples hands kG711 to the decoder. Payload
    // type 0 is PCMU; other types are expanded as PCMA.
    default:
      return ExpandG711(_codec.pltype == 0 ? FileCodecKind::kPcmu : FileCodecKind::kPcma,
                        bytes.U8());
  }
}

int32_t FilePlayerImpl::Resample(const AudioFrame& frame, std::span<int16_t> out,
                                 int32_t frequencyInHz) {
  const auto capacity = static_cast<int>(out.size());
  int length = 0;
  if (_resampler.ResetIfNeeded(frame._frequencyInHz, frequencyInHz, kResamplerMono) == 0 &&
      _resampler.Push(frame._payloadData, frame._payloadDataLengthInSamples, out.data(), capacity,
                      length) == 0) {
    return length;
  }
  // Silence rather than a failure keeps the caller's mixer running.
  _trace.Warning("FilePlayerImpl::Get10msAudioFromFile() unexpected codec");
  std::ranges::fill(out, int16_t{0});
  return capacity;
}

int32_t FilePlayerImpl::StopPlayingFile() {
  // Done first and whatever StopPlaying returns, so that later reads are refused as not started.
  ForgetAudioCodec();
  return _mediaFile->StopPlaying();
}

int32_t FilePlayerImpl::RegisterModuleFileCallback(FileCallback* callback) {
  return _mediaFile->SetModuleFileCallback(callback);
}

bool FilePlayerImpl::IsPlayingFile() const { return _mediaFile->IsPlaying(); }

int32_t FilePlayerImpl::GetPlayoutPosition(uint32_t& durationMs) {
  return _mediaFile->PlayoutPositionMS(durationMs);
}

int32_t FilePlayerImpl::AudioCodec(CodecInst& audioCodec) const {
  audioCodec = _codec;
  return 0;
}

int32_t FilePlayerImpl::Frequency() const {
  switch (_codec.plfreq) {
    case 0: return -1;
    case 11000: return 16000;
    case 22000:
    case 44000:
    case 48000: return 32000;
    default: return _codec.plfreq;
  }
}

int32_t FilePlayerImpl::SetAudioScaling(float scaleFactor) {
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
  if (!(scaleFactor >= 0 && scaleFactor <= 2)) {
    return _trace.Fail(kTraceWarning, "FilePlayerImpl::SetAudioScaling() not allowed scale factor");
  }
  _scaling = scaleFactor;
  return 0;
}

}  // namespace kavrel
