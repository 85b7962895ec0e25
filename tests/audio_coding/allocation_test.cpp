/*
 * Runs ten seconds of speech through one audio coding module that receives its own packets, and
 * checks that the settled call allocates nothing on the calling thread. Blocks are added,
 * processed and played out in turn, while the loopback hands packets back and leaves gaps for the
 * receiver to conceal.
 */
#include <gtest/gtest.h>

#include "audio_coding/audio_coding_module.h"
#include "platform/owned.h"
#include "support/allocation_counter.h"
#include "support/speech.h"

namespace kavrel::test {
namespace {

// Hands the primary payloads back to the module, less every tenth.
class LossyLoopback : public PacketizationCallback {
 public:
  explicit LossyLoopback(AudioCodingModule& module) : _module(module) {
    _info.type.Audio.channel = 1;
  }

  int32_t SendData(FrameType frameType, uint8_t payloadType, uint32_t timeStamp,
                   const uint8_t* data, uint16_t size, const FragmentationInfo* parts) override {
    // Empty frames use up no sequence number. Dropped packets do, so after number 9 the receiver
    // sees 11 and can detect the loss.
    if (frameType == kFrameEmpty || ++_info.header.sequenceNumber % 10 == 0) return 0;
    // With redundancy on, the first fragment alone is delivered, under its own payload type.
    _info.header.payloadType = parts ? parts->fragmentationPlType[0] : payloadType;
    _info.header.timestamp = timeStamp;
    return _module.IncomingPacket(data, parts ? parts->fragmentationLength[0] : size, _info);
  }

 private:
  AudioCodingModule& _module;
  RTPHeaderInfo _info;
};

TEST(AudioCodingModule, DoesNotAllocateDuringACall) {
  const Owned<AudioCodingModule, &AudioCodingModule::Destroy> module{AudioCodingModule::Create(1)};
  LossyLoopback loopback(*module);
  CodecInst codec;
  ASSERT_EQ(AudioCodingModule::Codec("G722", codec), 0);
  ASSERT_EQ(module->RegisterTransportCallback(&loopback), 0);
  ASSERT_EQ(module->RegisterSendCodec(codec), 0);
  ASSERT_EQ(module->RegisterReceiveCodec(codec), 0);
  ASSERT_EQ(module->SetFECStatus(true), 0);
  ASSERT_EQ(module->SetVAD(true, true, kVadModeVeryAggressive), 0);
  ASSERT_EQ(module->SetReceiveVADStatus(true), 0);

  const Samples speech = Speech(48000, 10);
  uint64_t before = 0;
  int blocksOfType[kUndefined] = {};
  AudioFrame frame;
  for (uint32_t at = 0; at < speech.size(); at += 480) {
    // The first second, 100 blocks, is left for warming up.
    if (at == 48000) before = ThreadAllocations();
    ASSERT_EQ(frame.UpdateFrame(0, at, &speech[at], 480, 48000, kNormalSpeech, kVadUnknown), 0);
    EXPECT_GE(module->Add10MsData(frame), 0);
    EXPECT_GE(module->Process(), 0);
    EXPECT_EQ(module->PlayoutData10Ms(48000, frame), 0);
    ++blocksOfType[frame._speechType];
  }
  EXPECT_EQ(ThreadAllocations(), before);
  // Without these block types the allocation check would have skipped concealment or comfort
  // noise.
  for (const SpeechType type : {kNormalSpeech, kPLC, kCNG}) EXPECT_GT(blocksOfType[type], 10);
}

}  // namespace
}  // namespace kavrel::test
