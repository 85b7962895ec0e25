// The layout of the call report.
#pragma once

#include <string>
#include <vector>

#include "orvane/call_report.h"

namespace kavrel::engine {

struct CallReport {
  struct ChannelFigures {
    StatValue roundTripMs{};
    int dead = 0;
    int alive = 0;
  };

  std::vector<ChannelFigures> channels;
  LevelStatistics levels{};
  EchoStatistics echo{};
};

/// Without channels the text ends after its first heading.
std::string FormatCallReport(const CallReport& report);

}  // namespace kavrel::engine
