/*
 * Answers questions about a channel's jitter buffer for callers of the OrvTesvaStats interface.
 * Each method traces its call, then hands the channel number and a small lambda to WithChannel,
 * and returns what comes back. The lambda forwards to the channel's JitterBuffer part, which does
 * the work. Nothing is stored here beyond what the Api base holds.
 */
#include "engine/api/interfaces.h"

namespace kavrel::engine {
namespace {

class OrvTesvaStatsImpl final : public Api<OrvTesvaStats> {
 public:
  explicit OrvTesvaStatsImpl(SharedData& shared)
      : Api(shared, {"OrvTesvaStats", "OrvTesvaStatsImpl::OrvTesvaStatsImpl() - ctor",
                     "OrvTesvaStatsImpl::~OrvTesvaStatsImpl() - dtor"}) {}

  [[nodiscard]] int GetNetworkStatistics(int channel, NetworkStatistics& stats) override {
    const CallName call = TraceCall("GetNetworkStatistics(channel=%d, stats=?)", channel);
    // The lambda holds a reference to stats and works on the caller's object directly, so
    // WithChannel has to finish with it before returning and must not keep it.
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.JitterBuffer().GetNetworkStatistics(stats); });
  }

  [[nodiscard]] int GetJitterStatistics(int channel, JitterStatistics& stats) override {
    const CallName call = TraceCall("GetJitterStatistics(channel=%i)", channel);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.JitterBuffer().GetJitterStatistics(stats); });
  }

  [[nodiscard]] int GetPreferredBufferSize(int channel,
                                           unsigned short& preferredBufferSize) override {
    const CallName call = TraceCall("GetPreferredBufferSize(channel=%i, ?)", channel);
    return WithChannel(channel, call, [&](Channel& c) {
      return c.JitterBuffer().GetPreferredBufferSize(preferredBufferSize);
    });
  }

  [[nodiscard]] int ResetJitterStatistics(int channel) override {
    const CallName call = TraceCall("ResetJitterStatistics(channel=%i)", channel);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.JitterBuffer().ResetJitterStatistics(); });
  }
};

}  // namespace

ApiPtr<OrvTesvaStats> MakeTesvaStatsApi(SharedData& shared) {
  return std::make_unique<OrvTesvaStatsImpl>(shared);
}

}  // namespace kavrel::engine
