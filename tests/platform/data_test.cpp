// Containers, checked readers and writers, texts, wrapping and aligned memory.

#include <gmock/gmock.h>

#include <array>
#include <cmath>
#include <cstring>

#include "platform/aligned_malloc.h"
#include "platform/bit_io.h"
#include "platform/byte_io.h"
#include "platform/list_wrapper.h"
#include "platform/map_wrapper.h"
#include "platform/text.h"
#include "platform/wrapping.h"
#include "support/signals.h"
#include "support/trace_capture.h"

namespace kavrel {
namespace {

using testing::ElementsAre;

// Needs First() and Next() to give null when no item is left, so an empty container yields an
// empty vector. Both wrappers fit, as they share these names.
template <typename Container>
std::vector<int> Walk(const Container& container) {
  std::vector<int> items;
  for (auto* item = container.First(); item; item = container.Next(item)) {
    items.push_back(item->GetItem());
  }
  return items;
}

TEST(MapWrapper, WalksInOrderOfIdAndReusesItems) {
  MapWrapper<int> map;
  EXPECT_EQ(map.First(), nullptr);
  for (const int id : {5, -2, 9}) map.Insert(id, id * 10);
  const auto* const five = map.Find(5);
  // Inserting an id that exists changes the value from 50 to 51 within the same item, so a pointer
  // found earlier stays valid.
  map.Insert(5, 51);
  EXPECT_EQ(map.Find(5), five);
  EXPECT_THAT(Walk(map), ElementsAre(-20, 51, 90));

  EXPECT_EQ(map.Erase(7), -1);
  EXPECT_EQ(map.Erase(nullptr), -1);
  EXPECT_EQ(map.Erase(five), 0);
  EXPECT_THAT(Walk(map), ElementsAre(-20, 90));
}

TEST(ListWrapper, InsertsAndErasesAnywhere) {
  ListWrapper<int> list;
  EXPECT_EQ(list.PopFront(), -1);
  EXPECT_EQ(list.InsertAfter(nullptr, 3), 0);
  // The list holds 3 by now, and a null position is refused here, though InsertAfter took one
  // while the list was empty.
  EXPECT_EQ(list.InsertBefore(nullptr, 99), -1);
  const auto* const three = list.First();
  list.PushFront(1);
  list.PushBack(5);
  EXPECT_EQ(list.InsertBefore(three, 2), 0);
  EXPECT_EQ(list.InsertAfter(three, 4), 0);
  EXPECT_THAT(Walk(list), ElementsAre(1, 2, 3, 4, 5));
  EXPECT_EQ(list.Previous(three)->GetItem(), 2);
  EXPECT_EQ(list.Previous(list.First()), nullptr);

  EXPECT_EQ(list.Erase(three), 0);
  EXPECT_EQ(list.Erase(list.Last()), 0);
  EXPECT_EQ(list.PopFront(), 0);
  EXPECT_THAT(Walk(list), ElementsAre(2, 4));
}

TEST(Containers, WarnWhenDestroyedWithItems) {
  const test::TraceCapture trace(kTraceMemory);
  // Each temporary dies at the end of its statement with an item still inside, which sets off the
  // warning.
  MapWrapper<int>().Insert(1, 1);
  ListWrapper<int>().PushBack(1);
  EXPECT_NE(trace.WaitFor("Potential memory leak in MapWrapper"), "");
  EXPECT_NE(trace.WaitFor("Potential memory leak in ListWrapper"), "");
}

TEST(ByteIo, KeepsByteOrderAndStopsAtTheEnd) {
  // 2 + 3 + 4 bytes leave one free, so the next U16 does not fit. The failure sticks, and the last
  // byte stays 0.
  std::array<uint8_t, 10> bytes = {};
  ByteWriter writer(bytes);
  writer.U16(0x0102);
  writer.U24(0x030405);
  writer.U32Le(0x09080706);
  writer.U16(0xFFFF);
  writer.U8(0xFF);  // It would fit, but the writer has failed.
  EXPECT_FALSE(writer.Ok());
  EXPECT_THAT(bytes, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 0));

