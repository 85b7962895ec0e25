/*
 * Checks that 16-bit samples go to bytes and back with the high byte first, at odd addresses too.
 */
#include "codecs/l16/l16.h"

#include <gmock/gmock.h>

namespace kavrel::test {
namespace {

using ::testing::ElementsAre;

TEST(L16, EncodesBigEndianAtAnyAddress) {
  const int16_t samples[] = {0x1234, -2, INT16_MIN};
  alignas(2) uint8_t payload[8] = {};
  EXPECT_EQ(KavrelPcm16b_Encode(samples, 3, payload + 1), 6);
  // A negative count writes nothing, so the first byte stays 0.
  KavrelPcm16b_Encode(samples, -1, payload);
  EXPECT_THAT(payload, ElementsAre(0, 0x12, 0x34, 0xFF, 0xFE, 0x80, 0, 0));
}

TEST(L16, DecodesWholeSamplesOnly) {
  alignas(2) const uint8_t payload[] = {0, 0x12, 0x34, 0xFF, 0xFE, 0x80};
  int16_t samples[3] = {};
  int16_t speechType = 0;
  // Five bytes hold two samples and a lone byte none, so the third sample stays 0.
  EXPECT_EQ(KavrelPcm16b_Decode(nullptr, payload + 1, 5, samples, &speechType), 2);
  EXPECT_EQ(KavrelPcm16b_Decode(nullptr, payload, 1, samples, &speechType), 0);
  EXPECT_THAT(samples, ElementsAre(0x1234, -2, 0));
  EXPECT_EQ(speechType, 1);
}

}  // namespace
}  // namespace kavrel::test
