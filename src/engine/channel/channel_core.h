// What all the parts of a channel share: its modules, its run states and the engine around it.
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

/// The modules guard themselves, so any thread may use them.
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

  const int number;
  const EngineServices engine;
  const Tracer trace;  ///< Its id is also the modules' id.
  ChannelState state;
  const OwnedAudioProcessing rxProcessing;
  const OwnedAudioCoding coding;
  const OwnedRtpRtcp rtpRtcp;
  const OwnedUdpTransport udp;
};

/// The base of a channel's collaborators, which gives them short names for the core.
class ChannelPart {
 public:
  explicit ChannelPart(ChannelCore& core)
      : _channelId(core.number),
        _engine(core.engine),
        _trace(core.trace),
        _statistics(core.engine.statistics),
        _state(core.state),
        _acm(*core.coding),
        _rtp(*core.rtpRtcp),
        _udp(*core.udp) {}

  ChannelPart(const ChannelPart&) = delete;
  ChannelPart& operator=(const ChannelPart&) = delete;

 protected:
  ~ChannelPart() = default;

  void TraceEntry(const char* operation) const { _trace.DebugInfo("Channel::%s()", operation); }

  const int _channelId;
  const EngineServices& _engine;
  const Tracer& _trace;
  Statistics& _statistics;
  ChannelState& _state;
  AudioCodingModule& _acm;
  RtpRtcp& _rtp;
  UdpTransport& _udp;
};

}  // namespace kavrel::engine
