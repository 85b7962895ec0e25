#include "engine/api/file_conversion.h"
#include "engine/api/interfaces.h"
#include "engine/codec_names.h"
#include "media_file/media_file.h"

namespace kavrel::engine {
namespace {

constexpr Conversion kPcmToWav = {"ConvertPCMToWAV", Pcm16kHzFormat, WavFormat};
constexpr Conversion kWavToPcm = {"ConvertWAVToPCM", WavFormat, Pcm16kHzFormat};
constexpr Conversion kCompressedToPcm = {"ConvertCompressedToPCM", CompressedFormat,
                                         Pcm16kHzFormat};

class OrvFileImpl final : public Api<OrvFile> {
 public:
  explicit OrvFileImpl(SharedData& shared) : Api(shared, "OrvFile") {}

  int StartPlayingFileLocally(int channel, const char* fileNameUTF8, bool loop, FileFormat format,
                              float volumeScaling, int startPointMs, int stopPointMs) override {
    _trace.ApiCall(
        "StartPlayingFileLocally(channel=%d, fileNameUTF8[]=%s, loop=%d, format=%d, "
        "volumeScaling=%5.3f, startPointMs=%d, stopPointMs=%d)",
        channel, Printable(fileNameUTF8), loop, format, volumeScaling, startPointMs, stopPointMs);
    return WithChannel(channel, "StartPlayingFileLocally", [&](Channel& c) {
      return c.Playout().File().Start(
          {fileNameUTF8, format, loop, volumeScaling, startPointMs, stopPointMs});
    });
  }

  int StartPlayingFileLocally(int channel, InStream* stream, FileFormat format, float volumeScaling,
                              int startPointMs, int stopPointMs) override {
    _trace.ApiCall(
        "StartPlayingFileLocally(channel=%d, stream, format=%d, volumeScaling=%5.3f, "
        "startPointMs=%d, stopPointMs=%d)",
        channel, format, volumeScaling, startPointMs, stopPointMs);
    return WithChannel(channel, "StartPlayingFileLocally", [&](Channel& c) {
      return c.Playout().File().Start(
          {stream, format, /*loop=*/false, volumeScaling, startPointMs, stopPointMs});
    });
  }

  int StopPlayingFileLocally(int channel) override {
    _trace.ApiCall("StopPlayingFileLocally()");
    return WithChannel(channel, "StopPlayingFileLocally",
                       [&](Channel& c) { return c.Playout().File().Stop(); });
  }

  int IsPlayingFileLocally(int channel) override {
    _trace.ApiCall("IsPlayingFileLocally(channel=%d)", channel);
    return WithChannel(channel, "IsPlayingFileLocally",
                       [&](Channel& c) { return c.Playout().File().IsPlaying() ? 1 : 0; });
  }

  int ScaleLocalFilePlayout(int channel, float scale) override {
    _trace.ApiCall("ScaleLocalFilePlayout(channel=%d, scale=%5.3f)", channel, scale);
    return WithChannel(channel, "ScaleLocalFilePlayout",
                       [&](Channel& c) { return c.Playout().File().Scale(scale); });
  }

  int StartPlayingFileAsMicrophone(int channel, const char* fileNameUTF8, bool loop,
                                   bool mixWithMicrophone, FileFormat format,
                                   float volumeScaling) override {
    _trace.ApiCall(
        "StartPlayingFileAsMicrophone(channel=%d, fileNameUTF8=%s, loop=%d, mixWithMicrophone=%d, "
        "format=%d, volumeScaling=%5.3f)",
        channel, Printable(fileNameUTF8), loop, mixWithMicrophone, format, volumeScaling);
    return PlayAsMicrophone(channel, {fileNameUTF8, format, loop, volumeScaling},
                            mixWithMicrophone);
  }

