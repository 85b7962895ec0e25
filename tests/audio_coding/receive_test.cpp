// The receive path's bookkeeping, and the module under several threads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include "audio_coding/simulated_call.h"
#include "support/measures.h"
#include "support/speech.h"
#include "support/trace_capture.h"

namespace kavrel::test {
namespace {

using testing::Each;

// mu-law codes, and the samples that they stand for.
constexpr uint8_t kHighCode = 0xA0;
// Mu-law codes are stored inverted: ~0xA0 is 0x5F, with mantissa 15 and exponent 5, so ((15 * 8 +
// 132) << 5) - 132 = 7932. The low code differs only in the sign bit.
constexpr int16_t kHighSample = 7932;
constexpr uint8_t kLowCode = 0x20;
constexpr int16_t kLowSample = -7932;

// The fixture plays the far end by hand: a test puts packets in, pulls 10 ms blocks out, and looks
// at the last block in _frame. Constant payloads make the expected samples exact, so a wrong
// channel, a gap or a leftover shows at once.
class ReceiveTest : public testing::Test {
 protected:
  // The sequence number and timestamp both come from _packets, which is not advanced here. The
  // caller does that, so several packets can share one position.
  int32_t Put(int payloadType, Bytes payload = Bytes(160, kHighCode), int channel = 1) {
    return Deliver(*_module,
                   MakePacket(payloadType, _packets, 160 * _packets, std::move(payload), channel));
  }

  // A rate of -1 leaves the choice to the module.
  void Play(int blocks) {
    for (int i = 0; i < blocks; ++i) ASSERT_EQ(_module->PlayoutData10Ms(-1, _frame), 0);
  }

  // PCMU that is high on the left and low on the right.
  void Stream(int packets, int channels = 1) {
    // Each packet holds 20 ms and two blocks are played for it, so the buffer neither grows nor
    // drains.
    for (int i = 0; i < packets; ++i, ++_packets) {
      ASSERT_EQ(Put(0), 0);
      // The right channel goes out before _packets advances, and so has the sequence number and
      // timestamp of the left.
      if (channels == 2) Put(0, Bytes(160, kLowCode), 2);
      Play(2);
    }
  }

  void Register(const CodecInst& codec) { ASSERT_EQ(_module->RegisterReceiveCodec(codec), 0); }

  int ReceivedType() const {
    // Starting from the type of red, 127, proves that a failing call writes the -1 itself.
    CodecInst codec = TableCodec("red");
    // On failure the type is -1, which is what the tests compare.
    static_cast<void>(_module->ReceiveCodec(codec));
    return codec.pltype;
  }

