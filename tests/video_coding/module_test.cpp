// The module's operations and its codec database, without the passing of time.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "video_coding/video_rig.h"

namespace kavrel::test {
namespace {

// Six bytes of value 7 at timestamp 9000: enough for a scripted decoder, which does not need a
// real bitstream.
StoredVideoFrame FrameOf(uint8_t payloadType, FrameType type = kVideoFrameKey) {
  return SentFrame{type, payloadType, 9000, Bytes(6, 7)}.Stored();
}

// Sets up a module with its callbacks in the rig. The helpers put scripted codecs in place of the
// built-in ones, so that results and calls can be controlled and observed.
class VideoModuleTest : public testing::Test {
 protected:
  void UseScriptedEncoder(bool internalSource = false) {
    // The external encoder is registered first, because registering the codec picks the encoder
    // for its payload type. The dropper is switched off last, since registering a send codec turns
    // it on again.
    EXPECT_EQ(module.RegisterExternalEncoder(&encoder, codec.payloadType, internalSource), 0);
    ASSERT_EQ(module.RegisterSendCodec(&codec, 1, 0), kVideoOk);
    EXPECT_EQ(module.EnableFrameDropper(false), 0);
  }

  void UseScriptedDecoder(bool requireKeyFrame = false) {
    EXPECT_EQ(module.RegisterExternalDecoder(&decoder, codec.payloadType, true), 0);
    ASSERT_EQ(module.RegisterReceiveCodec(&codec, 1, requireKeyFrame), kVideoOk);
  }

