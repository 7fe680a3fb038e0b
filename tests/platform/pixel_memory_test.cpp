// Pixel memory: zeroed, aligned, whole, and given back, on the heap and on
// huge pages alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/pixel_memory.h"

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

// Every byte reads 0 and takes a write; the first, middle and last bytes keep
// theirs.
void CheckUsable(uint8_t* p, size_t bytes) {
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
  EXPECT_TRUE(std::all_of(p, p + bytes, [](uint8_t b) { return b == 0; }));
  std::memset(p, 0xA5, bytes);
  p[bytes - 1] = 2;
  p[0] = 1;
  EXPECT_EQ(p[0], 1);
  if (bytes > 2) {
    EXPECT_EQ(p[bytes / 2], 0xA5);
  }
  if (bytes > 1) {
    EXPECT_EQ(p[bytes - 1], 2);
  }
}

TEST(PixelMemory, EverySizeIsZeroedAlignedAndWhole) {
  // Small pictures, the edge of the large ones, and large ones that are and
  // are not whole huge pages.
  for (size_t bytes : {size_t{1}, size_t{6}, size_t{4096 * 3 + 2}, (size_t{1} << 20) - 2,
                       size_t{1} << 20, size_t{1024 * 768 * 2}, size_t{1024 * 768 * 4},
                       kHugePage, kHugePage + 1}) {
    SCOPED_TRACE(bytes);
    uint8_t* p = plat::AllocatePixels(bytes);
    CheckUsable(p, bytes);
    plat::FreePixels(p, bytes);
  }
  plat::FreePixels(nullptr, 100);  // nothing to give back
}

TEST(PixelMemory, HugePageMappingsAreAlignedToOne) {
  for (size_t bytes : {size_t{1}, size_t{1024 * 768 * 4}, kHugePage, 3 * kHugePage - 5}) {
    SCOPED_TRACE(bytes);
    uint8_t* p = plat::MapPixels(bytes);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kHugePage, 0u);
    CheckUsable(p, bytes);
    plat::UnmapPixels(p, bytes);
  }
}

TEST(PixelMemory, FreshPicturesAfterUsedOnesStillReadZero) {
  // A picture given back and taken again never shows the old one's pixels.
  for (size_t bytes : {size_t{4096}, size_t{1024 * 768 * 4}}) {
    SCOPED_TRACE(bytes);
    for (int round = 0; round < 3; ++round) {
      uint8_t* p = plat::AllocatePixels(bytes);
      CheckUsable(p, bytes);
      plat::FreePixels(p, bytes);
    }
  }
}

}  // namespace
