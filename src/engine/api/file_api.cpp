#include "engine/api/file_conversion.h"
#include "engine/api/interfaces.h"
#include "engine/codec_names.h"
#include "media_file/media_file.h"

namespace kavrel::engine {
namespace {

constexpr Conversion kPcmToWav = {Pcm16kHzFormat, WavFormat};
constexpr Conversion kWavToPcm = {WavFormat, Pcm16kHzFormat};
constexpr Conversion kCompressedToPcm = {CompressedFormat, Pcm16kHzFormat};

class OrvFileImpl final : public Api<OrvFile> {
 public:
  explicit OrvFileImpl(SharedData& shared)
      : Api(shared, {"OrvFile", "OrvFileImpl::OrvFileImpl() - ctor",
                     "OrvFileImpl::~OrvFileImpl() - dtor"}) {}

  [[nodiscard]] int StartPlayingFileLocally(int channel, const char* fileNameUTF8, bool loop,
                                            FileFormat format, float volumeScaling,
                                            int startPointMs, int stopPointMs) override {
    const CallName call = TraceCall(
        "StartPlayingFileLocally(channel=%d, fileNameUTF8[]=%s, loop=%d, format=%d, "
        "volumeScaling=%5.3f, startPointMs=%d, stopPointMs=%d)",
        channel, Printable(fileNameUTF8), loop, format, volumeScaling, startPointMs, stopPointMs);
    return WithChannel(channel, call, [&](Channel& c) {
      return c.Playout().File().Start(
          {fileNameUTF8, format, loop, volumeScaling, startPointMs, stopPointMs});
    });
  }

  [[nodiscard]] int StartPlayingFileLocally(int channel, InStream* stream, FileFormat format,
                                            float volumeScaling, int startPointMs,
                                            int stopPointMs) override {
    const CallName call = TraceCall(
        "StartPlayingFileLocally(channel=%d, stream, format=%d, volumeScaling=%5.3f, "
        "startPointMs=%d, stopPointMs=%d)",
        channel, format, volumeScaling, startPointMs, stopPointMs);
    return WithChannel(channel, call, [&](Channel& c) {
      return c.Playout().File().Start(
          {stream, format, /*loop=*/false, volumeScaling, startPointMs, stopPointMs});
    });
  }

  [[nodiscard]] int StopPlayingFileLocally(int channel) override {
    const CallName call = TraceCall("StopPlayingFileLocally()");
    return WithChannel(channel, call, [&](Channel& c) { return c.Playout().File().Stop(); });
  }

  [[nodiscard]] int IsPlayingFileLocally(int channel) override {
    const CallName call = TraceCall("IsPlayingFileLocally(channel=%d)", channel);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Playout().File().IsPlaying() ? 1 : 0; });
  }

  [[nodiscard]] int ScaleLocalFilePlayout(int channel, float scale) override {
    const CallName call =
        TraceCall("ScaleLocalFilePlayout(channel=%d, scale=%5.3f)", channel, scale);
    return WithChannel(channel, call, [&](Channel& c) { return c.Playout().File().Scale(scale); });
  }

  [[nodiscard]] int StartPlayingFileAsMicrophone(int channel, const char* fileNameUTF8, bool loop,
                                                 bool mixWithMicrophone, FileFormat format,
                                                 float volumeScaling) override {
    const CallName call = TraceCall(
        "StartPlayingFileAsMicrophone(channel=%d, fileNameUTF8=%s, loop=%d, mixWithMicrophone=%d, "
        "format=%d, volumeScaling=%5.3f)",
        channel, Printable(fileNameUTF8), loop, mixWithMicrophone, format, volumeScaling);
    return PlayAsMicrophone(call, channel, {fileNameUTF8, format, loop, volumeScaling},
                            mixWithMicrophone);
  }

  [[nodiscard]] int StartPlayingFileAsMicrophone(int channel, InStream* stream,
                                                 bool mixWithMicrophone, FileFormat format,
                                                 float volumeScaling) override {
    const CallName call = TraceCall(
        "StartPlayingFileAsMicrophone(channel=%d, stream, mixWithMicrophone=%d, format=%d, "
        "volumeScaling=%5.3f)",
        channel, mixWithMicrophone, format, volumeScaling);
    return PlayAsMicrophone(call, channel, {stream, format, /*loop=*/false, volumeScaling},
                            mixWithMicrophone);
  }

