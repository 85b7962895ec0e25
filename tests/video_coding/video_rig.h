// What the video tests and the fuzzer share: a scene, a module with every callback recorded, a
// packetiser and scriptable codecs.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include "platform/owned.h"
#include "platform/tick_counter.h"
#include "support/signals.h"
#include "video_coding/video_coding_module.h"

namespace kavrel::test {

// Supplies the video tests with repeatable input and a place to look at the results. Scene
// computes a moving picture, Clip encodes a run of them through one VideoRig and keeps both the
// frames sent and their clean pictures, and Packetiser turns such frames into packets for
// VideoRig::Receive. The rig owns a module, registers itself for callbacks and stores what they
// bring in public fields, which tests read and may clear. The scripted encoder and decoder replace
// real codecs when a test needs known sizes, results or bytes.
inline constexpr uint32_t kFrameTicks = 3600;  // 25 frames a second
// Goes with kFrameTicks at 90 ticks to the millisecond; change both together.
inline constexpr uint32_t kFrameMs = 40;

inline Bytes BytesOf(const VideoBuffer& buffer) {
  return {buffer.Bytes().begin(), buffer.Bytes().end()};
}

// Starts from the built-in entry 1 for I420 and entry 0 for any other type, then overwrites the
// fields below; the rest stay as the entry has them.
inline VideoCodec Settings(VideoCodecType type, uint16_t width = 176, uint16_t height = 144,
                           uint32_t rateKbit = 300) {
  VideoCodec codec;
  // Both entries are built in.
  static_cast<void>(VideoCodingModule::Codec(type == kVideoCodecI420 ? 1 : 0, &codec));
  codec.type = type;
  codec.width = width;
  codec.height = height;
  codec.startRate = rateKbit;
  codec.maxFrameRate = 1000 / kFrameMs;
  return codec;
}

/// Two sets of waves that cross, so that no single motion predicts the next picture.
inline VideoFrame Scene(const VideoCodec& codec, int index) {
  VideoFrame frame;
  frame.width = codec.width;
  frame.height = codec.height;
  frame.timeStamp = static_cast<uint32_t>(index) * kFrameTicks;
  // A picture this small always fits.
  static_cast<void>(frame.buffer.Reserve(I420Length(codec.width, codec.height)));
  static_cast<void>(frame.buffer.SetLength(frame.buffer.Size()));
  uint8_t* out = frame.buffer.Storage().data();
  // I420 has a full-size luma plane and then two chroma planes of half the width and height,
  // written here one after another.
  for (const int scale : {1, 2, 2}) {
    // Long enough for the largest index below: down is read at x / 3 + 2 * y, which stays under
    // width + 2 * height.
    std::vector<double> across(codec.width + codec.height * 2);
    std::vector<double> down(across.size());
    for (size_t i = 0; i < across.size(); ++i) {
      const auto at = static_cast<double>(i * scale);
      // Multiplying the index by scale keeps the chroma waves in step with the luma. Each wave is
      // at most 45 high, so a luma sample stays between 128 - 90 = 38 and 128 + 90 = 218, and the
      // cast to a byte cannot overflow.
      across[i] = 45 * std::sin((at + 3 * index) / 5) * std::cos(at / 41) / scale;
      down[i] = 45 * std::sin((at - 5 * index) / 9) / scale;
    }
    for (int y = 0; y < codec.height / scale; ++y) {
      for (int x = 0; x < codec.width / scale; ++x) {
        *out++ = static_cast<uint8_t>(128 + across[x + y / 2] + down[x / 3 + 2 * y]);
      }
    }
  }
  return frame;
}

struct SentFrame {
  FrameType type;
  uint8_t payloadType;
  uint32_t timestamp;
  Bytes bytes;
  FragmentationInfo parts;
  // Set only when the module sent a codec header with the frame.
  std::optional<RTPVideoHeaderVP8> vp8;

  // Copies the frame into the form that DecodeFromStorage takes; parts and vp8 are left behind.
  StoredVideoFrame Stored() const {
    StoredVideoFrame stored;
    stored.payloadType = payloadType;
    stored.timeStamp = timestamp;
    stored.frameType = type;
    stored.completeFrame = true;
    static_cast<void>(stored.payload.Assign(bytes));  // A frame this small always fits.
    return stored;
  }
};

struct Packet {
  Bytes payload;
  RTPHeaderInfo info;
};

/// Cuts frames into numbered packets.
struct Packetiser {
  // Splits by size alone: 450 bytes give packets of 200, 200 and 50, the first flagged as first
  // and the last with the marker bit. An empty frame gives none. Numbers run on from one call to
  // the next and wrap after 65535.
  std::vector<Packet> Cut(const SentFrame& frame) {
    std::vector<Packet> packets;
    for (size_t offset = 0; offset < frame.bytes.size(); offset += packetBytes) {
      const size_t size = std::min(packetBytes, frame.bytes.size() - offset);
      Packet& packet = packets.emplace_back();
      packet.payload.assign(frame.bytes.data() + offset, frame.bytes.data() + offset + size);
      packet.info.header = {.markerBit = offset + size == frame.bytes.size(),
                            .payloadType = frame.payloadType,
                            .sequenceNumber = sequenceNumber++,
                            .timestamp = frame.timestamp};
      packet.info.frameType = frame.type;
      RTPVideoHeader& video = packet.info.type.Video;
      video.isFirstPacket = offset == 0;
      // The presence of a VP8 header decides the codec; without one the packets are marked I420,
      // whatever the payload type.
      video.codec = frame.vp8 ? kRTPVideoVP8 : kRTPVideoI420;
      video.codecHeader.VP8 = frame.vp8.value_or(RTPVideoHeaderVP8{});
    }
    return packets;
  }

