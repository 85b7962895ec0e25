// The interface's checks, and the parts of the control side by themselves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "jitter_buffer/control/automode.h"
#include "jitter_buffer/control/codec_database.h"
#include "jitter_buffer/control/dtmf_buffer.h"
#include "jitter_buffer/control/packet_buffer.h"
#include "jitter_buffer/control/red_splitter.h"
#include "jitter_buffer/control/timestamp_scaler.h"
#include "jitter_buffer/rig.h"

namespace kavrel::tesva {
namespace {

using test::Bytes;
using test::JitterBufferRig;
using testing::ElementsAre;
using testing::ElementsAreArray;

TEST(TesvaInterface, NamesItsErrors) {
  const std::tuple<int, const char*, int> cases[] = {{-3002, "RECIN_UNKNOWNPAYLOAD", 0},
                                                     {4004, "PBUFFER_INSERT_ERROR1", 0},
                                                     {6003, "DTMF_GEN_UNKNOWN_SAMP_FREQ", 0},
                                                     {6400, "xUNO ERROR", 0},
                                                     {1000, "UNKNOWN_ERROR", -1}};
  for (const auto& [code, expected, result] : cases) {
    char name[40];
    EXPECT_EQ(KavrelTesva_GetErrorName(code, name, sizeof name), result);
    EXPECT_STREQ(name, expected);
  }
  char cut[] = "......";
  EXPECT_EQ(KavrelTesva_GetErrorName(1, cut, 5), 0);
  EXPECT_STREQ(cut, "OTHER.");
}

TEST(TesvaInterface, RefusesBadSettings) {
  JitterBufferRig rig;
  EXPECT_EQ(rig.Outcome(KavrelTesva_Init(rig.inst, 48000)), 5009);
  EXPECT_EQ(rig.Outcome(KavrelTesva_SetExtraDelay(rig.inst, 1001)), 1003);
  EXPECT_EQ(rig.Outcome(KavrelTesva_SetExtraDelay(rig.inst, 1000)), 0);
  EXPECT_EQ(rig.Outcome(KavrelTesva_SetPlayoutMode(rig.inst, KavrelTesva_PlayoutMode{4})), 1004);
  EXPECT_EQ(rig.Outcome(KavrelTesva_CodecDB_Remove(rig.inst, kTesvaCodecG722)), 5005);
  EXPECT_EQ(KavrelTesva_FlushBuffers(nullptr), -1);

  int32_t memory[3000];
  for (const auto& [packets, bytes] :
       {std::pair{1, 12000}, {601, 12000}, {2, 298}, {600, 300}, {600, 9600}}) {
    EXPECT_EQ(rig.Outcome(KavrelTesva_AssignBuffer(rig.inst, packets, memory, bytes)), 4001)
        << packets << " packets in " << bytes;
  }
  EXPECT_EQ(KavrelTesva_AssignBuffer(rig.inst, 600, memory, sizeof memory), 0);
}

TEST(TesvaInterface, KeepsItsRoleAndNoticesBeingMoved) {
  JitterBufferRig rig;
  test::MasterSlaveRecord record;
  EXPECT_EQ(rig.Pull(nullptr, true), -1000);
  EXPECT_EQ(rig.Pull(record.Get(), true), 0);
  EXPECT_EQ(rig.Pull(record.Get(), false), -1006);

  int size = 0;
  ASSERT_EQ(KavrelTesva_AssignSize(&size), 0);
  Bytes copy(static_cast<uint8_t*>(rig.inst), static_cast<uint8_t*>(rig.inst) + size);
  rig.inst = copy.data();
  EXPECT_EQ(rig.Pull(), -1005);
}

TEST(TesvaInterface, SizesTheBufferForTheLargestCodec) {
  JitterBufferRig rig;
  const KavrelTesva_CodecId codecs[] = {kTesvaCodecPCMU, kTesvaCodecL16_16k, kTesvaCodecEnd};
  int packets = 0;
  int bytes = 0;
  const auto ask = [&](int count, int network) {
    return rig.Outcome(KavrelTesva_GetRecommendedBufferSize(
        rig.inst, codecs, count, KavrelTesva_NetworkType{network}, &packets, &bytes));
  };
  EXPECT_EQ(ask(2, 3), 0);
  EXPECT_EQ(std::pair(packets, bytes), std::pair(240, 8 * (6720 + 16 * 30)));
  EXPECT_EQ(ask(3, 0), 5006);
  EXPECT_EQ(packets, 30);
  EXPECT_EQ(ask(2, 5), 1002);
}

TEST(CodecDatabase, GivesEachPayloadTypeToOneCodec) {
  CodecDatabase codecs;
  const auto add = [&](int id, int16_t type, int16_t rateHz, void* state = nullptr) {
    return codecs.Add({.codec = KavrelTesva_CodecId{id},
                       .payloadType = type,
                       .state = state,
                       .sampleRateHz = rateHz});
  };
  for (const int id : {0, 9, 17, 32}) EXPECT_EQ(add(id, 0, 8000), 5008) << id;
  EXPECT_EQ(add(kTesvaCodecPCMU, 0, 11025), 5009);
  EXPECT_EQ(add(kTesvaCodecPCMU, 0, 8000), 0);
  EXPECT_EQ(add(kTesvaCodecPCMA, 0, 8000), 5007);
  EXPECT_EQ(add(kTesvaCodecPCMU, 100, 8000), 0);
  EXPECT_EQ(codecs.CodecOf(0), kTesvaCodecNone);

  // Comfort noise keeps the first decoder, unless the 8 kHz one comes.
  int states[3];
  add(kTesvaCodecCN, 98, 16000, &states[0]);
  EXPECT_EQ(codecs.Find(kTesvaCodecCN)->state, &states[0]);
  add(kTesvaCodecCN, 13, 8000, &states[1]);
  add(kTesvaCodecCN, 99, 32000, &states[2]);
  EXPECT_EQ(codecs.Find(kTesvaCodecCN)->state, &states[1]);
  EXPECT_EQ(codecs.RateOf(98).Hz(), 16000);
  EXPECT_EQ(add(kTesvaCodecPCMA, 99, 8000), 5007);
  EXPECT_EQ(codecs.Remove(kTesvaCodecCN), 0);
  for (const uint8_t type : {13, 98, 99}) EXPECT_FALSE(codecs.IsComfortNoise(type));
}

class PacketBufferTest : public testing::Test {
 protected:
  PacketBufferTest() { EXPECT_EQ(_buffer.Assign(8, _memory, sizeof _memory), kTesvaOk); }

