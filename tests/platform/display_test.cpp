// The window picture, present, desktop depth and drawing contexts, on the
// fake backend and on SDL's offscreen driver.
#include "platform/display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <SDL.h>

#include "platform/fake/fake_display.h"
#include "tests/support/scoped_install.h"

namespace plat {
namespace {

// Gives each test a fresh fake display. The window and the environment belong to the process, not
// the fixture, so TearDown closes the one and clears the other.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv(kForce16BitVariable); }
  void TearDown() override {
    CloseWindow();
    unsetenv(kForce16BitVariable);
  }

  // A memory context with a fresh section selected; the caller cleans up.
  struct Section {
    // The previous field keeps what SelectBitmap returned, which must be selected back before the
    // bitmap can be deleted. The bits field points at the section's pixels and is of use only
    // while the bitmap exists.
    Dc* dc = nullptr;
    Bitmap* bitmap = nullptr;
    Bitmap* previous = nullptr;
    void* bits = nullptr;
  };
  static Section MakeSection(int w, int h, int bpp) {
    Section s;
    s.dc = CreateCompatibleDc(nullptr);
    s.bitmap = CreateDibSection(s.dc, w, h, bpp, &s.bits);
    s.previous = SelectBitmap(s.dc, s.bitmap);
    return s;
  }
  static void Free(Section& s) {
    // A selected bitmap cannot be deleted, so the old one goes back in first.
    SelectBitmap(s.dc, s.previous);
    EXPECT_TRUE(DeleteBitmap(s.bitmap));
    EXPECT_TRUE(DeleteDc(s.dc));
  }
  static uint32_t Shown(int x, int y) {
    const PictureView v = WindowPicture();
    // Rows of the window picture follow each other without padding, so width is also the row step.
    // The position is not checked against the picture's size.
    return v.pixels[y * v.width + x];
  }