  const OwnedModule _module{AudioCodingModule::Create(7)};
  AudioFrame _frame;
  uint16_t _packets = 1;
};

TEST_F(ReceiveTest, RefusesBadRegistrationsAndPackets) {
  Register(TableCodec("PCMU"));
  // In turn: three channels, a rate that L16 has no row for, a type above 127, and type 0, which
  // PCMU already holds.
  for (const CodecInst& bad : {CodecInst{8, "PCMA", 8000, 160, 3}, CodecInst{8, "L16", 48000},
                               CodecInst{128, "PCMA", 8000}, CodecInst{0, "PCMA", 8000}}) {
    EXPECT_EQ(_module->RegisterReceiveCodec(bad), -1);
  }
  // Removing a type that was never registered counts as success.
  EXPECT_EQ(_module->UnregisterReceiveCodec(55), 0);

  TraceCapture trace;
  // The refused PCMA entry above must not have left type 8 behind.
  EXPECT_EQ(Put(8), -1);
  EXPECT_NE(trace.WaitFor("Tesva-0 Error in function RecInRTPStruct, error-code: 5004, "
                          "error-string: CODEC_DB_NOT_EXIST"),
            "");
  // PCMU was registered as mono, so a packet for the second channel has no place to go.
  EXPECT_EQ(Put(0, Bytes(160), 2), -1);
  EXPECT_EQ(Put(0, Bytes(160), 3), -1);
  // Cut to 16 bits this length would be 160 and look valid.
  EXPECT_EQ(Put(0, Bytes(65536 + 160)), -1);
  EXPECT_EQ(_module->IncomingPacket(nullptr, -1, RTPHeaderInfo{}), -1);

  EXPECT_EQ(_module->SetMinimumPlayoutDelay(1001), -1);
  EXPECT_EQ(_module->SetPlayoutMode(ACMPlayoutMode{3}), -1);
  EXPECT_EQ(_module->SetBackgroundNoiseMode(ACMBackgroundNoiseMode{3}), -1);
  EXPECT_EQ(_module->SetReceiveVADMode(ACMVADMode{4}), -1);
  EXPECT_EQ(_module->PlayoutData10Ms(44100, _frame), -1);

  // None of the refusals may have disturbed the PCMU registered at the start. _packets is still 1,
  // since Put leaves it alone.
  Stream(10);
  EXPECT_THAT(_frame.Samples(), Each(kHighSample));
}

TEST_F(ReceiveTest, KnowsTheCodecOfTheLastSpeechPacket) {
  EXPECT_EQ(ReceivedType(), -1);
  for (const char* name : {"PCMU", "G722", "red"}) Register(TableCodec(name));

  ASSERT_EQ(Put(9), 0);
  // Type 13 is accepted although this test registers no CN entry. Being noise, not speech, it must
  // not replace G722 as the received codec.
  ASSERT_EQ(Put(13, {50}), 0);
  EXPECT_EQ(ReceivedType(), 9);
  EXPECT_EQ(_module->ReceiveFrequency(), 16000);
  EXPECT_EQ(_module->PlayoutFrequency(), 8000);
  EXPECT_EQ(_module->DecoderEstimatedBandwidth(), -1);

  // A red payload: 0x80 announces a further block of type 0, the next three bytes give it an
  // offset of 1 and a length of 1, and the following 0 is the header of the primary. One byte of
  // data for each comes last. The type reported is the one inside, not 127.
  ASSERT_EQ(Put(127, {0x80, 0, 4, 1, 0, kHighCode, kHighCode}), 0);
  EXPECT_EQ(ReceivedType(), 0);
  // Once its registration is gone, the last codec is forgotten too.
  ASSERT_EQ(_module->UnregisterReceiveCodec(0), 0);
  EXPECT_EQ(ReceivedType(), -1);
}

TEST_F(ReceiveTest, PlaysAtTheRateAskedForAndReportsTheSendersClock) {
  Register(TableCodec("G722"));
  for (; _packets <= 100; ++_packets) {
    Put(9);
    Play(2);
  }
  EXPECT_EQ(_frame._frequencyInHz, 16000);
  uint32_t timestamp = 0;
  uint16_t delayMs = 0;
  EXPECT_EQ(_module->PlayoutTimestamp(timestamp), 0);
  EXPECT_EQ(_module->Delay(delayMs), 0);
  // G722 samples at 16 kHz but its timestamps run at 8 kHz, 8 per ms. The loop ends with _packets
  // at 101, so 160 * 101 = 16160 is the end of the last packet. With a delay of 40 ms the expected
  // value is 16160 - 8 * 50 = 15760, give or take 1 ms.
  EXPECT_NEAR(timestamp, 160 * _packets - 8 * (delayMs + 10), 8);

  // A stale value, to show that the call marks the energy as unset.
  _frame._energy = 5;
  ASSERT_EQ(_module->PlayoutData10Ms(48000, _frame), 0);
  EXPECT_EQ(_frame._payloadDataLengthInSamples, 480);
  EXPECT_EQ(_frame._id, 7);
  EXPECT_EQ(_frame._energy, AudioFrame::kEnergyUnset);
}

TEST_F(ReceiveTest, FollowsAChangeOfTheChannelCountUnderOnePayloadType) {
  // The order covers mono to stereo, the way back, and a second change to stereo. Registering type
  // 0 anew also forgets the last received codec.
  for (const int channels : {1, 2, 1, 2}) {
    Register(TableCodec("PCMU", -1, 0, channels));
    EXPECT_EQ(ReceivedType(), -1);
    Stream(20, channels);
    ASSERT_EQ(_frame._audioChannel, channels);
    EXPECT_EQ(_frame.Samples().front(), kHighSample);
    // Stereo samples are interleaved, so the last one belongs to the right channel.
    EXPECT_EQ(_frame.Samples().back(), channels == 2 ? kLowSample : kHighSample);
  }
}

TEST_F(ReceiveTest, AToneInAStereoCallIsHeardOnBothChannels) {
  Register(TableCodec("PCMU", -1, 0, 2));
  Register(TableCodec("telephone-event"));
  ASSERT_EQ(_module->SetDtmfPlayoutStatus(true), 0);
  Stream(20, 2);

  constexpr uint8_t kEnded = 0x80;
  // The event is digit 5, whose upper frequency is 1336 Hz. The duration is 5 * 256 = 1280 ticks
  // at 8 kHz. The packet goes to the first channel only, yet both must carry the tone.
  ASSERT_EQ(Put(106, {5, kEnded | 10, 5, 0}), 0);  // 160 ms.
  Play(10);
  ASSERT_EQ(_frame._audioChannel, 2);
  for (const int channel : {0, 1}) {
    std::array<int16_t, 80> samples;
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = _frame.Samples()[2 * i + channel];
    EXPECT_GT(ToneAmplitude(samples, 1336, 8000), 4500) << channel;
  }

  // Ten blocks and these six make up the 160 ms of the tone. Moving on by eight packets of 20 ms
  // lets the speech resume where the tone ended.
  Play(6);
  _packets += 8;
  Stream(10, 2);
  EXPECT_EQ(_frame.Samples().front(), kHighSample);
  EXPECT_EQ(_frame.Samples().back(), kLowSample);
}

TEST_F(ReceiveTest, ASlaveCanBeAddedToAFullBuffer) {
  Register(TableCodec("PCMU"));
  Stream(10);
  // Two seconds of audio are put in and none played, so the second channel is added while much of
  // the first is still waiting.
  for (int i = 0; i < 100; ++i, ++_packets) Put(0);
  Register(TableCodec("PCMU", -1, 0, 2));
  Stream(20, 2);
  EXPECT_EQ(_frame.Samples().back(), kLowSample);
}

TEST_F(ReceiveTest, TheComfortNoiseRowsGoTogetherEvenWhileNoiseIsPlaying) {
  Register(TableCodec("PCMU", -1, 0, 2));
  Register(TableCodec("CN", 16000, 0, 2));
  // With the 16 kHz row registered for stereo, type 13 is refused until its own row is registered
  // again.
  EXPECT_EQ(Put(13, {50}), -1);
  Register(TableCodec("CN", 8000));
  Stream(10, 2);
  ASSERT_EQ(Put(13, {50}), 0);
  Play(10);
  EXPECT_EQ(_frame._speechType, kCNG);

  // Naming one noise type removes the others as well, so type 98 is refused next.
  ASSERT_EQ(_module->UnregisterReceiveCodec(13), 0);
  EXPECT_EQ(Put(98, {50}), -1);
  Play(10);
  // The two runs of ten blocks lasted 200 ms, which is ten packets.
  _packets += 10;
  Stream(10, 2);
  EXPECT_EQ(_frame.Samples().back(), kLowSample);
}

TEST_F(ReceiveTest, StartingOverKeepsTheToneSettingAndThePlayoutMode) {
  Register(TableCodec("PCMA"));
  ASSERT_EQ(_module->SetDtmfPlayoutStatus(true), 0);
  ASSERT_EQ(_module->SetPlayoutMode(kPlayoutRepeat), 0);
  ASSERT_EQ(_module->InitializeReceiver(), 0);
  // The codecs are forgotten, unlike the two settings made before.
  EXPECT_EQ(Put(8), -1);

  Register(TableCodec("PCMU"));
  Register(TableCodec("telephone-event"));
  Stream(10);
  // A full second without packets: only the repeat mode, if it was kept, still gives the last
  // sample at full level.
  Play(100);
  EXPECT_THAT(_frame.Samples(), Each(kHighSample));
  ASSERT_EQ(Put(106, {5, 10, 3, 0}), 0);
  Play(2);
  EXPECT_GT(ToneAmplitude(_frame.Samples(), 1336, 8000), 4500);
}

TEST_F(ReceiveTest, ResettingTheDecoderDropsWhatWasBuffered) {
  Register(TableCodec("PCMU"));
  Stream(10);
  // This packet is still waiting at the reset; playing it, or concealing from it, would give
  // something other than zeros.
  Put(0);
  ASSERT_EQ(_module->ResetDecoder(), 0);
  Play(1);
  EXPECT_THAT(_frame.Samples(), Each(0));
}

TEST_F(ReceiveTest, PayloadsWithoutAHeaderFormASteadyStream) {
  const Bytes payload(160, kHighCode);
  EXPECT_EQ(_module->IncomingPacket(payload.data(), 160, uint8_t{0}), -1);
  // 160 bytes are 20 ms for both codecs, but 160 samples of PCMU and 320 of G722. The module has
  // to make up sequence numbers and timestamps itself, and a wrong step would show up as loss or
  // discards.
  for (const CodecInst& codec : {TableCodec("PCMU"), TableCodec("G722")}) {
    Register(codec);
    for (int packet = 0; packet < 50; ++packet) {
      ASSERT_EQ(_module->IncomingPacket(payload.data(), 160, static_cast<uint8_t>(codec.pltype)),
                0);
      Play(2);
    }
    NetworkStatistics statistics;
    EXPECT_EQ(_module->NetworkStatistics(statistics), 0);
    EXPECT_EQ(statistics.packetLossRate, 0) << codec.plname;
    EXPECT_EQ(statistics.discardRate, 0) << codec.plname;
    EXPECT_EQ(ReceivedType(), codec.pltype);
  }
}

// Hands the module's payloads straight back to it.
class Loopback : public PacketizationCallback {
 public:
  explicit Loopback(AudioCodingModule& module) : _module(module) {}

