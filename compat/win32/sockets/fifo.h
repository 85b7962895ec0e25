// A queue that reuses its nodes, so that a steady stream of datagrams allocates nothing.
#pragma once

#include <list>

namespace win32 {

template <typename T>
class Fifo {
 public:
  bool Empty() const { return _items.empty(); }
  size_t Size() const { return _items.size(); }
  const T& Front() const { return _items.front(); }

  void Push(const T& item) {
    if (_spare.empty()) _spare.emplace_back();
    _spare.front() = item;
    _items.splice(_items.end(), _spare, _spare.begin());
  }

  T Pop() {
    _spare.splice(_spare.begin(), _items, _items.begin());
    return _spare.front();
  }

 private:
  std::list<T> _items;
  std::list<T> _spare = std::list<T>(32);  // Enough for any ordinary burst.
};

}  // namespace win32
