/*
 * Wraps one or two jitter buffer instances, a master and, for stereo, a slave, behind one object.
 * Packets go in through RecIn(), which picks the instance by channel number, and RecOut() pulls 10
 * ms of audio, interleaves both instances if stereo is received, and labels the frame with speech
 * type and voice activity. Init() comes first, then AllocatePacketBuffer(), and AddSlave() before
 * stereo is pulled. Settings such as playout mode are kept in members as well as in the instances,
 * so that an instance made later can be given them. _lock guards this state, and _decodeLock is
 * taken after it around packet input and audio output.
 */
#include "audio_coding/acm_tesva.h"

#include <new>
#include <string>

#include "audio_coding/create_into.h"
#include "audio_coding/version_text.h"
#include "jitter_buffer/tesva.h"
#include "platform/tick_counter.h"

namespace kavrel {
namespace {

// Indexed by ACMPlayoutMode.
constexpr std::array kTesvaPlayoutModes = {kTesvaPlayoutNormal, kTesvaPlayoutRepeat,
                                           kTesvaPlayoutStreaming};

// Short enough that the tick times 32 samples a millisecond fits 31 bits.
constexpr uint64_t kArrivalTickMask = 0x3FFFFFF;

// The non-throwing form of new yields null when memory runs out, which callers test for and turn
// into a logged -1.
std::unique_ptr<std::byte[]> Allocate(int bytes) {
  return std::unique_ptr<std::byte[]>(new (std::nothrow) std::byte[bytes]);
}

// This and the next two functions adapt the VAD's typed calls to the untyped signatures under
// which the jitter buffer is handed them.
int InitVad(void* vad) { return KavrelVad_Init(static_cast<VadInst*>(vad)); }

int SetVadMode(void* vad, int mode) {
  return KavrelVad_SetMode(static_cast<VadInst*>(vad), static_cast<int16_t>(mode));
}

int RunVad(void* vad, int rateHz, const int16_t* frame, int length) {
  return KavrelVad_Process(static_cast<VadInst*>(vad), static_cast<int16_t>(rateHz), frame,
                           static_cast<int16_t>(length));
}

}  // namespace

// Runs one jitter buffer function on one instance. A missing handle or a negative result is logged
// and becomes -1, and other results become 0. Many callers already hold _lock when they get here,
// so the lock has to be re-entrant.
template <typename Function, typename... Args>
int32_t ACMTesva::Call(int index, const char* caller, const char* name, Function function,
                       Args... args) const {
  ScopedLock lock(*_lock);
  if (!CheckInitialized(index, caller)) return -1;
  if (function(_instances[index].handle, args...) >= 0) return 0;
  LogError(name, index);
  return -1;
}

// Applies the call to the master and then to the slave, if there is one. It stops at the first
// failure without undoing anything, so a failing slave leaves the master changed.
template <typename Function, typename... Args>
int32_t ACMTesva::CallAll(const char* caller, const char* name, Function function,
                          Args... args) const {
  ScopedLock lock(*_lock);
  for (int index = kMaster; index <= _numSlaves; ++index) {
    if (Call(index, caller, name, function, args...) < 0) return -1;
  }
  return 0;
}

bool ACMTesva::CheckInitialized(int index, const char* caller) const {
  if (!_instances[index].handle) _trace.Error("%s: Tesva is not initialized.", caller);
  return _instances[index].handle != nullptr;
}

// Needs an instance that exists, because the code is read from its handle.
void ACMTesva::LogError(const char* functionName, int index) const {
  const int code = KavrelTesva_GetErrorCode(_instances[index].handle);
  // One byte more than the length passed below, so the zeroed last byte still terminates a name
  // that fills all 40.
  char name[41] = {};
  static_cast<void>(
      KavrelTesva_GetErrorName(code, name, sizeof name - 1));  // Unknown codes are named too.
  _trace.Error("Tesva-%d Error in function %s, error-code: %d, error-string: %s", index,
               functionName, code, name);
}

int32_t ACMTesva::Version(char* version, uint32_t& remainingBufferInBytes, uint32_t& position) {
  char text[100] = {};
  if (KavrelTesva_GetVersion(text) < 0) return -1;
  return AppendVersionText(std::string("Tesva\t\t") + text + "\n", version, remainingBufferInBytes,
                           position);
}

// Rebuilds each instance from nothing. Stereo, rate and extra delay go back to their defaults,
// while AVT playout, playout mode and VAD settings survive in members and are applied again. The
// packet buffers go with the old instances, so AllocatePacketBuffer() has to follow.
int32_t ACMTesva::Init() {
  ScopedLock lock(*_lock);
  _receivedStereo = false;
  _currentSampFreqKHz = 8;
  _extraDelayMs = 0;
  for (int index = kMaster; index <= _numSlaves; ++index) {
    if (InitByIdxSafe(index) < 0 || ApplySettings(index, "Init") < 0 ||
        (_vadStatus && EnableVADByIdxSafe(index) < 0)) {
      // An instance that is only partly set up is dropped, so later calls find a null handle and
      // report it as not initialized.
      _instances[index] = {};
      return -1;
    }
  }
  return 0;
}

// Builds one instance in three steps: allocate its memory, place the instance in it, and start it
// at 8000 Hz. Any failure clears the slot. The caller must hold _lock.
int32_t ACMTesva::InitByIdxSafe(int index) {
  const auto fail = [&](const char* text) {
    _instances[index] = {};
    return _trace.Fail("%s", text);
  };

  int bytes = 0;
  static_cast<void>(KavrelTesva_AssignSize(&bytes));  // It cannot fail.
  Instance& instance = _instances[index];
  // Replaces the whole record, which also releases the previous instance's packet buffer and VAD
  // and leaves the handle null until Assign succeeds.
  instance = {.memory = Allocate(bytes)};
  if (!instance.memory) {
    return fail("InitByIdxSafe: Tesva Initialization error: could not allocate memory for Tesva");
  }
  if (KavrelTesva_Assign(&instance.handle, instance.memory.get()) < 0) {
    return fail("InitByIdxSafe: Tesva Initialization error: could not Assign");
  }
  // The rate matches the 8 kHz that Init() stores in _currentSampFreqKHz.
  if (Call(index, "InitByIdxSafe", "Init", KavrelTesva_Init, uint16_t{8000}) < 0) {
    return fail("InitByIdxSafe: Tesva Initialization error: could not initialize Tesva");
  }
  return 0;
}

// Copies the stored delay, AVT and playout mode settings into one instance, which a newly built
// one does not have yet. `caller` only serves the log text.
int32_t ACMTesva::ApplySettings(int index, const char* caller) const {
  const auto fail = [&](const char* reason) {
    return _trace.Fail("%s: %s Failed, Could not %s", caller, caller, reason);
  };
  if (Call(index, caller, "SetExtraDelay", KavrelTesva_SetExtraDelay, _extraDelayMs) < 0) {
    return fail("set delay");
  }
  if (Call(index, caller, "SetAVTPlayout", KavrelTesva_SetAVTPlayout, _avtPlayout) < 0) {
    return fail("set AVT playout.");
  }
  if (Call(index, caller, "SetPlayoutMode", KavrelTesva_SetPlayoutMode,
           kTesvaPlayoutModes[_playoutMode]) < 0) {
    return fail("Set Playout Mode.");
  }
  return 0;
}

int32_t ACMTesva::EnableVADByIdxSafe(int index) {
  constexpr const char* kCaller = "EnableVADByIdxSafe";
  const auto fail = [&](const char* reason) {
    return _trace.Fail("%s: Tesva Initialization error: could not %s", kCaller, reason);
  };

  // A VAD that already exists is kept and handed over again, so repeating the call does not create
  // a second one.
  auto& vad = _instances[index].vad;
  if (!vad && CreateInto(vad, KavrelVad_Create) < 0) return fail("create VAD");
  if (Call(index, kCaller, "setVADinstance", KavrelTesva_setVADinstance, vad.get(), InitVad,
           SetVadMode, RunVad) < 0) {
    return fail("set VAD instance");
  }
  // The stored mode is applied here because a freshly created VAD knows nothing of an earlier
  // SetVADMode().
  if (Call(index, kCaller, "setVADmode", KavrelTesva_SetVADmode, _vadMode) < 0) {
    return fail("set VAD mode");
  }
  return 0;
}

int32_t ACMTesva::AllocatePacketBuffer(std::span<const KavrelTesva_CodecId> codecs) {
  ScopedLock lock(*_lock);
  for (int index = kMaster; index <= _numSlaves; ++index) {
    if (AllocatePacketBufferByIdxSafe(codecs, index) < 0) return -1;
  }
  return 0;
}

// Asks the instance how many packets and bytes the given codecs need, then gives it a block of
// that size. The caller must hold _lock.
int32_t ACMTesva::AllocatePacketBufferByIdxSafe(std::span<const KavrelTesva_CodecId> codecs,
                                                int index) {
  constexpr const char* kCaller = "AllocatePacketBufferByIdxSafe";
  int packets = 0;
  int bytes = 0;
  if (Call(index, kCaller, "GetRecommendedBufferSize", KavrelTesva_GetRecommendedBufferSize,
           codecs.data(), static_cast<int>(codecs.size()), kTesvaNetworkTcpLargeJitter, &packets,
           &bytes) < 0) {
    return -1;
  }

  Memory memory = Allocate(bytes);
  if (!memory) {
    return _trace.Fail(
        "%s: Tesva Initialization error: could not allocate memory for Tesva Packet Buffer",
        kCaller);
  }
  if (Call(index, kCaller, "AssignBuffer", KavrelTesva_AssignBuffer, packets, memory.get(), bytes) <
      0) {
    return -1;
  }
  // The old block is released only here, after the instance has accepted the new one. Freeing it
  // earlier would leave the instance with a pointer to freed memory.
  _instances[index].packetMemory = std::move(memory);
  return 0;
}

// Creates the second instance for stereo, with a packet buffer for the same kind of codec list and
// the info block that both instances share in PullStereo(). If a slave exists already, it returns
// 0 and leaves it alone.
int32_t ACMTesva::AddSlave(std::span<const KavrelTesva_CodecId> codecs) {
  ScopedLock lock(*_lock);
  if (_numSlaves > 0) return 0;
  const auto fail = [&](const char* text) { return _trace.Fail("%s", text); };

  if (InitByIdxSafe(kSlave) < 0) return fail("AddSlave: AddSlave Failed, Could not Initialize");
  if (AllocatePacketBufferByIdxSafe(codecs, kSlave) < 0)
    return fail("AddSlave: AddSlave Failed, Could not Allocate Packet Buffer");
  _masterSlaveInfo = Allocate(KavrelTesva_GetMasterSlaveInfoSize());
  if (!_masterSlaveInfo)
    return fail("AddSlave: AddSlave Failed, Could not Allocate memory for Master-Slave Info");
  // Raised only once the instance, its buffer and the info block exist, because the loops over
  // instances run up to this number.
  _numSlaves = 1;

  // The background noise mode has no stored copy that ApplySettings() could use, so it is read
  // from the master and given to the slave.
  KavrelTesva_BgnMode mode = kTesvaBgnOn;
  if (Call(kMaster, "AddSlave", "GetBGNMode", KavrelTesva_GetBGNMode, &mode) < 0) {
    return _trace.Fail("AAddSlave: AddSlave Failed, Could not Get BGN form Master.");
  }
  if (Call(kSlave, "AddSlave", "SetBGNMode", KavrelTesva_SetBGNMode, mode) < 0) {
    return fail("AddSlave: AddSlave Failed, Could not set BGN mode.");
  }
  return ApplySettings(kSlave, "AddSlave");
}

uint8_t ACMTesva::NumSlaves() const {
  ScopedLock lock(*_lock);
  return static_cast<uint8_t>(_numSlaves);
}

// Registers a decoder with one instance only; a stereo codec therefore takes one call for each.
// Choosing the slave before AddSlave() fails in Call(), since its handle is still null.
int32_t ACMTesva::AddCodec(const KavrelTesva_CodecDefinition* definition, bool toMaster) {
  if (!definition) return _trace.Fail("ACMTesva::AddCodec: error, codecDef is NULL");
  if (Call(toMaster ? kMaster : kSlave, "ACMTesva::AddCodec", "CodecDB_Add",
           KavrelTesva_CodecDB_Add, definition) < 0) {
    return _trace.Fail("ACMTesva::AddCodec: Tesva, error in adding codec");
  }
  return 0;
}

int32_t ACMTesva::RemoveCodec(KavrelTesva_CodecId codec, bool isStereo) {
  if (!IsValidTesvaCodecId(codec)) {
    return _trace.Fail(
        "RemoveCodec: Tesva error: could not Remove Codec, codec index out of range");
  }
  ScopedLock lock(*_lock);
  // A stereo codec is registered with both instances and has to leave both; a mono one is removed
  // from the master alone.
  for (int index = kMaster; index <= (isStereo ? kSlave : kMaster); ++index) {
    if (Call(index, "RemoveCodec", "CodecDB_Remove", KavrelTesva_CodecDB_Remove, codec) < 0) {
      return -1;
    }
  }
  return 0;
}

// Selects between PullMono() and PullStereo() in RecOut(). The stereo path fails unless a slave
// has been added.
void ACMTesva::SetReceivedStereo(bool stereo) {
  ScopedLock lock(*_lock);
  _receivedStereo = stereo;
}

// Queues one packet. Channel 1 goes to index 0, the master, and channel 2 to index 1, the slave.
int32_t ACMTesva::RecIn(const uint8_t* payload, int32_t length, const RTPHeaderInfo& rtpInfo) {
  const int channel = rtpInfo.type.Audio.channel;
  if (channel != 1 && channel != 2) {
    return _trace.Fail(
        "RecIn: Tesva, error invalid numbe of channels %d (1, for Master stream, and 2, for slave "
        "stream, are valid values)",
        channel);
  }
  // The length is narrowed to 16 bits for the jitter buffer below, so anything above 32767 would
  // change its value.
  if (length < 0 || length > INT16_MAX) {
    return _trace.Fail("RecIn: Tesva, error invalid payload-length %d", length);
  }
  const KavrelTesva_RTPStruct header{.payloadType = rtpInfo.header.payloadType,
                                     .sequenceNumber = rtpInfo.header.sequenceNumber,
                                     .timeStamp = rtpInfo.header.timestamp,
                                     .SSRC = rtpInfo.header.ssrc,
                                     .markerBit = rtpInfo.header.markerBit};
  // The masked tick starts again from 0 after 67108864 ms, about 18.6 hours.
  const auto arrivalMs = static_cast<uint32_t>(TickCounter::Now() & kArrivalTickMask);

  ScopedLock lock(*_lock);
  const int index = channel - 1;
  if (!CheckInitialized(index, "RecIn")) return -1;

  // A bandwidth estimator, which packet input feeds, shares its state with the encoder.
  ScopedExclusiveLock decoding(*_decodeLock);
  // Arrival time is passed in samples at the rate last played: tick 1000 at 16 kHz becomes 16000.
  // Call() takes _lock again, which this thread already holds, so the order of the two locks is
  // not reversed.
  if (Call(index, "RecIn", "RecInRTPStruct", KavrelTesva_RecInRTPStruct, &header, payload,
           static_cast<int16_t>(length), arrivalMs * _currentSampFreqKHz) < 0) {
    return _trace.Fail("RecIn: Tesva, error in pushing in %s",
                       index == kMaster ? "Master" : "Slave");
  }
  return 0;
}

// Pulls one block and fills in the frame. On failure it returns before the rate, the speech type
// and the activity are updated.
int32_t ACMTesva::RecOut(AudioFrame& frame) {
  ScopedLock lock(*_lock);
  KavrelTesva_OutputType type = kOutputNormal;
  if ((_receivedStereo ? PullStereo(frame, type) : PullMono(frame, type)) < 0) return -1;
  // The block lasts 10 ms, so its length gives the rate: 160 samples per channel mean 16000 Hz
  // here and 16 kHz on the next line. RecIn() uses that second value to convert arrival times.
  frame._frequencyInHz = frame._payloadDataLengthInSamples * 100;
  _currentSampFreqKHz = frame._payloadDataLengthInSamples / 10;
  Classify(type, frame);
  return 0;
}

// After an underrun the block is silence, which can be played.
bool ACMTesva::Tolerate(int result, int index, const char* name, const char* what) const {
  // Any other result is logged, even when it is an underrun and the caller carries on.
  if (result == 0) return true;
  LogError(name, index);
  _trace.Error("RecOut: Tesva, error in pulling out for %s", what);
  return KavrelTesva_GetErrorCode(_instances[index].handle) == kTesvaErrorSampleUnderrun;
}

// Calls the jitter buffer directly instead of through Call(), which would turn an underrun into a
// plain failure before Tolerate() could let it pass.
int32_t ACMTesva::PullMono(AudioFrame& frame, KavrelTesva_OutputType& type) {
  if (!CheckInitialized(kMaster, "RecOut")) return -1;
  ScopedExclusiveLock decoding(*_decodeLock);
  int16_t length = 0;
  const int result = KavrelTesva_RecOut(_instances[kMaster].handle, frame._payloadData, &length);
  if (!Tolerate(result, kMaster, "RecOut", "mono case")) return -1;

  frame._payloadDataLengthInSamples = length;
  frame._audioChannel = 1;
  type = OutputType(kMaster);
  return 0;
}

int32_t ACMTesva::PullStereo(AudioFrame& frame, KavrelTesva_OutputType& type) {
  if (!CheckInitialized(kMaster, "RecOut") || !CheckInitialized(kSlave, "RecOut")) return -1;
  ScopedExclusiveLock decoding(*_decodeLock);
  auto* info = reinterpret_cast<KavrelTesva_MasterSlaveInfo*>(_masterSlaveInfo.get());
  // Zeroed, so that samples an instance does not write are played as silence.
  int16_t samples[2][kTesvaMaxBlockSamples] = {};
  int16_t lengths[2] = {};
  // The master is pulled first and the slave second, with the same info block passed to both; the
  // last argument tells the instance which of the two it is.
  for (const int index : {kMaster, kSlave}) {
    const int result = KavrelTesva_RecOutMasterSlave(_instances[index].handle, samples[index],
                                                     &lengths[index], info, index == kMaster);
    if (!Tolerate(result, index, "RecOutMasterSlave", index == kMaster ? "master" : "slave")) {
      return -1;
    }
  }
  // Only a warning, since the master's length decides: extra slave samples are dropped, and
  // missing ones come from the zeroed array.
  if (lengths[kMaster] != lengths[kSlave]) {
    _trace.Warning(
        "RecOut: mismatch between the lenght of the decoded audio by Master (%d samples) and Slave "
        "(%d samples).",
        lengths[kMaster], lengths[kSlave]);
  }

  // Interleaves the channels, master first: sample 3 of the master lands at index 6 and sample 3
  // of the slave at index 7.
  for (int i = 0; i < lengths[kMaster]; ++i) {
    frame._payloadData[2 * i] = samples[kMaster][i];
    frame._payloadData[2 * i + 1] = samples[kSlave][i];
  }
  frame._payloadDataLengthInSamples = lengths[kMaster];
  frame._audioChannel = 2;
  // The frame counts as normal if either instance produced normal output. Otherwise the master's
  // type stands, so a concealing slave beside a master in comfort noise gives comfort noise.
  type = OutputType(kSlave) == kOutputNormal ? kOutputNormal : OutputType(kMaster);
  return 0;
}

KavrelTesva_OutputType ACMTesva::OutputType(int index) const {
  KavrelTesva_OutputType type = kOutputNormal;
  // Only an instance that does not exist fails, and its output counts as normal.
  static_cast<void>(KavrelTesva_GetSpeechOutputType(_instances[index].handle, &type));
  return type;
}

// Translates the output type into the frame's speech type and activity. The two defaults, passive
// and normal speech, are what a kOutputVadPassive block ends up with when VAD is on.
void ACMTesva::Classify(KavrelTesva_OutputType type, AudioFrame& frame) {
  VADActivity activity = kVadPassive;
  frame._speechType = kNormalSpeech;
  switch (type) {
    case kOutputNormal: activity = kVadActive; break;
    case kOutputPlc:
      // A concealed block carries no decision of its own, so it repeats that of the block before:
      // concealment after active speech stays active.
      activity = _previousActivity;
      frame._speechType = kPLC;
      break;
    case kOutputCng: frame._speechType = kCNG; break;
    case kOutputPlcToCng: frame._speechType = kPLCCNG; break;
    case kOutputVadPassive:
      if (_vadStatus) break;
      _trace.Warning("RecOut: Tesva returned kVadPassive while _vadStatus is false.");
      break;
  }
  // With VAD off the activity is unknown whatever the type. The result is also remembered for a
  // concealed block that may follow.
  frame._vadActivity = _previousActivity = _vadStatus ? activity : kVadUnknown;
}

int32_t ACMTesva::FlushBuffers() {
  return CallAll("FlushBuffers", "FlushBuffers", KavrelTesva_FlushBuffers);
}

// Reports the rate of the last block pulled, or 8000 after Init() when nothing has been pulled
// yet.
int32_t ACMTesva::CurrentSampFreqHz() const {
  ScopedLock lock(*_lock);
  return CheckInitialized(kMaster, "CurrentSampFreqHz") ? _currentSampFreqKHz * 1000 : -1;
}

// Asks the master only, in stereo as well.
int32_t ACMTesva::PlayoutTimestamp(uint32_t& timestamp) const {
  return Call(kMaster, "PlayoutTimestamp", "GetSpeechTimeStamp", KavrelTesva_GetSpeechTimeStamp,
              &timestamp);
}

int32_t ACMTesva::SetExtraDelay(int32_t delayMs) {
  ScopedLock lock(*_lock);
  if (CallAll("SetExtraDelay", "SetExtraDelay", KavrelTesva_SetExtraDelay, delayMs) < 0) return -1;
  // Stored only after the instances have accepted it, so that AddSlave() can give a later slave
  // the same delay. Init() sets it back to 0.
  _extraDelayMs = delayMs;
  return 0;
}

int32_t ACMTesva::SetAVTPlayout(bool enable) {
  ScopedLock lock(*_lock);
  if (CallAll("SetAVTPlayout", "SetAVTPlayout", KavrelTesva_SetAVTPlayout, enable) < 0) return -1;
  _avtPlayout = enable;
  return 0;
}

bool ACMTesva::AVTPlayout() const {
  ScopedLock lock(*_lock);
  return _avtPlayout;
}

int32_t ACMTesva::SetPlayoutMode(ACMPlayoutMode mode) {
  // The cast turns a negative value into a huge one, so this single test keeps the table index
  // within 0..2.
  if (static_cast<size_t>(mode) >= kTesvaPlayoutModes.size()) {
    return _trace.Fail("SetPlayoutMode: Tesva Error playout mode not recognized");
  }
  ScopedLock lock(*_lock);
  if (CallAll("SetPlayoutMode", "SetPlayoutMode", KavrelTesva_SetPlayoutMode,
              kTesvaPlayoutModes[mode]) < 0) {
    return -1;
  }
  _playoutMode = mode;
  return 0;
}

ACMPlayoutMode ACMTesva::PlayoutMode() const {
  ScopedLock lock(*_lock);
  return _playoutMode;
}

// The cast relies on both enumerations using the same values for the same modes, as does the one
// in BackgroundNoiseMode().
int32_t ACMTesva::SetBackgroundNoiseMode(ACMBackgroundNoiseMode mode) {
  return CallAll("SetBackgroundNoiseMode", "SetBGNMode", KavrelTesva_SetBGNMode,
                 static_cast<KavrelTesva_BgnMode>(mode));
}

int32_t ACMTesva::BackgroundNoiseMode(ACMBackgroundNoiseMode& mode) const {
  KavrelTesva_BgnMode current = kTesvaBgnOn;
  const int32_t result = Call(kMaster, "BackgroundNoiseMode", "KavrelTesva_GetBGNMode",
                              KavrelTesva_GetBGNMode, &current);
  // On failure the caller's variable keeps its old value.
  if (result == 0) mode = static_cast<ACMBackgroundNoiseMode>(current);
  return result;
}

// Attaches or detaches a VAD on each instance. An instance that does not exist is an error even if
// the status would not change.
int32_t ACMTesva::SetVADStatus(bool enable) {
  ScopedLock lock(*_lock);
  for (int index = kMaster; index <= _numSlaves; ++index) {
    if (!CheckInitialized(index, "SetVADStatus")) return -1;
    if (enable == _vadStatus) continue;
    const int32_t result =
        enable ? EnableVADByIdxSafe(index)
               : Call(index, "SetVADStatus", "setVADinstance", KavrelTesva_setVADinstance, nullptr,
                      InitVad, SetVadMode, RunVad);
    if (result < 0) return -1;
    // Freed only after the instance has been given a null VAD; the other order would leave it
    // holding a dangling pointer.
    if (!enable) _instances[index].vad.reset();
    _previousActivity = enable ? kVadPassive : kVadUnknown;
  }
  // Updated after the loop, because the comparison inside it must still see the old status when it
  // reaches the slave.
  _vadStatus = enable;
  return 0;
}

bool ACMTesva::VADStatus() const {
  ScopedLock lock(*_lock);
  return _vadStatus;
}

// The mode is sent to the instances whether or not VAD is on, and stored so that
// EnableVADByIdxSafe() can apply it later.
int32_t ACMTesva::SetVADMode(ACMVADMode mode) {
  if (!IsValidVadMode(mode)) {
    return _trace.Fail("SetVADMode: Tesva error: could not set VAD mode, mode is not supported");
  }
  ScopedLock lock(*_lock);
  if (CallAll("SetVADMode", "SetVADmode", KavrelTesva_SetVADmode, mode) < 0) return -1;
  _vadMode = mode;
  return 0;
}

ACMVADMode ACMTesva::VADMode() const {
  ScopedLock lock(*_lock);
  return _vadMode;
}

int32_t ACMTesva::Delay(uint16_t& delayMs) const {
  return Call(kMaster, "Delay", "GetCurrentDelay", KavrelTesva_GetCurrentDelay, &delayMs);
}

// A size of 0 or 65535 is treated as not known and reported as a failure. The instance writes
// straight into `sizeMs`, so its value counts only when 0 is returned.
int32_t ACMTesva::PreferredBufferSize(uint16_t& sizeMs) const {
  const auto getKnownSize = [&sizeMs](void* inst) {
    const bool read = KavrelTesva_getPreferredBufferSize(inst, &sizeMs) == 0;
    return read && sizeMs != 0 && sizeMs != UINT16_MAX ? 0 : -1;
  };
  return Call(kMaster, "PreferredBufferSize", "getPreferredBufferSize", getKnownSize);
}

// The type needs its namespace here because the method of the same name hides it inside the class.
// The figures are the master's alone.
int32_t ACMTesva::NetworkStatistics(kavrel::NetworkStatistics& statistics) const {
  return Call(kMaster, "NetworkStatistics", "getNetworkStatistics",
              KavrelTesva_getNetworkStatistics, &statistics);
}

int32_t ACMTesva::JitterStatistics(kavrel::JitterStatistics& statistics) const {
  return Call(kMaster, "JitterStatistics", "getJitterStatistics", KavrelTesva_getJitterStatistics,
              &statistics);
}

// Can be const because it changes the instance behind the handle and no member of this object.
int32_t ACMTesva::ResetJitterStatistics() const {
  return Call(kMaster, "ResetJitterStatistics", "resetJitterStatistics",
              KavrelTesva_resetJitterStatistics);
}

}  // namespace kavrel
