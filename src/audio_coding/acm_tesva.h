// The module's jitter buffer: a master instance and, once a stereo codec is registered, a slave for
// the second channel. It owns their memory and keeps their settings alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "audio_coding/audio_coding_types.h"
#include "jitter_buffer/tesva_types.h"
#include "platform/audio_frame.h"
#include "platform/critical_section.h"
#include "platform/media_records.h"
#include "platform/owned.h"
#include "platform/rw_lock.h"
#include "platform/trace.h"
#include "signal_processing/vad.h"

namespace kavrel {

/// Any thread may call; one lock serialises them. Results are 0 or -1 unless the type says more.
class ACMTesva {
 public:
  /// Appends the jitter buffer's line, as AppendVersionText does.
  [[nodiscard]] static int32_t Version(char* version, uint32_t& remainingBufferInBytes,
                                       uint32_t& position);

  /// Held exclusively, after this object's own lock, whenever the jitter buffer may call a decoder.
  /// Whoever else touches a codec's state takes it too.
  RWLock& DecodeLock() const { return *_decodeLock; }

  void SetUniqueId(int32_t id) { _trace.SetId(id); }

  // Set-up.

  /// Makes the instances anew, without codecs. Tones, playout mode and detector are kept.
  [[nodiscard]] int32_t Init();
  [[nodiscard]] int32_t AllocatePacketBuffer(std::span<const KavrelTesva_CodecId> codecs);
  [[nodiscard]] int32_t AddSlave(std::span<const KavrelTesva_CodecId> codecs);
  uint8_t NumSlaves() const;

  [[nodiscard]] int32_t AddCodec(const KavrelTesva_CodecDefinition* definition, bool toMaster);
  [[nodiscard]] int32_t RemoveCodec(KavrelTesva_CodecId codec, bool isStereo);

  // The stream.

  /// Chooses whether RecOut plays one instance or both.
  void SetReceivedStereo(bool stereo);

  [[nodiscard]] int32_t RecIn(const uint8_t* payload, int32_t length, const RTPHeaderInfo& rtpInfo);

  /// Sets the samples, their rate and channels, the speech type and the voice activity.
  [[nodiscard]] int32_t RecOut(AudioFrame& frame);
  [[nodiscard]] int32_t FlushBuffers();

  int32_t CurrentSampFreqHz() const;
  [[nodiscard]] int32_t PlayoutTimestamp(uint32_t& timestamp) const;

  // Settings.

  [[nodiscard]] int32_t SetExtraDelay(int32_t delayMs);
  [[nodiscard]] int32_t SetAVTPlayout(bool enable);
  bool AVTPlayout() const;
  [[nodiscard]] int32_t SetPlayoutMode(ACMPlayoutMode mode);
  ACMPlayoutMode PlayoutMode() const;
  [[nodiscard]] int32_t SetBackgroundNoiseMode(ACMBackgroundNoiseMode mode);
  [[nodiscard]] int32_t BackgroundNoiseMode(ACMBackgroundNoiseMode& mode) const;
  [[nodiscard]] int32_t SetVADStatus(bool enable);
  bool VADStatus() const;
  [[nodiscard]] int32_t SetVADMode(ACMVADMode mode);
  ACMVADMode VADMode() const;

  // The master's statistics.

  [[nodiscard]] int32_t Delay(uint16_t& delayMs) const;
  [[nodiscard]] int32_t PreferredBufferSize(uint16_t& sizeMs) const;
  [[nodiscard]] int32_t NetworkStatistics(kavrel::NetworkStatistics& statistics) const;
  [[nodiscard]] int32_t JitterStatistics(kavrel::JitterStatistics& statistics) const;
  [[nodiscard]] int32_t ResetJitterStatistics() const;

 private:
  static constexpr int kMaster = 0;
  static constexpr int kSlave = 1;

  using Memory = std::unique_ptr<std::byte[]>;

  struct Instance {
    void* handle = nullptr;  ///< Null until initialised.
    Memory memory;
    Memory packetMemory;
    Owned<VadInst, &KavrelVad_Free> vad;
  };

  /// Calls `function` of the jitter buffer with the instance and `args`. For the traces, `caller`
  /// names the operation of this class and `name` the function.
  template <typename Function, typename... Args>
  [[nodiscard]] int32_t Call(int index, const char* caller, const char* name, Function function,
                             Args... args) const;
  template <typename Function, typename... Args>
  [[nodiscard]] int32_t CallAll(const char* caller, const char* name, Function function,
                                Args... args) const;

  [[nodiscard]] bool CheckInitialized(int index, const char* caller) const;
  void LogError(const char* functionName, int index) const;

  [[nodiscard]] int32_t InitByIdxSafe(int index);
  [[nodiscard]] int32_t AllocatePacketBufferByIdxSafe(std::span<const KavrelTesva_CodecId> codecs,
                                                      int index);
  [[nodiscard]] int32_t EnableVADByIdxSafe(int index);
  [[nodiscard]] int32_t ApplySettings(int index, const char* caller) const;

  bool Tolerate(int result, int index, const char* name, const char* what) const;
  [[nodiscard]] int32_t PullMono(AudioFrame& frame, KavrelTesva_OutputType& type);
  [[nodiscard]] int32_t PullStereo(AudioFrame& frame, KavrelTesva_OutputType& type);
  KavrelTesva_OutputType OutputType(int index) const;
  void Classify(KavrelTesva_OutputType type, AudioFrame& frame);

  Tracer _trace{kTraceAudioCoding, 0};
  const std::unique_ptr<RWLock> _decodeLock = RWLock::Create();
  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();

  std::array<Instance, 2> _instances;
  int _numSlaves = 0;
  Memory _masterSlaveInfo;
  bool _receivedStereo = false;
  int _currentSampFreqKHz = 8;
  VADActivity _previousActivity = kVadUnknown;

  int32_t _extraDelayMs = 0;
  bool _avtPlayout = false;
  ACMPlayoutMode _playoutMode = kPlayoutNormal;
  bool _vadStatus = false;
  ACMVADMode _vadMode = kVadModeNormal;
};

}  // namespace kavrel
