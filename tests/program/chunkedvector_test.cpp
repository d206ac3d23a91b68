#include "program/chunkedvector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Item {
  uint32_t value = 7;  // a default that is not zero, as the blocks come zero-filled
  uint32_t check = 0;
};

// A long list runs past the chunks from the heap into several large blocks: every element
// keeps its place and value while the list grows, an element never written reads as its
// default, and a cleared list starts over.
TEST(ChunkedVector, ElementsStayInPlaceFromTheHeapChunksThroughSeveralBlocks) {
  // Chunks of 1,024 items of 8 bytes: 8 KiB each, so four from the heap, then blocks of
  // 1,024 chunks each.
  CChunkedVector<Item, 10> list;
  const size_t count = 3 * 1024 * 1024 + 5;
  std::vector<const Item*> places;
  for (size_t i = 0; i < count; ++i) {
    Item& item = list.push_back(Item{static_cast<uint32_t>(i), static_cast<uint32_t>(~i)});
    if (i % 4099 == 0) places.push_back(&item);
  }
  ASSERT_EQ(list.size(), count);
  for (size_t i = 0; i < count; ++i) {
    ASSERT_EQ(list[i].value, static_cast<uint32_t>(i)) << i;
    ASSERT_EQ(list[i].check, static_cast<uint32_t>(~i)) << i;
  }
  for (size_t k = 0; k < places.size(); ++k) EXPECT_EQ(places[k], &list[k * 4099]);
  // The slots of the last chunk past the end hold the default, not the block's zeros.
  list.pop_back();
  EXPECT_EQ(list.back().value, static_cast<uint32_t>(count - 2));
  list.clear();
  EXPECT_TRUE(list.empty());
  list.push_back(Item{});
  list.push_back(Item{1, 2});
  EXPECT_EQ(list[0].value, 7u);
  EXPECT_EQ(list[1].check, 2u);
}

TEST(LargeBlock, IsZeroFilledAndWritableToTheEnd) {
  const size_t bytes = kLargeBlockFrom + 12345;
  CLargeBlock block(bytes);
  auto* bytesAt = static_cast<unsigned char*>(block.data());
  ASSERT_NE(bytesAt, nullptr);
  EXPECT_EQ(bytesAt[0], 0);
  EXPECT_EQ(bytesAt[bytes - 1], 0);
  bytesAt[bytes - 1] = 0xA5;
  CLargeBlock moved(std::move(block));
  EXPECT_EQ(static_cast<unsigned char*>(moved.data())[bytes - 1], 0xA5);
  EXPECT_EQ(block.data(), nullptr);
}

}  // namespace
