// The built-in codecs.
#include <gtest/gtest.h>

#include "platform/byte_io.h"
#include "video_coding/codecs/built_in_codecs.h"
#include "video_coding/video_rig.h"

namespace kavrel::test {
namespace {

// Serves as the sink of an encoder and of a decoder alike, and keeps only the latest result of
// each. A frame without codec information leaves the previous picture id in place.
struct Output : EncodeCompleteCallback, DecodeCompleteCallback {
  int32_t Encoded(EncodedVideoImage& image, const CodecSpecificInfo* info,
                  const FragmentationInfo*) override {
    frame = image;
    if (info) pictureId = info->pictureId;
    return kVideoError;  // which no encoder passes on
  }
  int32_t Decoded(RawVideoImage& image) override {
    picture = BytesOf(image.buffer);
    return kVideoOk;
  }

  EncodedVideoImage frame;
  int pictureId = kNoPictureId;
  Bytes picture;
};

// The encoder gets a pointer to `output`, which therefore has to outlive it. The same holds for
// the decoder below.
std::unique_ptr<VideoEncoder> OpenEncoder(const VideoCodec& codec, Output& output) {
  auto encoder = video::CreateEncoder(codec.type);
  EXPECT_EQ(encoder->InitEncode(&codec, 1, 0), kVideoOk);
  EXPECT_EQ(encoder->RegisterEncodeCompleteCallback(&output), 0);
  return encoder;
}

std::unique_ptr<VideoDecoder> OpenDecoder(const VideoCodec& codec, Output& output) {
  auto decoder = video::CreateDecoder(codec.type);
  EXPECT_EQ(decoder->InitDecode(&codec, 1), kVideoOk);
  EXPECT_EQ(decoder->RegisterDecodeCompleteCallback(&output), 0);
  return decoder;
}

// The frame type is what the caller claims, and need not agree with the bytes.
int32_t Decode(VideoDecoder& decoder, const Bytes& bytes, FrameType type = kVideoFrameDelta) {
  EncodedVideoImage image;
  EXPECT_TRUE(image.buffer.Assign(bytes));
  image.frameType = ToVideoFrameType(type);
  return decoder.Decode(image, false, nullptr, 0);
}

TEST(VideoCodecTest, I420IsExactAndAllKeyFrames) {
  // 34x18 has chroma planes of 17x9, so odd plane sizes are covered too.
  const Clip clip(Settings(kVideoCodecI420, 34, 18), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(clip.pictures[i], BytesOf(Scene(clip.codec, i).buffer));
    EXPECT_EQ(clip.frames[i].type, kVideoFrameKey);
    EXPECT_EQ(clip.frames[i].payloadType, 124);
    EXPECT_EQ(clip.frames[i].parts.fragmentationVectorSize, 0);
    EXPECT_FALSE(clip.frames[i].vp8);
  }
}

TEST(VideoCodecTest, Vp8FramesCarryTheirPartitionsAndPictureIds) {
  const Clip clip(Settings(kVideoCodecVP8), 4);
  for (int i = 0; i < 4; ++i) {
    const SentFrame& frame = clip.frames[i];
    // The frame tag is 3 bytes, little-endian, and its upper 19 bits give the size of the first
    // partition: the bytes 0x10, 0x02, 0x00 make 0x210, and 0x210 >> 5 = 16.
    const uint32_t tag = frame.bytes[0] | frame.bytes[1] << 8 | frame.bytes[2] << 16;
    const uint32_t first = tag >> 5;
    const auto rest = static_cast<uint32_t>(frame.bytes.size()) - first;
    EXPECT_EQ(frame.type, i == 0 ? kVideoFrameKey : kVideoFrameDelta);
    EXPECT_EQ(frame.parts.fragmentationVectorSize, 2);
    // The two parts must cover the frame without a gap: with 500 bytes and a first size of 120,
    // the offsets are 0 and 120 and the lengths 120 and 380.
    EXPECT_EQ(frame.parts.fragmentationOffset, std::vector({0u, first}));
    EXPECT_EQ(frame.parts.fragmentationLength, std::vector({first, rest}));
    ASSERT_TRUE(frame.vp8);
    // Ids run from 0 to 0x7FFE, so 0x7FFF never occurs and the modulus is 0x7FFF, not 0x8000.
    EXPECT_EQ(frame.vp8->pictureId, (clip.frames[0].vp8->pictureId + i) % 0x7FFF);
    EXPECT_EQ(frame.vp8->tl0PicIdx, kNoTl0PicIdx);
    EXPECT_EQ(frame.vp8->temporalIdx, kNoTemporalIdx);
  }
}

// Even the headers of a frame this small are larger than its six raw bytes.
TEST(VideoCodecTest, Vp8FrameMayOutgrowItsPictureAndThePictureIdWraps) {
  const VideoCodec codec = Settings(kVideoCodecVP8, 2, 2);
  Output output;
  const auto encoder = OpenEncoder(codec, output);
  const VideoFrame picture = Scene(codec, 0);
  ASSERT_EQ(encoder->Encode(picture, nullptr, VideoFrameType::kKey), kVideoOk);
  EXPECT_GT(output.frame.buffer.Length(), picture.buffer.Length());
  EXPECT_EQ(Decode(*OpenDecoder(codec, output), BytesOf(output.frame.buffer)), kVideoOk);
  // Four luma bytes and one for each chroma plane.
  EXPECT_EQ(output.picture.size(), 6u);

  // Starts from whatever id the key frame got and encodes until 0x7FFE has been used. The frame
  // after that one must have id 0.
  for (int id = output.pictureId; id <= 0x7FFE; ++id) {
    ASSERT_EQ(output.pictureId, id);
    EXPECT_EQ(encoder->Encode(picture, nullptr, VideoFrameType::kDelta), 0);
  }
  EXPECT_EQ(output.pictureId, 0);
}

TEST(VideoCodecTest, EncodersRefusePicturesThatDoNotFit) {
  // A picture of 32x16 takes 32 * 16 * 3 / 2 = 768 bytes. VP8 insists on the size in its settings,
  // even where 16x32 has the same length. I420 goes by the size of the picture itself, so 64x16
  // passes, but its length must match exactly.
  const struct {
    VideoCodecType type;
    uint32_t width, height, length;
    int32_t result;
  } cases[] = {
      {kVideoCodecVP8, 32, 16, 768, kVideoOk},
      {kVideoCodecVP8, 32, 16, 767, kVideoBadArgument},
      {kVideoCodecVP8, 16, 32, 768, kVideoBadArgument},
      {kVideoCodecVP8, 0, 0, 0, kVideoBadArgument},
      {kVideoCodecI420, 64, 16, 1536, kVideoOk},
      {kVideoCodecI420, 32, 16, 767, kVideoBadArgument},
      {kVideoCodecI420, 32, 16, 769, kVideoBadArgument},
  };
  for (const auto& c : cases) {
    Output output;
    RawVideoImage picture{.width = c.width, .height = c.height};
    EXPECT_TRUE(picture.buffer.Assign(Bytes(c.length)));
    EXPECT_EQ(OpenEncoder(Settings(c.type, 32, 16), output)
                  ->Encode(picture, nullptr, VideoFrameType::kDelta),
              c.result)
        << "case " << &c - cases;
  }
}

TEST(VideoCodecTest, Vp8RefusesBadSettingsAndNeedsInitialising) {
  using Change = void (*)(VideoCodec&);
  // Each entry spoils one setting of a valid codec: an odd width, no height, no frame rate, and a
  // maximum rate below the start rate.
  const Change changes[] = {
      [](VideoCodec& c) { c.width = 175; },
      [](VideoCodec& c) { c.height = 0; },
      [](VideoCodec& c) { c.maxFrameRate = 0; },
      [](VideoCodec& c) { c.maxRate = c.startRate - 1; },
  };
  Output output;
  const VideoCodec good = Settings(kVideoCodecVP8);
  const auto encoder = OpenEncoder(good, output);
  for (const Change change : changes) {
    // A fresh copy each time, so that the changes do not add up.
    VideoCodec codec = good;
    change(codec);
    EXPECT_EQ(encoder->InitEncode(&codec, 1, 0), kVideoBadArgument);
  }
  EXPECT_EQ(encoder->InitEncode(&good, 0, 0), kVideoBadArgument);
  EXPECT_EQ(encoder->SetRates(100, 0), kVideoBadArgument);

  // The refused calls above have not disturbed the encoder, which still works with its first
  // settings.
  EXPECT_EQ(encoder->Encode(Scene(good, 0), nullptr, VideoFrameType::kDelta), 0);
  EXPECT_EQ(encoder->Reset(), kVideoOk);
  EXPECT_EQ(encoder->Encode(Scene(good, 1), nullptr, VideoFrameType::kDelta), 0);
  // A delta frame was asked for, but after a reset there is no earlier frame to build on.
  EXPECT_EQ(output.frame.frameType, VideoFrameType::kKey);

  EXPECT_EQ(encoder->Release(), 0);
  // After a release, even a request for a key frame fails until the encoder is initialised again.
  EXPECT_EQ(encoder->Encode(Scene(good, 0), nullptr, VideoFrameType::kKey), kVideoUninitialized);
  EXPECT_EQ(encoder->Reset(), kVideoUninitialized);
  EXPECT_EQ(encoder->SetRates(100, 25), kVideoUninitialized);
}

TEST(VideoCodecTest, DecodersRefuseWhatIsNoFrame) {
  Output output;
  const auto i420 = OpenDecoder(Settings(kVideoCodecI420, 32, 16), output);
  EXPECT_EQ(Decode(*i420, {}), kVideoBadArgument);
  // One byte more than the 768 of a 32x16 picture.
  EXPECT_EQ(Decode(*i420, Bytes(769)), kVideoBadArgument);
  const auto vp8 = OpenDecoder(Settings(kVideoCodecVP8), output);
  EXPECT_EQ(Decode(*vp8, {}), kVideoBadArgument);
  // The low bit of the first byte is 0, which announces a key frame, but the start code does not
  // follow.
  EXPECT_EQ(Decode(*vp8, Bytes(50, 0x10)), kVideoError);
  EXPECT_TRUE(output.picture.empty());
}

// RFC 6386, 9.1: a key frame gives its width and height in 14 bits each, and 2 of scaling.
Bytes Resized(Bytes frame, uint16_t width, uint16_t height) {
  // The size follows 3 bytes of frame tag and 3 of start code. The frame is passed by value, so
  // the caller's bytes stay as they are.
  ByteWriter size{std::span(frame).subspan(6)};
  size.U16Le(width);
  size.U16Le(height);
  return frame;
}

// libvpx allocates whatever a key frame claims. A claim beyond the settings never reaches it, so
// the stream goes on exactly, after a reset and in a copy too.
TEST(VideoCodecTest, Vp8KeyFrameMayNotOutgrowTheSettings) {
  const Clip clip(Settings(kVideoCodecVP8, 32, 24), 2);
  const Bytes& key = clip.frames[0].bytes;
  Output output;
  auto decoder = OpenDecoder(clip.codec, output);
  ASSERT_EQ(Decode(*decoder, key, kVideoFrameKey), kVideoOk);
  // One pixel too wide, one too high, and the largest size that the fields can express.
  const std::pair<uint16_t, uint16_t> tooLarge[] = {{33, 24}, {32, 25}, {16383, 16383}};
  for (const auto& [width, height] : tooLarge) {
    // Cleared each time, so that a picture delivered despite the error would be noticed.
    output.picture.clear();
    EXPECT_EQ(Decode(*decoder, Resized(key, width, height), kVideoFrameKey), kVideoError) << width;
    EXPECT_TRUE(output.picture.empty());
  }
  // This delta frame builds on the good key frame, so an exact picture shows that the refused ones
  // have not touched the reference.
  ASSERT_EQ(Decode(*decoder, clip.frames[1].bytes), kVideoOk);
  EXPECT_TRUE(output.picture == clip.pictures[1]);

  const auto copy = decoder->Copy();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->RegisterDecodeCompleteCallback(&output), 0);
  EXPECT_EQ(Decode(*copy, Resized(key, 33, 24), kVideoFrameKey), kVideoError);
  ASSERT_EQ(decoder->Reset(), kVideoOk);
  EXPECT_EQ(Decode(*decoder, Resized(key, 32, 25), kVideoFrameKey), kVideoError);
  // Scaling is for display only.
  ASSERT_EQ(Decode(*decoder, Resized(key, 0x4000 | 32, 0xC000 | 24), kVideoFrameKey), kVideoOk);
  // The top 2 bits of each field ask for scaling, while the lower 14 still say 32x24. The decoded
  // picture is the same as without them.
  EXPECT_TRUE(output.picture == clip.pictures[0]);

