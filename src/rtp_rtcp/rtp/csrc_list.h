// The contributing sources of a stream.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "platform/media_records.h"

namespace kavrel {

class CsrcList {
 public:
  CsrcList() = default;

  /// Takes the first kMaxCsrcs.
  explicit CsrcList(std::span<const uint32_t> csrcs) : _count(std::min(csrcs.size(), kMaxCsrcs)) {
    std::copy_n(csrcs.begin(), _count, _csrcs.begin());
  }

  const uint32_t* begin() const { return _csrcs.data(); }
  const uint32_t* end() const { return _csrcs.data() + _count; }
  size_t size() const { return _count; }

  bool Contains(uint32_t csrc) const { return std::find(begin(), end(), csrc) != end(); }

  /// Returns the number of entries, or -1 without a target.
  int32_t CopyTo(uint32_t* target) const {
    if (!target) return -1;
    std::copy(begin(), end(), target);
    return static_cast<int32_t>(_count);
  }

  void ZeroValues() { _csrcs = {}; }

 private:
  std::array<uint32_t, kMaxCsrcs> _csrcs{};
  size_t _count = 0;
};

}  // namespace kavrel
