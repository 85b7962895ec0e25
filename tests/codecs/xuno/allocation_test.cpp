/*
 * Codes and decodes one second of speech at both sample rates and requires the thread's allocation
 * count to stay the same. The rig, speech and buffers are made before the count is first read, as
 * they may allocate.
 */
#include <gtest/gtest.h>

#include "codecs/xuno/rig.h"
#include "support/allocation_counter.h"
#include "support/speech.h"

namespace kavrel::test {
namespace {

TEST(XunoMemory, NothingIsAllocatedAfterCreation) {
  for (const int kHz : {16, 32}) {
    const Samples speech = Speech(1000 * kHz, 1);
    const XunoRig rig(kHz, XunoRig::kAdaptive);
    uint8_t packet[kXunoMaxPacketBytes];
    int16_t out[kXunoMaxDecodedSamples];
    int16_t type = 0;

    const uint64_t before = ThreadAllocations();
    for (uint32_t at = 0; at < speech.size(); at += 10 * kHz) {
      const int16_t length = KavrelXuno_Encode(rig.inst, &speech[at], packet);
      // Blocks that do not complete a packet return 0.
      if (length == 0) continue;
      ASSERT_EQ(KavrelXuno_UpdateBwEstimate(rig.inst, packet, length, 0, at, at), 0);
      ASSERT_GT(KavrelXuno_Decode(rig.inst, packet, length, out, &type), 0);
      ASSERT_GT(KavrelXuno_GetRedPayload(rig.inst, packet), 0);
    }
    EXPECT_EQ(ThreadAllocations(), before);
  }
}

}  // namespace
}  // namespace kavrel::test
