/*
 * Translates between codec descriptions and AVI stream headers, and wraps the AVI file classes as
 * a media reader and writer. For reading, the stream headers are checked and turned into codecs
 * before the reader is handed out. For writing, the codecs are turned into stream headers, which
 * are declared before the file is created. The table of video codings serves both directions,
 * looked up by code when reading and by name when writing.
 */
#include "media_file/avi/avi_media.h"

#include <algorithm>

#include "media_file/avi/avi_file_reader.h"
#include "media_file/avi/avi_file_writer.h"
#include "platform/text.h"

namespace kavrel {
namespace {

struct VideoCoding {
  uint32_t code;
  std::string_view name;
  VideoCodecType type;
  // False for codings that can be read from a file but are refused for writing.
  bool recordable;
};

constexpr VideoCoding kVideoCodings[] = {
    {FourCc("I420"), "I420", kVideoCodecI420, true},
    {FourCc("VP80"), "VP8", kVideoCodecVP8, true},
    {FourCc("H263"), "H263", kVideoCodecH263, false},
    {FourCc("M4S2"), "MP4V-ES", kVideoCodecMPEG4, false},
};

// I420 has 8 bits of luma per pixel and two quarter-size chroma planes: 8 + 2 + 2.
constexpr uint16_t kI420BitsPerPixel = 12;

struct PictureSize {
  int64_t width = 0;
  int64_t height = 0;
};

/// The frame rectangle, or the stream format's size where a writer left the rectangle empty.
PictureSize SizeOf(const AviVideoStream& stream) {
  const AviStreamHeader& header = stream.header;
  if (header.frameRight == 0 && header.frameBottom == 0) {
    return {stream.format.width, stream.format.height};
  }
  return {header.frameRight, header.frameBottom};
}

// Each side must be 1 to 32767. The upper bound keeps it within the 16-bit frame rectangle and the
// codec's 16-bit fields.
bool IsPictureSize(const PictureSize& size) {
  return size.width > 0 && size.height > 0 && size.width <= INT16_MAX && size.height <= INT16_MAX;
}

// The upper bound is that of the codec's 8-bit rate: 300 would otherwise be cut to 44.
bool IsFrameRate(const AviStreamHeader& header) {
  return header.RatePerSecond() >= 1 && header.RatePerSecond() <= UINT8_MAX;
}

// The coding is looked up by the format's compression code, not by the stream header's handler.
// The three checks come first because the narrowing casts after them rely on the ranges they
// establish.
std::optional<VideoCodec> ToVideoCodec(const AviVideoStream& stream, const Tracer& trace) {
  const auto* coding =
      std::ranges::find(kVideoCodings, stream.format.compression, &VideoCoding::code);
  const PictureSize size = SizeOf(stream);
  if (coding == std::end(kVideoCodings)) {
    trace.Debug("ModuleFileUtility::InitAviReading() video coding %08x not supported",
                stream.format.compression);
    return std::nullopt;
  }
  if (!IsPictureSize(size)) {
    trace.Debug("ModuleFileUtility::InitAviReading() picture size %lldx%lld not supported",
                static_cast<long long>(size.width), static_cast<long long>(size.height));
    return std::nullopt;
  }
  if (!IsFrameRate(stream.header)) {
    trace.Debug("ModuleFileUtility::InitAviReading() frame rate %u/%u not supported",
                stream.header.rate, stream.header.scale);
    return std::nullopt;
  }

  VideoCodec codec;
  codec.type = coding->type;
  static_cast<void>(CopyText(codec.payloadName, coding->name));  // The name fits.
  codec.width = static_cast<uint16_t>(size.width);
  codec.height = static_cast<uint16_t>(size.height);
  codec.maxFrameRate = static_cast<uint8_t>(stream.header.RatePerSecond());
  if (codec.type == kVideoCodecMPEG4) {
    // Ties the two limits together, so configuration bytes within the stream's limit also fit the
    // codec's array.
    static_assert(AviVideoStream::kMaxConfigBytes <= Mpeg4Settings::kMaxConfigBytes);
    std::ranges::copy(stream.configBytes, codec.mpeg4.configBytes.begin());
    codec.mpeg4.configLength = static_cast<uint8_t>(stream.configBytes.size());
  }
  return codec;
}

std::optional<AviVideoStream> ToVideoStream(const VideoCodec& codec) {
  const auto* coding = std::ranges::find(kVideoCodings, codec.Name(), &VideoCoding::name);
  if (coding == std::end(kVideoCodings) || !coding->recordable) return std::nullopt;

  const uint32_t width = codec.width;
  const uint32_t height = codec.height;
  // For 352x288 the buffer size, 176 * 288 * 3, and the image size, 352 * 288 * 3 / 2, both come
  // to 152064 bytes, one whole I420 picture.
  const AviVideoStream stream{
      .header = {.type = FourCc("vids"),
                 .handler = coding->code,
                 .rate = codec.maxFrameRate,
                 .suggestedBufferSize = width / 2 * height * 3,
                 .frameRight = static_cast<int16_t>(width),
                 .frameBottom = static_cast<int16_t>(height)},
      .format = {.width = width,
                 .height = height,
                 .bitCount = kI420BitsPerPixel,
                 .compression = coding->code,
                 .imageSize = width * height * 3 / 2},
  };
  // Checking the finished stream catches a side that did not fit: a width of 40000 has become
  // -25536 in the 16-bit rectangle and is refused.
  if (!IsPictureSize(SizeOf(stream)) || !IsFrameRate(stream.header)) return std::nullopt;
  return stream;
}

// The suggested buffer holds 10 ms: at 8000 samples per second and 2 bytes per block that is 80 *
// 2 = 160 bytes.
AviAudioStream ToAudioStream(const WaveFormat& format) {
  return {.header = {.type = FourCc("auds"),
                     .rate = format.samplesPerSecond,
                     .suggestedBufferSize = format.samplesPerSecond / 100 * format.blockAlign,
                     .sampleSize = format.blockAlign},
          .format = format};
}

class AviReader final : public MediaReader {
 public:
  explicit AviReader(int32_t id) : MediaReader(id) {}

