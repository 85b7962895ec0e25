// A doubly linked list whose items can be held on to while others come and go.
#pragma once

#include <cstdint>
#include <iterator>
#include <list>
#include <memory>
#include <utility>

#include "orvane/trace.h"
#include "platform/critical_section.h"

namespace kavrel {

template <typename T>
class ListWrapper;

template <typename T>
class ListItem {
 public:
  explicit ListItem(T item) : _item(std::move(item)) {}

  T& GetItem() { return _item; }
  const T& GetItem() const { return _item; }

 private:
  friend class ListWrapper<T>;

  T _item;
  typename std::list<ListItem>::iterator _position;
};

/// Holds its items by value: a raw pointer's target stays the caller's, a unique_ptr's goes with
/// its item. Only insertions are locked against each other, so owners that also walk or erase on
/// several threads guard the list with a lock of their own.
template <typename T>
class ListWrapper {
 public:
  using Item = ListItem<T>;

  ListWrapper() = default;
  ~ListWrapper() {
    if (!Empty()) {
      Trace::Add(kTraceMemory, kTraceUtility, -1, "Potential memory leak in ListWrapper");
    }
  }

  /// These return 0.
  int PushBack(T item) {
    ScopedLock lock(*_lock);
    return Link(_items.end(), std::move(item));
  }
  int PushFront(T item) {
    ScopedLock lock(*_lock);
    return Link(_items.begin(), std::move(item));
  }

  /// These return 0, or -1 if `existing` is null although the list has items.
  [[nodiscard]] int InsertBefore(const Item* existing, T item) {
    return InsertAt(existing, 0, std::move(item));
  }
  [[nodiscard]] int InsertAfter(const Item* existing, T item) {
    return InsertAt(existing, 1, std::move(item));
  }

  /// These return 0, or -1 if there is no such item.
  [[nodiscard]] int Erase(const Item* item) {
    if (!item) return -1;
    _items.erase(item->_position);
    return 0;
  }
  [[nodiscard]] int PopFront() { return Erase(First()); }

  void Clear() { _items.clear(); }

  /// These return null where there is no such item.
  Item* First() const { return Empty() ? nullptr : &_items.front(); }
  Item* Last() const { return Empty() ? nullptr : &_items.back(); }
  Item* Next(const Item* item) const {
    return item && item != Last() ? &*std::next(item->_position) : nullptr;
  }
  Item* Previous(const Item* item) const {
    return item && item != First() ? &*std::prev(item->_position) : nullptr;
  }

  uint32_t Size() const { return static_cast<uint32_t>(_items.size()); }
  bool Empty() const { return _items.empty(); }

  auto begin() const { return _items.begin(); }
  auto end() const { return _items.end(); }

 private:
  int InsertAt(const Item* existing, int offset, T item) {
    ScopedLock lock(*_lock);
    if (existing) return Link(std::next(existing->_position, offset), std::move(item));
    return Empty() ? Link(_items.end(), std::move(item)) : -1;
  }

  int Link(typename std::list<Item>::iterator before, T item) {
    const auto position = _items.emplace(before, std::move(item));
    position->_position = position;
    return 0;
  }

  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  // As with a pointer, constness covers the links and not what the items hold.
  mutable std::list<Item> _items;
};

}  // namespace kavrel
