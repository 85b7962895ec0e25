#include "jitter_buffer/control/dtmf_buffer.h"

#include <algorithm>

#include "platform/byte_io.h"
#include "platform/wrapping.h"

namespace kavrel::tesva {
namespace {

constexpr size_t kEventBytes = 4;
constexpr uint8_t kEndBit = 0x80;
constexpr uint8_t kVolumeMask = 0x3F;

// A tone whose end is not known yet goes on for this long after its last report.
constexpr int kMaxGapAt8kHz = 560;

// How long an ended event is remembered after its end. Far less than half the timestamp circle, so
// that the memory cannot take a new event, a circle later, for the old one.
constexpr int kEndedMemoryMs = 10'000;

}  // namespace

KavrelTesva_Error DtmfBuffer::Insert(const Packet& packet, uint32_t samplesPerUnit,
                                     SampleRate rate) {
  if (packet.payload.size() != kEventBytes) return kTesvaErrorDtmfInsert;
  ByteReader reader(packet.payload);
  const uint8_t code = reader.U8();
  const uint8_t flags = reader.U8();
  const uint32_t duration = reader.U16() * samplesPerUnit;
  const Event report{.tone = {code, flags & kVolumeMask},
                     .ended = (flags & kEndBit) != 0,
                     .startTimestamp = packet.timestamp,
                     .endTimestamp = packet.timestamp + duration};
  if (report.tone.event > kMaxToneEvent || report.tone.volume > kMaxToneVolume) return kTesvaOk;
  if (HasEnded(report)) return kTesvaOk;

  Event* event = PressOf(report, rate);
  if (event) {
    event->tone.volume = report.tone.volume;
    // A key held for longer than one report can say comes in segments, each with a start of its
    // own (RFC 4733, 2.5.2.3), so a report's end counts from its own start.
    if (IsNewerTimestamp(report.endTimestamp, event->endTimestamp)) {
      event->endTimestamp = report.endTimestamp;
    }
    event->ended |= report.ended;
  } else {
    _eventCount = std::min(_eventCount + 1, _events.size());
    event = &_events[_eventCount - 1];
    *event = report;
  }
  if (report.ended) RememberEnded(*event);
  return kTesvaOk;
}

std::optional<Tone> DtmfBuffer::ToneAt(uint32_t timestamp, SampleRate rate) {
  ForgetEndedLongBefore(timestamp, rate);
  if (_eventCount == 0 || IsNewerTimestamp(_events[0].startTimestamp, timestamp)) {
    return std::nullopt;
  }
  const Tone tone = _events[0].tone;
  if (IsLastBlock(timestamp, rate)) {
    std::shift_left(_events.begin(), _events.end(), 1);
    --_eventCount;
  }
  return tone;
}

std::optional<uint32_t> DtmfBuffer::FirstStart() const {
  if (_eventCount == 0) return std::nullopt;
  return _events[0].startTimestamp;
}

bool DtmfBuffer::IsLastBlock(uint32_t timestamp, SampleRate rate) const {
  const Event& event = _events[0];
  const int32_t samplesLeft = WrapDiff32(event.endTimestamp, timestamp);
  if (samplesLeft > rate.Block()) return false;
  if (event.ended) return true;
  if (samplesLeft == rate.Block()) return false;
  return _eventCount > 1 || samplesLeft < -kMaxGapAt8kHz * rate.Mult();
}

// The segments of one press follow each other without a gap (RFC 4733, 2.5.2.3), so a report that
// starts after a press's end is another press. The end known here is the latest that a report has
// given, though: when a segment's last report is lost, the next segment starts up to one report
// interval (50 ms is usual) after it. The play-out holds a tone whose end is unknown for
// kMaxGapAt8kHz past its last report, so a report that starts within that reach continues what is
// heard, and one that starts later is heard after a break, as another press. The same reach holds
// before a press's start, so that a late report of an earlier press of the key is not taken for
// this one. An ended press has no reach: only a report that meets it, such as another copy of its
// end, belongs to it. The price is that two presses of one key less than 70 ms apart, whose first
// end is wholly lost, play as one.
DtmfBuffer::Event* DtmfBuffer::PressOf(const Event& report, SampleRate rate) {
  for (size_t i = _eventCount; i-- > 0;) {
    Event& event = _events[i];
    if (event.tone.event != report.tone.event || (event.ended && !report.ended)) continue;
    const int32_t reach = event.ended ? 0 : kMaxGapAt8kHz * rate.Mult();
    const int32_t startsAfter = WrapDiff32(report.startTimestamp, event.endTimestamp);
    const int32_t endsBefore = WrapDiff32(event.startTimestamp, report.endTimestamp);
    if (startsAfter <= reach && endsBefore <= reach) return &event;
  }
  return nullptr;
}

// Every report of an ended event lies within its span; a new press of its key starts after it.
bool DtmfBuffer::HasEnded(const Event& report) const {
  return std::ranges::any_of(_ended, [&](const Ended& ended) {
    return ended.event == report.tone.event &&
           WrapDiff32(report.startTimestamp, ended.startTimestamp) >= 0 &&
           WrapDiff32(ended.endTimestamp, report.endTimestamp) >= 0;
  });
}

void DtmfBuffer::RememberEnded(const Event& event) {
  _ended[_nextEnded] = {event.tone.event, event.startTimestamp, event.endTimestamp};
  _nextEnded = (_nextEnded + 1) % _ended.size();
}

void DtmfBuffer::ForgetEndedLongBefore(uint32_t timestamp, SampleRate rate) {
  const int32_t memory = kEndedMemoryMs * (rate.Hz() / 1000);
  for (Ended& ended : _ended) {
    if (WrapDiff32(timestamp, ended.endTimestamp) > memory) ended = {};
  }
}

}  // namespace kavrel::tesva
