// What the components have in common: being switched on and off, and keeping one instance (a
// "handle") of their library for each channel or pair of channels.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "audio_processing/audio_processing.h"
#include "audio_processing/audio_processing_impl.h"
#include "platform/critical_section.h"
#include "platform/owned.h"

namespace kavrel {

/// A component as the module sees it. Results are AudioProcessing::Error codes. The module holds
/// its lock when it calls Initialize or a per-frame operation; these do nothing while disabled.
class ProcessingComponent {
 public:
  explicit ProcessingComponent(const AudioProcessingImpl& module) : _module(module) {}
  ProcessingComponent(const ProcessingComponent&) = delete;
  ProcessingComponent& operator=(const ProcessingComponent&) = delete;
  virtual ~ProcessingComponent() = default;

  /// Starts afresh in the module's present format.
  [[nodiscard]] virtual int Initialize() = 0;

  /// Writes the library's version, if there is a library. Returns 0, or -1 when it does not fit.
  [[nodiscard]] virtual int GetVersion(char* /*version*/, int16_t /*length*/) const { return 0; }

 protected:
  const AudioProcessingImpl& _module;
};

template <typename Handle, auto CreateHandle, auto DestroyHandle>
class HandleComponent : public ProcessingComponent {
 public:
  using ProcessingComponent::ProcessingComponent;

  [[nodiscard]] int Initialize() override {
    if (!_enabled) return AudioProcessing::kNoError;
    for (int index = 0; index < num_handles_required(); ++index) {
      if (index == std::ssize(_handles) && !AddHandle())
        return AudioProcessing::kCreationFailedError;
      if (InitializeHandle(handle(index)) != 0) return GetHandleError(handle(index));
    }
    if (const int error = Configure()) return error;
    ResetStream();
    return AudioProcessing::kNoError;
  }

 protected:
  /// These two return the library's result.
  [[nodiscard]] virtual int InitializeHandle(Handle* instance) const = 0;
  [[nodiscard]] virtual int ConfigureHandle(Handle* instance) const = 0;
  virtual int num_handles_required() const { return _module.num_output_channels(); }
  /// Why the last library call on a handle failed.
  virtual int GetHandleError(Handle* /*instance*/) const {
    return AudioProcessing::kUnspecifiedError;
  }
  /// Forgets the per-frame state after a successful initialisation.
  virtual void ResetStream() {}

  bool is_component_enabled() const { return _enabled; }
  Handle* handle(int index) const { return _handles[index].get(); }
  int num_handles() const {
    return std::min(num_handles_required(), static_cast<int>(_handles.size()));
  }

  /// Enabling initialises, and is undone if that fails. Disabling keeps the handles.
  [[nodiscard]] int EnableComponent(bool enable) {
    ScopedLock lock(_module.crit());
    const bool wasEnabled = _enabled.exchange(enable);
    const int error = enable && !wasEnabled ? Initialize() : AudioProcessing::kNoError;
    if (error != AudioProcessing::kNoError) _enabled = false;
    return error;
  }

  /// These change a setting under the lock and hand it to the library.
  template <typename T>
  [[nodiscard]] int Reconfigure(std::atomic<T>& setting, T value) {
    ScopedLock lock(_module.crit());
    setting = value;
    return Configure();
  }

  template <typename T>
  [[nodiscard]] int Reinitialize(std::atomic<T>& setting, T value) {
    ScopedLock lock(_module.crit());
    setting = value;
    return Initialize();
  }

  /// Runs call(handle, index), which returns a library result, on each handle up to the first
  /// failure. Handles are missing when the channels have increased while the component could not
  /// initialise.
  template <typename Call>
  int ForEachHandle(Call call) const {
    if (!_enabled) return AudioProcessing::kNoError;
    if (num_handles() < num_handles_required()) return AudioProcessing::kBadSampleRateError;
    for (int index = 0; index < num_handles(); ++index) {
      if (call(handle(index), index) != 0) return GetHandleError(handle(index));
    }
    return AudioProcessing::kNoError;
  }

 private:
  [[nodiscard]] bool AddHandle() {
    Handle* created = nullptr;
    if (CreateHandle(&created) != 0) return false;
    _handles.emplace_back(created);
    return true;
  }

  [[nodiscard]] int Configure() const {
    for (int index = 0; index < num_handles(); ++index) {
      if (ConfigureHandle(handle(index)) != 0) return GetHandleError(handle(index));
    }
    return AudioProcessing::kNoError;
  }

  std::atomic<bool> _enabled = false;
  std::vector<Owned<Handle, DestroyHandle>> _handles;  ///< Never shrinks.
};

/// An echo control has a handle for each capture channel against each render channel.
template <typename Handle, auto CreateHandle, auto DestroyHandle, auto BufferFarend>
class EchoComponent : public HandleComponent<Handle, CreateHandle, DestroyHandle> {
 public:
  using HandleComponent<Handle, CreateHandle, DestroyHandle>::HandleComponent;

  [[nodiscard]] int ProcessRenderAudio(AudioBuffer& audio) {
    return this->ForEachHandle([&](Handle* instance, int index) {
      return BufferFarend(instance, audio.low_pass_split_data(index % audio.num_channels()),
                          audio.samples_per_split_channel());
    });
  }

 protected:
  int num_handles_required() const override {
    return this->_module.num_output_channels() * this->_module.num_reverse_channels();
  }

  int CaptureChannel(int handleIndex) const {
    return handleIndex / this->_module.num_reverse_channels();
  }
};

}  // namespace kavrel
