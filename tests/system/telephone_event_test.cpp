// Telephone events (RFC 4733) as real senders send them: each end packet three times, the copies
// arriving late, and keys held longer than one packet's duration can say. An engine plays the
// stream, and spandsp's detector and the silences between tones judge what it played.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/byte_io.h"
#include "support/speech.h"
#include "system/digit_detector.h"
#include "system/listening.h"
#include "win32_control/kernel.h"

namespace kavrel::test {
namespace {

constexpr int kStepMs = 10;
constexpr int kRtpClockKhz = 8;              // Of both payloads.
constexpr uint8_t kSpeechPayloadType = 105;  // L16 at 8000 Hz.
constexpr uint8_t kEventPayloadType = 106;
constexpr uint8_t kEventVolume = 10;
constexpr uint32_t kMaxDuration = 0xFFFF;  // Of one report, in RTP timestamp units.
constexpr int64_t kSpeechPacketMs = 20;

/// A key as a sender reports it: every `updateMs` while it is held, the first report marked, the
/// last one in `endCopies` copies with the end bit, `copyEveryMs` apart.
struct Press {
  uint8_t key = 0;
  int64_t startMs = 0;
  int64_t toneMs = 100;
  int64_t updateMs = 20;
  int endCopies = 3;
  int64_t copyEveryMs = 20;
  int64_t lastCopyLateMs = 0;  ///< How much later than sent the last copy arrives.
};

/// A packet, when it was sent and when it arrives.
struct Sent {
  int64_t atMs = 0;
  int64_t lateMs = 0;
  WirePacket packet;
};

/// One sender's packets, with RTP timestamps from `firstTimestamp` on.
class Stream {
 public:
  explicit Stream(uint32_t firstTimestamp) : _firstTimestamp(firstTimestamp) {}

  /// L16 speech from the start, in 20 ms packets, each sent as it is complete.
  void Speak(SampleView speech) {
    const size_t perPacket = kSpeechPacketMs * kRtpClockKhz;
    for (size_t at = 0; at + perPacket <= speech.size(); at += perPacket) {
      const SampleView piece = speech.subspan(at, perPacket);
      WirePacket packet = Header(kSpeechPayloadType, false,
                                 _firstTimestamp + static_cast<uint32_t>(at), piece.size_bytes());
      ByteWriter writer(Body(packet));
      for (const int16_t sample : piece) writer.U16(static_cast<uint16_t>(sample));
      _sent.push_back(
          {.atMs = static_cast<int64_t>(at) / kRtpClockKhz + kSpeechPacketMs, .packet = packet});
    }
  }

  /// A press longer than one report's duration can say goes in segments, each with a timestamp
  /// of its own; only the last segment ends (RFC 4733, 2.5.2.3).
  void Hold(const Press& press) {
    uint32_t segment = TimestampAt(press.startMs);
    const int64_t endMs = press.startMs + press.toneMs;
    for (int64_t atMs = press.startMs;;) {
      atMs = std::min(atMs + press.updateMs, endMs);
      if (TimestampAt(atMs) - segment > kMaxDuration) {
        _sent.push_back({.atMs = atMs, .packet = Event(segment, kMaxDuration, press.key, false)});
        segment += kMaxDuration;
      }
      const uint32_t duration = TimestampAt(atMs) - segment;
      if (atMs < endMs) {
        const bool first = atMs == press.startMs + press.updateMs;
        _sent.push_back(
            {.atMs = atMs, .packet = Event(segment, duration, press.key, false, first)});
        continue;
      }
      for (int copy = 0; copy < press.endCopies; ++copy) {
        const bool last = copy == press.endCopies - 1;
        _sent.push_back({.atMs = atMs + copy * press.copyEveryMs,
                         .lateMs = last ? press.lastCopyLateMs : 0,
                         .packet = Event(segment, duration, press.key, true)});
      }
      return;
    }
  }

  /// The packets in the order in which they arrive, numbered in the order in which they were sent.
  std::vector<Sent> Arrivals() const {
    std::vector<Sent> sent = _sent;
    std::ranges::stable_sort(sent, {}, &Sent::atMs);
    uint16_t sequenceNumber = 40000;
    for (Sent& packet : sent) {
      ByteWriter(std::span(packet.packet.bytes).subspan(2, 2)).U16(sequenceNumber++);
      packet.atMs += packet.lateMs;
    }
    std::ranges::stable_sort(sent, {}, &Sent::atMs);
    return sent;
  }

 private:
  uint32_t TimestampAt(int64_t ms) const {
    return _firstTimestamp + static_cast<uint32_t>(ms * kRtpClockKhz);
  }

  static std::span<uint8_t> Body(WirePacket& packet) {
    return std::span(packet.bytes).first(packet.size).subspan(12);
  }

  WirePacket Event(uint32_t start, uint32_t duration, uint8_t key, bool end, bool marker = false) {
    WirePacket packet = Header(kEventPayloadType, marker, start, 4);
    ByteWriter writer(Body(packet));
    writer.U8(key);
    writer.U8(static_cast<uint8_t>((end ? 0x80 : 0) | kEventVolume));
    writer.U16(static_cast<uint16_t>(duration));
    return packet;
  }