  int StartPlayingFileAsMicrophone(int channel, InStream* stream, bool mixWithMicrophone,
                                   FileFormat format, float volumeScaling) override {
    _trace.ApiCall(
        "StartPlayingFileAsMicrophone(channel=%d, stream, mixWithMicrophone=%d, format=%d, "
        "volumeScaling=%5.3f)",
        channel, mixWithMicrophone, format, volumeScaling);
    return PlayAsMicrophone(channel, {stream, format, /*loop=*/false, volumeScaling},
                            mixWithMicrophone);
  }

  int StopPlayingFileAsMicrophone(int channel) override {
    _trace.ApiCall("StopPlayingFileAsMicrophone(channel=%d)", channel);
    return WithSender(channel, "StopPlayingFileAsMicrophone",
                      [](auto& sender) { return sender.File().Stop(); });
  }

  int IsPlayingFileAsMicrophone(int channel) override {
    _trace.ApiCall("IsPlayingFileAsMicrophone(channel=%d)", channel);
    return WithSender(channel, "IsPlayingFileAsMicrophone",
                      [](auto& sender) { return sender.File().IsPlaying() ? 1 : 0; });
  }

  int ScaleFileAsMicrophonePlayout(int channel, float scale) override {
    _trace.ApiCall("ScaleFileAsMicrophonePlayout(channel=%d, scale=%5.3f)", channel, scale);
    return WithSender(channel, "ScaleFileAsMicrophonePlayout",
                      [&](auto& sender) { return sender.File().Scale(scale); });
  }

  int StartRecordingPlayout(int channel, const char* fileNameUTF8, const CodecInst* compression,
                            int maxSizeBytes) override {
    _trace.ApiCall(
        "StartRecordingPlayout(channel=%d, fileNameUTF8=%s, compression, maxSizeBytes=%d)", channel,
        Printable(fileNameUTF8), maxSizeBytes);
    return RecordPlayout(channel, fileNameUTF8, compression);
  }

  int StartRecordingPlayout(int channel, OutStream* stream, const CodecInst* compression) override {
    _trace.ApiCall("StartRecordingPlayout(channel=%d, stream, compression)", channel);
    return RecordPlayout(channel, stream, compression);
  }

  int StopRecordingPlayout(int channel) override {
    _trace.ApiCall("StopRecordingPlayout(channel=%d)", channel);
    return WithPlayer(channel, "StopRecordingPlayout",
                      [](auto& player) { return player.Recording().Stop(); });
  }

  int StartRecordingMicrophone(const char* fileNameUTF8, const CodecInst* compression,
                               int maxSizeBytes) override {
    _trace.ApiCall("StartRecordingMicrophone(fileNameUTF8=%s, compression, maxSizeBytes=%d)",
                   Printable(fileNameUTF8), maxSizeBytes);
    return RecordMicrophone(fileNameUTF8, compression);
  }

  int StartRecordingMicrophone(OutStream* stream, const CodecInst* compression) override {
    _trace.ApiCall("StartRecordingMicrophone(stream, compression)");
    return RecordMicrophone(stream, compression);
  }

  int StopRecordingMicrophone() override {
    _trace.ApiCall("StopRecordingMicrophone()");
    return Exclusively([&] {
      const int file = _shared.transmitMixer.Recording().Stop();
      const int device = _shared.StopDeviceRecordingIfIdle("StopRecordingMicrophone");
      return file == 0 && device == 0 ? 0 : -1;
    });
  }

  int GetFileDuration(const char* fileNameUTF8, int& durationMs, FileFormat format) override {
    _trace.ApiCall("GetFileDuration(fileNameUTF8=%s, format=%d)", Printable(fileNameUTF8), format);
    const Owned<MediaFile, &DestroyMediaFile> file(CreateMediaFile(kNoTraceId));
    uint32_t duration = 0;
    if (!file || !fileNameUTF8 ||
        file->FileDurationMs(fileNameUTF8, duration, format, kConversionCodec.plfreq) != 0) {
      return Refuse(ORV_FILE_ERROR, "GetFileDuration", "failed measure file duration");
    }
    durationMs = static_cast<int>(duration);
    return 0;
  }