  [[nodiscard]] int StopPlayingFileAsMicrophone(int channel) override {
    const CallName call = TraceCall("StopPlayingFileAsMicrophone(channel=%d)", channel);
    return WithSender(channel, call, [](auto& sender) { return sender.File().Stop(); });
  }

  [[nodiscard]] int IsPlayingFileAsMicrophone(int channel) override {
    const CallName call = TraceCall("IsPlayingFileAsMicrophone(channel=%d)", channel);
    return WithSender(channel, call,
                      [](auto& sender) { return sender.IsPlayingFileAsMicrophone() ? 1 : 0; });
  }

  [[nodiscard]] int ScaleFileAsMicrophonePlayout(int channel, float scale) override {
    const CallName call =
        TraceCall("ScaleFileAsMicrophonePlayout(channel=%d, scale=%5.3f)", channel, scale);
    return WithSender(channel, call, [&](auto& sender) { return sender.File().Scale(scale); });
  }

  [[nodiscard]] int StartRecordingPlayout(int channel, const char* fileNameUTF8,
                                          const CodecInst* compression, int maxSizeBytes) override {
    const CallName call = TraceCall(
        "StartRecordingPlayout(channel=%d, fileNameUTF8=%s, compression, maxSizeBytes=%d)", channel,
        Printable(fileNameUTF8), maxSizeBytes);
    return RecordPlayout(call, channel, fileNameUTF8, compression);
  }

  [[nodiscard]] int StartRecordingPlayout(int channel, OutStream* stream,
                                          const CodecInst* compression) override {
    const CallName call =
        TraceCall("StartRecordingPlayout(channel=%d, stream, compression)", channel);
    return RecordPlayout(call, channel, stream, compression);
  }

  [[nodiscard]] int StopRecordingPlayout(int channel) override {
    const CallName call = TraceCall("StopRecordingPlayout(channel=%d)", channel);
    return WithPlayer(channel, call, [](auto& player) { return player.Recording().Stop(); });
  }

  [[nodiscard]] int StartRecordingMicrophone(const char* fileNameUTF8, const CodecInst* compression,
                                             int maxSizeBytes) override {
    const CallName call =
        TraceCall("StartRecordingMicrophone(fileNameUTF8=%s, compression, maxSizeBytes=%d)",
                  Printable(fileNameUTF8), maxSizeBytes);
    return RecordMicrophone(call, fileNameUTF8, compression);
  }

  [[nodiscard]] int StartRecordingMicrophone(OutStream* stream,
                                             const CodecInst* compression) override {
    const CallName call = TraceCall("StartRecordingMicrophone(stream, compression)");
    return RecordMicrophone(call, stream, compression);
  }

  [[nodiscard]] int StopRecordingMicrophone() override {
    const CallName call = TraceCall("StopRecordingMicrophone()");
    return Exclusively([&] {
      const int file = _shared.transmitMixer.Recording().Stop();
      const int device = _shared.StopDeviceRecordingIfIdle(call.Text());
      return file == 0 && device == 0 ? 0 : -1;
    });
  }

  [[nodiscard]] int GetFileDuration(const char* fileNameUTF8, int& durationMs,
                                    FileFormat format) override {
    const CallName call =
        TraceCall("GetFileDuration(fileNameUTF8=%s, format=%d)", Printable(fileNameUTF8), format);
    const Owned<MediaFile, &DestroyMediaFile> file(CreateMediaFile(kNoTraceId));
    uint32_t duration = 0;
    if (!file || !fileNameUTF8 ||
        file->FileDurationMs(fileNameUTF8, duration, format, kConversionCodec.plfreq) != 0) {
      return Refuse(ORV_FILE_ERROR, call, "failed measure file duration");
    }
    durationMs = static_cast<int>(duration);
    return 0;
  }

  [[nodiscard]] int GetPlaybackPosition(int channel, int& positionMs) override {
    const CallName call = TraceCall("GetPlaybackPosition(channel=%d)", channel);
    return OnChannel(channel, call, [&](Channel& c) {
      return c.Playout().File().GetLocalPlayoutPosition(positionMs);
    });
  }

  [[nodiscard]] int ConvertPCMToWAV(const char* in, const char* out) override {
    return Convert(TraceCall("ConvertPCMToWAV(fileNameInUTF8=%s, fileNameOutUTF8=%s)",
                             Printable(in), Printable(out)),
                   kPcmToWav, in, out);
  }

