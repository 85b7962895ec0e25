/*
 * Implements the C-style interface on top of one Instance, which lives in memory that the caller
 * provides and frees. Calls on an instance go through With, which checks the pointer, except for
 * reading the error code. Before blocks can be played, the instance needs a packet buffer. For
 * each block the signal side reports its state, the control side answers with an instruction, and
 * the signal side carries it out. In stereo, a record filled during the master's block carries its
 * choices to the slave.
 */
#include "jitter_buffer/tesva.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <type_traits>

#include "jitter_buffer/control/control_side.h"
#include "jitter_buffer/signal/signal_side.h"
#include "platform/byte_io.h"
#include "platform/wrapping.h"

namespace kavrel {
namespace {

using namespace tesva;

constexpr int kMaxExtraDelayMs = 1000;

// How many times a codec's basic need each network type gets.
constexpr std::array kNetworkFactors = {1, 4, 4, 8, 20};

// An instance starts unbound, takes a role through KavrelTesva_RecOutMasterSlave and keeps it
// until the next successful KavrelTesva_Init.
enum class Role { kUnbound, kMaster, kSlave };

// The parts hold references to one another, so an instance works only at the address where it was
// built. They are constructed in the order of declaration, which puts the statistics, codecs and
// packets before the sides that use them.
struct Instance {
  const Instance* const self = this;  // Differs once the memory has been copied elsewhere.
  int16_t errorCode = 0;
  Role masterSlaveRole = Role::kUnbound;

  Statistics statistics;
  CodecDatabase codecs;
  PacketBuffer packets{statistics};
  ControlSide control{codecs, packets, statistics};
  SignalSide signal{statistics};

  // The code stays until the next failure or a successful KavrelTesva_Init; a call that succeeds
  // does not clear it.
  int Fail(int code) {
    errorCode = static_cast<int16_t>(code);
    return -1;
  }
  int Report(KavrelTesva_Error error) { return error ? Fail(error) : 0; }

  // Runs after the database has changed, so the lookup below sees the new entry, or none. Looking
  // up comfort noise for whichever codec changed keeps the signal side from holding the state of a
  // removed comfort noise decoder.
  void ForgetCodec(KavrelTesva_CodecId codec) {
    control.ForgetCodec(codec);
    signal.ForgetDecoder(codec);
    const KavrelTesva_CodecDefinition* comfortNoise = codecs.Find(kTesvaCodecCN);
    signal.SetComfortNoiseDecoder(comfortNoise ? comfortNoise->state : nullptr);
  }

  // Without a packet buffer it fails before touching `out` or `length`. Otherwise both are written
  // even if Execute reports an error. The length is read after Execute, because the instruction
  // may change the sample rate.
  int RecOut(int16_t* out, int16_t* length, StereoLink stereo) {
    if (!packets.Assigned()) return Fail(kTesvaErrorNoBuffer);
    const Instruction instruction = control.Instruct(signal.Report(stereo), stereo);
    const KavrelTesva_Error error = signal.Execute(instruction, stereo, out);
    *length = static_cast<int16_t>(signal.Rate().Block());
    return Report(error);
  }

  // Audio waits in two places, as packets and as decoded samples, and the delay is the sum: 40 ms
  // in packets and 15 ms decoded make 55 ms.
  uint16_t CurrentDelayMs() const {
    const SampleRate rate = control.Rate();
    return SaturateTo<uint16_t>(rate.ToMs(control.SamplesInPackets()) +
                                rate.ToMs(signal.SamplesUnplayed()));
  }

