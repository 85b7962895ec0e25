// What a channel owns and reports through: its modules, its run states and its trace.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/callback_slot.h"
#include "engine/modules.h"
#include "engine/statistics.h"
#include "orvane/base.h"
#include "platform/trace.h"

namespace kavrel {
class ProcessThread;
}

namespace kavrel::engine {

class OutputMixer;

/// The parts of the engine that a channel uses. They outlive it.
struct EngineServices {
  int32_t instance;
  Statistics& statistics;
  OutputMixer& outputMixer;
  ProcessThread& processThread;
  AudioDeviceModule& audioDevice;
  const CallbackSlot<OrvaneObserver>& observer;
};

/// Written by API threads and read by all.
struct ChannelState {
  std::atomic<bool> playing = false;
  std::atomic<bool> sending = false;
  std::atomic<bool> receiving = false;
  std::atomic<bool> externalTransport = false;
};

/// Where a channel and its parts say what happened: trace lines under the channel's id, and the
/// engine's last error.
struct ChannelLog {
  const Tracer& trace;
  Statistics& statistics;
};

/// Made before the channel's parts, so that a module that could not be made is seen first. The
/// modules guard themselves, so any thread may use them.
struct ChannelCore {
  ChannelCore(int channelNumber, const EngineServices& engineServices)
      : number(channelNumber),
        engine(engineServices),
        trace(kTraceVoice, TraceId(engine.instance, number)),
        rxProcessing(AudioProcessing::Create(trace.Id())),
        coding(AudioCodingModule::Create(trace.Id())),
        rtpRtcp(CreateRtpRtcp(trace.Id(), /*audio=*/true)),
        udp(MakeUdpTransport(trace.Id())) {}

  bool IsComplete() const { return rxProcessing && coding && rtpRtcp && udp; }
  ChannelLog Log() const { return {trace, engine.statistics}; }

  const int number;
  const EngineServices engine;
  const Tracer trace;  ///< Its id is also the modules' id.
  ChannelState state;
  const OwnedAudioProcessing rxProcessing;
  const OwnedAudioCoding coding;
  const OwnedRtpRtcp rtpRtcp;
  const OwnedUdpTransport udp;
};

/// The base of a channel's collaborators, each of which traces and records errors. Whatever else a
/// part uses it is handed by name, so that the channel's constructor shows who talks to whom.
class ChannelPart {
 public:
  explicit ChannelPart(const ChannelLog& log) : _trace(log.trace), _statistics(log.statistics) {}

  ChannelPart(const ChannelPart&) = delete;
  ChannelPart& operator=(const ChannelPart&) = delete;

 protected:
  ~ChannelPart() = default;

  ChannelLog Log() const { return {_trace, _statistics}; }
  void TraceEntry(const char* operation) const { _trace.DebugInfo("Channel::%s()", operation); }

  const Tracer& _trace;
  Statistics& _statistics;
};

}  // namespace kavrel::engine
