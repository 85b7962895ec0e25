/*
 * Keeps samples in a circular array described by the reader's index and the number of unread
 * samples; the write position is derived from the two. Read, Flush and Stuff move the reader
 * through MoveReader, while Write just raises the count. Requests are cut down to the samples or
 * room there is. There is no locking here, so callers on several threads must take turns.
 */
#include "audio_processing/utility/ring_buffer.h"

#include <algorithm>
#include <vector>

namespace kavrel {

struct RingBuffer {
  int Size() const { return static_cast<int>(samples.size()); }
  int Room() const { return Size() - available; }
  bool Accepts(int count) const { return count >= 1 && count <= Size(); }

  // The index that lies `offset` (within one lap either way) from the reader.
  int IndexAt(int offset) const {
    // With 8 samples and the reader at 6, offset 5 gives 11 and wraps to 3, while offset -7 gives
    // -1 and wraps to 7.
    const int index = readPos + offset;
    if (index < 0) return index + Size();
    return index < Size() ? index : index - Size();
  }

  // Changing both fields by the same offset leaves the write position where it was.
  void MoveReader(int offset) {
    readPos = IndexAt(offset);
    available -= offset;
  }

  std::vector<int16_t> samples;
  int readPos = 0;
  int available = 0;
};

int KavrelRingBuffer_Create(RingBuffer** buffer, int size) {
  if (buffer == nullptr || size < 0) return -1;
  *buffer = new RingBuffer{.samples = std::vector<int16_t>(static_cast<size_t>(size))};
  return 0;
}

int KavrelRingBuffer_Init(RingBuffer* buffer) {
  if (buffer == nullptr) return -1;
  std::ranges::fill(buffer->samples, int16_t{0});
  buffer->readPos = 0;
  buffer->available = 0;
  return 0;
}

int KavrelRingBuffer_Free(RingBuffer* buffer) {
  if (buffer == nullptr) return -1;
  delete buffer;
  return 0;
}

int KavrelRingBuffer_Read(RingBuffer* buffer, int16_t* out, int count) {
  if (!buffer->Accepts(count)) return -1;
  const int total = std::min(count, buffer->available);
  // The copy splits at the end of the array: reading 5 of 8 samples from index 6 takes 2 there and
  // 3 from the front.
  const int beforeWrap = std::min(total, buffer->Size() - buffer->readPos);
  std::copy_n(buffer->samples.begin() + buffer->readPos, beforeWrap, out);
  std::copy_n(buffer->samples.begin(), total - beforeWrap, out + beforeWrap);
  buffer->MoveReader(total);
  return total;
}

int KavrelRingBuffer_Write(RingBuffer* buffer, const int16_t* in, int count) {
  if (count != 0 && !buffer->Accepts(count)) return -1;
  const int total = std::min(count, buffer->Room());
  // In a full buffer this is the reader's own index, but then the room is 0 and nothing is copied.
  const int writePos = buffer->IndexAt(buffer->available);
  const int beforeWrap = std::min(total, buffer->Size() - writePos);
  std::copy_n(in, beforeWrap, buffer->samples.begin() + writePos);
  std::copy_n(in + beforeWrap, total - beforeWrap, buffer->samples.begin());
  buffer->available += total;
  return total;
}

int KavrelRingBuffer_Flush(RingBuffer* buffer, int count) {
  if (!buffer->Accepts(count)) return -1;
  const int total = std::min(count, buffer->available);
  buffer->MoveReader(total);
  return total;
}

int KavrelRingBuffer_Stuff(RingBuffer* buffer, int count) {
  if (!buffer->Accepts(count)) return -1;
  // Stepping back further than the free room would count unread samples twice. Places not written
  // since creation or Init read as zeros.
  const int total = std::min(count, buffer->Room());
  buffer->MoveReader(-total);
  return total;
}

int KavrelRingBuffer_Available(const RingBuffer* buffer) { return buffer->available; }

OwnedRingBuffer MakeRingBuffer(int size) {
  RingBuffer* buffer = nullptr;
  static_cast<void>(KavrelRingBuffer_Create(&buffer, size));  // A failure leaves it null.
  return OwnedRingBuffer(buffer);
}

}  // namespace kavrel