  ByteReader reader(writer.Written());
  EXPECT_EQ(reader.U32(), 0x01020304u);
  EXPECT_EQ(reader.U16Le(), 0x0605);
  EXPECT_TRUE(reader.Ok());
  // Six of the nine written bytes are used, so four more are not there. From then on each read
  // gives 0, even the U8 that would have found a byte.
  EXPECT_EQ(reader.U32(), 0u);
  EXPECT_EQ(reader.U8(), 0);
  EXPECT_FALSE(reader.Ok());
  EXPECT_FALSE(ByteReader(bytes).Skip(SIZE_MAX));
}

TEST(BitIo, ReadsFieldsOfEveryWidthBack) {
  std::array<uint8_t, 66> bytes = {};  // 0 + 1 + ... + 32 bits.
  BitWriter writer(bytes);
  test::Random written(1);
  // Writer and check draw from generators with the same seed, so the values need not be stored.
  // Whole random numbers go in, and just their low `bits` bits may come out.
  for (int bits = 0; bits <= 32; ++bits) writer.Write(written.Next(), bits);
  EXPECT_TRUE(writer.Ok());

  BitReader reader(bytes);
  test::Random expected(1);
  for (int bits = 0; bits <= 32; ++bits) {
    // The shift is done in 64 bits because shifting a 32-bit 1 by 32 is undefined.
    EXPECT_EQ(reader.Read(bits), expected.Next() & ((uint64_t{1} << bits) - 1));
  }
  // The 528 bits fill the 66 bytes exactly. Peeking past the end gives zeros without failing the
  // reader, while taking even one bit fails it.
  EXPECT_EQ(reader.Peek(32), 0u);
  EXPECT_TRUE(reader.Ok());
  reader.Flag();
  EXPECT_FALSE(reader.Ok());

  const std::array<uint8_t, 2> known = {0xA5, 0xC0};
  // Bits come highest first: all of 10100101, then the top two of 11000000.
  EXPECT_EQ(BitReader(known).Read(10), 0b1010010111u);
}

TEST(Text, StaysInsideItsBuffer) {
  char buffer[5] = "zzzz";
  EXPECT_FALSE(CopyText(buffer, "12345"));
  EXPECT_STREQ(buffer, "zzzz");
  // The buffer has room for four bytes and a terminator. The text has five, and cutting after four
  // would split the three-byte character, so the cut falls back to two.
  EXPECT_EQ(CopyTextCut(buffer, "ab\xE2\x82\xAC"), 2u);
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(TextIn(std::array{'a', 'b'}), "ab");
  EXPECT_TRUE(StartsWithIgnoreCase("PCMU", "pcm"));
  EXPECT_FALSE(StartsWithIgnoreCase("PC", "pcm"));
  EXPECT_EQ(ToUtf8(L"\u00E9\u20AC\U0001F50A"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x8A");
  EXPECT_EQ(ToWide("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x8A"), L"\u00E9\u20AC\U0001F50A");
}

TEST(Wrapping, ComparesAcrossTheWrapAndSaturates) {
  EXPECT_TRUE(IsNewerSequenceNumber(1, 65535));
  EXPECT_FALSE(IsNewerTimestamp(0xFFFFFFF0, 16));
  // The value is unsigned and must be clamped as such. Read as a signed int it would be negative
  // and end at the lower limit.
  EXPECT_EQ(SaturateTo<int16_t>(0x80000000u), 32767);
  EXPECT_EQ(SaturateTo<uint8_t>(-1), 0);
  EXPECT_EQ(SaturateTo<int32_t>(3e9f), INT32_MAX);
  // NaN compares false with both limits, so clamping by comparison alone would not catch it.
  EXPECT_EQ(SaturateTo<int32_t>(std::nan("")), 0);
}

TEST(AlignedMalloc, AlignsOrRefuses) {
  for (const size_t alignment : {1, 4, 16, 4096}) {
    void* const block = AlignedMalloc(100, alignment);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
    // Filling all 100 bytes before the release shows that AlignedFree does not depend on anything
    // kept inside them.
    std::memset(block, 0xFF, 100);
    AlignedFree(block);
  }
  EXPECT_EQ(AlignedMalloc(8, 0), nullptr);
  EXPECT_EQ(AlignedMalloc(8, 3), nullptr);
  // Adding room for the alignment would wrap: SIZE_MAX - 8 + 16 is 7, and a tiny block would pass
  // for a huge one.
  EXPECT_EQ(AlignedMalloc(SIZE_MAX - 8, 16), nullptr);
  AlignedFree(nullptr);
}

}  // namespace
}  // namespace kavrel
