// How a movie's frame lands in the picture on its way to the screen.
#include <algorithm>
#include <vector>

#include "platform/movie_frame.h"
#include "tests/engine/movie/movie_fixture.h"

namespace movie_test {
namespace {

using plat::PixelRect;

// Both counts are taken over the whole 1024 x 768 screen, so a movie one column too wide or a
// single pixel lost at an edge changes a total and fails. Movie pixels are compared with Near
// because decoded colours are not exact; game pixels must be equal.
TEST_F(MovieTest, CompositeDrawsMoviePixelsInsideTheAreaAndKeepsTheGamePictureOutside) {
  InitPlayer();
  ASSERT_EQ(player_->PlayInRect(Clips::Get().five().c_str(), MovieArea{100, 50, 320, 240}, 2), 0);
  const auto screen = Screen();
  int inside = 0, outside = 0;
  for (int y = 0; y < 768; ++y) {
    for (int x = 0; x < 1024; ++x) {
      const uint32_t px = At(screen, x, y);
      // The area is given as left, top, width, height and its far edges are exclusive: 100 + 320 =
      // 420 and 50 + 240 = 290, so the last movie pixel is (419, 289).
      if (x >= 100 && x < 420 && y >= 50 && y < 290) {
        inside += Near(px, kRed);
      } else {
        outside += px == kGame;
      }
    }
  }
  EXPECT_EQ(inside, 320 * 240);
  EXPECT_EQ(outside, 1024 * 768 - 320 * 240);
  // The window picture itself keeps the game's drawing.
  const plat::PictureView window = plat::WindowPicture();
  // Compositing must not write into the window's own buffer. Otherwise the game's drawing under
  // the movie would be lost and could not come back on Stop.
  EXPECT_EQ(std::count(window.pixels, window.pixels + 1024 * 768, kGame), 1024 * 768);
}

// No Screen() call is made here, so what changes on the display comes from the player's own
// presents while it is polled.
TEST_F(MovieTest, NewFramesReachTheScreenWithoutTheGamePresenting) {
  InitPlayer();
  ASSERT_EQ(player_->PlayInRect(Clips::Get().five().c_str(), MovieArea{100, 50, 320, 240}, 2), 0);
  // A reference, not a copy, so the later checks see the display as it is after each poll.
  const auto& screen = display_.screen;
  EXPECT_TRUE(Near(At(screen, 100, 50), kRed));
  EXPECT_TRUE(Near(At(screen, 419, 289), kRed));
  EXPECT_EQ(At(screen, 99, 50), kGame);
  EXPECT_EQ(At(screen, 420, 289), kGame);
  EXPECT_EQ(At(screen, 419, 290), kGame);
  EXPECT_EQ(AdvancePolling(300), 1);
  EXPECT_TRUE(Near(At(screen, 260, 170), kGreen)) << std::hex << At(screen, 260, 170);
  // 300 + 200 = 500 ms into the clip, which is its blue stretch.
  EXPECT_EQ(AdvancePolling(200), 1);
  EXPECT_TRUE(Near(At(screen, 260, 170), kBlue)) << std::hex << At(screen, 260, 170);
  player_->Stop(2);
  // Stop itself has to present the area again. Without that the last blue frame would stay on the
  // display until the game next drew there.
  EXPECT_EQ(At(screen, 260, 170), kGame);
  EXPECT_EQ(At(screen, 100, 50), kGame);
}

TEST_F(MovieTest, GameDrawingUnderAMovieStaysUnderIt) {
  constexpr uint32_t kDrawn = 0xABCDEF;
  InitPlayer();
  ASSERT_EQ(player_->PlayInRect(Clips::Get().five().c_str(), MovieArea{100, 50, 320, 240}, 2), 0);
  // The game presents a rectangle that the movie partly covers.
  FillWindow(PixelRect{0, 0, 300, 200}, kDrawn);
  const auto& screen = display_.screen;
  EXPECT_EQ(At(screen, 50, 50), kDrawn);
  // One row above the movie's top edge at 50 and in the last column of the fill, so the fill shows
  // right up to the movie.
  EXPECT_EQ(At(screen, 299, 49), kDrawn);
  EXPECT_TRUE(Near(At(screen, 150, 100), kRed));
  EXPECT_TRUE(Near(At(screen, 299, 199), kRed));
  EXPECT_TRUE(Near(At(screen, 350, 100), kRed));  // outside the fill
  // Pixels are indexed as y * 1024 + x, here (150, 100). The window holds the fill although the
  // screen shows red at the same place.
  EXPECT_EQ(plat::WindowPicture().pixels[100 * 1024 + 150], kDrawn);
  // Hidden, the movie leaves the game's drawing on the screen.
  player_->Stop(2);
  EXPECT_EQ(At(screen, 150, 100), kDrawn);
  // This point lies in the movie area but right of the fill, which ends at 300, so the old game
  // colour returns instead of the drawn one.
  EXPECT_EQ(At(screen, 350, 100), kGame);
}

// The picture pointers are compared, not the pixels: with no visible movie the display must be
// handed the window's buffer itself, so no copy is made. That holds before Init, after Init
// without a movie, after Stop and after Shutdown.
TEST_F(MovieTest, WithoutAVisibleMovieTheWindowPictureIsShownAsItIs) {
  const uint32_t* window = plat::WindowPicture().pixels;
  Screen();
  EXPECT_EQ(display_.last_picture, window);
  InitPlayer();
  Screen();
  EXPECT_EQ(display_.last_picture, window);
  ASSERT_EQ(player_->PlayInRect(Clips::Get().five().c_str(), MovieArea{100, 50, 320, 240}, 2), 0);
  Screen();
  EXPECT_NE(display_.last_picture, window);  // a copy with the movie drawn in
  player_->Stop(2);
  Screen();
  EXPECT_EQ(display_.last_picture, window);
  player_->Shutdown(1);
  Screen();
  EXPECT_EQ(display_.last_picture, window);
}

TEST_F(MovieTest, CompositeTouchesOnlyThePresentedRectangle) {
  InitPlayer();
  ASSERT_EQ(player_->PlayInRect(Clips::Get().five().c_str(), MovieArea{100, 50, 320, 240}, 2), 0);
  // The presented rectangle covers columns 200 to 209 and rows 100 to 399. Movie pixels may appear
  // only where it overlaps the area, which is rows 100 to 289.
  const auto screen = Composited(PixelRect{200, 100, 210, 400});
  EXPECT_TRUE(Near(At(screen, 200, 100), kRed));
  EXPECT_TRUE(Near(At(screen, 209, 289), kRed));
  EXPECT_EQ(At(screen, 199, 100), kGame);
  EXPECT_EQ(At(screen, 210, 100), kGame);
  EXPECT_EQ(At(screen, 205, 99), kGame);
  EXPECT_EQ(At(screen, 205, 290), kGame);
  // Inside the movie area but outside the presented rectangle, so it must not be drawn.
  EXPECT_EQ(At(screen, 150, 150), kGame);
}

TEST_F(MovieTest, AnAreaReachingOutOfTheWindowIsClipped) {
  InitPlayer();
  // The third area reaches from -5000 to 95000 across the window. In the last one 1000 +
  // 2147483647 does not fit a 32-bit int, so clipping must not compute the right or bottom edge in
  // that type.
  const struct {
    MovieArea area;
    int x, y;  // a pixel of the window inside the area
  } cases[] = {
      {{-100, -80, 200, 160}, 0, 0},
      {{960, 700, 200, 200}, 1023, 767},
      {{-5000, 10, 100000, 20}, 512, 15},
      {{1000, 760, 2147483647, 2147483647}, 1010, 765},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.area.left);
    // Each case has its own player, destroyed at the end of the round, so its movie is gone before
    // the next area is tried.
    MoviePlayer player;
    ASSERT_EQ(player.Init(window_), 0);
    ASSERT_EQ(player.PlayInRect(Clips::Get().green().c_str(), c.area, 0), 0);
    EXPECT_TRUE(Near(ScreenAt(c.x, c.y), kGreen)) << std::hex << ScreenAt(c.x, c.y);
  }
}

TEST_F(MovieTest, EmptyAreaShowsNothing) {
  InitPlayer();
  // A zero width and a negative height both count as empty. Playing still succeeds, but no movie
  // counts as visible and the game picture stays.
  for (MovieArea area : {MovieArea{10, 10, 0, 100}, MovieArea{10, 10, 100, -5}}) {
    ASSERT_EQ(player_->PlayInRect(Clips::Get().green().c_str(), area, 1), 0);
    EXPECT_FALSE(plat::MoviesVisible());
    EXPECT_EQ(ScreenAt(10, 10), kGame);
    EXPECT_EQ(ScreenAt(50, 50), kGame);
  }
}

// ---- The frame drawer on its own -----------------------------------------------

TEST(MovieFrameTest, SameSizeCopiesRowsWithinTheClip) {
  std::vector<uint32_t> picture(8 * 6, 7);
  const uint32_t frame[] = {1, 2, 3, 4, 5, 6};  // 3 x 2
  // The destination is 3 x 2 like the frame, so nothing is scaled. Its left edge at -1 cuts off
  // the first frame column: 2, 3 land in row 4 and 5, 6 in row 5, both from x = 0.
  plat::movie::DrawFrame(picture.data(), 8, 6, PixelRect{0, 0, 8, 6}, PixelRect{-1, 4, 2, 6}, frame, 3, 2);
  const std::vector<uint32_t> want = {
      7, 7, 7, 7, 7, 7, 7, 7,  //
      7, 7, 7, 7, 7, 7, 7, 7,  //
      7, 7, 7, 7, 7, 7, 7, 7,  //
      7, 7, 7, 7, 7, 7, 7, 7,  //
      2, 3, 7, 7, 7, 7, 7, 7,  //
      5, 6, 7, 7, 7, 7, 7, 7,  //
  };
  EXPECT_EQ(picture, want);
}

TEST(MovieFrameTest, OtherSizesScaleToTheNearestPixel) {
  std::vector<uint32_t> picture(4 * 4, 0);
  const uint32_t frame[] = {1, 2, 3, 4};  // 2 x 2 doubled
  plat::movie::DrawFrame(picture.data(), 4, 4, PixelRect{0, 0, 4, 4}, PixelRect{0, 0, 4, 4}, frame, 2, 2);
  // Destination column x takes frame column x * 2 / 4 rounded down, so columns 0 to 3 read 0, 0,
  // 1, 1. Rows work the same way.
  EXPECT_EQ(picture, (std::vector<uint32_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));

  std::vector<uint32_t> small(2 * 1, 0);
  const uint32_t wide[] = {1, 2, 3, 4, 5, 6, 7, 8};  // 4 x 2 halved
  plat::movie::DrawFrame(small.data(), 2, 1, PixelRect{0, 0, 2, 1}, PixelRect{0, 0, 2, 1}, wide, 4, 2);
  // Halving reads columns 0 and 2 of the first row, and the single output row never reaches the
  // second one. Pixels are picked, not averaged.
  EXPECT_EQ(small, (std::vector<uint32_t>{1, 3}));
}

TEST(MovieFrameTest, NothingIsDrawnOutsideThePictureOrForEmptyInput) {
  std::vector<uint32_t> picture(4 * 4, 9);
  const uint32_t frame[] = {1};
  const PixelRect all{0, 0, 4, 4};
  // In order: right of the picture, above it, zero width, edges reversed, and a rectangle without
  // width whose height of 2147483649 overflows a 32-bit int.
  for (PixelRect dest : {PixelRect{4, 0, 8, 4}, PixelRect{0, -4, 4, 0}, PixelRect{2, 2, 2, 3},
                         PixelRect{3, 3, 1, 1}, PixelRect{-2147483647, -2147483647, -2147483647, 2}}) {
    plat::movie::DrawFrame(picture.data(), 4, 4, all, dest, frame, 1, 1);
  }
  plat::movie::DrawFrame(picture.data(), 4, 4, all, all, nullptr, 1, 1);
  // A frame width of zero has to be caught before any scaling divides by it or reads a pixel.
  plat::movie::DrawFrame(picture.data(), 4, 4, all, all, frame, 0, 1);
  plat::movie::DrawFrame(picture.data(), 4, 4, PixelRect{5, 5, 9, 9}, all, frame, 1, 1);
  EXPECT_EQ(picture, std::vector<uint32_t>(16, 9));
}

}  // namespace
}  // namespace movie_test