  void Put(uint32_t timestamp, size_t bytes = 10, bool redundant = false) {
    const Bytes payload(bytes, static_cast<uint8_t>(timestamp));
    ASSERT_EQ(_buffer.Insert({.timestamp = timestamp, .redundant = redundant, .payload = payload},
                             {SplitRule::kWhole}, _flushed),
              0);
  }

  PacketBuffer::Stored Take(uint32_t timestamp) {
    const auto packet = _buffer.Next(timestamp, PacketBuffer::Late::kDiscard).value();
    _buffer.Remove(packet);
    return packet;
  }

  int32_t _memory[(8 * PacketBuffer::kBytesPerSlot + 3000) / 4];
  Statistics _statistics;
  PacketBuffer _buffer{_statistics};
  bool _flushed = false;
};

TEST_F(PacketBufferTest, CutsLongPayloadsWhereTheCodecAllows) {
  struct Case {
    int codec;
    size_t bytes;
    std::vector<std::pair<uint32_t, size_t>> pieces;
  };
  const Case cases[] = {
      {kTesvaCodecPCMU, 160, {{0, 160}}},
      {kTesvaCodecPCMU, 1, {{0, 1}}},
      {kTesvaCodecPCMU, 480, {{0, 240}, {240, 240}}},
      {kTesvaCodecPCMU, 323, {{0, 160}, {160, 163}}},
      {kTesvaCodecPCMA, 640, {{0, 160}, {160, 160}, {320, 160}, {480, 160}}},
      {kTesvaCodecG722, 320, {{0, 160}, {320, 160}}},
      {kTesvaCodecL16_32k, 2560, {{0, 1280}, {640, 1280}}},
      {kTesvaCodecILBC, 114, {{0, 38}, {160, 38}, {320, 38}}},
      {kTesvaCodecILBC, 100, {{0, 50}, {240, 50}}},
      {15, 22, {{0, 10}, {80, 10}, {160, 2}}},
      {kTesvaCodecXuno, 600, {{0, 600}}},
  };
  for (const Case& c : cases) {
    const Bytes payload = test::Random(1).NextBytes(c.bytes);
    SplitRule rule;
    ASSERT_EQ(FindSplitRule(KavrelTesva_CodecId{c.codec}, c.bytes, rule), 0);
    ASSERT_EQ(_buffer.Insert({.payload = payload}, rule, _flushed), 0);

    decltype(c.pieces) pieces;
    Bytes joined;
    while (_buffer.Count() > 0) {
      const auto piece = Take(0);
      pieces.emplace_back(piece.timestamp, piece.payload.size());
      joined.insert(joined.end(), piece.payload.begin(), piece.payload.end());
    }
    EXPECT_EQ(pieces, c.pieces) << "codec " << c.codec;
    EXPECT_EQ(joined, payload);
  }
  SplitRule rule;
  for (const size_t bytes : {0, 126, 650}) {
    EXPECT_EQ(FindSplitRule(kTesvaCodecILBC, bytes, rule), 4010) << bytes;
  }
}

TEST_F(PacketBufferTest, OrdersAcrossAWrapAndDiscardsWhatIsLate) {
  constexpr uint32_t kNow = 0xFFFFFFF0;
  Put(kNow + 80);
  Put(kNow, 10, true);
  Put(kNow);
  Put(kNow, 10, true);
  Put(kNow - 100);
  Put(kNow - 40000);

  EXPECT_EQ(Take(kNow).timestamp, kNow - 40000);
  EXPECT_FALSE(Take(kNow).redundant);
  EXPECT_EQ(Take(kNow + 1).timestamp, kNow + 80);
  EXPECT_EQ(_statistics.Totals({}, 160).lateDiscardMs, 3 * 20u);
}

TEST_F(PacketBufferTest, ReusesItsMemoryAndFlushesOnlyWhenFull) {
  Put(0, 701);
  for (uint32_t timestamp = 1; timestamp < 50; ++timestamp) {
    Put(timestamp, 701);
    EXPECT_THAT(Take(0).payload, ElementsAreArray(Bytes(701, timestamp - 1)));
  }
  EXPECT_FALSE(_flushed);

  Put(50, 2500);  // No room for the bytes.
  EXPECT_TRUE(std::exchange(_flushed, false));
  for (uint32_t timestamp = 51; timestamp < 58; ++timestamp) Put(timestamp);
  EXPECT_FALSE(_flushed);
  Put(58);  // No slot.
  EXPECT_TRUE(_flushed);
  EXPECT_EQ(_buffer.Count(), 1);
  EXPECT_EQ(Take(0).timestamp, 58u);
  EXPECT_EQ(_statistics.Totals({}, 160).flushMs, 9 * 20u);
}

TEST(RedSplitter, TakesThePrimaryAndTheLastCopy) {
  // Offsets 320 and 160, lengths 1 and 2.
  const Bytes payload = {0x88, 0x05, 0x00, 0x01, 0x80, 0x02, 0x80, 0x02, 0x09, 1, 2, 2, 3, 3, 3};
  const RedBlocks blocks = SplitRed({.timestamp = 100, .payload = payload}).value();
  EXPECT_EQ(blocks.primary.payloadType, 9);
  EXPECT_EQ(blocks.primary.timestamp, 100u);
  EXPECT_THAT(blocks.primary.payload, ElementsAre(3, 3, 3));
  const Packet copy = blocks.redundant.value();
  EXPECT_EQ(copy.payloadType, 0);
  EXPECT_EQ(copy.timestamp, 100u - 160);
  EXPECT_THAT(copy.payload, ElementsAre(2, 2));

  for (size_t length = 0; length < 12; ++length) {
    EXPECT_FALSE(SplitRed({.payload = std::span(payload).first(length)})) << length;
  }
  const Bytes alone = {0x09, 7};
  EXPECT_THAT(SplitRed({.payload = alone}).value().primary.payload, ElementsAre(7));
}

TEST(TimestampScaler, DoublesG722AndStaysContinuousAfterIt) {
  TimestampScaler scaler;
  EXPECT_EQ(scaler.ToInternal(kTesvaCodecPCMU, 840), 840u);
  EXPECT_EQ(scaler.ToInternal(kTesvaCodecG722, 1000), 1000u);
  EXPECT_EQ(scaler.ToInternal(kTesvaCodecG722, 1160), 1320u);
  EXPECT_EQ(scaler.ToInternal(kTesvaCodecCN, 1320), 1640u);
  EXPECT_EQ(scaler.ToExternal(1000), 1000u);
  EXPECT_EQ(scaler.ToInternal(kTesvaCodecPCMU, 1480), 1800u);
  EXPECT_EQ(scaler.ToExternal(1880), 1560u);
}

TEST(DtmfBuffer, PlaysEachEventForItsDuration) {
  struct Report {
    uint32_t timestamp;
    Bytes bytes;
  };
  const std::pair<std::vector<Report>, std::string> cases[] = {
      {{{80, {5, 10, 0, 80}}, {80, {5, 0x8A, 0, 240}}, {80, {5, 0x8A, 0, 240}}}, ".555........"},
      {{{0, {1, 10, 0, 160}}}, "11111111111."},  // Held for 70 ms when the end is lost.
      {{{0, {1, 10, 0, 160}}, {320, {2, 0x8A, 0, 80}}}, "111.2......."},
      {{{0, {16, 0x8A, 0, 160}}, {0, {1, 0x80 + 37, 0, 160}}}, "............"},
      {{{0, {1, 0x80, 0, 80}},
        {80, {2, 0x80, 0, 80}},
        {160, {3, 0x80, 0, 80}},
        {240, {4, 0x80, 0, 80}},
        {320, {5, 0x80, 0, 80}}},
       "123.5......."},
      // The same key again, 110 ms after a press whose end is lost, is another press, and so is
      // one just over 70 ms after it; within the 70 ms that a tone outlives its last report, it is
      // the same press.
      {{{0, {5, 10, 0, 160}},
        {0, {5, 10, 1, 64}},
        {1200, {5, 10, 0, 160}},
        {1200, {5, 0x8A, 1, 0xE0}}},
       "55555..........555555."},
      {{{0, {5, 10, 1, 64}}, {881, {5, 0x8A, 0, 160}}}, "55555.......55."},
      {{{0, {5, 10, 1, 64}}, {880, {5, 0x8A, 0, 160}}}, "5555555555555."},
      // An ended press is over, even when the next press of its key sends only its end.
      {{{0, {5, 0x8A, 0, 160}}, {320, {5, 0x8A, 0, 160}}}, "55..55......"},
      // The end of the first of two equal presses comes after the second has begun.
      {{{0, {5, 10, 0, 160}},
        {1200, {5, 10, 0, 160}},
        {0, {5, 0x8A, 1, 64}},
        {1200, {5, 0x8A, 1, 0xE0}}},
       "5555...........555555."},
  };
  for (const auto& [reports, expected] : cases) {
    DtmfBuffer buffer;
    for (const Report& report : reports) {
      EXPECT_EQ(buffer.Insert({.timestamp = report.timestamp, .payload = report.bytes}, 1, {}), 0);
    }
    std::string played;
    for (uint32_t block = 0; block < expected.size(); ++block) {
      const auto tone = buffer.ToneAt(80 * block, {});
      played += tone ? static_cast<char>('0' + tone->event) : '.';
    }
    EXPECT_EQ(played, expected);
  }
  const Bytes twoEvents(8);
  EXPECT_EQ(DtmfBuffer().Insert({.payload = twoEvents}, 1, {}), 6002);
}

// Senders send an end three times, and a copy may come after its tone has been played. Each report
// here arrives before the block of its number; the timestamps start at 0 and just before a wrap.
TEST(DtmfBuffer, IgnoresTheReportsOfAnEventThatHasEnded) {
  struct Report {
    uint32_t beforeBlock;
    uint32_t timestamp;
    Bytes bytes;
  };
  const Bytes end5{5, 0x8A, 0, 160};
  const std::pair<std::vector<Report>, std::string> cases[] = {
      {{{0, 0, end5}, {0, 0, end5}, {4, 0, end5}, {9, 0, end5}}, "55.........."},
      {{{0, 0, end5}, {3, 0, {5, 10, 0, 80}}}, "55.........."},  // An update overtaken by the end.
      // The same key again, with copies of the first end while it is held and after.
      {{{0, 0, end5},
        {3, 320, {5, 10, 0, 80}},
        {5, 0, end5},
        {8, 320, {5, 10, 1, 0x90}},
        {9, 320, {5, 0x8A, 1, 0xE0}},
        {10, 0, end5}},
       "55..555555.."},
      // The same key with another start is another press, even when only its end arrives.
      {{{0, 0, end5}, {3, 320, {5, 0x8A, 0, 160}}}, "55..55......"},
      // A press in two segments, and a late copy of the first one's last report.
      {{{0, 0, {5, 10, 0, 160}}, {1, 160, {5, 0x8A, 0, 160}}, {10, 0, {5, 10, 0, 160}}},
       "5555........"},
  };
  for (const uint32_t first : {0u, 0xFFFFFF00u}) {
    for (const auto& [reports, expected] : cases) {
      DtmfBuffer buffer;
      std::string played;
      auto report = reports.begin();
      for (uint32_t block = 0; block < expected.size(); ++block) {
        for (; report != reports.end() && report->beforeBlock == block; ++report) {
          const uint32_t timestamp = first + report->timestamp;
          EXPECT_EQ(buffer.Insert({.timestamp = timestamp, .payload = report->bytes}, 1, {}), 0);
        }
        const auto tone = buffer.ToneAt(first + 80 * block, {});
        played += tone ? static_cast<char>('0' + tone->event) : '.';
      }
      EXPECT_EQ(played, expected) << first;
    }
  }
}

// An ended event is not remembered for ever: once the timestamps have come round, the same key
// with the same start is a new press.
TEST(DtmfBuffer, ForgetsAnEndedEventLongAfterIt) {
  const Bytes end{7, 0x8A, 0, 160};
  DtmfBuffer buffer;
  ASSERT_EQ(buffer.Insert({.timestamp = 0, .payload = end}, 1, {}), 0);
  constexpr uint32_t kSecond = 8000;
  for (uint64_t timestamp = 0; timestamp < (uint64_t{1} << 32); timestamp += kSecond) {
    static_cast<void>(buffer.ToneAt(static_cast<uint32_t>(timestamp), {}));  // Time passes.
  }
  ASSERT_EQ(buffer.Insert({.timestamp = 0, .payload = end}, 1, {}), 0);
  EXPECT_EQ(buffer.ToneAt(0, {}).value_or(Tone{.event = -1}).event, 7);
}

// A key held for 20 s, sent in segments because one report's 16-bit duration cannot say that much
// (RFC 4733, 2.5.2.3), each segment with the timestamp at which it begins.
struct HeldKey {
  uint32_t first = 0;   ///< The first timestamp, on the 8 kHz RTP clock.
  uint32_t update = 0;  ///< Between reports, in RTP timestamp units.
  bool segmentEndsLost = false;
  SampleRate rate;  ///< Of the inner clock.
};

// The RTP timestamps at which what is played differs from the key: a tone before its end, silence
// after it. The tone plays a report behind the key, and late copies of each full segment's last
// report come 100 ms after the end.
std::string HeldKeyGaps(const HeldKey& key) {
  constexpr uint32_t kHeld = 160'000;
  constexpr uint32_t kLateCopies = kHeld + 800;
  constexpr uint32_t kMaxDuration = 0xFFFF;
  constexpr uint32_t kBlock = 80;
  const auto perUnit = static_cast<uint32_t>(key.rate.Mult());
  DtmfBuffer buffer;
  const auto report = [&](uint32_t start, uint32_t duration, bool end) {
    const Bytes bytes{8, static_cast<uint8_t>((end ? 0x80 : 0) | 10),
                      static_cast<uint8_t>(duration >> 8), static_cast<uint8_t>(duration)};
    const uint32_t timestamp = (key.first + start) * perUnit;
    EXPECT_EQ(buffer.Insert({.timestamp = timestamp, .payload = bytes}, perUnit, key.rate), 0);
  };
  std::vector<uint32_t> fullSegments;
  uint32_t segment = 0;
  std::string gaps;
  for (uint32_t now = key.update; now < kHeld + 1600; now += kBlock) {
    if (now % key.update == 0 && now <= kHeld) {
      if (now - segment > kMaxDuration) {
        if (!key.segmentEndsLost) report(segment, kMaxDuration, false);
        fullSegments.push_back(segment);
        segment += kMaxDuration;
      }
      report(segment, now - segment, now == kHeld);
    }
    if (now == kLateCopies) {
      for (const uint32_t start : fullSegments) report(start, kMaxDuration, false);
    }
    const uint32_t played = now - key.update;
    const bool tone = buffer.ToneAt((key.first + played) * perUnit, key.rate).has_value();
    if (tone != (played < kHeld)) gaps += std::to_string(played) + " ";
  }
  return gaps;
}

// Reported every 50 or 20 ms, at 8 kHz and on a 16 kHz inner clock, and with the last report of
// every full segment lost, so that the next segment begins up to a report after the end known so
// far. The RTP clock wraps in the first segment.
TEST(DtmfBuffer, PlaysAKeyHeldInSegmentsAsOneTone) {
  for (const uint32_t first : {0u, 0xFFFF0000u}) {
    for (const uint32_t update : {400u, 160u}) {
      for (const bool segmentEndsLost : {false, true}) {
        for (const SampleRate rate : {SampleRate(8000), SampleRate(16000)}) {
          EXPECT_EQ(HeldKeyGaps({first, update, segmentEndsLost, rate}), "")
              << first << ", every " << update << ", segment ends "
              << (segmentEndsLost ? "lost" : "sent") << ", at " << rate.Hz();
        }
      }
    }
  }
}

// 20 ms packets at 8 kHz, whose numbers wrap soon after the start.
class AutomodeTest : public testing::Test {
 protected:
  AutomodeTest() { _automode.SetPacketLength(160); }