  uint16_t PreferredBufferSizeMs() const {
    return SaturateTo<uint16_t>(control.PreferredBufferSizeMs());
  }
};

// The caller simply frees the memory.
static_assert(std::is_trivially_destructible_v<Instance>);
// The master builds a new record over the old one in each block without destroying it.
static_assert(std::is_trivially_destructible_v<KavrelTesva_MasterSlaveInfo>);

// Runs `action` on a sound instance. An action without a result cannot fail.
template <typename Action>
int With(void* inst, Action action) {
  // There is nowhere to store a code here, so the caller gets only -1.
  if (!inst) return -1;
  Instance& instance = *static_cast<Instance*>(inst);
  // In a copied instance the references between the parts would still lead to the original, so no
  // action is run on it.
  if (instance.self != &instance) return instance.Fail(-kTesvaErrorCorruptInstance);
  if constexpr (std::is_void_v<decltype(action(instance))>) {
    action(instance);
    return 0;
  } else {
    return action(instance);
  }
}

}  // namespace

int KavrelTesva_GetVersion(char* version) {
  // The size includes the terminating zero, so the caller's array must hold at least 6 characters.
  constexpr char kVersion[] = "3.3.0";
  std::memcpy(version, kVersion, sizeof kVersion);
  return 0;
}

// Skips the check of With, so the code stored for a copied instance can still be read.
int KavrelTesva_GetErrorCode(void* inst) {
  return inst ? static_cast<Instance*>(inst)->errorCode : -1;
}

int KavrelTesva_AssignSize(int* sizeInBytes) {
  *sizeInBytes = sizeof(Instance);
  return 0;
}

// The memory must be aligned for Instance and hold at least the size that KavrelTesva_AssignSize
// gives. Null memory yields a null instance and -1.
int KavrelTesva_Assign(void** inst, void* memory) {
  *inst = memory ? new (memory) Instance : nullptr;
  return memory ? 0 : -1;
}

// Detaches the voice detector first, even if the rate is then refused, so it has to be attached
// again after each call. The other state below is reset only for a supported rate.
int KavrelTesva_Init(void* inst, uint16_t fs) {
  return With(inst, [&](Instance& t) {
    static_cast<void>(
        t.signal.Vad().Attach({}, t.signal.Rate()));  // Without a detector it cannot fail.
    if (!SampleRate::IsSupported(fs)) return t.Fail(kTesvaErrorUnsupportedRate);
    t.signal.Start({.rate = SampleRate(fs)});
    t.signal.bgnMode = kTesvaBgnOn;
    t.control.Init(SampleRate(fs));
    t.statistics = {};
    t.errorCode = 0;
    t.masterSlaveRole = Role::kUnbound;
    return 0;
  });
}

// Takes the largest byte need and the largest packet need separately, as they may come from
// different codecs. Needs of 100 bytes in 2 packets and 60 bytes in 5 packets combine to 100 bytes
// and 5 packets, before the network factor. An unknown codec is skipped: the sizes for the rest
// are still written, but the call returns -1.
int KavrelTesva_GetRecommendedBufferSize(void* inst, const KavrelTesva_CodecId* codecs, int count,
                                         KavrelTesva_NetworkType networkType, int* maxNoOfPackets,
                                         int* sizeInBytes) {
  return With(inst, [&](Instance& t) {
    // The cast turns a negative value into a huge one, so one comparison guards both ends of the
    // table.
    if (static_cast<size_t>(networkType) >= kNetworkFactors.size()) {
      return t.Fail(kTesvaErrorNetworkType);
    }
    KavrelTesva_Error error = kTesvaOk;
    BufferNeed most;
    for (const KavrelTesva_CodecId codec : std::span(codecs, std::max(count, 0))) {
      if (!IsValidTesvaCodecId(codec)) {
        error = kTesvaErrorUnknownCodec;
        continue;
      }
      most.payloadBytes = std::max(most.payloadBytes, BufferNeedOf(codec).payloadBytes);
      most.packets = std::max(most.packets, BufferNeedOf(codec).packets);
    }
    const int factor = kNetworkFactors[networkType];
    *maxNoOfPackets = factor * most.packets;
    *sizeInBytes = factor * (most.payloadBytes + PacketBuffer::kBytesPerSlot * most.packets);
    return t.Report(error);
  });
}

int KavrelTesva_AssignBuffer(void* inst, int maxNoOfPackets, void* memory, int sizeInBytes) {
  return With(inst, [&](Instance& t) {
    return t.Report(t.packets.Assign(maxNoOfPackets, memory, sizeInBytes));
  });
}

int KavrelTesva_CodecDB_Add(void* inst, const KavrelTesva_CodecDefinition* definition) {
  return With(inst, [&](Instance& t) {
    // The codec is forgotten only once the database has accepted the definition; a refused one
    // leaves the decoding state alone.
    if (const auto error = t.codecs.Add(*definition)) return t.Fail(error);
    t.ForgetCodec(definition->codec);
    return 0;
  });
}

int KavrelTesva_CodecDB_Remove(void* inst, KavrelTesva_CodecId codec) {
  return With(inst, [&](Instance& t) {
    if (const auto error = t.codecs.Remove(codec)) return t.Fail(error);
    t.ForgetCodec(codec);
    return 0;
  });
}

int KavrelTesva_SetAVTPlayout(void* inst, int on) {
  return With(inst, [&](Instance& t) { t.control.settings.playTones = on != 0; });
}

int KavrelTesva_SetExtraDelay(void* inst, int delayMs) {
  return With(inst, [&](Instance& t) {
    if (delayMs < 0 || delayMs > kMaxExtraDelayMs) return t.Fail(kTesvaErrorDelayValue);
    t.control.settings.extraDelayMs = delayMs;
    return 0;
  });
}

int KavrelTesva_SetPlayoutMode(void* inst, KavrelTesva_PlayoutMode mode) {
  return With(inst, [&](Instance& t) {
    if (mode < kTesvaPlayoutNormal || mode > kTesvaPlayoutStreaming) {
      return t.Fail(kTesvaErrorPlayoutMode);
    }
    t.control.settings.playoutMode = mode;
    return 0;
  });
}

int KavrelTesva_SetBGNMode(void* inst, KavrelTesva_BgnMode mode) {
  return With(inst, [&](Instance& t) { t.signal.bgnMode = mode; });
}

int KavrelTesva_GetBGNMode(void* inst, KavrelTesva_BgnMode* mode) {
  return With(inst, [&](Instance& t) { *mode = t.signal.bgnMode; });
}

int KavrelTesva_setVADinstance(void* inst, void* vad, KavrelTesva_VadInitFunction init,
                               KavrelTesva_VadSetModeFunction setMode,
                               KavrelTesva_VadProcessFunction process) {
  return With(inst, [&](Instance& t) {
    return t.signal.Vad().Attach({vad, init, setMode, process}, t.signal.Rate());
  });
}

int KavrelTesva_SetVADmode(void* inst, int mode) {
  return With(inst, [&](Instance& t) { return t.signal.Vad().SetMode(mode); });
}

int KavrelTesva_RecInRTPStruct(void* inst, const KavrelTesva_RTPStruct* header,
                               const uint8_t* payload, int16_t payloadLength,
                               uint32_t arrivalTimestamp) {
  return With(inst, [&](Instance& t) {
    const Packet packet{.payloadType = header->payloadType,
                        .sequenceNumber = header->sequenceNumber,
                        .timestamp = header->timeStamp,
                        .payload = AsBytes(payload, payloadLength)};
    return t.Report(t.control.RecIn(packet, header->SSRC, arrivalTimestamp));
  });
}

int KavrelTesva_RecOut(void* inst, int16_t* out, int16_t* length) {
  return With(inst, [&](Instance& t) { return t.RecOut(out, length, {}); });
}

// For each block the master must be called before the slave, with the same record, since the slave
// reads what the master wrote.
int KavrelTesva_RecOutMasterSlave(void* inst, int16_t* out, int16_t* length,
                                  KavrelTesva_MasterSlaveInfo* msInfo, int16_t isMaster) {
  return With(inst, [&](Instance& t) {
    if (!msInfo) return t.Fail(-kTesvaErrorUnspecified);
    // Compares with the opposite role, so an unbound instance passes either way.
    if (t.masterSlaveRole == (isMaster ? Role::kSlave : Role::kMaster)) {
      return t.Fail(-kTesvaErrorMasterSlaveSwitch);
    }
    if (!isMaster) {
      t.masterSlaveRole = Role::kSlave;
      return t.RecOut(out, length, {.fromMaster = msInfo});
    }
    // Building the record afresh clears the optional choices of the previous block, which the
    // slave would otherwise repeat. The master role is taken only if the block succeeds, whereas a
    // slave is bound before its block is played.
    const int result = t.RecOut(out, length, {.toSlave = new (msInfo) KavrelTesva_MasterSlaveInfo});
    if (result == 0) t.masterSlaveRole = Role::kMaster;
    return result;
  });
}

int KavrelTesva_GetMasterSlaveInfoSize() { return sizeof(KavrelTesva_MasterSlaveInfo); }

// Both sides are flushed together, as packets and decoded audio belong to the same stream
// position.
int KavrelTesva_FlushBuffers(void* inst) {
  return With(inst, [](Instance& t) {
    t.control.Flush();
    t.signal.Flush();
  });
}

int KavrelTesva_GetSpeechTimeStamp(void* inst, uint32_t* timestamp) {
  return With(inst,
              [&](Instance& t) { *timestamp = t.control.ToExternal(t.signal.PlayedTimestamp()); });
}

int KavrelTesva_GetSpeechOutputType(void* inst, KavrelTesva_OutputType* type) {
  return With(inst, [&](Instance& t) { *type = t.signal.OutputType(); });
}

int KavrelTesva_GetCurrentDelay(void* inst, uint16_t* delayMs) {
  return With(inst, [&](Instance& t) { *delayMs = t.CurrentDelayMs(); });
}

int KavrelTesva_getPreferredBufferSize(void* inst, uint16_t* sizeMs) {
  return With(inst, [&](Instance& t) { *sizeMs = t.PreferredBufferSizeMs(); });
}

int KavrelTesva_getNetworkStatistics(void* inst, KavrelTesva_NetworkStatistics* statistics) {
  return With(inst, [&](Instance& t) {
    *statistics = t.statistics.Rates(t.control.PacketSizeSamples());
    // Rates fills only the five rates, so the two sizes are set after its result has been
    // assigned.
    statistics->bufferSizeMs = t.CurrentDelayMs();
    statistics->preferredBufferSizeMs = t.PreferredBufferSizeMs();
    // Comes last, because it clears the counts the rates are made from. The next call then covers
    // only what is played from here on, or less if BlockPlayed restarts the window meanwhile.
    t.statistics.RestartWindow(t.control.Rate());
  });
}

// Unlike the network statistics, reading these resets nothing, so repeated calls go on
// accumulating.
int KavrelTesva_getJitterStatistics(void* inst, KavrelTesva_JitterStatistics* statistics) {
  return With(inst, [&](Instance& t) {
    *statistics = t.statistics.Totals(t.control.Rate(), t.control.PacketSizeSamples());
  });
}

int KavrelTesva_resetJitterStatistics(void* inst) {
  return With(inst, [](Instance& t) { t.statistics.ResetTotals(); });
}

}  // namespace kavrel
