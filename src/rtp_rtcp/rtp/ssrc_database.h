// The process-wide registry that keeps the SSRCs of all modules apart. Any thread may use it.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "platform/critical_section.h"

namespace kavrel {

class SSRCDatabase {
 public:
  /// A reference to the one database, which lives for as long as anybody holds one.
  static std::shared_ptr<SSRCDatabase> GetSSRCDatabase();

  ~SSRCDatabase();

  /// A random SSRC that is not 0 and not in use, now marked as in use.
  uint32_t CreateSSRC();
  void RegisterSSRC(uint32_t ssrc);
  void ReturnSSRC(uint32_t ssrc);

 private:
  SSRCDatabase();

  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  std::set<uint32_t> _inUse;
};

}  // namespace kavrel