  static WirePacket Header(uint8_t payloadType, bool marker, uint32_t timestamp, size_t bodySize) {
    WirePacket packet{.size = 12 + bodySize};
    ByteWriter writer(std::span(packet.bytes).first(12));
    writer.U8(0x80);
    writer.U8(static_cast<uint8_t>((marker ? 0x80 : 0) | payloadType));
    writer.U16(0);  // Numbered when the order of sending is known.
    writer.U32(timestamp);
    writer.U32(kSsrc);
    return packet;
  }

  static constexpr uint32_t kSsrc = 0x1B2C3D4E;
  const uint32_t _firstTimestamp;
  std::vector<Sent> _sent;
};

/// What an engine plays of `arrivals` for `ms`, with its speaker at 16 kHz.
Samples Played(const std::vector<Sent>& arrivals, int64_t ms) {
  win32::SteppedClock clock;
  Party bob;
  const int channel = bob.AddChannel(bob.Codec("L16", 8000));
  bob.Start(channel);
  Samples heard;
  auto next = arrivals.begin();
  for (int64_t nowMs = kStepMs; nowMs <= ms; nowMs += kStepMs) {
    clock.Advance(kStepMs);
    bob.Record({});
    for (; next != arrivals.end() && next->atMs <= nowMs; ++next) {
      WirePacket packet = next->packet;
      packet.channel = channel;
      bob.Receive(packet);
    }
    Append(heard, bob.Play());
  }
  return heard;
}

constexpr int kHeardRateHz = 16000;
constexpr size_t kHeardPerMs = kHeardRateHz / 1000;

/// The lengths in milliseconds of the quiet stretches between the first and the last loud one.
std::vector<int> Silences(SampleView heard) {
  constexpr int kLoud = 1000;  // A tone at its volume peaks near 8000.
  std::vector<int> silences;
  int quietMs = -1;  // Until the first loud millisecond.
  for (size_t at = 0; at + kHeardPerMs <= heard.size(); at += kHeardPerMs) {
    const bool loud = std::ranges::any_of(heard.subspan(at, kHeardPerMs),
                                          [](int16_t sample) { return std::abs(sample) > kLoud; });
    if (loud && quietMs > 0) silences.push_back(quietMs);
    if (loud) quietMs = 0;
    if (!loud && quietMs >= 0) ++quietMs;
  }
  return silences;
}

/// A pause of `ms` as heard: its ends are blurred by a millisecond or two.
auto PauseOf(int ms) { return testing::AllOf(testing::Ge(ms - 3), testing::Le(ms + 3)); }

/// The milliseconds in which two recordings differ.
int DifferentMs(SampleView a, SampleView b) {
  int different = 0;
  for (size_t at = 0; at + kHeardPerMs <= std::min(a.size(), b.size()); at += kHeardPerMs) {
    different += !std::ranges::equal(a.subspan(at, kHeardPerMs), b.subspan(at, kHeardPerMs));
  }
  return different;
}

// With the second, the RTP clock wraps 1050 ms into the stream, in the middle of a key.
constexpr uint32_t kFirstTimestamps[] = {1000, 0u - 1050 * kRtpClockKhz};

TEST(TelephoneEvents, AnEndCopyArrivingLateInACallChangesNothing) {
  const Samples speech = Speech(8000, 3);
  for (const uint32_t firstTimestamp : kFirstTimestamps) {
    for (const int64_t lateMs : {80, 200, 600}) {
      SCOPED_TRACE(testing::Message() << firstTimestamp << ", " << lateMs << " ms late");
      const auto heard = [&](int endCopies) {
        Stream stream(firstTimestamp);
        stream.Speak(speech);
        stream.Hold({.key = 5, .startMs = 1000, .endCopies = endCopies, .lastCopyLateMs = lateMs});
        return Played(stream.Arrivals(), 3000);
      };
      const Samples withLateCopy = heard(3);
      EXPECT_EQ(DifferentMs(heard(2), withLateCopy), 0);
      EXPECT_EQ(DetectDigits(withLateCopy, kHeardRateHz), "5");
    }
  }
}

TEST(TelephoneEvents, EndCopiesInThePauseBetweenEqualKeysLeaveIt) {
  for (const uint32_t firstTimestamp : kFirstTimestamps) {
    SCOPED_TRACE(firstTimestamp);
    Stream stream(firstTimestamp);
    stream.Hold({.key = 5, .startMs = 1000});
    stream.Hold({.key = 5, .startMs = 1150});
    const Samples heard = Played(stream.Arrivals(), 1600);
    EXPECT_THAT(Silences(heard), testing::ElementsAre(PauseOf(50)));
    EXPECT_EQ(DetectDigits(heard, kHeardRateHz), "55");
  }
}

TEST(TelephoneEvents, AKeyHeldForTwentySecondsIsOneToneWithoutAGap) {
  for (const int64_t updateMs : {50, 20}) {
    for (const uint32_t firstTimestamp : kFirstTimestamps) {
      SCOPED_TRACE(testing::Message() << firstTimestamp << ", updates every " << updateMs << " ms");
      Stream stream(firstTimestamp);
      stream.Hold({.key = 8, .startMs = 100, .toneMs = 20000, .updateMs = updateMs});
      stream.Hold({.key = 3, .startMs = 20200, .updateMs = updateMs});
      const Samples heard = Played(stream.Arrivals(), 20500);
      EXPECT_THAT(Silences(heard), testing::ElementsAre(PauseOf(100)));
      EXPECT_EQ(DetectDigits(heard, kHeardRateHz), "83");
    }
  }
}

}  // namespace
}  // namespace kavrel::test
