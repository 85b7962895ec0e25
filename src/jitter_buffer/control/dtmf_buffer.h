// The telephone events (RFC 2833) that are waiting to be played or are playing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "jitter_buffer/control/packet.h"
#include "jitter_buffer/instruction.h"

namespace kavrel::tesva {

class DtmfBuffer {
 public:
  /// Starts or prolongs a tone. Events that are not DTMF, or too faint, are ignored, and so are the
  /// reports of an event whose end has been reported: senders send the end more than once. A report
  /// prolongs a press of its key that it meets or follows within the time for which a tone outlives
  /// its last report; one that starts later is another press. The packet's timestamp is on the
  /// inner clock, which runs at `rate`, and of which `samplesPerUnit` make one unit of its
  /// duration.
  [[nodiscard]] KavrelTesva_Error Insert(const Packet& packet, uint32_t samplesPerUnit,
                                         SampleRate rate);

  /// The tone for the block that starts at `timestamp`. A tone is forgotten with its last block.
  std::optional<Tone> ToneAt(uint32_t timestamp, SampleRate rate);

  /// The start of the tone that plays next, or is playing.
  std::optional<uint32_t> FirstStart() const;

 private:
  struct Event {
    Tone tone;
    bool ended = false;
    uint32_t startTimestamp = 0;
    uint32_t endTimestamp = 0;
  };

  /// An event whose end has been reported, known by its key and the span that its reports cover:
  /// from the start of the press as the buffer held it when the end came (or, when it no longer
  /// held it, the start of the end's own segment) to its end.
  struct Ended {
    int event = -1;  ///< None.
    uint32_t startTimestamp = 0;
    uint32_t endTimestamp = 0;
  };

  bool IsLastBlock(uint32_t timestamp, SampleRate rate) const;
  Event* PressOf(const Event& report, SampleRate rate);
  bool HasEnded(const Event& report) const;
  void RememberEnded(const Event& event);
  void ForgetEndedLongBefore(uint32_t timestamp, SampleRate rate);

  std::array<Event, 4> _events{};
  size_t _eventCount = 0;

  // The events that ended last, the oldest overwritten first. A copy of an end packet may come
  // long after its tone has been played and forgotten.
  std::array<Ended, 8> _ended{};
  size_t _nextEnded = 0;
};

}  // namespace kavrel::tesva
