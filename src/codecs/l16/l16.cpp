/*
 * Converts between 16-bit samples and a byte payload, two bytes a sample, and keeps nothing from
 * one call to the next.
 */
#include "codecs/l16/l16.h"

#include "codecs/decoded_speech.h"
#include "platform/byte_io.h"
#include "platform/wrapping.h"

namespace kavrel {

uint16_t KavrelPcm16b_Encode(const int16_t* samples, int16_t count, uint8_t* payload) {
  ByteWriter writer(AsWritableBytes(payload, 2 * count));
  for (int i = 0; i < count; ++i) writer.U16(WrapTo<uint16_t>(samples[i]));
  return WrapTo<uint16_t>(2 * count);
}

int16_t KavrelPcm16b_Decode(void* /*state*/, const uint8_t* payload, int16_t length,
                            int16_t* samples, int16_t* speechType) {
  ByteReader reader(AsBytes(payload, length));
  // The shift drops an odd last byte: a length of 5 gives 2 samples and reads 4 bytes.
  const auto count = static_cast<int16_t>(length >> 1);
  for (int i = 0; i < count; ++i) samples[i] = WrapTo<int16_t>(reader.U16());
  *speechType = kDecodedNormalSpeech;
  return count;
}

}  // namespace kavrel