  uint16_t sequenceNumber = 1000;
  size_t packetBytes = 200;
};

/// What the scripted encoder and decoder share: a result to give, whether they are open, and where
/// their output goes.
template <typename Codec, typename Callback>
struct ScriptedCodec : Codec {
  int32_t Release() override {
    open = false;
    return 0;
  }
  int32_t Reset() override { return 0; }

  // A negative value makes Encode or Decode return it at once, without calling the callback.
  int32_t result = 0;
  bool open = false;
  // Must be registered before an Encode or Decode whose result is not negative, since those call
  // it without a null check.
  Callback* callback = nullptr;
};

/// Frames of `overspend` times the size that the rate allows.
struct ScriptedEncoder : ScriptedCodec<VideoEncoder, EncodeCompleteCallback> {
  int32_t Version(char*, int32_t) const override { return 0; }
  int32_t InitEncode(const VideoCodec* settings, int32_t, uint32_t maxPayloadSize) override {
    open = true;
    payloadSize = maxPayloadSize;
    return SetRates(settings->startRate, settings->maxFrameRate);
  }
  int32_t Encode(const RawVideoImage&, const CodecSpecificInfo*, VideoFrameType type) override {
    if (result < 0) return result;
    // The size is a 40 ms share of the rate: 300 kbit/s gives 300 * 40 / 8 = 1500 bytes, and an
    // overspend of 2 doubles it. The frame rate passed to SetRates plays no part.
    EncodedVideoImage image;
    image.frameType = type;
    // A frame this small always fits.
    static_cast<void>(
        image.buffer.Assign(Bytes(static_cast<size_t>(overspend * rateKbit * kFrameMs / 8))));
    answer = callback->Encoded(image, nullptr, nullptr);
    return result;
  }
  int32_t RegisterEncodeCompleteCallback(EncodeCompleteCallback* to) override {
    callback = to;
    return 0;
  }
  int32_t SetPacketLoss(uint32_t) override { return 0; }
  int32_t SetRates(uint32_t newRateKbit, uint32_t) override {
    rateKbit = newRateKbit;
    return 0;
  }

  double overspend = 1;
  int32_t answer = 0;
  uint32_t rateKbit = 0;
  uint32_t payloadSize = 0;
};

/// Gives its input back as the picture.
struct ScriptedDecoder : ScriptedCodec<VideoDecoder, DecodeCompleteCallback> {
  int32_t InitDecode(const VideoCodec*, int32_t) override {
    open = true;
    return 0;
  }
  int32_t Decode(const EncodedVideoImage& input, bool, const CodecSpecificInfo*, int64_t) override {
    if (result < 0) return result;
    // The input bytes become the picture, so a test can tell from a picture which bytes reached
    // the decoder.
    RawVideoImage image{.timeStamp = input.timeStamp, .buffer = input.buffer};
    // What the module makes of the picture is for the tests to see.
    static_cast<void>(callback->Decoded(image));
    static_cast<void>(callback->ReceivedDecodedFrame(kPictureId));
    return result;
  }
  int32_t RegisterDecodeCompleteCallback(DecodeCompleteCallback* to) override {
    callback = to;
    return 0;
  }
  int32_t SetCodecConfigParameters(const uint8_t* buffer, int32_t size) override {
    config.assign(buffer, buffer + size);
    return 0;
  }