  int32_t Start(const char* fileName, bool videoOnly, bool loop) {
    const Tracer videoTrace(kTraceVideo);
    if (_video.Open(AviFileReader::StreamType::kVideo, fileName, loop) != 0) {
      return videoTrace.Fail("Unable to open AVI file (video)");
    }
    if (const auto& stream = _video.GetVideoStreamInfo())
      _videoCodec = ToVideoCodec(*stream, _trace);
    // Empty if the file has no video stream, or if ToVideoCodec refused it and traced the reason.
    if (!_videoCodec) return -1;
    if (videoOnly) return 0;

    // The second reader exists only from here on; after a video-only start ReadAudio finds none
    // and fails.
    if (_audio.emplace().Open(AviFileReader::StreamType::kAudio, fileName, loop) != 0) {
      return videoTrace.Fail("Unable to open AVI file (audio)");
    }
    const auto& stream = _audio->GetAudioStreamInfo();
    const auto codec = stream ? InitWavCodec(stream->format, _trace) : std::nullopt;
    if (!stream)
      return _trace.Fail(kTraceDebug, "ModuleFileUtility::InitAviReading() no audio stream");
    if (!codec) return -1;
    if (codec->channels < 1 || codec->channels > 2) {
      return _trace.Fail(kTraceDebug, "ModuleFileUtility::InitAviReading() %d audio channels",
                         codec->channels);
    }
    // Stored only after the channel check, so a refused file does not set the audio codec.
    _codec = *codec;
    return 0;
  }

  int32_t ReadAudio(std::span<uint8_t> out) override {
    _trace.Stream("ModuleFileUtility::ReadAviAudioData(buffer= %p, bufferSize= %zu)",
                  static_cast<void*>(out.data()), out.size());
    return _audio ? _audio->ReadAudio(out) : _trace.Fail("AVI file not opened.");
  }

