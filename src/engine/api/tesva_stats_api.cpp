#include "engine/api/interfaces.h"

namespace kavrel::engine {
namespace {

class OrvTesvaStatsImpl final : public Api<OrvTesvaStats> {
 public:
  explicit OrvTesvaStatsImpl(SharedData& shared) : Api(shared, "OrvTesvaStats") {}

  int GetNetworkStatistics(int channel, NetworkStatistics& stats) override {
    _trace.ApiCall("GetNetworkStatistics(channel=%d, stats=?)", channel);
    return WithChannel(channel, "GetNetworkStatistics",
                       [&](Channel& c) { return c.JitterBuffer().GetNetworkStatistics(stats); });
  }

  int GetJitterStatistics(int channel, JitterStatistics& stats) override {
    _trace.ApiCall("GetJitterStatistics(channel=%i)", channel);
    return WithChannel(channel, "GetJitterStatistics",
                       [&](Channel& c) { return c.JitterBuffer().GetJitterStatistics(stats); });
  }

  int GetPreferredBufferSize(int channel, unsigned short& preferredBufferSize) override {
    _trace.ApiCall("GetPreferredBufferSize(channel=%i, ?)", channel);
    return WithChannel(channel, "GetPreferredBufferSize", [&](Channel& c) {
      return c.JitterBuffer().GetPreferredBufferSize(preferredBufferSize);
    });
  }

  int ResetJitterStatistics(int channel) override {
    _trace.ApiCall("ResetJitterStatistics(channel=%i)", channel);
    return WithChannel(channel, "ResetJitterStatistics",
                       [&](Channel& c) { return c.JitterBuffer().ResetJitterStatistics(); });
  }
};

}  // namespace

ApiPtr<OrvTesvaStats> MakeTesvaStatsApi(SharedData& shared) {
  return std::make_unique<OrvTesvaStatsImpl>(shared);
}

}  // namespace kavrel::engine
