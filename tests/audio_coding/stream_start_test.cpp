// How a received stream begins: at any first timestamp, and with telephone events before speech, as
// keypad testers send them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio_coding/simulated_call.h"
#include "support/measures.h"
#include "support/speech.h"

namespace kavrel::test {
namespace {

constexpr uint8_t kEventPayloadType = 106;
constexpr uint8_t kEndBit = 0x80;
constexpr uint8_t kVolume = 10;  // dB below full level.

// 20 ms of the RTP clock of PCMU and G.722, which both count 8000 a second.
constexpr int kPacketDuration = 160;
constexpr int kEventDuration = 10 * kPacketDuration;
constexpr double kEventMs = kEventDuration / 8.0;

// The frequencies of a keypad's rows and columns (ITU-T Q.23), and where each event lies on it.
constexpr std::array kRowsHz = {697, 770, 852, 941};
constexpr std::array kColumnsHz = {1209, 1336, 1477, 1633};
constexpr std::string_view kEvents = "0123456789*#ABCD";
constexpr std::string_view kKeypad = "123A456B789C*0#D";

// The amplitudes that the volume gives the two tones: the lower is 3 dB below the higher.
constexpr double kColumnAmplitude = 5104;
constexpr double kRowAmplitude = 3609;

Bytes EventPayload(uint8_t event, bool end, int duration) {
  return {event, static_cast<uint8_t>((end ? kEndBit : 0) | kVolume),
          static_cast<uint8_t>(duration >> 8), static_cast<uint8_t>(duration)};
}

// Sends the event in place of the first packets of speech, as a keypad tester does (RFC 4733): one
// packet every 20 ms with the start's timestamp and the duration so far, and the last one three
// times. Speech follows the event, or the stream ends with it. Returns what was heard.
Samples OpenWithEvent(SimulatedCall& call, uint8_t event, SampleView speech, bool speechGoesOn) {
  std::optional<uint32_t> start;
  int duration = 0;
  call.drop = [&](const RtpPacket& packet) {
    if (duration == kEventDuration) return !speechGoesOn;
    start = start.value_or(packet.info.header.timestamp);
    duration += kPacketDuration;
    const bool end = duration == kEventDuration;
    for (int copy = 0; copy < (end ? 3 : 1); ++copy) {
      call.SendRaw(kEventPayloadType, *start, EventPayload(event, end, duration));
    }
    return true;
  };
  call.Run(speech);
  call.drop = nullptr;
  return call.output;
}

// The loud part of `heard`.
SampleView Loud(SampleView heard) {
  const auto loud = [](int16_t sample) { return std::abs(sample) > 1000; };
  const auto first = std::ranges::find_if(heard, loud);
  const auto last = std::find_if(heard.rbegin(), heard.rend(), loud).base();
  return first < last ? SampleView(first, last) : SampleView();
}

// Checks that `tone` is the event's pair of frequencies and no other keypad frequency.
void ExpectKey(SampleView tone, char key, int rateHz) {
  const size_t place = kKeypad.find(key);
  for (size_t row = 0; row < kRowsHz.size(); ++row) {
    const double expected = row == place / 4 ? kRowAmplitude : 0;
    EXPECT_NEAR(ToneAmplitude(tone, kRowsHz[row], rateHz), expected, 100) << kRowsHz[row];
  }
  for (size_t column = 0; column < kColumnsHz.size(); ++column) {
    const double expected = column == place % 4 ? kColumnAmplitude : 0;
    EXPECT_NEAR(ToneAmplitude(tone, kColumnsHz[column], rateHz), expected, 100)
        << kColumnsHz[column];
  }
}

double Ms(SampleView samples, int rateHz) { return samples.size() * 1000.0 / rateHz; }

// What a listener hears of a call, and the delay at every block.
struct Heard {
  Samples output;
  std::vector<SpeechType> types;
  std::vector<int> delaysMs;
};

Heard CallFrom(const CodecInst& codec, uint32_t firstTimestamp, SampleView speech) {
  SimulatedCall call(codec);
  call.inputTimestamp = firstTimestamp;
  call.Run(speech);
  Heard heard{.output = call.output};
  for (const SimulatedCall::Block& block : call.blocks) {
    heard.types.push_back(block.type);
    heard.delaysMs.push_back(block.delayMs);
  }
  return heard;
}

TEST(StreamStart, EveryFirstTimestampPlaysAfterTheSameDelayAndWithTheSameBuffer) {
  for (const char* name : {"PCMU", "G722"}) {
    const CodecInst codec = TableCodec(name);
    const Samples speech = Speech(codec.plfreq, 3);
    const Heard reference = CallFrom(codec, 50000, speech);
    // Only the block before the first packet is not speech, and the delay stays near a packet.
    EXPECT_EQ(std::ranges::count(reference.types, kNormalSpeech), std::ssize(reference.types) - 1);
    EXPECT_LE(std::ranges::max(reference.delaysMs), 30);

    for (const uint32_t start : {1u, 1000u, 0x80001000u, 0xFFFFFF00u}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(start));
      const Heard heard = CallFrom(codec, start, speech);
      EXPECT_EQ(heard.types, reference.types);
      EXPECT_EQ(heard.delaysMs, reference.delaysMs);
      EXPECT_TRUE(heard.output == reference.output);
    }
  }
}

TEST(StreamStart, EachEventPlaysInAStreamOfItsOwn) {
  const CodecInst codec = TableCodec("PCMU");
  for (uint8_t event = 0; event < kEvents.size(); ++event) {
    SCOPED_TRACE(kEvents[event]);
    SimulatedCall call(codec);
    // Anywhere on the clock.
    call.inputTimestamp = 0x9E3779B9u * (event + 1);
    ASSERT_EQ(call.receiver->SetDtmfPlayoutStatus(true), 0);
    const Samples heard = OpenWithEvent(call, event, Samples(codec.plfreq / 2), false);

    const SampleView tone = Loud(heard);
    EXPECT_NEAR(Ms(tone, codec.plfreq), kEventMs, 11);
    // It starts as soon as its first packet is in.
    EXPECT_LE(Ms(SampleView(heard).first(tone.data() - heard.data()), codec.plfreq), 30);
    ExpectKey(tone, kEvents[event], codec.plfreq);
  }
}

TEST(StreamStart, SpeechGoesOnAfterAnOpeningEvent) {
  for (const char* name : {"PCMU", "G722"}) {
    SCOPED_TRACE(name);
    const CodecInst codec = TableCodec(name);
    const Samples speech = Speech(codec.plfreq, 3);
    SimulatedCall call(codec);
    ASSERT_EQ(call.receiver->SetDtmfPlayoutStatus(true), 0);
    const Samples heard = OpenWithEvent(call, 9, speech, true);

    // The tone fills the blocks from its first packet to its end, and speech follows at once.
    const size_t block = codec.plfreq / 100;
    const auto eventBlocks = static_cast<size_t>(kEventMs / 10);
    ExpectKey(SampleView(heard).subspan(block, (eventBlocks - 1) * block), '9', codec.plfreq);
    const size_t speechFrom = eventBlocks + 1;
    EXPECT_EQ(call.Count(kNormalSpeech, speechFrom), std::ssize(call.blocks) - speechFrom);
    EXPECT_LE(call.MaxDelayMs(speechFrom), 30);
    EXPECT_NEAR(LevelDb(SampleView(heard).subspan(speechFrom * block)),
                LevelDb(SampleView(speech).subspan(speechFrom * block)), 1.5);
  }
}

}  // namespace
}  // namespace kavrel::test