  // Declared before the rig so that they are destroyed after it: the module keeps pointers to
  // both.
  ScriptedEncoder encoder;
  ScriptedDecoder decoder;
  VideoRig rig;
  VideoCodingModule& module = *rig.module;
  VideoCodec codec = Settings(kVideoCodecVP8, 32, 32);
};

TEST_F(VideoModuleTest, VersionNeedsRoomForEveryTextAndTheTerminator) {
  const std::string text = "VideoCodingModule 1.1.0\nWebM/VP8 version 1.0.0\nI420 version 1.1.0\n";
  // The three lines take 24, 23 and 19 characters. 23 and 46 are one short of the first and second
  // line's end, 66 holds the text without its terminator, and 67 holds everything.
  const std::pair<uint32_t, int32_t> cases[] = {{23, kVideoNoMemory},
                                                {46, kVideoBadArgument},
                                                {66, kVideoNoMemory},
                                                {67, kVideoOk},
                                                {99, kVideoOk}};
  for (const auto& [room, result] : cases) {
    std::vector<char> buffer(2 + room, '#');
    // Both values are updated by the call. Whatever it writes moves from one to the other, so
    // their sum stays the buffer's size even when it fails.
    uint32_t remaining = room;
    uint32_t position = 2;
    EXPECT_EQ(module.Version(buffer.data(), remaining, position), result) << room;
    EXPECT_EQ(position + remaining, buffer.size());
    if (result != kVideoOk) continue;
    // The comparison reads up to the terminator and shows that the two characters before the start
    // position are untouched.
    EXPECT_EQ(buffer.data(), "##" + text);
    EXPECT_EQ(position, 2 + text.size() + 1);
  }
}

TEST_F(VideoModuleTest, ListsItsCodecsAndDerivesAMaximumRate) {
  EXPECT_EQ(VideoCodingModule::NumberOfCodecs(), 2);
  EXPECT_EQ(VideoCodingModule::Codec(2, &codec), kVideoBadArgument);
  ASSERT_EQ(VideoCodingModule::Codec(1, &codec), kVideoOk);
  EXPECT_EQ(codec.Name(), "I420");
  // 352 by 288 pixels at 12 bits and 30 frames a second come to 36495 kbit/s.
  EXPECT_EQ(codec.maxRate, 36495u);

  // 3041 kbit/s is one bit for each of those pixels. A start rate above that raises the maximum to
  // itself.
  for (const auto& [startRate, maxRate] : {std::pair{100u, 3041u}, {4000u, 4000u}}) {
    // The entry is fetched again in each round, because reading the send codec back has
    // overwritten it with the derived maximum.
    EXPECT_EQ(VideoCodingModule::Codec(0, &codec), 0);
    codec.startRate = startRate;
    ASSERT_EQ(module.RegisterSendCodec(&codec, 1, 0), kVideoOk);
    ASSERT_EQ(module.SendCodec(&codec), kVideoOk);
    EXPECT_EQ(codec.maxRate, maxRate);
  }
}

TEST_F(VideoModuleTest, BadSettingsKeepTheEncoderButAFailedOneLeavesNone) {
  const VideoFrame picture = Scene(codec, 0);
  using Change = void (*)(VideoCodec&);
  // Arguments are checked before the running encoder is touched, so it goes on working. A codec
  // error comes after it has been given up, and no encoder is left.
  const std::pair<Change, int32_t> cases[] = {
      {[](VideoCodec& c) { c.payloadType = 0; }, kVideoBadArgument},
      {[](VideoCodec& c) { c.startRate = 1000001; }, kVideoBadArgument},
      {[](VideoCodec& c) { c.type = kVideoCodecNone; }, kVideoBadArgument},
      {[](VideoCodec& c) { EXPECT_TRUE(CopyText(c.payloadName, "H263")); }, kVideoBadArgument},
      {[](VideoCodec& c) { c.type = kVideoCodecMPEG4; }, kVideoCodecError},
      {[](VideoCodec& c) { c.width = 33; }, kVideoCodecError},
  };
  for (const auto& [change, result] : cases) {
    // Registered anew each time, since the case before may have left the module without an
    // encoder.
    ASSERT_EQ(module.RegisterSendCodec(&codec, 1, 0), kVideoOk);
    VideoCodec bad = codec;
    change(bad);
    EXPECT_EQ(module.RegisterSendCodec(&bad, 1, 0), result);
    EXPECT_EQ(module.AddVideoFrame(picture),
              result == kVideoBadArgument ? kVideoOk : kVideoUninitialized);
  }
  // The last case left no encoder, and a refused core count of 33 brings none back, so the
  // questions about rate and codec find nothing.
  EXPECT_EQ(module.RegisterSendCodec(&codec, 33, 0), kVideoBadArgument);
  EXPECT_EQ(module.SendCodec(), kVideoCodecNone);
  EXPECT_EQ(module.Bitrate(), kVideoUninitialized);
  EXPECT_EQ(module.SetChannelParameters(100, 0, 0), kVideoUninitialized);
}

TEST_F(VideoModuleTest, FrameTypeRequestLastsUntilAFrameIsEncoded) {
  UseScriptedEncoder();
  // A request for an empty frame makes the next picture succeed without sending anything, which is
  // why only three frames are counted below.
  EXPECT_EQ(module.FrameTypeRequest(kFrameEmpty), 0);
  EXPECT_EQ(module.AddVideoFrame({}), kVideoOk);
  EXPECT_EQ(module.FrameTypeRequest(kVideoFrameKey), 0);
  // The failed attempt does not use up the request for a key frame: the first frame that does get
  // encoded is the key frame, and the two after it are delta frames.
  encoder.result = kVideoNoMemory;
  EXPECT_EQ(module.AddVideoFrame({}), kVideoNoMemory);
  encoder.result = kVideoOk;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(module.AddVideoFrame({}), 0);

  ASSERT_EQ(rig.sent.size(), 3u);
  EXPECT_EQ(rig.sent[0].type, kVideoFrameKey);
  FrameCount count;
  EXPECT_EQ(module.SentFrameCount(count), 0);
  EXPECT_EQ(count.keyFrames, 1u);
  EXPECT_EQ(count.deltaFrames, 2u);
}

TEST_F(VideoModuleTest, ExternalEncoderThatIsItsOwnSource) {
  UseScriptedEncoder(true);
  // The maximum payload was registered as 0, which selects 1440.
  EXPECT_EQ(encoder.payloadSize, 1440u);
  // No picture is added here. The request goes straight to the encoder, which answers by
  // delivering a frame.
  EXPECT_EQ(module.FrameTypeRequest(kVideoFrameGolden), 0);
  ASSERT_EQ(rig.sent.size(), 1u);
  EXPECT_EQ(rig.sent[0].type, kVideoFrameGolden);

  EXPECT_EQ(module.RegisterTransportCallback(nullptr), 0);
  EXPECT_EQ(module.FrameTypeRequest(kVideoFrameKey), 0);
  // What the encoder got back from its callback: without a transport the frame cannot be
  // delivered.
  EXPECT_EQ(encoder.answer, kVideoUninitialized);

  EXPECT_EQ(module.RegisterExternalEncoder(nullptr, 99, false), kVideoBadArgument);
  // Passing null removes the encoder and closes it if in use. A payload type that was not
  // registered is refused.
  EXPECT_EQ(module.RegisterExternalEncoder(nullptr, codec.payloadType, false), kVideoOk);
  EXPECT_FALSE(encoder.open);
  EXPECT_EQ(module.AddVideoFrame({}), kVideoUninitialized);
}

TEST_F(VideoModuleTest, DecoderFollowsThePayloadType) {
  const Owned<VideoCodingModule, &VideoCodingModule::Destroy> fresh(VideoCodingModule::Create(2));
  // A module whose receiver was not initialised reports that first; the rig's module gets as far
  // as missing a codec.
  EXPECT_EQ(fresh->Decode(0), kVideoUninitialized);
  EXPECT_EQ(module.Decode(0), kVideoNoCodecRegistered);

  UseScriptedDecoder();
  const VideoCodec raw = Settings(kVideoCodecI420, 2, 2);
  EXPECT_EQ(module.RegisterReceiveCodec(&raw, 1), 0);
  EXPECT_EQ(module.ReceiveCodec(&codec), kVideoNoFrameDecoded);
  // Payload type 0 means the decoder already in use, so it works only after another type has
  // selected one. The unknown type 99 also gives up the current decoder, and the 0 after it finds
  // none. A switch closes the decoder it replaces.
  const std::tuple<uint8_t, int32_t, VideoCodecType> steps[] = {
      {0, kVideoNoCodecRegistered, kVideoCodecNone},
      {120, kVideoOk, kVideoCodecVP8},
      {0, kVideoOk, kVideoCodecVP8},
      {124, kVideoOk, kVideoCodecI420},
      {99, kVideoNoCodecRegistered, kVideoCodecNone},
      {0, kVideoNoCodecRegistered, kVideoCodecNone},
  };
  for (const auto& [payloadType, result, type] : steps) {
    EXPECT_EQ(module.DecodeFromStorage(FrameOf(payloadType)), result);
    EXPECT_EQ(module.ReceiveCodec(), type);
    EXPECT_EQ(decoder.open, type == kVideoCodecVP8);
  }
  EXPECT_EQ(module.ResetDecoder(), kVideoOk);
}

TEST_F(VideoModuleTest, ExternalDecoderIsLetGoEvenAfterItsCodecWasRegisteredAgain) {
  UseScriptedDecoder();
  EXPECT_EQ(module.DecodeFromStorage(FrameOf(120)), 0);
  EXPECT_EQ(module.RegisterReceiveCodec(&codec, 1), 0);
  // The second registration of the codec must not hide that the decoder in use is the external
  // one, or it would stay open after its owner has taken it back.
  EXPECT_EQ(module.RegisterExternalDecoder(nullptr, 120, true), kVideoOk);
  EXPECT_FALSE(decoder.open);
  EXPECT_EQ(module.DecodeFromStorage(FrameOf(0)), kVideoNoCodecRegistered);
  EXPECT_EQ(module.RegisterExternalDecoder(nullptr, 120, true), kVideoBadArgument);
}

TEST_F(VideoModuleTest, DecoderTroubleBecomesRequestsToTheSender) {
  UseScriptedDecoder(true);
  // The delta frame is skipped with success, since no key frame has been decoded yet, and the
  // request goes out instead. A golden frame satisfies the condition as well.
  EXPECT_EQ(module.DecodeFromStorage(FrameOf(120, kVideoFrameDelta)), 0);
  EXPECT_TRUE(rig.pictures.empty());
  EXPECT_EQ(rig.keyRequests, 1);
  EXPECT_EQ(module.DecodeFromStorage(FrameOf(120, kVideoFrameGolden)), 0);
  // Both slice loss results are turned into success for the caller, each with one request naming
  // the picture after the last good one. No further key frame is requested.
  for (const int32_t result : {kVideoOk, kVideoRequestSliceLoss, kVideoErrorRequestSliceLoss}) {
    decoder.result = result;
    EXPECT_EQ(module.DecodeFromStorage(FrameOf(120, kVideoFrameDelta)), kVideoOk);
  }
  EXPECT_EQ(rig.keyRequests, 1);
  EXPECT_EQ(rig.sliceLosses, std::vector<uint64_t>(2, ScriptedDecoder::kPictureId + 1));

  // The callback finds a picture's details by its timestamp. None was stored for 1, so the picture
  // is refused.
  RawVideoImage unannounced{.timeStamp = 1};
  EXPECT_EQ(decoder.callback->Decoded(unannounced), kVideoError);
  decoder.result = kVideoError;
  // The decoder's error has to become a key frame request, and with no callback to send it through
  // the caller gets an error.
  EXPECT_EQ(module.RegisterFrameTypeCallback(nullptr), 0);
  EXPECT_EQ(module.DecodeFromStorage(FrameOf(120)), kVideoMissingCallback);
}

TEST_F(VideoModuleTest, ConfigurationBytesAreForMpeg4AndFitTheirStore) {
  const Bytes bytes = Random(1).NextBytes(129);
  // The same call fails in two ways: with no codec registered for the type, and with one that is
  // not MPEG-4.
  EXPECT_EQ(module.SetCodecConfigParameters(120, bytes.data(), 4), kVideoBadArgument);
  UseScriptedDecoder();
  EXPECT_EQ(module.SetCodecConfigParameters(120, bytes.data(), 4), kVideoError);
  codec.type = kVideoCodecMPEG4;
  UseScriptedDecoder();
  // The store holds 128 bytes. 129 and a negative length are refused before anything is copied.
  EXPECT_EQ(module.SetCodecConfigParameters(120, bytes.data(), 129), kVideoBadArgument);
  EXPECT_EQ(module.SetCodecConfigParameters(120, bytes.data(), -1), kVideoBadArgument);
  EXPECT_EQ(module.SetCodecConfigParameters(120, bytes.data(), 128), kVideoOk);
  // The bytes were stored before the decoder was open and reach it when the first frame selects
  // it. The next set goes to the open decoder directly.
  EXPECT_EQ(module.DecodeFromStorage(FrameOf(120)), 0);
  EXPECT_EQ(decoder.config, Bytes(bytes.begin(), bytes.end() - 1));
  EXPECT_EQ(module.SetCodecConfigParameters(120, bytes.data(), 1), 0);
  EXPECT_EQ(decoder.config, Bytes{bytes[0]});
}

// A frame may give no picture, as a hidden VP8 frame does. Once the decoder starts afresh, through
// a reset or a change of codec, a stream that starts below that frame's timestamp still plays.
TEST_F(VideoModuleTest, DecoderThatStartsAfreshForgetsFramesThatGaveNoPicture) {
  const Clip clip(Settings(kVideoCodecVP8, 32, 32), 3);
  const VideoCodec raw = Settings(kVideoCodecI420, 8, 8);
  EXPECT_EQ(module.RegisterReceiveCodec(&clip.codec, 1), 0);
  EXPECT_EQ(module.RegisterReceiveCodec(&raw, 1), 0);
  SentFrame hidden = clip.frames[1];
  hidden.bytes[0] &= ~0x10;  // the frame tag's show_frame bit (RFC 6386, 9.1)
  // 100 frames ahead, so the clip's own frames, replayed later, all have lower timestamps than the
  // hidden one.
  hidden.timestamp += 100 * kFrameTicks;
  // The first frame gives the hidden one something to refer to. Its picture is cleared so that the
  // check sees only what the hidden frame produced.
  const auto decodeHiddenFrame = [&] {
    EXPECT_EQ(module.DecodeFromStorage(clip.frames[0].Stored()), 0);
    rig.pictures.clear();
    ASSERT_EQ(module.DecodeFromStorage(hidden.Stored()), kVideoOk);
    ASSERT_TRUE(rig.pictures.empty());
  };

  decodeHiddenFrame();
  EXPECT_EQ(module.ResetDecoder(), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(module.DecodeFromStorage(clip.frames[i].Stored()), 0);
    ASSERT_TRUE(rig.pictures.contains(clip.frames[i].timestamp)) << i;
    EXPECT_TRUE(rig.pictures[clip.frames[i].timestamp].bytes == clip.pictures[i]) << i;
  }

  decodeHiddenFrame();
  // 96 bytes are an 8 by 8 picture in I420: 64 for brightness and 32 for colour. Selecting this
  // type replaces the VP8 decoder.
  const SentFrame picture{kVideoFrameKey, raw.payloadType, clip.frames[0].timestamp, Bytes(96, 5)};
  EXPECT_EQ(module.DecodeFromStorage(picture.Stored()), 0);
  EXPECT_EQ(rig.pictures[picture.timestamp].bytes, picture.bytes);
}

// For the sanitizers: which pictures come out depends on timing, but the first always does.
TEST_F(VideoModuleTest, NetworkDecodingAndProcessThreadsRunTogether) {
  const Clip clip(Settings(kVideoCodecVP8, 64, 48), 60);
  EXPECT_EQ(module.RegisterReceiveCodec(&clip.codec, 1), 0);
  EXPECT_EQ(module.SetVideoProtection(ProtectionDualDecoder, true), 0);
  EXPECT_EQ(module.RegisterFrameTypeCallback(nullptr), 0);
  Packetiser packetiser;
  // Frame 0 is decoded before the threads start, so its picture does not depend on their timing.
  for (const Packet& packet : packetiser.Cut(clip.frames[0])) rig.Receive(packet);
  EXPECT_EQ(module.Decode(0), 0);

  std::atomic<bool> done = false;
  // Runs a step over and over in its own thread until the flag is set.
  const auto repeat = [&](auto step) {
    return std::jthread([&done, step] {
      for (; !done; std::this_thread::yield()) step();
    });
  };
  {
    // The results depend on how the threads meet; this test looks for races.
    const std::jthread threads[] = {repeat([&] { static_cast<void>(module.Decode(2)); }),
                                    repeat([&] { static_cast<void>(module.DecodeDualFrame(0)); }),
                                    repeat([&] { static_cast<void>(module.Process()); })};
    std::vector<Packet> held;
    for (int i = 1; i < 60; ++i) {
      SentFrame frame = clip.frames[i];
      // One millisecond of media between frames, so they fall due quickly enough for the decoding
      // threads to keep busy.
      frame.timestamp = clip.frames[0].timestamp + 90 * i;
      for (const Packet& packet : packetiser.Cut(frame)) {
        // Packets whose number is divisible by 17 are held back, which leaves gaps to be
        // requested. They are delivered at frames 20 and 40; the list is not emptied, so the
        // second delivery also repeats the first.
        if (packet.info.header.sequenceNumber % 17 == 0) {
          held.push_back(packet);
        } else {
          rig.Receive(packet);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (i % 20 == 0) std::ranges::for_each(held, [&](const Packet& p) { rig.Receive(p); });
      if (i == 50) {
        EXPECT_EQ(module.ResetDecoder(), 0);
      }
    }
    // Must be set before the scope ends, because the threads are joined there and would otherwise
    // run for ever. The pictures are read only after that.
    done = true;
  }
  EXPECT_TRUE(rig.pictures.at(clip.frames[0].timestamp).bytes == clip.pictures[0]);
}

}  // namespace
}  // namespace kavrel::test
