// An ordered map from an int id to an item.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "orvane/trace.h"

namespace kavrel {

template <typename T>
class MapItem {
 public:
  MapItem(int id, T item) : _id(id), _item(std::move(item)) {}

  int GetId() const { return _id; }
  T& GetItem() { return _item; }
  const T& GetItem() const { return _item; }

 private:
  int _id;
  T _item;
};

/// Holds its items by value: a raw pointer's target stays the caller's, a unique_ptr's goes with
/// its entry. A MapItem stays where it is until it is erased. Users lock around the map.
template <typename T>
class MapWrapper {
 public:
  using Item = MapItem<T>;

  MapWrapper() = default;
  MapWrapper(const MapWrapper&) = delete;
  MapWrapper& operator=(const MapWrapper&) = delete;
  ~MapWrapper() {
    if (!_items.empty()) {
      Trace::Add(kTraceMemory, kTraceUtility, -1, "Potential memory leak in MapWrapper");
    }
  }

  /// Stores `item` under `id`, in the entry's existing MapItem if there is one. Returns 0.
  int Insert(int id, T item) {
    _items.insert_or_assign(id, Item(id, std::move(item)));
    return 0;
  }

  /// These return null where there is no such item.
  Item* Find(int id) const { return At(_items.find(id)); }
  Item* First() const { return At(_items.begin()); }
  Item* Next(const Item* item) const {
    const auto position = item ? _items.find(item->GetId()) : _items.end();
    return position == _items.end() ? nullptr : At(std::next(position));
  }

  /// These return 0, or -1 if there is no such item.
  [[nodiscard]] int Erase(int id) { return _items.erase(id) == 1 ? 0 : -1; }
  [[nodiscard]] int Erase(const Item* item) { return item ? Erase(item->GetId()) : -1; }

  void Clear() { _items.clear(); }
  int Size() const { return static_cast<int>(_items.size()); }

 private:
  Item* At(typename std::map<int, Item>::iterator position) const {
    return position == _items.end() ? nullptr : &position->second;
  }

  // As with a pointer, constness covers the set of entries and not what they hold.
  mutable std::map<int, Item> _items;
};

}  // namespace kavrel