  // Called from within Process, this enters the same module again. The sequence number needs no
  // lock as long as one thread alone calls Process.
  int32_t SendData(FrameType, uint8_t payloadType, uint32_t timeStamp, const uint8_t* data,
                   uint16_t size, const FragmentationInfo* parts) override {
    // Of a redundant packet only the first part is kept, with its own payload type in place of
    // that of red.
    const Bytes primary(data, data + (parts ? parts->fragmentationLength[0] : size));
    const int type = parts ? parts->fragmentationPlType[0] : payloadType;
    return Deliver(_module, MakePacket(type, _sequenceNumber++, timeStamp, primary));
  }

 private:
  AudioCodingModule& _module;
  uint16_t _sequenceNumber = 0;
};

TEST_F(ReceiveTest, SendingReceivingPlayoutAndRegistrationMayRunAtOnce) {
  constexpr int kRounds = 150;
  const Samples speech = Speech(16000, 2);
  const CodecInst codecs[] = {TableCodec("G722"), TableCodec("PCMU", -1, 0, 2),
                              TableCodec("G722", -1, 0, 2), TableCodec("L16", 32000),
                              TableCodec("CN", 16000)};
  Loopback loopback(*_module);
  ASSERT_EQ(_module->RegisterTransportCallback(&loopback), 0);
  ASSERT_EQ(_module->RegisterSendCodec(codecs[0]), 0);

  // Every thread keeps going until all have done their rounds.
  std::atomic<int> unfinished = 4;
  // The count must equal the number of threads: each takes one off at round 150 and goes on until
  // it reaches zero, so none runs its last rounds alone. The step is copied because the lambda
  // passed in is a temporary; the rest is held by reference, which the joins below allow.
  const auto repeat = [&](auto step) {
    return std::thread([&, step] {
      for (int round = 0; round <= kRounds || unfinished > 0; ++round) {
        step(round);
        if (round == kRounds) --unfinished;
        std::this_thread::yield();
      }
    });
  };
  std::thread threads[] = {
      repeat([&](int round) {
        // 200 blocks of 160 samples are the two seconds of speech, then it starts again.
        const auto block = std::span(speech).subspan(round % 200 * 160, 160);
        EXPECT_GE(_module->Add10MsData(MakeFrame(block, 16000, round * 160)), 0);
        EXPECT_GE(_module->Process(), 0);
      }),
      repeat([&](int round) {
        const int type = codecs[round / 20 % 5].pltype;
        // Two rounds in a row give one sequence number to the left and then the right channel. The
        // result is ignored, since the type may be unregistered just then.
        Deliver(*_module, MakePacket(type, round / 2, round * 80, Bytes(160, 40), 1 + round % 2));
      }),
      repeat([&](int) {
        AudioFrame frame;
        EXPECT_EQ(_module->PlayoutData10Ms(48000, frame), 0);
      }),
      repeat([&](int round) {
        const CodecInst& codec = codecs[round % 5];
        EXPECT_EQ(_module->RegisterSendCodec(codec), 0);
        EXPECT_EQ(_module->RegisterReceiveCodec(codec), 0);
        // Racing the other threads, these may fail; only that nothing breaks counts.
        static_cast<void>(_module->SetFECStatus(round % 3 == 0));
        static_cast<void>(_module->SetVAD(round % 4 == 0, true));
        static_cast<void>(_module->SetReceiveVADStatus(round % 2 == 0));
        _module->ChangeUniqueId(round);
        if (round % 7 == 0) static_cast<void>(_module->UnregisterReceiveCodec(9));
        if (round % 11 == 0) static_cast<void>(_module->ResetDecoder());
        NetworkStatistics statistics;
        static_cast<void>(_module->NetworkStatistics(statistics));
      })};
  for (std::thread& thread : threads) thread.join();

  // The threads leave settings, codecs and packets in no fixed state. Turning detection off,
  // registering mono PCMU and emptying the decoder gives a known start, after which the output
  // must be exact again.
  ASSERT_EQ(_module->SetReceiveVADStatus(false), 0);
  Register(TableCodec("PCMU"));
  ASSERT_EQ(_module->ResetDecoder(), 0);
  Stream(20);
  EXPECT_THAT(_frame.Samples(), Each(kHighSample));
}

}  // namespace
}  // namespace kavrel::test