  [[nodiscard]] int ConvertPCMToWAV(InStream* in, OutStream* out) override {
    return Convert(TraceCall("ConvertPCMToWAV(streamIn, streamOut)"), kPcmToWav, in, out);
  }

  [[nodiscard]] int ConvertWAVToPCM(const char* in, const char* out) override {
    return Convert(TraceCall("ConvertWAVToPCM(fileNameInUTF8=%s, fileNameOutUTF8=%s)",
                             Printable(in), Printable(out)),
                   kWavToPcm, in, out);
  }

  [[nodiscard]] int ConvertWAVToPCM(InStream* in, OutStream* out) override {
    return Convert(TraceCall("ConvertWAVToPCM(streamIn, streamOut)"), kWavToPcm, in, out);
  }

  [[nodiscard]] int ConvertPCMToCompressed(const char* in, const char* out,
                                           const CodecInst* compression) override {
    return Compress(TraceCall("ConvertPCMToCompressed(fileNameInUTF8=%s, fileNameOutUTF8=%s,  "
                              "compression)",
                              Printable(in), Printable(out)),
                    in, out, compression);
  }

  [[nodiscard]] int ConvertPCMToCompressed(InStream* in, OutStream* out,
                                           const CodecInst* compression) override {
    return Compress(TraceCall("ConvertPCMToCompressed(streamIn, streamOut, compression)"), in, out,
                    compression);
  }

  [[nodiscard]] int ConvertCompressedToPCM(const char* in, const char* out) override {
    return Convert(TraceCall("ConvertCompressedToPCM(fileNameInUTF8=%s, fileNameOutUTF8=%s)",
                             Printable(in), Printable(out)),
                   kCompressedToPcm, in, out);
  }

  [[nodiscard]] int ConvertCompressedToPCM(InStream* in, OutStream* out) override {
    return Convert(TraceCall("ConvertCompressedToPCM(file, file);"), kCompressedToPcm, in, out);
  }

 private:
  int PlayAsMicrophone(const CallName& call, int channel, const PlaybackRequest& request,
                       bool mixWithMicrophone) const {
    return WithSender(channel, call, [&](auto& sender) {
      if (sender.File().Start(request) != 0) {
        return _trace.Fail("StartPlayingFileAsMicrophone() failed to start playing %s",
                           std::holds_alternative<InStream*>(request.source) ? "stream" : "file");
      }
      sender.File().SetMixWithMicStatus(mixWithMicrophone);
      return 0;
    });
  }

  int RecordPlayout(const CallName& call, int channel, RecordingTarget target,
                    const CodecInst* compression) const {
    return WithPlayer(channel, call,
                      [&](auto& player) { return player.Recording().Start(target, compression); });
  }

  int RecordMicrophone(const CallName& call, RecordingTarget target,
                       const CodecInst* compression) const {
    return Exclusively([&] {
      FileRecording& recording = _shared.transmitMixer.Recording();
      if (recording.Start(target, compression) != 0)
        return _trace.Fail("StartRecordingMicrophone() failed to start recording");
      if (_shared.StartDeviceRecording(call.Text()) == 0) return 0;
      static_cast<void>(recording.Stop());  // The device's failure is the one reported.
      return -1;
    });
  }

  int Convert(const CallName& call, const Conversion& conversion, const char* in,
              const char* out) const {
    return ConvertFile(call.Text(), conversion, in, out, _trace, _statistics);
  }

  int Convert(const CallName& call, const Conversion& conversion, InStream* in,
              OutStream* out) const {
    if (!in || !out) return _trace.Fail("invalid stream handles");
    return ConvertFile(call.Text(), conversion, in, out, _trace, _statistics);
  }

  template <typename In, typename Out>
  int Compress(const CallName& call, In in, Out out, const CodecInst* compression) const {
    if (!compression) return Refuse(ORV_INVALID_ARGUMENT, call, "invalid compression");
    const CodecInst codec = WithTerminatedName(*compression);
    _trace.DebugInfo("  compression: plname=%s, plfreq=%d, pacsize=%d", codec.plname, codec.plfreq,
                     codec.pacsize);
    return Convert(call, {Pcm16kHzFormat, CompressedFormat, codec}, in, out);
  }
};

}  // namespace

ApiPtr<OrvFile> MakeFileApi(SharedData& shared) { return std::make_unique<OrvFileImpl>(shared); }

}  // namespace kavrel::engine