  // The next packet comes that many packet times after the previous one.
  void Arrive(int interval, int count = 1) {
    for (int i = 0; i < count; ++i) {
      for (int block = 0; block < 2 * interval; ++block) _automode.FilterLevel(0);
      ++_packet.sequenceNumber;
      _packet.timestamp += 160;
      _automode.Update(_packet, _limits);
    }
  }

  // A delay, and the burst in which the packets behind it come.
  void Spike(int packets) {
    Arrive(packets);
    Arrive(0, packets - 1);
  }

  int Level() const { return _automode.OptimalLevelQ8() / 256; }

  Automode _automode;
  Automode::Limits _limits{.slots = 240};
  Packet _packet{.sequenceNumber = 65530, .timestamp = 0xFFFFFE00};
};

TEST_F(AutomodeTest, AimsForTheIntervalThatOneInTwentyExceeds) {
  for (int i = 0; i < 20; ++i) {
    Arrive(1);
    ASSERT_EQ(Level(), 1) << "packet " << i;
  }
  for (int i = 0; i < 500; ++i) {
    Spike(3);
    Arrive(1, 4);
  }
  EXPECT_EQ(Level(), 3);
  _limits.slots = 2;
  Arrive(1);
  EXPECT_EQ(_automode.OptimalLevelQ8(), 2 * 256 * 3 / 4);
}

TEST_F(AutomodeTest, HoldsTheHeightOfRecurringSpikesUntilTheyStop) {
  for (const int levelAfter : {1, 1, 15}) {
    Arrive(1, 250);
    Spike(15);
    EXPECT_EQ(Level(), levelAfter);
  }
  Arrive(1, 400);
  EXPECT_EQ(Level(), 15);
  Arrive(1, 200);
  EXPECT_EQ(Level(), 1);
}

TEST_F(AutomodeTest, StreamingRemembersTheWorstLatenessWithoutOverflow) {
  _limits.streaming = true;
  Arrive(1, 3000);
  Arrive(2, 10);
  Arrive(0, 10);
  Arrive(1, 3000);
  EXPECT_EQ(Level(), 9);
  Arrive(200);
  EXPECT_EQ(Level(), 127);
}

}  // namespace
}  // namespace kavrel::tesva
