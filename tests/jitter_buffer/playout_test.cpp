// The whole jitter buffer, on streams that ordinary codecs and networks do not produce.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "jitter_buffer/rig.h"
#include "support/measures.h"
#include "support/speech.h"

namespace kavrel::test {
namespace {

using testing::Each;
using testing::ElementsAre;
using testing::ElementsAreArray;
using Rig = JitterBufferRig;

// Feeds packets to a jitter buffer, pulls 10 ms blocks from it and checks the samples, output
// type, error codes or statistics. Stream keeps a sender's clock on top of the rig: Send puts a
// packet at the current sequence number and timestamp and moves both on, Lose moves them without a
// packet, and Run sends and pulls in step. A typical test settles the buffer with Run, disturbs
// it, and runs on until the sawtooth is back. The stereo test drives two rigs directly and must
// pull the master before the slave.
const Bytes kSid = {40, 127, 127};

// A sender of 20 ms frames that hold a sawtooth.
class Stream : public Rig {
 public:
  using Rig::Rig;

  // `samples` is how far the clock moves, not what the payload decodes to, so a test can let the
  // two disagree. The clock moves even when the buffer refuses the packet.
  int Send(const Bytes& payload = FramePayload(160), uint8_t payloadType = kFrameType,
           int samples = 160) {
    const int result = Put(payloadType, sequenceNumber, timestamp, payload);
    Lose(samples);
    return result;
  }

  void Lose(int samples = 160) {
    ++sequenceNumber;
    timestamp += samples;
  }

  // Each block is 10 ms, or 80 samples at 8 kHz. A failed ASSERT leaves only this helper, and the
  // calling test goes on.
  void Play(int blocks) {
    for (int i = 0; i < blocks; ++i) ASSERT_EQ(Pull(), 0);
  }

  void Run(int packets) {
    for (int i = 0; i < packets; ++i) {
      ASSERT_EQ(Send(), 0);
      // Two blocks of 80 samples use up the 160 just sent, so the level of the buffer stays where
      // it was.
      Play(2);
    }
  }

  // Pulls until something fails, and returns that error.
  int FirstError() {
    // The limit of 20 blocks, 200 ms, lets audio already queued play out before a bad packet has
    // its turn, and ends the search if no error comes.
    for (int block = 0; block < 20; ++block) {
      if (const int error = Pull()) return error;
    }
    return 0;
  }

  bool PlaysTheSawtooth() const {
    // The default period of 40 runs from (0 - 20) * 100 = -2000 to 1900. A block of 80 samples
    // spans two periods, so decoded audio reaches exactly -2000 in every block.
    return Type() == kOutputNormal && std::ranges::min(Block()) == -20 * kSawtoothStep;
  }

  JitterStatistics Jitter() const { return Get(KavrelTesva_getJitterStatistics); }
  NetworkStatistics Network() const { return Get(KavrelTesva_getNetworkStatistics); }

