/*
 * Checks the A-law and mu-law functions against known codes, then over the whole 16-bit range and
 * with bad counts.
 */
#include "codecs/g711/g711.h"

#include <gmock/gmock.h>

#include "support/signals.h"

namespace kavrel::test {
namespace {

using ::testing::ElementsAre;

TEST(G711, EncodesTheLandmarksAndPadsAnOddCount) {
  const int16_t samples[] = {0, -1, 32767, -32768, 1000};
  // The nines at both ends show writes outside the range. Five samples return 5 but fill six
  // bytes, the last being zero; with four, the old 0xFA stays, so an even count gets no padding.
  Bytes codes(8, 9);
  EXPECT_EQ(KavrelG711_EncodeALaw(nullptr, samples, 5, &codes[1]), 5);
  EXPECT_THAT(codes, ElementsAre(9, 0xD5, 0x55, 0xAA, 0x2A, 0xFA, 0, 9));
  EXPECT_EQ(KavrelG711_EncodeULaw(nullptr, samples, 4, &codes[1]), 4);
  EXPECT_THAT(codes, ElementsAre(9, 0xFF, 0x7F, 0x80, 0x00, 0xFA, 0, 9));
}

TEST(G711, EverySampleComesBackAsTheMiddleOfItsStep) {
  for (const bool aLaw : {true, false}) {
    for (int value = INT16_MIN; value <= INT16_MAX; ++value) {
      const auto sample = static_cast<int16_t>(value);
      uint8_t codes[2];
      int16_t decoded = 0;
      int16_t speechType = 0;
      (aLaw ? KavrelG711_EncodeALaw : KavrelG711_EncodeULaw)(nullptr, &sample, 1, codes);
      (aLaw ? KavrelG711_DecodeALaw : KavrelG711_DecodeULaw)(nullptr, codes, 1, &decoded,
                                                             &speechType);
      ASSERT_EQ(speechType, 1);
      const int segment = ((codes[0] ^ (aLaw ? 0x55 : 0xFF)) >> 4) & 7;
      // The two lowest A-law segments share one step size of 16, so segment 0 counts as 1 and
      // gives a half step of 8. In mu-law segment 0 has a half step of 4.
      const int halfStep = 4 << (aLaw ? std::max(segment, 1) : segment);
      // The last step of mu-law ends short of full scale.
      ASSERT_NEAR(decoded, aLaw ? value : std::clamp(value, -32636, 32635), halfStep) << value;
    }
  }
}

TEST(G711, RefusesANegativeCountAndTellsItsVersion) {
  // The null pointers show that the count is refused before any buffer is touched.
  EXPECT_EQ(KavrelG711_EncodeALaw(nullptr, nullptr, -1, nullptr), -1);
  EXPECT_EQ(KavrelG711_DecodeULaw(nullptr, nullptr, -1, nullptr, nullptr), -1);
  char version[6];
  EXPECT_EQ(KavrelG711_Version(version, 6), 0);
  EXPECT_STREQ(version, "2.0.0");
}

}  // namespace
}  // namespace kavrel::test
