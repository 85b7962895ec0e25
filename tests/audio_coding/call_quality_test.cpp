// What a listener hears of real speech over good and bad networks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "audio_coding/codec_db.h"
#include "audio_coding/simulated_call.h"
#include "codecs/g711/g711.h"
#include "support/measures.h"
#include "support/speech.h"

namespace kavrel::test {
namespace {

// Q14 has 16384 for one, so dividing by 163.84 gives percent: 8192 becomes 50.
double Percent(uint16_t rateQ14) { return rateQ14 / 163.84; }

SampleView Last(const Samples& signal, size_t count) { return std::span(signal).last(count); }

// Whether the last `count` samples of `output` are a stretch of `reference`, sample for sample.
bool EndsWithExactAudio(const Samples& output, const Samples& reference, size_t count) {
  return !Find(reference, Last(output, count)).empty();
}

// What decoding each packet directly would give, for the codecs that have no memory.
std::optional<Samples> DecodedDirectly(int row, Samples speech) {
  // Linear PCM comes back unchanged. The range test relies on the L16 rows being neighbours in the
  // codec table.
  if (row >= ACMCodecDB::kL16_8kHz && row <= ACMCodecDB::kL16_32kHz) return speech;
  if (row != ACMCodecDB::kPCMU && row != ACMCodecDB::kPCMA) return std::nullopt;
  const bool uLaw = row == ACMCodecDB::kPCMU;
  for (int16_t& sample : speech) {
    uint8_t code[2];
    int16_t type = 0;
    (uLaw ? KavrelG711_EncodeULaw : KavrelG711_EncodeALaw)(nullptr, &sample, 1, code);
    (uLaw ? KavrelG711_DecodeULaw : KavrelG711_DecodeALaw)(nullptr, code, 1, &sample, &type);
  }
  return speech;
}

TEST(CleanNetwork, EveryCodecAndPacketSizeSettlesOnAShortFixedDelay) {
  // Stops at the first comfort noise row, so the order of the table decides which codecs are
  // covered.
  for (int row = 0; row < ACMCodecDB::kCN8kHz; ++row) {
    CodecInst codec = ACMCodecDB::Defaults(row);
    const Samples speech = Speech(codec.plfreq, 6);
    const auto direct = DecodedDirectly(row, speech);
    for (const int packetSize : ACMCodecDB::Settings(row).packetSizes) {
      if (packetSize == 0) continue;
      SCOPED_TRACE(std::string(codec.plname) + " " + std::to_string(packetSize));
      codec.pacsize = packetSize;
      // iLBC ties its rate to the frame length: 240 and 480 samples are made of 30 ms frames at
      // 13300 bit/s, 160 and 320 of 20 ms frames at 15200.
      if (row == ACMCodecDB::kILBC) codec.rate = packetSize % 240 == 0 ? 13300 : 15200;
      SimulatedCall call(codec);
      call.Run(speech);

      // Two seconds' worth of samples, taken from the end of the call, when the delay should have
      // settled.
      const size_t settled = 2 * codec.plfreq;
      const int packetMs = packetSize * 1000 / codec.plfreq;
      EXPECT_EQ(call.output.size(), speech.size());
      // Six seconds are 600 blocks of 10 ms. From block 100 on, all 500 have to be normal speech,
      // with no concealment or stretching.
      EXPECT_EQ(call.Count(kNormalSpeech, 100), 500);
      EXPECT_LE(call.MaxDelayMs(400), 2 * packetMs);
      EXPECT_NEAR(LevelDb(call.output), LevelDb(speech), 1.5);
      if (direct) {
        EXPECT_TRUE(EndsWithExactAudio(call.output, *direct, settled));
        const auto match = Find(*direct, Last(call.output, settled));
        // Counts the input samples that follow the matched stretch, which is how far playout lags
        // behind the input. At 8 kHz, 240 samples are 30 ms, and 40 ms with the 10 added below;
        // for 20 ms packets the limit is 60.
        const auto after = direct->data() + direct->size() - (match.data() + match.size());
        const auto mouthToEarMs = after * 1000 / codec.plfreq + 10;
        EXPECT_LE(mouthToEarMs, 3 * packetMs);
      } else if (row == ACMCodecDB::kG722) {
        // G.722 carries state from sample to sample, so it is compared by signal-to-noise ratio
        // after alignment instead of sample for sample.
        EXPECT_GT(AlignedSnrDb(Last(speech, settled), Last(call.output, settled), 3000), 25);
      }
    }
  }
}

TEST(CleanNetwork, AMinimumDelayIsBuiltUpAndKept) {
  SimulatedCall call(TableCodec("PCMU"));
  ASSERT_EQ(call.receiver->SetMinimumPlayoutDelay(200), 0);
  call.Run(Speech(8000, 15));
  // Accepts 200 to 250 ms, so the delay may not fall below the requested minimum.
  EXPECT_NEAR(call.MaxDelayMs(1000), 225, 25);
  // Of 1500 blocks all but the first ten have to be normal speech, so building up the delay must
  // not cost audible repairs.
  EXPECT_EQ(call.Count(kNormalSpeech, 10), 1490);
  uint16_t preferredMs = 0;
  EXPECT_EQ(call.receiver->PreferedBufferSize(preferredMs), 0);
  EXPECT_EQ(preferredMs, 220);
}

TEST(PacketLoss, IsReportedTrulyAndConcealedAtTheLevelOfTheSpeech) {
  for (const char* name : {"PCMU", "G722"}) {
    const CodecInst codec = TableCodec(name);
    const Samples speech = Speech(codec.plfreq, 30);
    for (const double loss : {0.05, 0.1}) {
      SimulatedCall call(codec, {.loss = loss});
      call.Run(speech);
      // Taken from the network's own counters, because a random run rarely hits the nominal rate
      // exactly. If 75 of 1500 packets were lost, the truth is 5 percent and the report may lie
      // between 4.5 and 5.5.
      const double truth = 100.0 * call.network.lost / call.network.sent;
      const NetworkStatistics statistics = call.Network();
      EXPECT_NEAR(Percent(statistics.packetLossRate), truth, 0.5) << name;
      EXPECT_NEAR(Percent(statistics.expandRate), truth, 1.5) << name;
      EXPECT_NEAR(LevelDb(call.output), LevelDb(speech), 0.5) << name;
      EXPECT_LE(call.MaxDelayMs(), 60) << name;
    }
  }
}

// In speech below 1 kHz neighbouring samples are close, so that a bad join stands out. Each stretch
// of the output is held against the steepest step of the input around the same time.
TEST(PacketLoss, JoinsDoNotClick) {
  const Samples mellow = Resampled(Speech(2000, 30), 2000, 16000);
  for (const double loss : {0.05, 0.1}) {
    SimulatedCall call(TableCodec("L16", 16000, 320), {.loss = loss});
    call.Run(mellow);
    for (size_t at = 2400; at + 161 < mellow.size(); at += 160) {
      // The window reaches from 150 ms before the output block to the end of that block, which
      // leaves room for the playout delay.
      const int natural = LargestStep(std::span(mellow).subspan(at - 2400, 2560));
      // 161 samples include the step into the next block, so joins at block borders are checked
      // too. With a natural step of 400 the limit is 550.
      ASSERT_LE(LargestStep(std::span(call.output).subspan(at, 161)), 1.25 * natural + 50)
          << "at " << at / 16 << " ms with loss " << loss;
    }

    for (const double toneHz : {110, 173, 380}) {
      const Samples tone = Tone(toneHz, 16000, 10 * 16000, 10000);
      call.Run(tone);
      // The first of the ten seconds is left out, as it holds the change from the signal played
      // before.
      EXPECT_LE(LargestStep(Last(call.output, 9 * 16000)), 1.25 * LargestStep(tone)) << toneHz;
    }
  }
}

TEST(PacketLoss, RedMakesUpForIsolatedLosses) {
  const Samples speech = Speech(8000, 10);
  for (const bool red : {false, true}) {
    SimulatedCall call(TableCodec("PCMU"));
    EXPECT_EQ(call.sender->SetFECStatus(red), 0);
    // A first run without loss fills blocks 0 to 999, so the count from block 1000 below covers
    // the lossy run alone.
    call.Run(speech);
    call.drop = [](const RtpPacket& packet) { return packet.info.header.sequenceNumber % 10 == 0; };
    call.Run(speech);
    // Checks both directions: with redundancy no block is concealed, and without it some must be,
    // which proves that the drops had an effect.
    EXPECT_EQ(call.Count(kPLC, 1000) == 0, red);
  }
}

// Blocks 0 to 399 are clean, 400 to 699 fall in the outage and the tone starts at 700. The block
// numbers below follow from this.
TEST(PacketLoss, AnOutageFadesToNoiseAndSpeechReturnsAtOnce) {
  const Samples speech = Mixed(Speech(16000, 4, Talker::kReader), WhiteNoise(1, 4 * 16000, 100));
  const Samples tone = Tone(200, 16000, 16000, 8000);
  SimulatedCall call(TableCodec("G722"));
  call.Run(speech);
  call.network.conditions.loss = 1;
  call.Run(std::span(speech).first(3 * 16000));
  EXPECT_EQ(call.blocks[405].type, kPLC);
  // One second into the outage, the remaining 200 blocks must all be faded to noise.
  EXPECT_EQ(call.Count(kPLCCNG, 500), 200);
  EXPECT_NEAR(LevelDb(Last(call.output, 16000)), -45, 8);

  call.network.conditions.loss = 0;
  call.Run(tone);
  // The tone lasts 100 blocks, and from its third block on all 98 must be normal speech.
  EXPECT_EQ(call.Count(kNormalSpeech, 702), 98);
  EXPECT_NEAR(LevelDb(std::span(call.output).subspan(706 * 160, 640)), LevelDb(tone), 3);
  // The outage lasts three seconds, and the longest concealment should match it to within 30 ms.
  EXPECT_NEAR(call.Jitter().longestExpandMs, 3000, 30);
  EXPECT_EQ(call.Jitter().delayPeak2000Count, 1u);
}

TEST(Jitter, AudioPlaysOnceAndInOrderAndTheDelayFallsAgainInCalm) {
  const Samples speech = Speech(16000, 30);
  SimulatedCall call(TableCodec("L16", 16000, 320), {.jitterMs = 100, .duplicate = 0.05});
  call.Run(speech);

  // A packet that comes too late counts as lost.
  const NetworkStatistics statistics = call.Network();
  EXPECT_LT(Percent(statistics.packetLossRate), 2);
  EXPECT_LT(Percent(statistics.expandRate), 2);
  // The duplicates, about 5 percent of the packets, are what should show up as discarded.
  EXPECT_NEAR(Percent(statistics.discardRate), 5, 2);
  EXPECT_LE(call.MaxDelayMs(), 200);

  // Every block that stretching has not touched is found in the input, later than the one before.
  auto position = speech.begin();
  int found = 0;
  for (size_t at = 1600; at < call.output.size(); at += 160) {
    // The search goes back 4000 samples, or 250 ms. For early blocks the unsigned subtraction
    // wraps, and the conversion to ptrdiff_t makes it negative again, so that max() can clamp it
    // to 0.
    const auto from = speech.begin() + std::max<ptrdiff_t>(at - 4000, 0);
    const auto match =
        Find(std::span(from, speech.begin() + at + 160), std::span(call.output).subspan(at, 160));
    // A block altered by stretching or concealment has no exact match and is passed over; the
    // final count limits how many there may be.
    if (match.empty()) continue;
    const auto start = speech.begin() + (match.data() - speech.data());
    ASSERT_GE(start, position) << "at " << at / 16 << " ms";
    // Moves past the matched block, so a later match that overlaps it, as a repeat would, fails
    // the assertion.
    position = start + 160;
    ++found;
  }
  // The loop looks at 2990 blocks, so fewer than 140 may differ from the input.
  EXPECT_GT(found, 2850);

  call.network.conditions = {};
  for (int round = 0; round < 3; ++round) call.Run(speech);
  // After 90 calm seconds the delay is judged over the last 500 blocks, five seconds.
  EXPECT_LE(call.MaxDelayMs(call.blocks.size() - 500), 45);
}

TEST(ClockDrift, IsAbsorbedForTenMinutesWithoutChangingThePitch) {
  const Samples minute = Speech(8000, 60);
  const Samples tone = Tone(220, 8000, 10 * 8000, 8000);
  for (const double drift : {0.01, -0.01}) {
    SimulatedCall call(TableCodec("PCMU"), {.drift = drift});
    for (int round = 0; round < 10; ++round) call.Run(minute);
    EXPECT_EQ(call.Jitter().flushMs, 0u);
    EXPECT_LE(call.MaxDelayMs(), 80);
    EXPECT_LE(call.Count(kPLC), 10);

    // Called without using the result, so that the statistics read after the tone are meant to
    // describe the tone alone.
    call.Network();
    call.Run(tone);
    const NetworkStatistics statistics = call.Network();
    // The net share of audio removed has to equal the drift: for 0.01, between 0.7 and 1.3
    // percent.
    EXPECT_NEAR(Percent(statistics.accelerateRate) - Percent(statistics.preemptiveRate),
                100 * drift, 0.3);
    // Absorbing the drift by resampling would move the tone by 1 percent, or 2.2 Hz, well outside
    // the tolerance.
    EXPECT_NEAR(DominantFrequency(Last(call.output, 8 * 8000), 8000), 220, 0.5);
  }
}

TEST(StreamChanges, WrappingNumbersGiveTheSameAudio) {
  for (const char* name : {"PCMU", "G722"}) {
    const CodecInst codec = TableCodec(name);
    const auto play = [&](uint16_t sequenceNumber, uint32_t timestamp) {
      SimulatedCall call(codec, {.loss = 0.05, .jitterMs = 60});
      EXPECT_EQ(call.sender->SetVAD(true, true), 0);
      call.sequenceNumber = sequenceNumber;
      call.inputTimestamp = timestamp;
      call.Run(Speech(codec.plfreq, 6));
      return call.output;
    };
    const Samples plain = play(1000, 1'000'000);
    // The sequence number wraps after 100 packets and the timestamp after three of the six
    // seconds. Both have to leave the output identical to the plain run, sample for sample.
    EXPECT_TRUE(play(65536 - 100, 0u - 3 * codec.plfreq) == plain) << name;
    // Crosses the middle of both number ranges, where a comparison of signed values would change
    // its answer.
    EXPECT_TRUE(play(32768 - 100, 0x80000000 - 3 * codec.plfreq) == plain) << name;
  }
}

TEST(StreamChanges, ANewSourceOrCodecIsPlayedWithinATenthOfASecond) {
  SimulatedCall call(TableCodec("PCMU"));
  const auto expectSpeech = [&](int rateHz) {
    const Samples speech = Speech(rateHz, 3, Talker::kReader);
    const size_t start = call.blocks.size();
    call.Run(speech);
    EXPECT_EQ(call.receiver->PlayoutFrequency(), rateHz);
    // Of the 300 blocks in three seconds the first ten are exempt, which is the tenth of a second
    // in the test's name.
    EXPECT_EQ(call.Count(kNormalSpeech, start + 10), 290) << "from block " << start;
    EXPECT_GT(AlignedSnrDb(Last(speech, rateHz), Last(call.output, rateHz), rateHz / 8), 20);
  };
  expectSpeech(8000);

  // A new source may start at an earlier, a later or a far distant timestamp, and its sequence
  // numbers jump as well.
  for (const int32_t jump : {-5000, 5000, 1'000'000'000}) {
    ++call.ssrc;
    call.sequenceNumber += 30000;
    call.inputTimestamp += jump;
    expectSpeech(8000);
  }
  // G722 comes twice, so returning to a codec used before is covered too.
  for (const CodecInst& codec :
       {TableCodec("G722"), TableCodec("L16", 32000), TableCodec("PCMA"), TableCodec("G722")}) {
    call.UseCodec(codec);
    expectSpeech(codec.plfreq);
  }
}

TEST(Pauses, DtxSendsLittleAndPlaysNoiseOfTheRightLevel) {
  for (const CodecInst& codec :
       {TableCodec("PCMU"), TableCodec("G722"), TableCodec("L16", 32000)}) {
    for (const double rms : {30, 300}) {
      const Samples noise = WhiteNoise(1, 5 * codec.plfreq, rms);
      const Samples speech = Mixed(Speech(codec.plfreq, 5), noise);
      SimulatedCall call(codec);
      ASSERT_EQ(call.sender->SetVAD(true, true, kVadModeVeryAggressive), 0);
      call.Run(speech);
      const int sentBefore = call.network.sent;
      call.Run(noise);
      // The noise takes blocks 500 to 999. After one second to settle, all 400 that remain must be
      // comfort noise.
      EXPECT_EQ(call.Count(kCNG, 600), 400);
      // Fewer than 70 packets in five seconds means more than 70 ms between packets on average.
      EXPECT_LT(call.network.sent - sentBefore, 70);
      EXPECT_NEAR(LevelDb(Last(call.output, 3 * codec.plfreq)), LevelDb(noise), 3);

      call.Run(speech);
      EXPECT_NEAR(LevelDb(Last(call.output, speech.size())), LevelDb(speech), 0.5);
      EXPECT_LE(call.MaxDelayMs(), 60);
    }
  }
}

TEST(Pauses, TheReceiversDetectorLabelsThePlayedAudio) {
  SimulatedCall call(TableCodec("PCMU"));
  const Samples speech = Speech(8000, 2, Talker::kReader);
  const Samples quiet = WhiteNoise(1, 8000, 10);
  call.Run(speech);
  EXPECT_EQ(call.blocks.back().activity, kVadUnknown);

  ASSERT_EQ(call.receiver->SetReceiveVADStatus(true), 0);
  for (const auto& [input, activity] : {std::pair{&speech, kVadActive}, {&quiet, kVadPassive}}) {
    // Undoes the total loss that the previous round left behind.
    call.network.conditions.loss = 0;
    call.Run(*input);
    EXPECT_EQ(call.blocks.back().activity, activity);
    call.network.conditions.loss = 1;
    call.Run(Samples(480));
    // Nothing arrives during these 60 ms, yet the concealed audio must keep the label of what was
    // heard before it.
    EXPECT_EQ(call.blocks.back().activity, activity);
  }
}

// Sends a tone of 200 ms over silence as RFC 2833 does, and returns what was played meanwhile.
Samples PlayEvent(SimulatedCall& call, const CodecInst& codec, uint8_t event, bool speechGoesOn) {
  const size_t before = call.output.size();
  std::optional<uint32_t> start;
  int duration = 0;
  // The drop hook doubles as a clock: for each speech packet of the event it sends one event
  // packet, and its return value decides whether the speech is lost. All event packets repeat the
  // first timestamp while the duration grows by 160, so ten of them reach 1600, or 200 ms at 8
  // kHz.
  call.drop = [&](const RtpPacket& speech) {
    if (duration == 1600) return false;
    start = start.value_or(speech.info.header.timestamp);
    duration += 160;
    // The last packet sets the end bit, 0x80; the rest of the byte is volume 10. The duration
    // follows high byte first, so 1600 is sent as 6 and 64.
    const uint8_t flags = duration == 1600 ? 0x8A : 0x0A;
    call.SendRaw(
        106, *start,
        {event, flags, static_cast<uint8_t>(duration >> 8), static_cast<uint8_t>(duration)});
    return !speechGoesOn;
  };
  call.Run(Samples(codec.plfreq / 2));
  // The hook refers to local variables, so it must be removed before they go out of scope.
  call.drop = nullptr;
  return {call.output.begin() + before, call.output.end()};
}

TEST(Tones, AllSixteenHaveTheirFrequenciesAndLength) {
  constexpr std::string_view kEvents = "0123456789*#ABCD";
  constexpr std::string_view kKeypad = "123A456B789C*0#D";
  constexpr std::array kRowsHz = {697, 770, 852, 941};
  constexpr std::array kColumnsHz = {1209, 1336, 1477, 1633};

  for (const char* name : {"PCMU", "G722"}) {
    for (const bool speechGoesOn : {false, true}) {
      const CodecInst codec = TableCodec(name);
      SimulatedCall call(codec);
      call.Run(Samples(codec.plfreq));
      // With DTMF playout off, the event must leave silence.
      EXPECT_LT(Rms(PlayEvent(call, codec, 1, speechGoesOn)), 10);

      ASSERT_EQ(call.receiver->SetDtmfPlayoutStatus(true), 0);
      for (uint8_t event = 0; event < kEvents.size(); ++event) {
        SCOPED_TRACE(std::string(name) + " " + kEvents[event] + (speechGoesOn ? " over" : ""));
        const Samples played = PlayEvent(call, codec, event, speechGoesOn);
        const auto loud = [](int16_t sample) { return std::abs(sample) > 1000; };
        // The tone is cut out from the first to the last loud sample; base() points just past the
        // latter.
        const SampleView tone(std::ranges::find_if(played, loud),
                              std::find_if(played.rbegin(), played.rend(), loud).base());
        // A tone also covers what is left of the packet before it.
        EXPECT_NEAR(tone.size() * 1000.0 / codec.plfreq, 210, 11);
        // The keypad string holds four keys per row. '5' is at index 5, which gives column 1 and
        // row 1: 1336 and 770 Hz.
        const size_t key = kKeypad.find(kEvents[event]);
        // The column tone is expected at about 1.41 times the amplitude of the row tone, 3 dB
        // louder.
        EXPECT_NEAR(ToneAmplitude(tone, kColumnsHz[key % 4], codec.plfreq), 5104, 100);
        EXPECT_NEAR(ToneAmplitude(tone, kRowsHz[key / 4], codec.plfreq), 3609, 100);
      }
    }
  }
}

TEST(Stereo, IdenticalChannelsStayIdenticalOnABadNetwork) {
  for (const CodecInst& codec : {TableCodec("PCMU", -1, 0, 2), TableCodec("G722", -1, 0, 2),
                                 TableCodec("L16", 32000, 0, 2)}) {
    for (const bool dtx : {false, true}) {
      const Samples speech = Speech(codec.plfreq, 10);
      SimulatedCall call(codec, {.loss = 0.1, .jitterMs = 60, .drift = 0.01});
      EXPECT_EQ(call.sender->SetVAD(dtx, dtx, kVadModeVeryAggressive), 0);
      call.Run(Interleaved(speech, speech));
      // Exact equality holds only if concealment and stretching treat both channels alike.
      EXPECT_TRUE(ChannelOf(call.output, 0) == ChannelOf(call.output, 1)) << codec.plname << dtx;
      EXPECT_NEAR(LevelDb(call.output), LevelDb(speech), 1.5);
      // Makes sure that the network was bad enough for the comparison to mean something.
      EXPECT_GT(call.Count(kPLC), 50);
      EXPECT_EQ(call.Count(kCNG) > 0, dtx);
    }
  }
}

TEST(Stereo, DifferentChannelsStayApartAndInStep) {
  const Samples left = Speech(16000, 8);
  const Samples right = Speech(16000, 8, Talker::kReader);
  for (const char* name : {"L16", "G722"}) {
    SimulatedCall call(TableCodec(name, 16000, 320, 2), {.loss = 0.1, .jitterMs = 60});
    const Samples input = Interleaved(left, right);
    call.Run(input);
    // The second run has no loss, so the stretches compared below come from a recovered stream.
    call.network.conditions.loss = 0;
    call.Run(input);

    const int swap = std::string_view(name) == "G722" ? 1 : 0;
    const Samples heard[] = {ChannelOf(Last(call.output, 16000), swap),
                             ChannelOf(Last(call.output, 16000), 1 - swap)};
    const size_t delay = BestDelay(Last(left, 8000), heard[0], 3000);
    // Both channels must show the same delay; a difference would mean that they had drifted apart.
    EXPECT_EQ(BestDelay(Last(right, 8000), heard[1], 3000), delay) << name;
    EXPECT_GT(AlignedSnrDb(Last(left, 8000), heard[0], 3000), 20) << name;
    EXPECT_GT(AlignedSnrDb(Last(right, 8000), heard[1], 3000), 20) << name;
  }
}

}  // namespace
}  // namespace kavrel::test