  uint16_t sequenceNumber = 0;
  uint32_t timestamp = 50000;
};

Bytes Red(uint8_t copyType, const Bytes& copy, uint8_t primaryType, const Bytes& primary,
          int offset = 160) {
  // The header packs a 14-bit timestamp offset above a 10-bit length, so the copy must stay below
  // 1024 bytes. Offset 160 and 3 bytes give 160 << 10 | 3 = 0x28003, sent as 02 80 03.
  const int fields = offset << 10 | static_cast<int>(copy.size());
  // The top bit of the first byte says that another header follows. The primary's header is its
  // type alone, without that bit, and its length is whatever remains.
  Bytes payload = {static_cast<uint8_t>(0x80 | copyType), static_cast<uint8_t>(fields >> 16),
                   static_cast<uint8_t>(fields >> 8), static_cast<uint8_t>(fields), primaryType};
  for (const Bytes& block : {copy, primary}) std::ranges::copy(block, std::back_inserter(payload));
  return payload;
}

TEST(Playout, IsSilentBeforeTheFirstPacketInEveryMode) {
  // Stepping through the modes by number relies on their enumerators being consecutive.
  for (int mode = kTesvaPlayoutNormal; mode <= kTesvaPlayoutStreaming; ++mode) {
    Stream stream;
    ASSERT_EQ(KavrelTesva_SetPlayoutMode(stream.inst, KavrelTesva_PlayoutMode{mode}), 0);
    stream.Play(3);
    EXPECT_THAT(stream.Block(), ElementsAreArray(Samples(80)));
    stream.Run(5);
    EXPECT_TRUE(stream.PlaysTheSawtooth()) << mode;
  }
}

TEST(Playout, AToneMayComeBeforeTheFirstSpeech) {
  // The speech begins at 50000 in each round, so the tone's timestamp is behind it, equal to it or
  // far ahead of it.
  for (const uint32_t toneTimestamp : {0u, 50000u, 0x80001000u}) {
    Stream stream;
    ASSERT_EQ(KavrelTesva_SetAVTPlayout(stream.inst, 1), 0);
    // Event 5 with the end bit and volume 10 lasts 1 * 256 + 64 = 320 samples, or 40 ms, so the
    // second block pulled is still inside the tone. Put leaves the stream's own counters alone.
    ASSERT_EQ(stream.Put(Rig::kToneType, 0, toneTimestamp, Bytes{5, 0x8A, 1, 64}), 0);
    stream.Play(2);
    EXPECT_GT(ToneAmplitude(stream.Block(), 1336, 8000), 4500) << toneTimestamp;
    stream.Run(10);
    EXPECT_TRUE(stream.PlaysTheSawtooth());
  }
}

// However long the buffer has played nothing, and wherever on the clock the stream begins.
TEST(Playout, TheFirstPacketIsPlayedAtOnceWhateverItsTimestamp) {
  // Holding every sample and every reported delay makes the comparison exact: one block of extra
  // waiting anywhere would make two runs differ.
  struct Heard {
    Samples samples;
    std::vector<uint16_t> delaysMs;
    bool operator==(const Heard&) const = default;
  };
  const auto play = [](uint32_t firstTimestamp, int idleBlocks) {
    Stream stream;
    stream.timestamp = firstTimestamp;
    stream.Play(idleBlocks);
    Heard heard;
    for (int block = 0; block < 200; ++block) {
      // One 20 ms packet for every two blocks keeps the sender and playout at the same speed for
      // the 2 s of the run.
      if (block % 2 == 0) stream.Send();
      EXPECT_EQ(stream.Pull(), 0);
      heard.samples.insert(heard.samples.end(), stream.Block().begin(), stream.Block().end());
      heard.delaysMs.push_back(stream.Get(KavrelTesva_GetCurrentDelay));
    }
    return heard;
  };

  const Heard reference = play(50000, 0);
  // The very first block must already hold decoded sawtooth, not silence.
  EXPECT_EQ(std::ranges::min(std::span(reference.samples).first(80)), -20 * Rig::kSawtoothStep);
  EXPECT_LE(std::ranges::max(reference.delaysMs), 30);
  // 0xFFFFFF00 is 256 samples short of the wrap, so the clock passes zero inside the second packet
  // and the third is stamped 64. The other values lie on both sides of the middle of the 32-bit
  // range.
  for (const uint32_t firstTimestamp : {1u, 1000u, 50000u, 0x80001000u, 0xFFFFFF00u}) {
    for (const int idleBlocks : {0, 3, 150}) {
      EXPECT_TRUE(play(firstTimestamp, idleBlocks) == reference)
          << firstTimestamp << " " << idleBlocks;
    }
  }
}

TEST(Playout, ABadPayloadIsReportedAndCostsNoMoreThanItsOwnAudio) {
  struct Case {
    Bytes payload;
    int error;
    bool concealed;
  };
  // The count of -1 makes the decoder itself fail, and its own error code must come through. 1921
  // is one sample above the longest frame that is accepted, and 1 is too little to fill a block.
  const Case cases[] = {{FramePayload(-1), Rig::kFrameCodecError, true},
                        {FramePayload(1921), kTesvaErrorDecodedTooMuch, false},
                        {FramePayload(1), kTesvaErrorSampleUnderrun, false}};
  for (const Case& c : cases) {
    Stream stream;
    stream.Run(50);
    stream.Send(c.payload);
    EXPECT_EQ(stream.FirstError(), c.error);
    // The sawtooth has an RMS of about 1155, so a threshold of 500 separates a block that still
    // carries concealment from one that does not.
    EXPECT_EQ(Rms(stream.Block()) > 500, c.concealed) << c.error;
    stream.Run(6);
    EXPECT_TRUE(stream.PlaysTheSawtooth()) << c.error;
  }
}

// A single sample is an underrun in normal playout, but after a loss the concealment can supply
// the rest of the block. Play therefore expects all ten pulls to succeed.
TEST(Playout, AFrameOfOneSampleOrNoneCanEndAConcealment) {
  for (const int samples : {0, 1}) {
    Stream stream;
    stream.Run(50);
    stream.Lose();
    stream.Send(FramePayload(samples));
    stream.Play(10);
    stream.Run(10);
    EXPECT_TRUE(stream.PlaysTheSawtooth());
  }
}

TEST(Playout, PacketsMayBeShorterThanABlock) {
  Stream stream;
  int goodBlocks = 0;
  for (int block = 0; block < 300; ++block) {
    // Two packets of 40 samples make one block of 80, and each holds one whole period, so the
    // sawtooth runs on across the joins.
    for (int half = 0; half < 2; ++half) stream.Send(FramePayload(40), Rig::kFrameType, 40);
    // Pull has to come first, because PlaysTheSawtooth looks at the block that it leaves behind.
    goodBlocks += stream.Pull() == 0 && stream.PlaysTheSawtooth();
  }
  EXPECT_GE(goodBlocks, 295);
}

TEST(Playout, ASidAfterAnErrorIsPlayedAsNoise) {
  Stream stream;
  stream.Run(50);
  stream.Send(FramePayload(1921));
  ASSERT_NE(stream.FirstError(), 0);
  stream.Send(kSid, Rig::kSidType);
  stream.Play(1);
  EXPECT_EQ(stream.Type(), kOutputCng);
}

TEST(Playout, ANewCodecDuringComfortNoiseIsPlayedAsSpeech) {
  Stream stream;
  stream.Run(50);
  stream.Send(kSid, Rig::kSidType);
  stream.Play(10);
  // The timestamp jumps by a second with no gap in the sequence numbers. Only ten blocks of noise
  // have been pulled, so the new codec has to be played ahead of its time.
  stream.timestamp += 8000;
  stream.Send(PlainPayload(Samples(160, 777)), Rig::kPlainType);
  stream.Play(2);
  EXPECT_THAT(stream.Block(), Each(777));
}

TEST(Playout, ASidWaitsForItsTime) {
  Stream stream;
  stream.Run(50);
  // The first byte is the noise level in dB below full scale. The quiet SID covers 1600 samples,
  // or 20 blocks, and the louder one is already waiting behind it, so block 20 must still be
  // quiet.
  stream.Send(Bytes{60}, Rig::kSidType, 1600);
  stream.Send(Bytes{20}, Rig::kSidType);
  stream.Play(20);
  EXPECT_LT(LevelDb(stream.Block()), -55);
  stream.Play(10);
  EXPECT_GT(LevelDb(stream.Block()), -28);
}

TEST(Playout, TheLongestFramesSurviveStretchingAndMerging) {
  Stream stream(32000);
  const auto run = [&](int packets, int lost) {
    for (int packet = 0; packet < packets; ++packet) {
      if (packet == lost) stream.Lose(1920);
      // At 32 kHz 1920 samples last 60 ms, which is why six blocks are pulled for each packet.
      if (packet != lost) stream.Send(FramePayload(1920, 240), Rig::kFrameType, 1920);
      stream.Play(6);
    }
  };
  // No packet has the number -1, so nothing is lost in this run.
  run(100, -1);
  // Reading the network statistics also restarts them, so the figures below cover the second run
  // alone.
  EXPECT_GT(stream.Network().preemptiveRate, 0);
  run(100, 50);
  const NetworkStatistics statistics = stream.Network();
  // Rates are fractions of 16384. One packet lost in a hundred gives 16384 / 100 = 163.
  EXPECT_EQ(statistics.packetLossRate, 16384 / 100);
  EXPECT_EQ(statistics.discardRate, 0);
}

TEST(Playout, ARemovedDecoderIsNeverCalledAgain) {
  Stream stream;
  stream.Run(50);
  // This packet is still queued when its decoder goes, so playout has to drop it rather than
  // decode it.
  stream.Send();
  ASSERT_EQ(KavrelTesva_CodecDB_Remove(stream.inst, kTesvaCodecXuno), 0);
  // Decoding even one sample would take the phase from -1 to 0 or above, and it could never return
  // to -1. An unchanged phase therefore proves that the decoder was not called.
  stream.frameCodec = {.phase = -1};
  stream.Play(10);
  EXPECT_EQ(stream.Type(), kOutputPlc);
  EXPECT_EQ(stream.frameCodec.phase, -1);
  EXPECT_EQ(stream.Send(), kTesvaErrorNoSuchPayloadType);

  stream.Add(stream.FrameDefinition());
  stream.Run(10);
  EXPECT_TRUE(stream.PlaysTheSawtooth());
}

TEST(Playout, ComfortNoiseMayBeRemovedAndAddedWhileItPlays) {
  Stream stream;
  stream.Run(50);
  stream.Send(kSid, Rig::kSidType, 800);
  stream.Play(10);
  // The second SID is waiting when comfort noise is removed. With no decoder left for it, the
  // output must turn to concealment instead of failing.
  stream.Send(kSid, Rig::kSidType, 800);
  ASSERT_EQ(KavrelTesva_CodecDB_Remove(stream.inst, kTesvaCodecCN), 0);
  stream.Play(3);
  EXPECT_EQ(stream.Type(), kOutputPlc);

  stream.Add(stream.NoiseDefinition());
  stream.Send(kSid, Rig::kSidType);
  stream.Play(3);
  EXPECT_EQ(stream.Type(), kOutputCng);
}

TEST(Playout, TheDecoderStartsAfreshAfterALongSilenceOrAJumpBack) {
  // In turn: 2 s of pulls while the sender's clock stands still, a step 5 s back to before the
  // stream began, a new source, and an explicit flush.
  const std::function<void(Stream&)> disturbances[] = {
      [](Stream& stream) { stream.Play(200); }, [](Stream& stream) { stream.timestamp -= 40000; },
      [](Stream& stream) { ++stream.ssrc; },
      [](Stream& stream) { EXPECT_EQ(KavrelTesva_FlushBuffers(stream.inst), 0); }};
  for (const auto& disturb : disturbances) {
    Stream stream;
    stream.Run(50);
    disturb(stream);
    stream.Run(5);
    // One initialisation belongs to the first packet and one to the restart. A third would mean
    // that the decoder was reset again while the stream ran normally.
    EXPECT_EQ(stream.frameCodec.inits, 2);
    EXPECT_TRUE(stream.PlaysTheSawtooth());
  }
}

TEST(Playout, TheModesWithoutStretchingFillALossExactly) {
  // Each value gives its own position in the stream, so the last sample of a block shows exactly
  // where playout stands.
  Samples ramp(800);
  std::iota(ramp.begin(), ramp.end(), 1);
  for (const auto mode : {kTesvaPlayoutRepeat, kTesvaPlayoutCodecPlc}) {
    Stream stream;
    ASSERT_EQ(KavrelTesva_SetPlayoutMode(stream.inst, mode), 0);
    for (int packet = 0; packet < 5; ++packet) {
      const auto samples = std::span(ramp).subspan(160 * packet, 160);
      if (packet == 2) stream.Lose();
      if (packet != 2) stream.Send(PlainPayload(samples), Rig::kPlainType);
    }
    std::vector<int> ends;
    for (int block = 0; block < 10; ++block) {
      stream.Play(1);
      ends.push_back(stream.Block().back());
    }
    const int filler = mode == kTesvaPlayoutRepeat ? 315 : 0;
    // The output runs 5 samples behind, so block 4 ends at 320 - 5 = 315. The loss covers blocks 5
    // and 6, which either end on 315 again or are zero, and block 7 ends at 560 - 5 = 555 as if
    // nothing had been lost.
    EXPECT_THAT(ends, ElementsAre(75, 155, 235, 315, filler, filler, 555, 635, 715, 795));
  }
}

// A decoder that makes 10 ms of a constant when it is given nothing, and flags a payload of one
// byte as its own comfort noise.
TEST(Playout, ADecoderMayBridgeGapsAndMakeItsOwnNoise) {
  Stream stream;
  auto definition = stream.FrameDefinition();
  definition.statusHook = [](void*) { return int16_t{1}; };
  definition.decode = [](void*, const uint8_t*, int16_t length, int16_t* out, int16_t* type) {
    // A frame payload has three bytes and gives 160 samples of 5000. One byte or none gives 80
    // samples of 1000, but only the single byte is flagged as noise.
    const int16_t count = length > 1 ? 160 : 80;
    std::fill_n(out, count, length > 1 ? 5000 : 1000);
    if (length == 1) *type = kTesvaSpeechTypeNoise;
    return count;
  };
  stream.Add(definition);
  stream.Run(50);

  // The byte decodes to 80 samples while the clock moves by 1600, so the noise has to be kept up
  // for the rest of the 20 blocks.
  stream.Send(Bytes{0}, Rig::kFrameType, 1600);
  stream.Play(20);
  EXPECT_EQ(stream.Type(), kOutputCng);
  EXPECT_THAT(stream.Block(), Each(1000));

  stream.Run(50);
  stream.Lose();
  stream.Send();
  bool bridged = false;
  for (int block = 0; block < 10; ++block) {
    stream.Play(1);
    // Speech is 5000 throughout, so a run of exact 1000s comes from the decoder's own bridging.
    // More than half a block is enough, which leaves room for the cross-fades.
    bridged |= std::ranges::count(stream.Block(), 1000) > 40;
  }
  EXPECT_TRUE(bridged);
}

TEST(PacketInput, RefusesMalformedRedAndKeepsPlaying) {
  Stream stream;
  stream.Run(50);
  const Bytes frame = FramePayload(160);
  // The third payload announces 3 * 256 + 255 = 1023 bytes for its copy and carries only three.
  // The later ones are well formed but hold RED inside RED, or a type that was never registered.
  const std::pair<Bytes, int> cases[] = {
      {{}, kTesvaErrorRedSplit},
      {{0x80 + Rig::kFrameType, 0, 0}, kTesvaErrorRedSplit},
      {{0x80 + Rig::kFrameType, 0, 3, 255, Rig::kFrameType, 1, 2, 3}, kTesvaErrorRedSplit},
      {Red(Rig::kRedType, frame, Rig::kRedType, frame), kTesvaErrorUnknownCodec},
      {Red(Rig::kRedType, frame, Rig::kRedType, frame), kTesvaErrorUnknownCodec},
      {Red(55, frame, 55, frame), kTesvaErrorNoSuchPayloadType}};
  for (const auto& [payload, error] : cases) {
    EXPECT_EQ(stream.Put(Rig::kRedType, 0, stream.timestamp, payload), error);
  }
  stream.Run(5);
  // Refused packets must leave no trace: neither a restart of the decoder nor a flush of the audio
  // that is waiting.
  EXPECT_EQ(stream.frameCodec.inits, 1);
  EXPECT_EQ(stream.Jitter().flushMs, 0u);
}

TEST(PacketInput, ARedCopyIsUsedOnlyIfItIsOfTheSameCodec) {
  for (const uint8_t copyType : {Rig::kFrameType, Rig::kPlainType}) {
    Stream stream;
    stream.Run(50);
    stream.Lose();
    stream.Send(Red(copyType, FramePayload(160), Rig::kFrameType, FramePayload(160, 41)),
                Rig::kRedType);
    // The period of 41 marks the primary, since the copy has 40. The estimator hook reads ten
    // bytes whatever the length, so zeros have to follow the three of the payload.
    EXPECT_THAT(stream.frameCodec.estimatorSaw, ElementsAre(0, 160, 41, 0, 0, 0, 0, 0, 0, 0));
    // Send has already moved the clock on, so the primary's timestamp is 160 back. The copy's
    // would be 320 back.
    EXPECT_EQ(stream.frameCodec.estimatorTimestamp, stream.timestamp - 160);
    stream.Play(8);
    EXPECT_EQ(stream.frameCodec.redundantFrames, copyType == Rig::kFrameType ? 1 : 0);
    EXPECT_EQ(stream.frameCodec.inits, 1);
  }
}

// Time scaling takes two such packets at once, and the copy of the first has the next number.
TEST(PacketInput, ARedCopyIsNotPlayedAfterItsOriginal) {
  Stream stream;
  ASSERT_EQ(KavrelTesva_SetExtraDelay(stream.inst, 60), 0);
  const Bytes frame = FramePayload(80);
  for (int packet = 0; packet < 500; ++packet) {
    // Each packet carries 10 ms and a copy of the 10 ms before it, so every copy but the first has
    // an original that did arrive.
    stream.Send(Red(Rig::kFrameType, frame, Rig::kFrameType, frame, 80), Rig::kRedType, 80);
    stream.Play(1);
  }
  // Without time scaling the case would not arise and the count below would prove nothing.
  EXPECT_GT(stream.Jitter().timeStretchCount, 2u);
  EXPECT_EQ(stream.frameCodec.redundantFrames, 1);  // The one before the first packet.
}

TEST(PostDecodeVad, RestsAt32kHzAndForThirtySecondsAfterASid) {
  const auto attach = [](Rig& rig) {
    ASSERT_EQ(KavrelTesva_setVADinstance(
                  rig.inst, &rig, [](void*) { return 0; }, [](void*, int) { return 0; },
                  [](void*, int, const int16_t*, int) { return 0; }),
              0);
  };
  Stream stream;
  attach(stream);
  stream.Run(10);
  EXPECT_EQ(stream.Type(), kOutputVadPassive);
  stream.Send(kSid, Rig::kSidType);
  stream.Play(2);
  // With the two blocks above this makes 29.82 s since the SID, just short of the thirty. The 20
  // packets after it bring the total to 30.22 s.
  stream.Run(1490);
  EXPECT_EQ(stream.Type(), kOutputNormal);
  stream.Run(20);
  EXPECT_EQ(stream.Type(), kOutputVadPassive);

  Stream wide(32000);
  attach(wide);
  wide.Send(FramePayload(1920), Rig::kFrameType);
  wide.Play(4);
  EXPECT_EQ(wide.Type(), kOutputNormal);
}

TEST(Statistics, CountAnOutageAndALatePacket) {
  Stream stream;
  EXPECT_EQ(stream.Jitter().bufferMinMs, UINT32_MAX);
  stream.Run(100);
  ASSERT_EQ(KavrelTesva_resetJitterStatistics(stream.inst), 0);
  // The result is dropped on purpose: reading ends the window, so the first 100 packets do not
  // count.
  stream.Network();

  stream.Run(85);
  for (int packet = 0; packet < 15; ++packet) stream.Lose();
  stream.Play(30);
  stream.Run(100);
  // The packet is stamped ten packets back, long after its time was played. Put keeps it out of
  // the stream's own numbering.
  stream.Put(Rig::kFrameType, 0, stream.timestamp - 1600, FramePayload(160));
  stream.Run(100);
  EXPECT_EQ(stream.frameCodec.latePackets, 1);

  const NetworkStatistics network = stream.Network();
  // The window holds 85 + 15 + 100 + 100 = 300 packets, of which 15 were lost, and the late one is
  // a single discard among the same 300.
  EXPECT_EQ(network.packetLossRate, 16384 * 15 / 300);
  EXPECT_EQ(network.discardRate, 16384 / 300);
  EXPECT_NEAR(network.expandRate, network.packetLossRate, 82);
  EXPECT_EQ(network.preferredBufferSizeMs, 20);
  EXPECT_EQ(stream.Network().packetLossRate, 0);

  const JitterStatistics jitter = stream.Jitter();
  EXPECT_EQ(jitter.lateDiscardMs, 20u);
  EXPECT_EQ(jitter.longExpand120Count, 0u);
  // An outage of 300 ms is counted once, under the longest limit that it passes, and not under 120
  // ms as well.
  EXPECT_EQ(jitter.longExpand250Count, 1u);
  EXPECT_NEAR(jitter.longestExpandMs, 300, 20);
  EXPECT_NEAR(jitter.expandVoiceMs + jitter.expandNoiseMs, 300, 30);
  EXPECT_NEAR(jitter.comfortNoiseMs, 300, 20);
  // The first packet after the outage comes 16 packet times after the last one before it, and 16 *
  // 20 = 320 ms.
  EXPECT_EQ(jitter.delayPeakMaxMs, 320u);
  EXPECT_NEAR(jitter.bufferAverageMs, 25, 10);
  EXPECT_LE(jitter.arrivalDelayMinMs, jitter.arrivalDelayAverageMs);
  EXPECT_LE(jitter.arrivalDelayAverageMs, jitter.arrivalDelayMaxMs);
}

TEST(Statistics, TheWindowRestartsWholeAfterAMinute) {
  Stream stream;
  stream.Run(100);
  // These 25 packets arrive at once and bring 500 ms too much audio, which playout must remove by
  // accelerating.
  for (int packet = 0; packet < 25; ++packet) stream.Send();
  stream.Run(2000);
  const uint32_t acceleratedMs = stream.Jitter().accelerateMs;
  EXPECT_NEAR(acceleratedMs, 500, 40);

  stream.Run(1000);
  // Playout has now run for 2 + 40 + 20 = 62 s without a read, so the window has restarted and the
  // acceleration is no longer in it. The jitter statistics keep their total.
  EXPECT_EQ(stream.Network().accelerateRate, 0);
  EXPECT_EQ(stream.Jitter().accelerateMs, acceleratedMs);
}

// The channels of a packet are delivered one after the other, and playout may come in between.
TEST(Stereo, TheSlaveRejoinsItsMasterAfterAnyDisturbance) {
  enum Disturbance { kLatePackets, kLostPackets, kNotPulled, kOtherRate };
  const Samples speech = Speech(16000, 6);
  for (const Disturbance disturbance : {kLatePackets, kLostPackets, kNotPulled, kOtherRate}) {
    Rig master(16000);
    Rig slave(16000);
    MasterSlaveRecord record;
    if (disturbance == kOtherRate) {
      auto narrow = slave.FrameDefinition();
      narrow.sampleRateHz = 8000;
      slave.Add(narrow);
    }
    for (uint16_t packet = 0; packet < 300; ++packet) {
      const Bytes payload = PlainPayload(std::span(speech).subspan(320 * packet, 320));
      const auto put = [&](Rig& rig) { rig.Put(Rig::kPlainType, packet, 320 * packet, payload); };
      const auto disturbed = [&](Disturbance kind) { return kind == disturbance && packet < 100; };
      // The master loses packets 7, 27, 47, 67 and 87 as well, so the slave must also follow it
      // through concealment and recovery.
      if (packet % 20 != 7 || packet >= 100) put(master);
      if (disturbed(kOtherRate)) {
        // The other codec runs at 8 kHz, so its clock moves by 160 a packet where the plain
        // codec's moves by 320.
        slave.Put(Rig::kFrameType, packet, 160 * packet, FramePayload(160));
      } else if (!disturbed(kLatePackets) && !(disturbed(kLostPackets) && packet % 3 == 0)) {
        put(slave);
      }

      for (const bool first : {true, false}) {
        // The master goes first in each block because the slave follows what the master leaves in
        // the shared record.
        ASSERT_EQ(master.Pull(record.Get(), true), 0);
        // From packet 51 to 99 the slave still receives its packets but is not pulled, so its
        // buffer fills while the master plays on.
        if (disturbed(kNotPulled) && packet > 50) continue;
        ASSERT_EQ(slave.Pull(record.Get(), false), 0);
        if (first && disturbed(kLatePackets)) put(slave);
        // The disturbances end with packet 99. The slave then has 15 packets, or 300 ms, to
        // rejoin, and after that every sample must match.
        if (packet < 115) continue;
        ASSERT_THAT(slave.Block(), ElementsAreArray(master.Block()))
            << "disturbance " << disturbance << ", packet " << packet;
      }
    }
  }
}

}  // namespace
}  // namespace kavrel::test
