// Records keyed by SSRC. Anybody can invent SSRCs, so the table has a fixed capacity.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavrel {

template <typename Record, size_t kCapacity>
class SourceTable {
  static_assert(kCapacity >= 2, "one record may be protected and another must be able to go");

 public:
  struct Entry {
    uint32_t ssrc = 0;
    uint64_t lastHeard = 0;  ///< Counts calls of Hear.
    Record record{};
  };

  Record* Find(uint32_t ssrc) {
    const size_t index = IndexOf(ssrc);
    return index < _entries.size() ? &_entries[index].record : nullptr;
  }

  const Record* Find(uint32_t ssrc) const {
    const size_t index = IndexOf(ssrc);
    return index < _entries.size() ? &_entries[index].record : nullptr;
  }

  /// Finds or makes the record of a source that was just heard. When the table is full, it replaces
  /// that of the source unheard for longest, other than `protectedSSRC`.
  Record& Hear(uint32_t ssrc, uint32_t protectedSSRC) {
    size_t index = IndexOf(ssrc);
    if (index == kCapacity) {
      index = LongestUnheard(protectedSSRC);
      _entries[index] = Entry{ssrc};
    } else if (index == _entries.size()) {
      _entries.push_back(Entry{ssrc});
    }
    _entries[index].lastHeard = ++_hearings;
    return _entries[index].record;
  }

  void Erase(uint32_t ssrc) {
    std::erase_if(_entries, [ssrc](const Entry& entry) { return entry.ssrc == ssrc; });
  }

  template <typename Predicate>
  void EraseIf(Predicate predicate) {
    std::erase_if(_entries, [&](const Entry& entry) { return predicate(entry.record); });
  }

  void Clear() { _entries.clear(); }
  size_t Size() const { return _entries.size(); }
  auto begin() { return _entries.begin(); }
  auto end() { return _entries.end(); }

 private:
  size_t IndexOf(uint32_t ssrc) const {
    const auto matches = [ssrc](const Entry& entry) { return entry.ssrc == ssrc; };
    return std::find_if(_entries.begin(), _entries.end(), matches) - _entries.begin();
  }

  size_t LongestUnheard(uint32_t protectedSSRC) const {
    size_t oldest = _entries[0].ssrc == protectedSSRC ? 1 : 0;
    for (size_t i = oldest + 1; i < _entries.size(); ++i) {
      const Entry& entry = _entries[i];
      if (entry.ssrc != protectedSSRC && entry.lastHeard < _entries[oldest].lastHeard) oldest = i;
    }
    return oldest;
  }

  std::vector<Entry> _entries;
  uint64_t _hearings = 0;
};

}  // namespace kavrel
