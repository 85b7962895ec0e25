// A queue of 16-bit samples with a fixed capacity, whose reader can also skip ahead and step back.
#pragma once

#include <cstdint>

#include "platform/owned.h"

namespace kavrel {

struct RingBuffer;

/// These return 0, or -1 for a null pointer or a negative size. Init empties and zeroes the buffer.
[[nodiscard]] int KavrelRingBuffer_Create(RingBuffer** buffer, int size);
[[nodiscard]] int KavrelRingBuffer_Init(RingBuffer* buffer);
int KavrelRingBuffer_Free(RingBuffer* buffer);

/// These move up to `count` samples and return how many they moved, or -1 unless the count lies in
/// 1..size (Write also takes 0). Write never overwrites unread samples.
int KavrelRingBuffer_Read(RingBuffer* buffer, int16_t* out, int count);
int KavrelRingBuffer_Write(RingBuffer* buffer, const int16_t* in, int count);
/// Discards the oldest samples.
int KavrelRingBuffer_Flush(RingBuffer* buffer, int count);
/// Steps back, so that samples already read are read again.
int KavrelRingBuffer_Stuff(RingBuffer* buffer, int count);

/// The number of unread samples.
int KavrelRingBuffer_Available(const RingBuffer* buffer);

using OwnedRingBuffer = Owned<RingBuffer, &KavrelRingBuffer_Free>;

/// An empty buffer, or null for a negative size.
OwnedRingBuffer MakeRingBuffer(int size);

}  // namespace kavrel
