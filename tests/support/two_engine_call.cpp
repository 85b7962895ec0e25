/*
 * Drives two engines through a call in steps of 10 ms on a time of its own. What an engine sends
 * is queued by its QueueingTransport until Link::Carry puts it into the simulated networks and
 * hands over what is due. A step moves the time on, records at both ends, carries both directions
 * and only then plays. Connect has to come before the first step that is to carry speech.
 */
#include "support/two_engine_call.h"

#include <algorithm>
#include <stdexcept>

#include "platform/byte_io.h"

namespace kavrel::test {
namespace {

constexpr int kStepMs = 10;
constexpr size_t kPacketsPerStep = 64;  // RTP and RTCP on every channel.

}  // namespace

uint16_t WirePacket::SequenceNumber() const { return ByteReader(View().subspan(2)).U16(); }

uint32_t WirePacket::Timestamp() const { return ByteReader(View().subspan(4)).U32(); }

QueueingTransport::QueueingTransport() {
  _queued.reserve(kPacketsPerStep);
  _taken.reserve(kPacketsPerStep);
}

// The swap lets both vectors keep their capacity. Queue never touches _taken, so the caller can
// read the span without the lock while other threads send.
std::span<const WirePacket> QueueingTransport::Take() {
  const std::lock_guard lock(_mutex);
  _taken.clear();
  _taken.swap(_queued);
  return _taken;
}

int QueueingTransport::SendPacket(int channel, const void* data, int len) {
  return Queue(channel, false, data, len);
}

int QueueingTransport::SendRTCPPacket(int channel, const void* data, int len) {
  return Queue(channel, true, data, len);
}

int QueueingTransport::Queue(int channel, bool rtcp, const void* data, int len) {
  // A longer packet would not fit the fixed array that the copy below fills.
  if (len > kMaxCipherPacketBytes) return -1;
  const std::lock_guard lock(_mutex);
  _queued.push_back({.channel = channel, .rtcp = rtcp, .size = static_cast<size_t>(len)});
  std::ranges::copy(AsBytes(data, len), _queued.back().bytes.begin());
  return len;
}

// A block is 10 ms, so 16000 Hz gives 160 samples. blockSize is declared ahead of both buffers and
// is therefore set when they are sized.
Party::Party(int audioRateHz)
    : rateHz(audioRateHz), blockSize(audioRateHz / 100), _silence(blockSize), _played(blockSize) {
  Must(base.RegisterAudioDeviceModule(*dummyDevice));
  Must(media.SetExternalRecordingStatus(true));
  Must(media.SetExternalPlayoutStatus(true));
  Must(base.Init());
  Must(processing.SetAgcStatus(false));
}

int Party::AddChannel(const CodecInst& sendCodec) {
  const int channel = Must(base.CreateChannel());
  Must(network.SetExternalTransport(channel, transport));
  Must(codec.SetSendCodec(channel, sendCodec));
  return channel;
}

void Party::Record(SampleView block) {
  if (block.empty()) block = _silence;
  Must(media.ExternalRecordingInsertData(block.data(), static_cast<int>(block.size()), rateHz, 0));
}

SampleView Party::Play() {
  int length = 0;
  Must(media.ExternalPlayoutGetData(_played.data(), rateHz, 0, length));
  // After a short block the end of _played would still hold older samples.
  if (length != std::ssize(_played)) throw std::runtime_error("playout did not give 10 ms");
  return _played;
}

void Party::Receive(const WirePacket& packet) {
  const auto receive =
      packet.rtcp ? &OrvNetwork::ReceivedRTCPPacket : &OrvNetwork::ReceivedRTPPacket;
  Must((network.*receive)(packet.channel, packet.bytes.data(), static_cast<unsigned>(packet.size)));
}

void Link::Carry(Party& from, Party& to, int64_t nowMs) {
  for (const WirePacket& packet : from.transport.Take()) {
    if (onSent) onSent(packet);
    (packet.rtcp ? rtcp : rtp).Send(nowMs, packet);
  }
  for (auto* network : {&rtp, &rtcp}) {
    for (const WirePacket& packet : network->Receive(nowMs)) to.Receive(packet);
  }
}

int TwoEngineCall::Connect(const CodecInst& sendCodec) {
  const int channel = alice.AddChannel(sendCodec);
  // Receive uses the sender's channel number at the other end, so the two numbers must agree.
  if (bob.AddChannel(sendCodec) != channel) throw std::runtime_error("channel numbers differ");
  alice.Start(channel);
  bob.Start(channel);
  return channel;
}

TwoEngineCall::Played TwoEngineCall::Step(SampleView aliceSays, SampleView bobSays) {
  _nowMs += kStepMs;
  if (advanceClock) advanceClock(kStepMs);
  alice.Record(aliceSays);
  bob.Record(bobSays);
  // What Bob sends on receiving these packets still goes out in this step; Alice's answers to his
  // wait for the next.
  toBob.Carry(alice, bob, _nowMs);
  toAlice.Carry(bob, alice, _nowMs);
  return {alice.Play(), bob.Play()};
}

Samples TwoEngineCall::Talk(SampleView speech) {
  Samples heard;
  // A rest shorter than a block is not said: 400 samples at 16000 Hz make two steps and leave 80.
  for (; speech.size() >= alice.blockSize; speech = speech.subspan(alice.blockSize)) {
    const SampleView block = Step(speech.first(alice.blockSize)).byBob;
    heard.insert(heard.end(), block.begin(), block.end());
  }
  return heard;
}

// Divides first, to get whole blocks: 205 ms gives 20 blocks, or 3200 zeros at 16000 Hz.
Samples TwoEngineCall::Listen(int ms) { return Talk(Samples(ms / kStepMs * alice.blockSize)); }

}  // namespace kavrel::test
