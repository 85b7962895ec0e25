/*
 * Turns audio frames into the bytes of a media file. A start opens the file first and then sets up
 * the codec, which closes the file again if the encoder refuses. A frame passes from
 * RecordAudioToFile, which matches its channel count to the file, through Record, which encodes or
 * resamples it, to the virtual WriteEncodedAudioData. The calls share _codec, whose rate of 0
 * makes RecordAudioToFile refuse frames.
 */
#include "utility/file_recorder_impl.h"

#include <array>
#include <utility>

#include "media_file/file_codec.h"
#include "platform/tick_counter.h"

namespace kavrel {
namespace {

/// A mono frame as stereo, or a stereo frame as mono.
AudioFrame WithOtherChannelCount(const AudioFrame& frame) {
  AudioFrame converted = frame;
  // The new channel count must be set before Samples() is called on the copy, because the loop
  // takes its length from that span.
  converted._audioChannel = frame._audioChannel == 2 ? 1 : 2;
  const auto in = frame.Samples();
  const auto out = converted.Samples();
  // From stereo, out[3] is the mix of in[6] and in[7]. From mono, out[6] and out[7] both repeat
  // in[3].
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = frame._audioChannel == 2 ? static_cast<int16_t>(MixDown(in[2 * i], in[2 * i + 1]))
                                      : in[i / 2];
  }
  return converted;
}

// Record divides by the rate in kHz, which would be 0 below 1000 Hz. The limit of half the maximum
// leaves room for WithOtherChannelCount to double the samples.
bool IsPossible(const AudioFrame& frame) {
  return (frame._audioChannel == 1 || frame._audioChannel == 2) && frame._frequencyInHz >= 1000 &&
         frame._payloadDataLengthInSamples <= kAudioFrameMaxSamples / 2;
}

}  // namespace

FileRecorderImpl::FileRecorderImpl(uint32_t instanceId, FileFormat format)
    : _mediaFile(CreateMediaFile(static_cast<int32_t>(instanceId))),
      _format(format),
      _trace(kTraceVoice, static_cast<int32_t>(instanceId)),
      _encoder(instanceId) {}

int32_t FileRecorderImpl::StartRecordingAudioFile(const char* fileName, const CodecInst& codecInst,
                                                  uint32_t notification,
                                                  int32_t /*packingFormat*/) {
  // When the media file refuses, the short circuit skips SetUpAudioEncoder, so the codec,
  // resampler and collected time of a running recording stay as they are.
  if (_mediaFile->StartRecordingAudioFile(fileName, _format, codecInst, notification) != 0 ||
      SetUpAudioEncoder(codecInst) != 0) {
    return _trace.Fail("FileRecorder::StartRecording() failed to initialize file %s for recording.",
                       fileName ? fileName : "NULL");
  }
  return 0;
}

int32_t FileRecorderImpl::StartRecordingAudioFile(OutStream& destStream, const CodecInst& codecInst,
                                                  uint32_t notification,
                                                  int32_t /*packingFormat*/) {
  if (_mediaFile->StartRecordingAudioStream(destStream, _format, codecInst, notification) != 0 ||
      SetUpAudioEncoder(codecInst) != 0) {
    return _trace.Fail(
        "FileRecorder::StartRecording() failed to initialize outStream for recording.");
  }
  return 0;
}

bool FileRecorderImpl::UsesEncoder() const { return _format == PreEncodedFormat || !IsL16(_codec); }

int32_t FileRecorderImpl::SetUpAudioEncoder(const CodecInst& codec) {
  // UsesEncoder reads _codec, so this comes before the check below.
  _codec = codec;
  _resampler = {};
  _collectedMs = 0;
  if (!UsesEncoder() || _encoder.SetEncodeCodec(codec) == 0) return 0;
  static_cast<void>(StopRecording());  // The codec's failure is the one reported.
  // The name comes from the parameter because StopRecording has just cleared _codec.
  return _trace.Fail("FileRecorder::StartRecording() codec %.32s not supported", codec.plname);
}