  int32_t ReadVideo(std::span<uint8_t> out) override {
    _trace.Stream("ModuleFileUtility::ReadAviVideoData(buffer= %p, bufferSize= %zu)",
                  static_cast<void*>(out.data()), out.size());
    return _video.ReadVideo(out);
  }

  std::optional<VideoCodec> VideoCodecInst() const override {
    _trace.Stream("ModuleFileUtility::VideoCodecInst()");
    return _videoCodec;
  }

 private:
  AviFileReader _video;
  std::optional<AviFileReader> _audio;
  std::optional<VideoCodec> _videoCodec;
};

class AviWriter final : public MediaWriter {
 public:
  explicit AviWriter(int32_t id) : MediaWriter(id) {}

  // The streams must be declared before Create, which writes their headers and after which the
  // file writer refuses new ones. Create comes last, so an unsupported codec is refused before the
  // file is touched.
  int32_t Start(const char* fileName, const CodecInst& audioCodec, const VideoCodec& videoCodec,
                bool videoOnly) {
    const auto video = ToVideoStream(videoCodec);
    if (!video) return _trace.Fail("InitAviWriting() Codec not supported");
    if (_file.CreateVideoStream(*video) != 0) return -1;
    if (!videoOnly) {
      const auto format = WaveFormat::ForCodec(audioCodec, 1);
      const auto codec = format ? InitWavCodec(*format, _trace) : std::nullopt;
      if (!format || !codec) return -1;
      _codec = *codec;
      if (_file.CreateAudioStream(ToAudioStream(*format)) != 0) return -1;
    }
    return _file.Create(fileName);
  }

  bool WriteAudio(std::span<const uint8_t> frame) override {
    _trace.Stream("ModuleFileUtility::WriteAviAudioData(length= %zu)", frame.size());
    // The result counts the chunk header, so even an empty frame gives 8 and succeeds.
    return _file.WriteAudio(frame) > 0;
  }

  bool WriteVideo(std::span<const uint8_t> frame) override {
    _trace.Stream("ModuleFileUtility::WriteAviVideoData(length= %zu)", frame.size());
    return _file.WriteVideo(frame) > 0;
  }

  bool Finish() override {
    _trace.ModuleCall("ModuleFileUtility::CloseAviFile()");
    // Closing a file that is no longer open returns 0, so a repeated call succeeds.
    return _file.Close() == 0;
  }

  uint32_t SamplesIn(size_t frameBytes) const override {
    const auto& audio = _file.GetAudioStreamInfo();
    // Counts blocks, which span all channels: 160 bytes in blocks of 2 are 80 samples. Without an
    // audio stream the result is 0.
    return audio ? static_cast<uint32_t>(frameBytes / audio->format.blockAlign) : 0;
  }

 private:
  AviFileWriter _file;
};

}  // namespace

std::unique_ptr<MediaReader> InitAviReading(int32_t id, const char* fileNameUTF8, bool videoOnly,
                                            bool loop) {
  auto reader = std::make_unique<AviReader>(id);
  // Start can fail halfway, with the video open but no usable audio; the caller then gets null,
  // not a partial reader.
  return reader->Start(fileNameUTF8, videoOnly, loop) == 0 ? std::move(reader) : nullptr;
}

std::unique_ptr<MediaWriter> InitAviWriting(int32_t id, const char* fileNameUTF8,
                                            const CodecInst& audioCodec,
                                            const VideoCodec& videoCodec, bool videoOnly) {
  auto writer = std::make_unique<AviWriter>(id);
  // After a failed Start the file is not open, so the writer's destruction adds no index or
  // headers.
  return writer->Start(fileNameUTF8, audioCodec, videoCodec, videoOnly) == 0 ? std::move(writer)
                                                                             : nullptr;
}

}  // namespace kavrel
