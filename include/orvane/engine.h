// The engine object, and the rules that all of its interfaces share.
//
// An application creates one engine, takes the interfaces it needs and initialises it:
//
//   std::unique_ptr<Orvane> engine(Orvane::Create());
//   const InterfacePtr<OrvBase> base(OrvBase::GetInterface(engine.get()));
//   if (base->Init() != 0) { /* OrvBase::LastError() says why */ }
//
// Results. Unless a call says otherwise it returns 0 on success and -1 on failure, and
// OrvBase::LastError() then gives one of the codes of orvane/errors.h. Each call lists its own
// codes under "Errors". Two are common to all and are not repeated:
//   ORV_NOT_INITIALIZED    before OrvBase::Init() and from the start of OrvBase::Terminate(),
//                          except for the calls marked "Works before Init()";
//   ORV_CHANNEL_NOT_FOUND  when a `channel` argument names no channel.
//
// Threads. Any thread may make any call. Callbacks run on the engine's audio, network and timer
// threads, or inside the call that caused them, and should return quickly. A callback may read
// state and change per-channel settings. It must not register or deregister callbacks, start or
// stop anything, delete a channel or terminate the engine, since those calls wait for callbacks to
// end. Once a deregistration has returned, the object is not called again.
#pragma once

#include <memory>

namespace kavrel {

/// In place of a channel number: the engine as a whole, in the calls that allow it.
inline constexpr int kAllChannels = -1;

/// The engine. It has no operations of its own: each interface's GetInterface() hands out a view.
class Orvane {
 public:
  /// Makes an engine, which the caller deletes; null when it cannot be built. If the program's own
  /// directory holds OrvaneTestingDynamic.dll, the engine is the one its export GetOrvane returns.
  [[nodiscard]] static Orvane* Create();

  /// Terminates the engine. No call may be in progress, and its interfaces die with it.
  virtual ~Orvane() = default;

  Orvane(const Orvane&) = delete;
  Orvane& operator=(const Orvane&) = delete;

 protected:
  Orvane() = default;
};

/// What the fourteen interfaces have in common. Each has a static GetInterface(engine), which
/// counts a reference and returns the interface, or null for a null engine.
class OrvInterface {
 public:
  /// Drops a reference and returns how many this interface has left. Reaching 0 frees nothing: an
  /// interface lives as long as its engine. Works before Init().
  /// Errors: ORV_RELEASE_UNDERFLOW.
  virtual int Release() = 0;

  OrvInterface(const OrvInterface&) = delete;
  OrvInterface& operator=(const OrvInterface&) = delete;

 protected:
  OrvInterface() = default;
  virtual ~OrvInterface() = default;
};

struct InterfaceReleaser {
  void operator()(OrvInterface* api) const { api->Release(); }
};

/// Holds the result of a GetInterface() and releases it. It must not outlive the engine.
template <typename Interface>
using InterfacePtr = std::unique_ptr<Interface, InterfaceReleaser>;

}  // namespace kavrel