int32_t FileRecorderImpl::RecordAudioToFile(const AudioFrame& frame, const int64_t* playoutTS) {
  if (_codec.plfreq == 0) {
    return _trace.Fail(kTraceWarning,
                       "FileRecorder::RecordAudioToFile() recording audio is not turned on");
  }
  if (!IsPossible(frame)) return -1;
  if ((frame._audioChannel == 2) != _mediaFile->IsStereo())
    return Record(WithOtherChannelCount(frame), playoutTS);
  return Record(frame, playoutTS);
}

int32_t FileRecorderImpl::Record(const AudioFrame& frame, const int64_t* playoutTS) {
  // Only the first frame of a packet sets its time. If the encoder needs 20 ms and frames arrive
  // for 1000 and 1010, the first yields no bytes and leaves _collectedMs at 10; the second yields
  // a packet written with duration 20 and time 1000.
  if (_collectedMs == 0) _packetPlayoutMs = playoutTS ? *playoutTS : TickCounter::NowMs();
  std::array<uint8_t, kMaxPacketBytes> packet;
  uint32_t length = 0;
  if ((UsesEncoder() ? _encoder.Encode(frame, packet, length)
                     : ResampleToPcm(frame, packet, length)) != 0) {
    return _trace.Fail(
        kTraceWarning,
        "FileRecorder::RecordAudioToFile() codec %.32s not supported or failed to encode stream",
        _codec.plname);
  }
  // Samples per channel over whole kHz: 160 / 16 gives 10 ms, and at 44100 Hz 441 / 44 still
  // truncates to 10. A frame that failed to encode is not counted.
  _collectedMs +=
      frame._payloadDataLengthInSamples / static_cast<uint32_t>(frame._frequencyInHz / 1000);
  if (length == 0) return 0;
  // The exchange resets the count before the write, so the next frame starts a new packet even if
  // writing fails.
  return WriteEncodedAudioData(std::span(packet).first(length), std::exchange(_collectedMs, 0),
                               _packetPlayoutMs);
}

int32_t FileRecorderImpl::ResampleToPcm(const AudioFrame& frame, std::span<uint8_t> packet,
                                        uint32_t& length) {
  std::array<int16_t, kMaxPacketBytes / sizeof(int16_t)> samples;
  const ResamplerType type = frame._audioChannel == 2 ? kResamplerStereo : kResamplerMono;
  int count = 0;
  if (_resampler.ResetIfNeeded(frame._frequencyInHz, _codec.plfreq, type) != 0 ||
      _resampler.Push(frame._payloadData, static_cast<int>(frame.Samples().size()), samples.data(),
                      static_cast<int>(samples.size()), count) != 0) {
    return -1;
  }
  // Writing sample by sample fixes the byte order as little-endian on any host. 160 samples make a
  // length of 320.
  ByteWriter writer(packet);
  for (const int16_t sample : std::span(samples).first(static_cast<size_t>(count)))
    writer.U16Le(static_cast<uint16_t>(sample));
  length = static_cast<uint32_t>(writer.Position());
  return 0;
}

int32_t FileRecorderImpl::WriteEncodedAudioData(std::span<const uint8_t> packet,
                                                uint32_t /*durationMs*/, int64_t /*playoutMs*/) {
  return _mediaFile->IncomingAudioData(reinterpret_cast<const int8_t*>(packet.data()),
                                       static_cast<uint32_t>(packet.size()));
}

int32_t FileRecorderImpl::StopRecording() {
  // Forgetting the codec first means that later frames are refused even if closing the file fails.
  ForgetAudioCodec();
  return _mediaFile->StopRecording();
}

int32_t FileRecorderImpl::RegisterModuleFileCallback(FileCallback* callback) {
  return _mediaFile->SetModuleFileCallback(callback);
}

bool FileRecorderImpl::IsRecording() const { return _mediaFile->IsRecording(); }

int32_t FileRecorderImpl::codec_info(CodecInst& codecInst) const {
  if (_codec.plfreq == 0) return -1;
  codecInst = _codec;
  return 0;
}

}  // namespace kavrel