  // A smaller picture is the stream's to choose.
  decoder = OpenDecoder(Settings(kVideoCodecVP8, 64, 48), output);
  // The settings are an upper limit only: a decoder set up for 64x48 takes the 32x24 stream and
  // puts out its pictures in their own size.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(Decode(*decoder, clip.frames[i].bytes, clip.frames[i].type), kVideoOk);
    EXPECT_TRUE(output.picture == clip.pictures[i]) << i;
  }
}

// A size that is no whole number of macroblocks, as references have one of their own.
TEST(VideoCodecTest, CopyOfACopyOfAVp8DecoderContinuesExactly) {
  // 100x70 is coded in macroblocks of 16 as 112x80, so a copy that took only the visible part
  // would lose pixels that later frames may refer to.
  const Clip clip(Settings(kVideoCodecVP8, 100, 70), 30);
  Output output;
  auto decoder = OpenDecoder(clip.codec, output);
  // Before the first frame there is no state to copy, and the result is null.
  EXPECT_FALSE(decoder->Copy());
  for (int i = 0; i < 30; ++i) {
    if (i % 10 == 9) {
      // Happens before frames 9, 19 and 29, so the last copy is of the third generation. The
      // assignment destroys the decoder it came from, so a copy must not depend on its source.
      decoder = decoder->Copy();
      ASSERT_TRUE(decoder);
      EXPECT_EQ(decoder->RegisterDecodeCompleteCallback(&output), 0);
    }
    ASSERT_EQ(Decode(*decoder, clip.frames[i].bytes, clip.frames[i].type), kVideoOk);
    // Frames build on earlier ones, so an error in a copied reference would show from here on.
    ASSERT_TRUE(output.picture == clip.pictures[i]) << i;
  }
}

}  // namespace
}  // namespace kavrel::test
