// The module's life, and the playout settings and statistics that it passes to the jitter buffer.
#include "audio_coding/module_impl.h"

namespace kavrel {

// Builds the module, makes codec wrappers when they are first needed, and passes playout settings
// and queries on to the jitter buffer. The constructor sets up the receive side through
// InitializeReceiverSafe; a failure there is only traced, so the object then exists with an
// uninitialized receiver, and RegisterReceiveCodec tries again. The wrappers sit in a table by
// side and instance row that sending and receiving share: CreateCodec fills an entry, Wrapper
// looks it up, and ChangeUniqueId walks the table under the module lock. The forwarding methods
// take no module lock and check at most a range first.
AudioCodingModuleImpl::AudioCodingModuleImpl(int32_t id) : _trace(kTraceAudioCoding, id) {
  _tesva.SetUniqueId(id);
  for (int row = 0; row < ACMCodecDB::kNumCodecs; ++row) {
    // These types are in force until RegisterSendCodec replaces them, so comfort noise and RED
    // have a payload type without being registered for sending.
    _send.payloadTypes[row] = static_cast<uint8_t>(ACMCodecDB::Defaults(row).pltype);
  }
  if (InitializeReceiverSafe() < 0) _trace.Error("Cannot initialize reciever");
  _trace.Memory("Created");
}

AudioCodingModuleImpl::~AudioCodingModuleImpl() { _trace.Memory("Destroyed"); }

int32_t AudioCodingModuleImpl::Version(char* version, uint32_t& remainingBufferInBytes,
                                       uint32_t& position) const {
  _trace.ModuleCall("Version()");
  if (!version) return _trace.Fail("Input buffer is NULL");
  return GetVersion(version, remainingBufferInBytes, position);
}

int32_t AudioCodingModuleImpl::ChangeUniqueId(int32_t id) {
  _trace.ModuleCall("ChangeUniqueId(new id:%d)", id);
  // Under the lock no wrapper can be added between the new trace id and the walk; one made later
  // takes the id from _trace in CreateCodec.
  ScopedLock lock(*_lock);
  _trace.SetId(id);
  _tesva.SetUniqueId(id);
  for (const Wrappers& side : _wrappers) {
    for (const auto& wrapper : side) {
      if (wrapper) wrapper->SetTraceId(id);
    }
  }
  return 0;
}

// Null until CreateCodec has filled the entry. Both xUNO rows lead to the entry of kXuno16kHz, so
// either row finds the wrapper made for the other.
ACMCodecWrapper* AudioCodingModuleImpl::Wrapper(Side side, int row) const {
  return _wrappers[side][ACMCodecDB::InstanceRow(row)].get();
}

// Returns the wrapper that is there already, if there is one.
ACMCodecWrapper* AudioCodingModuleImpl::CreateCodec(Side side, int row) {
  auto& wrapper = _wrappers[side][ACMCodecDB::InstanceRow(row)];
  if (wrapper) return wrapper.get();

  _trace.ModuleCall("CreateCodec()");
  // A failure leaves the entry null, so the next call tries again. The caller's own packet size
  // and rate come later, with InitEncoder or InitDecoder.
  wrapper = ACMCodecDB::CreateCodecInstance(ACMCodecDB::Defaults(row));
  if (!wrapper) {
    _trace.Error("ACMCodecDB::CreateCodecInstance() failed in CreateCodec()");
    return nullptr;
  }
  wrapper->SetTraceId(_trace.Id());
  // _tesva is declared before _wrappers and so is destroyed after them, which keeps this address
  // valid for as long as a wrapper exists.
  wrapper->SetDecodeLock(&_tesva.DecodeLock());
  wrapper->SetMasterInstance(side == kMaster);
  return wrapper.get();
}

int32_t AudioCodingModuleImpl::PlayoutTimestamp(uint32_t& timestamp) {
  _trace.Stream("PlayoutTimestamp()");
  return _tesva.PlayoutTimestamp(timestamp);
}

int32_t AudioCodingModuleImpl::SetMinimumPlayoutDelay(int32_t timeMs) {
  _trace.ModuleCall("SetMinimumPlayoutDelay()");
  // Both ends are allowed: 0 and 1000 pass, while -1 and 1001 fail without reaching the jitter
  // buffer.
  if (timeMs < 0 || timeMs > 1000) {
    return _trace.Fail("Delay must be in the range of 0-1000 milliseconds.");
  }
  return _tesva.SetExtraDelay(timeMs);
}

int32_t AudioCodingModuleImpl::Delay(uint16_t& delayMs) const {
  _trace.ModuleCall("Delay()");
  return _tesva.Delay(delayMs);
}

int32_t AudioCodingModuleImpl::RegisterIncomingMessagesCallback(IncomingMessagesCallback*,
                                                                int32_t) {
  _trace.ModuleCall("RegisterIncomingMessagesCallback()");
  return -1;
}

int32_t AudioCodingModuleImpl::SetDtmfPlayoutStatus(bool enable) {
  _trace.ModuleCall("SetDtmfPlayoutStatus()");
  return _tesva.SetAVTPlayout(enable);
}

bool AudioCodingModuleImpl::DtmfPlayoutStatus() const {
  _trace.ModuleCall("DtmfPlayoutStatus()");
  return _tesva.AVTPlayout();
}

int32_t AudioCodingModuleImpl::SetBackgroundNoiseMode(ACMBackgroundNoiseMode mode) {
  _trace.ModuleCall("SetBackgroundNoiseMode()");
  // The test needs kBgnOn to stay the lowest enumerator and kBgnOff the highest; a mode added
  // outside them would be refused.
  if (mode < kBgnOn || mode > kBgnOff) {
    return _trace.Fail("The specified background noise is out of range.\n");
  }
  return _tesva.SetBackgroundNoiseMode(mode);
}

int32_t AudioCodingModuleImpl::BackgroundNoiseMode(ACMBackgroundNoiseMode& mode) {
  _trace.ModuleCall("BackgroundNoiseMode()");
  return _tesva.BackgroundNoiseMode(mode);
}

int32_t AudioCodingModuleImpl::SetPlayoutMode(ACMPlayoutMode mode) {
  _trace.ModuleCall("SetPlayoutMode()");
  if (mode < kPlayoutNormal || mode > kPlayoutStreaming)
    return _trace.Fail("Invalid playout mode.");
  return _tesva.SetPlayoutMode(mode);
}

ACMPlayoutMode AudioCodingModuleImpl::PlayoutMode() const {
  _trace.ModuleCall("PlayoutMode()");
  return _tesva.PlayoutMode();
}

int32_t AudioCodingModuleImpl::SetReceiveVADStatus(bool enable) {
  _trace.ModuleCall("SetReceiveVADStatus()");
  return _tesva.SetVADStatus(enable);
}

bool AudioCodingModuleImpl::ReceiveVADStatus() const {
  _trace.ModuleCall("ReceiveVADStatus()");
  return _tesva.VADStatus();
}

int32_t AudioCodingModuleImpl::SetReceiveVADMode(ACMVADMode mode) {
  _trace.ModuleCall("SetReceiveVADMode()");
  return _tesva.SetVADMode(mode);
}

ACMVADMode AudioCodingModuleImpl::ReceiveVADMode() const {
  _trace.ModuleCall("ReceiveVADMode()");
  return _tesva.VADMode();
}

// The parameter's type is qualified because the plain name would find this method inside the
// class.
int32_t AudioCodingModuleImpl::NetworkStatistics(kavrel::NetworkStatistics& statistics) const {
  _trace.ModuleCall("NetworkStatistics()");
  return _tesva.NetworkStatistics(statistics);
}

int32_t AudioCodingModuleImpl::JitterStatistics(kavrel::JitterStatistics& statistics) const {
  _trace.ModuleCall("JitterStatistics()");
  return _tesva.JitterStatistics(statistics);
}

int32_t AudioCodingModuleImpl::ResetJitterStatistics() const {
  _trace.ModuleCall("ResetJitterStatistics()");
  return _tesva.ResetJitterStatistics();
}

int32_t AudioCodingModuleImpl::PreferedBufferSize(uint16_t& preferredMs) const {
  _trace.ModuleCall("PreferedBufferSize()");
  return _tesva.PreferredBufferSize(preferredMs);
}

}  // namespace kavrel