  fake::FakeDisplay fake_;
  ScopedInstall<DisplayBackend*> display_scope_{&SetDisplay, &fake_};
};

TEST_F(DisplayTest, OpenWindowMakesABlackPictureAndShowsIt) {
  EXPECT_EQ(MainWindow(), nullptr);
  EXPECT_EQ(WindowPicture().pixels, nullptr);
  Window* w = OpenWindow("\x83\x65\x83\x58\x83\x67");  // テスト in Shift_JIS
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(MainWindow(), w);
  EXPECT_TRUE(fake_.open);
  EXPECT_EQ(fake_.caption, "テスト");
  EXPECT_EQ(fake_.width, 1024);
  EXPECT_EQ(fake_.height, 768);
  const PictureView v = WindowPicture();
  ASSERT_EQ(v.width, 1024);
  ASSERT_EQ(v.height, 768);
  EXPECT_EQ(v.pixels[0], 0u);
  EXPECT_EQ(v.pixels[1024 * 768 - 1], 0u);
  // Opening alone presents once, over the full width, before anything is drawn.
  ASSERT_EQ(fake_.presents.size(), 1u);
  EXPECT_EQ(fake_.presents[0].right, 1024);
  CloseWindow();
  EXPECT_FALSE(fake_.open);
  EXPECT_EQ(MainWindow(), nullptr);
}

TEST_F(DisplayTest, RefusedWindowLeavesNone) {
  fake_.refuse_window = true;
  EXPECT_EQ(OpenWindow("x"), nullptr);
  EXPECT_EQ(MainWindow(), nullptr);
  EXPECT_FALSE(ShowWindowFor(10));
}

TEST_F(DisplayTest, DesktopDepthAndTheForcingSetting) {
  fake_.desktop_bits = 24;
  EXPECT_EQ(DesktopBitsPerPixel(), 24);
  setenv(kForce16BitVariable, "1", 1);
  EXPECT_EQ(DesktopBitsPerPixel(), 16);
  // The variable being set is not enough: "0" and an empty value both leave the desktop's own
  // depth in force.
  setenv(kForce16BitVariable, "0", 1);
  EXPECT_EQ(DesktopBitsPerPixel(), 24);
  setenv(kForce16BitVariable, "", 1);
  EXPECT_EQ(DesktopBitsPerPixel(), 24);
}

TEST_F(DisplayTest, SectionsAreTopDownWithRowsPaddedToFourBytes) {
  struct Case {
    int w, h, bpp, stride;
  } cases[] = {{3, 2, 8, 4}, {3, 2, 16, 8}, {3, 2, 24, 12}, {3, 2, 32, 12}, {8, 1, 16, 16}};
  // The stride is the row's bytes rounded up to a multiple of 4. Three pixels take 3 bytes at 8
  // bits, giving 4; 6 at 16 bits, giving 8; and 9 at 24 bits, giving 12. Eight pixels at 16 bits
  // take exactly 16 and gain nothing.
  for (const Case& c : cases) {
    Section s = MakeSection(c.w, c.h, c.bpp);
    ASSERT_NE(s.bitmap, nullptr);
    // A new memory context already holds a bitmap, so the first selection returns something to put
    // back.
    ASSERT_NE(s.previous, nullptr);
    const DcPixels p = PixelsOf(s.dc);
    EXPECT_EQ(p.bits, s.bits);
    EXPECT_EQ(p.width, c.w);
    EXPECT_EQ(p.height, c.h);
    EXPECT_EQ(p.bits_per_pixel, c.bpp);
    EXPECT_EQ(p.stride, c.stride);
    EXPECT_EQ(static_cast<uint8_t*>(s.bits)[c.stride * c.h - 1], 0);  // cleared
    Free(s);
  }
}

TEST_F(DisplayTest, BadSectionsAreRefused) {
  // Starts as a non-null value, so the check below proves that a refusal overwrites it with null.
  void* bits = reinterpret_cast<void*>(1);
  EXPECT_EQ(CreateDibSection(nullptr, 0, 4, 32, &bits), nullptr);
  EXPECT_EQ(bits, nullptr);
  EXPECT_EQ(CreateDibSection(nullptr, 4, -1, 32, &bits), nullptr);
  EXPECT_EQ(CreateDibSection(nullptr, 4, 4, 12, &bits), nullptr);
  // A row takes 65536 bytes, so 4096 rows are exactly 256 MiB and 4097 go past it.
  EXPECT_EQ(CreateDibSection(nullptr, 16384, 4097, 32, &bits), nullptr);  // over 256 MiB
  // Only about 16 KiB, so here the width itself is refused, not the memory.
  EXPECT_EQ(CreateDibSection(nullptr, 16385, 1, 8, &bits), nullptr);
}

TEST_F(DisplayTest, BitmapsBelongToOneContextAtATime) {
  Section s = MakeSection(4, 4, 32);
  Dc* other = CreateCompatibleDc(nullptr);
  // The bitmap is still selected in s.dc, which bars both a second context and deletion.
  EXPECT_EQ(SelectBitmap(other, s.bitmap), nullptr);
  EXPECT_FALSE(DeleteBitmap(s.bitmap));
  EXPECT_EQ(SelectBitmap(nullptr, s.bitmap), nullptr);
  EXPECT_EQ(SelectBitmap(other, nullptr), nullptr);
  // A fresh memory context has no pixels to draw on.
  EXPECT_EQ(PixelsOf(other).bits, nullptr);
  EXPECT_TRUE(DeleteDc(other));
  Free(s);
}

TEST_F(DisplayTest, ScreenContextHasNoPixelsAndClosedWindowsNoContext) {
  Dc* screen = GetDc(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(PixelsOf(screen).bits, nullptr);
  Section s = MakeSection(4, 4, 32);
  EXPECT_TRUE(BitBlt(screen, 0, 0, 4, 4, s.dc, 0, 0));
  ReleaseDc(nullptr, screen);
  Window* w = OpenWindow("x");
  Dc* dc = GetDc(w);
  ASSERT_NE(dc, nullptr);
  // The context outlives its window: it can still be passed to BitBlt and released, but has no
  // pixels left.
  CloseWindow();
  EXPECT_EQ(GetDc(w), nullptr);
  EXPECT_EQ(PixelsOf(dc).bits, nullptr);
  EXPECT_TRUE(BitBlt(dc, 0, 0, 4, 4, s.dc, 0, 0));  // draws nowhere
  ReleaseDc(w, dc);
  Free(s);
}

TEST_F(DisplayTest, BitBltToTheWindowCopiesClipsAndPresents) {
  Window* w = OpenWindow("x");
  fake_.presents.clear();
  Dc* window = GetDc(w);
  Section s = MakeSection(20, 10, 32);
  auto* px = static_cast<uint32_t*>(s.bits);
  // Pixel i carries i in its red byte. 199 still fits in a byte, so all 200 pixels differ and a
  // wrong offset shows up.
  for (int i = 0; i < 200; ++i) px[i] = 0x00010000u * uint32_t(i);
  EXPECT_TRUE(BitBlt(window, 1010, 760, 20, 10, s.dc, 0, 0));
  EXPECT_EQ(Shown(1010, 760), px[0]);
  // From (1010, 760) only 14 columns and 8 rows fit in the window. Its last pixel therefore comes
  // from source column 13, row 7.
  EXPECT_EQ(Shown(1023, 767), px[7 * 20 + 13]);
  ASSERT_EQ(fake_.presents.size(), 1u);
  EXPECT_EQ(fake_.presents[0].left, 1010);
  EXPECT_EQ(fake_.presents[0].top, 760);
  EXPECT_EQ(fake_.presents[0].right, 1024);
  EXPECT_EQ(fake_.presents[0].bottom, 768);
  // Negative destination and source positions cut the copy.
  EXPECT_TRUE(BitBlt(window, -5, -3, 20, 10, s.dc, 0, 0));
  // The five columns and three rows outside the window are skipped in the source too, so the
  // corner shows source column 5, row 3.
  EXPECT_EQ(Shown(0, 0), px[3 * 20 + 5]);
  EXPECT_TRUE(BitBlt(window, 100, 100, 20, 10, s.dc, -2, 0));
  // Source columns -2 and -1 do not exist, so the copy starts two pixels further right and columns
  // 100 and 101 stay untouched.
  EXPECT_EQ(Shown(102, 100), px[0]);
  EXPECT_EQ(Shown(100, 100), 0u);
  // Nothing left after clipping: no present.
  const size_t before = fake_.presents.size();
  EXPECT_TRUE(BitBlt(window, 2000, 0, 20, 10, s.dc, 0, 0));
  // Column 25 lies beyond the source's width of 20.
  EXPECT_TRUE(BitBlt(window, 0, 0, 20, 10, s.dc, 25, 0));
  EXPECT_EQ(fake_.presents.size(), before);
  ReleaseDc(w, window);
  Free(s);
}

TEST_F(DisplayTest, BitBltConvertsRgb555) {
  Window* w = OpenWindow("x");
  Dc* window = GetDc(w);
  Section s = MakeSection(4, 1, 16);
  auto* px = static_cast<uint16_t*>(s.bits);
  // A full channel of 31 must widen to 255, where a plain shift by three would give only 248. In
  // 0x0421 each channel is 1, which becomes 8.
  px[0] = 0x7FFF;
  px[1] = 0x0421;
  px[2] = 0;
  px[3] = 0x7C00;
  EXPECT_TRUE(BitBlt(window, 0, 0, 4, 1, s.dc, 0, 0));
  EXPECT_EQ(Shown(0, 0), 0x00FFFFFFu);
  EXPECT_EQ(Shown(1, 0), 0x00080808u);
  EXPECT_EQ(Shown(2, 0), 0u);
  EXPECT_EQ(Shown(3, 0), 0x00FF0000u);
  // And back: 32-bit into RGB555 keeps the top five bits.
  Section t = MakeSection(4, 1, 32);
  Section u = MakeSection(4, 1, 16);
  static_cast<uint32_t*>(t.bits)[0] = 0x00FF0807;
  EXPECT_TRUE(BitBlt(u.dc, 0, 0, 4, 1, t.dc, 0, 0));
  // Red 0xFF becomes 31, green 0x08 becomes 1 and blue 0x07 drops to 0, so the word is 31 * 1024 +
  // 1 * 32 = 0x7C20.
  EXPECT_EQ(static_cast<uint16_t*>(u.bits)[0], 0x7C20);
  // Depths it cannot convert are refused.
  Section v = MakeSection(4, 1, 24);
  EXPECT_FALSE(BitBlt(v.dc, 0, 0, 4, 1, t.dc, 0, 0));
  EXPECT_FALSE(BitBlt(nullptr, 0, 0, 4, 1, t.dc, 0, 0));
  Free(s);
  Free(t);
  Free(u);
  Free(v);
  ReleaseDc(w, window);
}

TEST_F(DisplayTest, BitBltWithinOneContextHandlesOverlap) {
  Section s = MakeSection(8, 8, 32);
  auto* px = static_cast<uint32_t*>(s.bits);
  for (int i = 0; i < 64; ++i) px[i] = uint32_t(i);
  // The target starts two rows below the source, so a plain top-down copy would overwrite row 2
  // before reading it. The loop expects the original numbers: the pixel at (1, 2) must hold 0, and
  // the one at (1, 4) must hold 16, not a value already moved.
  EXPECT_TRUE(BitBlt(s.dc, 1, 2, 6, 5, s.dc, 0, 0));
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(px[(y + 2) * 8 + x + 1], uint32_t(y * 8 + x));
  }
  Free(s);
}

TEST_F(DisplayTest, NotifyDrawnPresentsOnlyForTheWindow) {
  Window* w = OpenWindow("x");
  fake_.presents.clear();
  Dc* window = GetDc(w);
  // The left edge is cut to 0, while the bottom, already inside the picture, stays at 30.
  NotifyDrawn(window, PixelRect{-10, 5, 20, 30});
  ASSERT_EQ(fake_.presents.size(), 1u);
  EXPECT_EQ(fake_.presents[0].left, 0);
  EXPECT_EQ(fake_.presents[0].bottom, 30);
  Section s = MakeSection(4, 4, 32);
  // Drawing into a memory context changes nothing on the window, so the present count stays at
  // one.
  NotifyDrawn(s.dc, PixelRect{0, 0, 4, 4});
  NotifyDrawn(window, PixelRect{5, 5, 5, 9});  // empty
  EXPECT_EQ(fake_.presents.size(), 1u);
  Free(s);
  ReleaseDc(w, window);
}

// The real backend on SDL's offscreen driver (what CTest sets).
TEST(SdlDisplay, OffscreenWindowPresents) {
  // The final 0 keeps a driver already set in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  Window* w = OpenWindow("offscreen", 1024, 768);
  if (!w) GTEST_SKIP() << "no SDL video driver";
  EXPECT_GT(DesktopBitsPerPixel(), 0);
  Dc* window = GetDc(w);
  Dc* dc = CreateCompatibleDc(window);
  void* bits = nullptr;
  Bitmap* b = CreateDibSection(dc, 64, 64, 32, &bits);
  Bitmap* previous = SelectBitmap(dc, b);
  // Every byte is the same, so the expected pixel is 0x7F7F7F7F: a copy between 32-bit surfaces
  // keeps the top byte as well.
  std::memset(bits, 0x7F, 64 * 64 * 4);
  EXPECT_TRUE(BitBlt(window, 10, 10, 64, 64, dc, 0, 0));
  EXPECT_EQ(WindowPicture().pixels[10 * 1024 + 10], 0x7F7F7F7Fu);
  EXPECT_TRUE(ShowWindowFor(5));
  // The old bitmap goes back before the section is deleted, and both contexts go before the window
  // closes.
  SelectBitmap(dc, previous);
  DeleteBitmap(b);
  DeleteDc(dc);
  ReleaseDc(w, window);
  CloseWindow();
  EXPECT_EQ(MainWindow(), nullptr);
  // Shuts SDL down for the whole process, so it comes after the window is closed.
  SDL_Quit();
}

}  // namespace
}  // namespace plat
