// The movie service draws every registered video window, the latest raised
// on top, and hands the cursor to them only while any is registered.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/movie.h"
#include "platform/window.h"

namespace {

using plat::PixelRect;

// A window that fills its area with one colour.
class SolidWindow : public plat::MovieVideoWindow {
 public:
  SolidWindow(PixelRect area, uint32_t colour) : area_(area), colour_(colour) {}
  bool Shown() const override { return shown; }
  // Paints the part of the area inside clip, right and bottom edges excluded. The step between
  // rows is width, and the height is ignored, so clip must lie within the picture.
  void Composite(uint32_t* picture, int width, int, const PixelRect& clip) override {
    ++composites;
    if (!shown) return;
    for (int y = std::max(area_.top, clip.top); y < std::min(area_.bottom, clip.bottom); ++y)
      for (int x = std::max(area_.left, clip.left); x < std::min(area_.right, clip.right); ++x)
        picture[y * width + x] = colour_;
  }
  bool HidesCursorAt(int x, int y) const override {
    return shown && x >= area_.left && x < area_.right && y >= area_.top && y < area_.bottom;
  }
  // Only counts the call and does not unregister the window.
  void Close() override { ++closes; }

  bool shown = true;
  int composites = 0;
  int closes = 0;

 private:
  PixelRect area_;
  uint32_t colour_;
};

constexpr int kW = 8, kH = 4;

// Each call starts from a zeroed picture, so a 0 marks a pixel that no window painted.
std::vector<uint32_t> Composed() {
  std::vector<uint32_t> picture(kW * kH, 0);
  plat::CompositeMovies(picture.data(), kW, kH, PixelRect{0, 0, kW, kH});
  return picture;
}

TEST(MovieWindows, TheLatestRaisedIsDrawnOnTop) {
  // a covers columns 0 to 5 and b columns 2 to 7: pixel 0 belongs to a alone, 3 to both and 7 to b
  // alone.
  SolidWindow a({0, 0, 6, 4}, 0xA), b({2, 0, 8, 4}, 0xB);
  plat::RegisterMovieWindow(&a);
  plat::RegisterMovieWindow(&b);
  std::vector<uint32_t> p = Composed();
  EXPECT_EQ(p[0], 0xAu);
  EXPECT_EQ(p[3], 0xBu);  // both cover it; b came later
  plat::RaiseMovieWindow(&a);
  p = Composed();
  EXPECT_EQ(p[3], 0xAu);
  EXPECT_EQ(p[7], 0xBu);
  // The windows are local objects registered by address, so they have to leave the list before the
  // test ends.
  plat::UnregisterMovieWindow(&a);
  plat::UnregisterMovieWindow(&b);
  EXPECT_EQ(Composed(), std::vector<uint32_t>(kW * kH, 0));
}

TEST(MovieWindows, VisibilityAndTheCursorFollowTheShownWindows) {
  EXPECT_EQ(plat::CurrentCursorHider(), nullptr);
  SolidWindow a({0, 0, 4, 4}, 1);
  a.shown = false;
  plat::RegisterMovieWindow(&a);
  // Registration alone provides a cursor hider, even for a hidden window; whether the cursor is
  // hidden at a point depends on shown and the area.
  ASSERT_NE(plat::CurrentCursorHider(), nullptr);
  EXPECT_FALSE(plat::MoviesVisible());
  EXPECT_FALSE(plat::MovieHidesCursorAt(1, 1));
  a.shown = true;
  EXPECT_TRUE(plat::MoviesVisible());
  EXPECT_TRUE(plat::MovieHidesCursorAt(1, 1));
  // Column 5 is outside the area, which ends before column 4.
  EXPECT_FALSE(plat::MovieHidesCursorAt(5, 1));
  plat::UnregisterMovieWindow(&a);
  EXPECT_FALSE(plat::MoviesVisible());
  EXPECT_EQ(plat::CurrentCursorHider(), nullptr);
}

TEST(MovieWindows, ShutdownClosesEveryRegisteredWindow) {
  SolidWindow a({0, 0, 1, 1}, 1), b({0, 0, 1, 1}, 2), gone({0, 0, 1, 1}, 3);
  plat::RegisterMovieWindow(&a);
  plat::RegisterMovieWindow(&gone);
  plat::RegisterMovieWindow(&b);
  // Taken out from between the other two, so the shutdown must skip it and still reach b.
  plat::UnregisterMovieWindow(&gone);
  plat::ShutdownMovies();
  EXPECT_EQ(a.closes, 1);
  EXPECT_EQ(b.closes, 1);
  EXPECT_EQ(gone.closes, 0);
  // Close left the registration to the window's owner, so both are removed here before they go out
  // of scope.
  plat::UnregisterMovieWindow(&a);
  plat::UnregisterMovieWindow(&b);
}

}  // namespace