  int GetPlaybackPosition(int channel, int& positionMs) override {
    _trace.ApiCall("GetPlaybackPosition(channel=%d)", channel);
    return OnChannel(channel, "GetPlaybackPosition", [&](Channel& c) {
      return c.Playout().File().GetLocalPlayoutPosition(positionMs);
    });
  }

  int ConvertPCMToWAV(const char* in, const char* out) override {
    return Convert(kPcmToWav, in, out);
  }
  int ConvertPCMToWAV(InStream* in, OutStream* out) override { return Convert(kPcmToWav, in, out); }
  int ConvertWAVToPCM(const char* in, const char* out) override {
    return Convert(kWavToPcm, in, out);
  }
  int ConvertWAVToPCM(InStream* in, OutStream* out) override { return Convert(kWavToPcm, in, out); }
  int ConvertPCMToCompressed(const char* in, const char* out,
                             const CodecInst* compression) override {
    return Compress(in, out, compression);
  }
  int ConvertPCMToCompressed(InStream* in, OutStream* out, const CodecInst* compression) override {
    return Compress(in, out, compression);
  }
  int ConvertCompressedToPCM(const char* in, const char* out) override {
    return Convert(kCompressedToPcm, in, out);
  }
  int ConvertCompressedToPCM(InStream* in, OutStream* out) override {
    return Convert(kCompressedToPcm, in, out);
  }

 private:
  int PlayAsMicrophone(int channel, const PlaybackRequest& request, bool mixWithMicrophone) const {
    return WithSender(channel, "StartPlayingFileAsMicrophone", [&](auto& sender) {
      if (sender.File().Start(request) != 0) {
        return _trace.Fail("StartPlayingFileAsMicrophone() failed to start playing %s",
                           std::holds_alternative<InStream*>(request.source) ? "stream" : "file");
      }
      sender.File().SetMixWithMicStatus(mixWithMicrophone);
      return 0;
    });
  }

  int RecordPlayout(int channel, RecordingTarget target, const CodecInst* compression) const {
    return WithPlayer(channel, "StartRecordingPlayout",
                      [&](auto& player) { return player.Recording().Start(target, compression); });
  }

  int RecordMicrophone(RecordingTarget target, const CodecInst* compression) const {
    return Exclusively([&] {
      FileRecording& recording = _shared.transmitMixer.Recording();
      if (recording.Start(target, compression) != 0)
        return _trace.Fail("StartRecordingMicrophone() failed to start recording");
      if (_shared.StartDeviceRecording("StartRecordingMicrophone") == 0) return 0;
      static_cast<void>(recording.Stop());  // The device's failure is the one reported.
      return -1;
    });
  }

  int Convert(const Conversion& conversion, const char* in, const char* out) const {
    _trace.ApiCall("%s(fileNameInUTF8=%s, fileNameOutUTF8=%s)", conversion.name, Printable(in),
                   Printable(out));
    return ConvertFile(conversion, in, out, _trace, _statistics);
  }

  int Convert(const Conversion& conversion, InStream* in, OutStream* out) const {
    _trace.ApiCall("%s(streamIn, streamOut)", conversion.name);
    if (!in || !out) return _trace.Fail("invalid stream handles");
    return ConvertFile(conversion, in, out, _trace, _statistics);
  }

  template <typename In, typename Out>
  int Compress(In in, Out out, const CodecInst* compression) const {
    constexpr const char* kCall = "ConvertPCMToCompressed";
    if (!compression) return Refuse(ORV_INVALID_ARGUMENT, kCall, "invalid compression");
    const CodecInst codec = WithTerminatedName(*compression);
    _trace.DebugInfo("  compression: plname=%s, plfreq=%d, pacsize=%d", codec.plname, codec.plfreq,
                     codec.pacsize);
    return Convert({kCall, Pcm16kHzFormat, CompressedFormat, codec}, in, out);
  }
};

}  // namespace

ApiPtr<OrvFile> MakeFileApi(SharedData& shared) { return std::make_unique<OrvFileImpl>(shared); }

}  // namespace kavrel::engine
