// The module's factory and its view of the codec table.
#include "audio_coding/audio_coding_module.h"

#include <new>

#include "audio_coding/module_impl.h"
#include "audio_coding/version_text.h"
#include "platform/text.h"

namespace kavrel {
namespace {

constinit const Tracer trace(kTraceAudioCoding);

}  // namespace

AudioCodingModule* AudioCodingModule::Create(int32_t id) {
  return new (std::nothrow) AudioCodingModuleImpl(id);
}

void AudioCodingModule::Destroy(AudioCodingModule* module) { delete module; }

int32_t AudioCodingModule::GetVersion(char* version, uint32_t& remainingBufferInBytes,
                                      uint32_t& position) {
  if (AppendVersionText("AudioCodingModule 1.3.0\n", version, remainingBufferInBytes, position) <
          0 ||
      ACMTesva::Version(version, remainingBufferInBytes, position) < 0) {
    return -1;
  }
  return ACMCodecDB::CodecsVersion(version, remainingBufferInBytes, position);
}

uint8_t AudioCodingModule::NumberOfCodecs() {
  trace.ModuleCall("NumberOfCodecs()");
  return ACMCodecDB::kNumCodecs;
}

int32_t AudioCodingModule::Codec(uint8_t listId, CodecInst& codec) {
  trace.ModuleCall("Codec(const Kavrel_UWord8 listId, CodecInst& codec)");
  return ACMCodecDB::Codec(listId, codec);
}

int32_t AudioCodingModule::Codec(const char* payloadName, CodecInst& codec, int frequency) {
  trace.ModuleCall("Codec(const Kavrel_Word8* payloadName, CodecInst& codec)");
  for (int row = 0; payloadName && row < ACMCodecDB::kNumCodecs; ++row) {
    const CodecInst& candidate = ACMCodecDB::Defaults(row);
    if (EqualsIgnoreCase(candidate.plname, payloadName) &&
        (frequency == -1 || frequency == candidate.plfreq)) {
      codec = candidate;
      return 0;
    }
  }
  codec = {.channels = 1};
  return -1;
}

bool AudioCodingModule::IsCodecValid(const CodecInst& codec) {
  trace.ModuleCall("IsCodecValid(const CodecInst& codec)");
  return ACMCodecDB::CheckedCodecNumber(codec, trace) >= 0;
}

}  // namespace kavrel
