/*
 * Offers the codec through handles and 16-bit counts. Creating allocates an instance, initialising
 * gives it a fresh codec for packed 64 kbit/s, and coding then carries filter and band state from
 * call to call. The encoder and decoder functions for this share one body, since one instance type
 * fits either direction.
 */
#include "codecs/g722/g722.h"

#include <algorithm>
#include <new>

#include "codecs/decoded_speech.h"
#include "codecs/g722/codec.h"
#include "platform/text.h"

namespace kavrel {

struct G722Inst {
  g722::Codec codec;
};

namespace {

// A negative count becomes 0; converted directly, it would turn into an enormous size.
size_t SizeOf(int count) { return static_cast<size_t>(std::max(count, 0)); }

}  // namespace

int16_t KavrelG722_CreateEncoder(G722Inst** inst) {
  *inst = new (std::nothrow) G722Inst;
  return *inst != nullptr ? 0 : -1;
}

int16_t KavrelG722_CreateDecoder(G722Inst** inst) { return KavrelG722_CreateEncoder(inst); }

int16_t KavrelG722_FreeEncoder(G722Inst* inst) {
  delete inst;
  return 0;
}

int16_t KavrelG722_FreeDecoder(G722Inst* inst) { return KavrelG722_FreeEncoder(inst); }

int16_t KavrelG722_EncoderInit(G722Inst* inst) {
  // Replacing the whole codec also drops the filter history, band state and leftover bits of an
  // earlier stream.
  inst->codec = g722::Codec(g722::Format::For(64000, g722::kOptionPacked));
  return 0;
}

int16_t KavrelG722_DecoderInit(G722Inst* inst) { return KavrelG722_EncoderInit(inst); }

int16_t KavrelG722_Encode(G722Inst* inst, const int16_t* speech, int16_t count, uint8_t* payload) {
  return static_cast<int16_t>(inst->codec.Encode({speech, SizeOf(count)}, payload));
}

int16_t KavrelG722_Decode(G722Inst* inst, const uint8_t* payload, int16_t length, int16_t* speech,
                          int16_t* speechType) {
  *speechType = kDecodedNormalSpeech;
  // 16383 bytes give 32766 samples, the largest even count that the return type can hold.
  const size_t bytes = SizeOf(std::min<int>(length, INT16_MAX / 2));
  return static_cast<int16_t>(inst->codec.Decode({payload, bytes}, speech));
}

int16_t KavrelG722_Version(char* buffer, int16_t length) {
  return CopyText({buffer, SizeOf(length)}, "2.0.0\n") ? 0 : -1;
}

}  // namespace kavrel