  static constexpr uint64_t kPictureId = 41;
  Bytes config;
};

struct Picture {
  Bytes bytes;
  int64_t renderTimeMs;
  int64_t decodedAtMs;
};

/// A module, initialised both ways, and everything that it says.
struct VideoRig : VideoPacketizationCallback,
                  VideoReceiveCallback,
                  VideoSendStatisticsCallback,
                  VideoReceiveStatisticsCallback,
                  VideoProtectionCallback,
                  VideoQMSettingsCallback,
                  VideoFrameTypeCallback,
                  VideoFrameStorageCallback,
                  VideoPacketRequestCallback {
  struct Protection {
    int deltaFec, keyFec;
    bool nack;
  };
  using Rates = std::pair<uint32_t, uint32_t>;            ///< kbit/s, frames/s
  using Mode = std::tuple<uint32_t, uint32_t, uint32_t>;  ///< frames/s, width, height

  // The storage and QM callbacks are not registered here; a test that wants them registers the rig
  // itself. The module calls back through the rig's address, so the rig must stay where it is.
  VideoRig() {
    // None of these can fail.
    static_cast<void>(module->InitializeSender());
    static_cast<void>(module->InitializeReceiver());
    static_cast<void>(module->RegisterTransportCallback(this));
    static_cast<void>(module->RegisterReceiveCallback(this));
    static_cast<void>(module->RegisterSendStatisticsCallback(this));
    static_cast<void>(module->RegisterReceiveStatisticsCallback(this));
    static_cast<void>(module->RegisterProtectionCallback(this));
    static_cast<void>(module->RegisterFrameTypeCallback(this));
    static_cast<void>(module->RegisterPacketRequestCallback(this));
  }

  int32_t Receive(const Packet& packet) {
    return module->IncomingPacket(packet.payload.data(),
                                  static_cast<uint32_t>(packet.payload.size()), packet.info);
  }

  int32_t SendData(FrameType type, uint8_t payloadType, uint32_t timestamp, const uint8_t* data,
                   uint32_t size, const FragmentationInfo& parts,
                   const RTPVideoCodecHeader* header) override {
    sent.push_back({type, payloadType, timestamp, Bytes(data, data + size), parts, std::nullopt});
    if (header) sent.back().vp8 = header->VP8;
    return 0;
  }
  int32_t FrameToRender(VideoFrame& frame) override {
    // A second picture with the same timestamp replaces the first, so after a repeated decode the
    // later one counts.
    pictures[frame.timeStamp] = {BytesOf(frame.buffer), frame.renderTimeMs, TickCounter::NowMs()};
    return 0;
  }
  int32_t SendStatistics(uint32_t rateKbit, uint32_t frameRate) override {
    sendRates = {rateKbit, frameRate};
    return 0;
  }
  int32_t ReceiveStatistics(uint32_t rateKbit, uint32_t frameRate) override {
    receiveRates = {rateKbit, frameRate};
    return 0;
  }
  int32_t ProtectionRequest(uint8_t deltaFec, uint8_t keyFec, bool, bool, bool nack) override {
    protection = {deltaFec, keyFec, nack};
    return 0;
  }
  int32_t SetVideoQMSettings(uint32_t frameRate, uint32_t width, uint32_t height) override {
    modes.emplace_back(frameRate, width, height);
    return 0;
  }
  int32_t RequestFrameType(FrameType type) override {
    keyRequests += type == kVideoFrameKey;
    return 0;
  }
  int32_t RequestSliceLossIndication(uint64_t pictureId) override {
    sliceLosses.push_back(pictureId);
    return 0;
  }
  int32_t StoreReceivedFrame(const StoredVideoFrame& frame) override {
    stored.push_back(frame);
    return 0;
  }
  int32_t ResendPackets(const uint16_t* numbers, uint16_t length) override {
    // Replaces the previous list, so a test has to collect requests after each call that may bring
    // them.
    requested.assign(numbers, numbers + length);
    return 0;
  }

  std::vector<SentFrame> sent;
  std::map<uint32_t, Picture> pictures;  ///< by timestamp
  Rates sendRates;
  Rates receiveRates;
  Protection protection{};
  std::vector<Mode> modes;
  int keyRequests = 0;
  std::vector<uint64_t> sliceLosses;
  std::vector<StoredVideoFrame> stored;
  std::vector<uint16_t> requested;
  // Declared last and so destroyed first, while the fields that its callbacks write to still
  // exist.
  const Owned<VideoCodingModule, &VideoCodingModule::Destroy> module{VideoCodingModule::Create(1)};
};

/// The scene, every frame of it, encoded and then decoded without any loss.
struct Clip {
  Clip(const VideoCodec& settings, int length, uint32_t firstTimestamp = 90000) : codec(settings) {
    VideoRig rig;
    // A failure in any of these shows below as a frame or picture missing.
    static_cast<void>(rig.module->RegisterSendCodec(&codec, 1, 0));
    static_cast<void>(rig.module->RegisterReceiveCodec(&codec, 1));
    // A dropped frame would break the pairing of scene i with sent frame i, and at(i) could throw.
    static_cast<void>(rig.module->EnableFrameDropper(false));
    for (int i = 0; i < length; ++i) {
      VideoFrame frame = Scene(codec, i);
      // Unsigned, so a first timestamp near the top of the range wraps to 0 and goes on.
      frame.timeStamp += firstTimestamp;
      static_cast<void>(rig.module->AddVideoFrame(frame));
      static_cast<void>(rig.module->DecodeFromStorage(rig.sent.at(i).Stored()));
      // The decoded picture, not the scene, is the reference: VP8 is lossy, but a receiver given
      // the same frames must reach the same bytes.
      pictures.push_back(rig.pictures.at(frame.timeStamp).bytes);
    }
    frames = rig.sent;
  }

  VideoCodec codec;
  std::vector<SentFrame> frames;
  std::vector<Bytes> pictures;
};

}  // namespace kavrel::test
