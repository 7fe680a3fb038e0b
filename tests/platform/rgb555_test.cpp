// RGB555 widening: each channel's top bits fill the low ones.
#include <gtest/gtest.h>

#include "platform/rgb555.h"

namespace {

TEST(Rgb555, WidensEachChannelWithItsTopBits) {
  struct Case {
    uint32_t pixel;
    uint32_t word;
  } cases[] = {
      {0x0000, 0x000000}, {0x7FFF, 0xFFFFFF}, {0x7C00, 0xFF0000}, {0x03E0, 0x00FF00},
      {0x001F, 0x0000FF}, {0x0421, 0x080808}, {0x4210, 0x848484},
      {0x8000, 0x000000},  // the top bit is no colour
      {0x2D4B, 0x5A525A},  // 01011 -> 01011010, 01010 -> 01010010
  };
  for (const Case& c : cases) EXPECT_EQ(plat::Widen555(c.pixel), c.word) << std::hex << c.pixel;
}

}  // namespace
