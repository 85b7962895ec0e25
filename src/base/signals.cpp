#include "base/signals.h"

#include <utility>

namespace kavrel::base {

void SlotOwner::DisconnectFromSignals() {
  while (!_signals.empty()) (*_signals.begin())->DisconnectTarget(this);
}

SignalBase::Emission::Emission(SignalBase& signal)
    : _signal(&signal), _next(signal._connections.begin()) {
  signal._emissions.push_back(this);
}

SignalBase::Emission::~Emission() {
  if (_signal) _signal->_emissions.pop_back();
}

SignalConnection* SignalBase::Emission::Next() {
  if (!_signal || _next == _signal->_connections.end()) return nullptr;
  return (_next++)->get();
}

SignalBase::~SignalBase() {
  DisconnectAll();
  for (Emission* const emission : _emissions) emission->_signal = nullptr;
}

void SignalBase::Add(std::unique_ptr<SignalConnection> connection) {
  connection->Target()->_signals.insert(this);
  _connections.push_back(std::move(connection));
}

void SignalBase::DisconnectTarget(SlotOwner* receiver) {
  receiver->_signals.erase(this);
  for (auto next = _connections.begin(); next != _connections.end();) {
    const auto connection = next++;
    if ((*connection)->Target() != receiver) continue;
    for (Emission* const emission : _emissions) {
      if (emission->_next == connection) emission->_next = next;
    }
    _connections.erase(connection);
  }
}

void SignalBase::DisconnectAll() {
  while (!_connections.empty()) DisconnectTarget(_connections.front()->Target());
}

void SignalBase::DuplicateTarget(const SlotOwner* original, SlotOwner* copy) {
  Connections clones;
  for (const auto& connection : _connections) {
    if (connection->Target() == original) clones.push_back(connection->CloneFor(copy));
  }
  for (auto& clone : clones) Add(std::move(clone));
}

}  // namespace kavrel::base
