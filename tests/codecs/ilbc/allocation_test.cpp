/*
 * Counts this thread's allocations while iLBC encodes, decodes and conceals thirty 30 ms frames.
 */
#include <gtest/gtest.h>

#include "codecs/ilbc/rig.h"
#include "support/allocation_counter.h"
#include "support/speech.h"

namespace kavrel::test {
namespace {

TEST(Ilbc, CodesAndConcealsWithoutAllocating) {
  const Samples speech = Speech(8000, 1);
  const IlbcRig rig(30);
  uint8_t frame[50];
  int16_t block[240];
  int16_t type = 0;

  // Taken after the speech and the rig are set up, since those may allocate.
  const uint64_t before = ThreadAllocations();
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(KavrelIlbc_Encode(rig.encoder.get(), &speech[i * 240], 240, frame), 50);
    // The last bit of an iLBC frame marks it as empty, which sends the decoder into concealment.
    if (i % 5 == 0) frame[49] |= 1;
    if (i % 7 == 0) KavrelIlbc_Plc(rig.decoder.get(), block, 1);
    // Damaged and short frames are part of the load: only allocations count.
    static_cast<void>(KavrelIlbc_Decode(rig.decoder.get(), frame, i == 20 ? 38 : 50, block, &type));
  }
  EXPECT_EQ(ThreadAllocations(), before);
}

}  // namespace
}  // namespace kavrel::test
