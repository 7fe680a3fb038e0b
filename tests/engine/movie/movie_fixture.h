// A window on the fake display, sound on the fake mixer, movie graphs that
// wait for their decoder, and clips made once for the whole test program.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/movie/movie_player.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_display.h"
#include "platform/fake/fake_sound.h"
#include "platform/fake/movie_clip.h"
#include "platform/fake/movie_fake.h"
#include "platform/movie.h"
#include "platform/sound.h"
#include "tests/support/scoped_install.h"
#include "tests/support/temp_dir.h"

namespace movie_test {

constexpr uint32_t kRed = 0xE02020;
constexpr uint32_t kGreen = 0x20C020;
constexpr uint32_t kBlue = 0x2020E0;
constexpr uint32_t kYellow = 0xE0E020;
constexpr uint32_t kGrey = 0xA0A0A0;
constexpr uint32_t kGame = 0x123456;  // the game picture under the movies

// Colours survive the trip through YUV 4:2:0 within a few steps.
inline bool Near(uint32_t a, uint32_t b, int tolerance = 16) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int x = int((a >> shift) & 0xFF), y = int((b >> shift) & 0xFF);
    if (std::abs(x - y) > tolerance) return false;
  }
  return (a >> 24) == 0;
}

// One second at 25 frames a second: red, green, blue, yellow, grey, 200 ms
// each; a 440 Hz tone for as long.
inline plat::fake::TestClip FiveColours(bool audio = true) {
  plat::fake::TestClip c;
  c.colours = plat::fake::ColourRun({kRed, kGreen, kBlue, kYellow, kGrey}, 5);
  c.audio = audio;
  return c;
}

class Clips {
 public:
  static Clips& Get() {
    static Clips clips;
    return clips;
  }
  const std::string& five() const { return five_; }
  const std::string& silent() const { return silent_; }
  const std::string& green() const { return green_; }
  const TempDir& dir() const { return dir_; }

 private:
  Clips() {
    Write("five.mpg", FiveColours(), &five_);
    Write("silent.mpg", FiveColours(false), &silent_);
    plat::fake::TestClip g;
    g.colours = plat::fake::ColourRun({kGreen}, 25);
    Write("green.mpg", g, &green_);
  }
  void Write(const std::string& name, const plat::fake::TestClip& clip, std::string* path) {
    *path = dir_.File(name);
    std::string error;
    if (!plat::fake::WriteTestClip(*path, clip, &error)) ADD_FAILURE() << name << ": " << error;
  }
  TempDir dir_;
  std::string five_, silent_, green_;
};

// The fake display, also keeping every pixel that reached the screen.
class ScreenDisplay : public plat::fake::FakeDisplay {
 public:
  void Present(const uint32_t* picture, int width, int height, const plat::PixelRect& r) override {
    FakeDisplay::Present(picture, width, height, r);
    last_picture = picture;
    if (screen.size() != size_t(width) * size_t(height)) screen.assign(size_t(width) * size_t(height), 0);
    for (int y = r.top; y < r.bottom; ++y) {
      const size_t at = size_t(y) * size_t(width);
      std::copy(picture + at + r.left, picture + at + r.right, screen.begin() + ptrdiff_t(at + r.left));
    }
  }
  std::vector<uint32_t> screen;
  const uint32_t* last_picture = nullptr;
};

class MovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = dynamic_cast<plat::fake::FakeClock*>(&plat::Clock());
    ASSERT_NE(clock_, nullptr);
    window_ = plat::OpenWindow("movie", 1024, 768);
    ASSERT_NE(window_, nullptr);
    FillWindow(plat::PixelRect{0, 0, 1024, 768}, kGame);
    player_ = std::make_unique<MoviePlayer>();
  }

  void TearDown() override {
    player_.reset();
    plat::CloseWindow();
  }

  void InitPlayer() { ASSERT_EQ(player_->Init(window_), 0); }

  // Moves the clock on in frame-sized steps, polling like the game loop.
  uint8_t AdvancePolling(uint32_t ms, uint32_t step = 20) {
    uint8_t playing = player_->PollEvents();
    for (uint32_t done = 0; done < ms;) {
      const uint32_t n = std::min(step, ms - done);
      clock_->Advance(n);
      done += n;
      playing = player_->PollEvents();
    }
    return playing;
  }

  // The game draws r of the window picture in one colour and presents it.
  void FillWindow(const plat::PixelRect& r, uint32_t colour) {
    plat::Dc* dc = plat::GetDc(window_);
    const plat::DcPixels p = plat::PixelsOf(dc);
    ASSERT_NE(p.bits, nullptr);
    for (int y = r.top; y < r.bottom; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(p.bits + size_t(y) * size_t(p.stride));
      std::fill(row + r.left, row + r.right, colour);
    }
    plat::NotifyDrawn(dc, r);
    plat::ReleaseDc(window_, dc);
  }

  // What the window shows after the game presents all of it: the game
  // picture with the movies over it.
  std::vector<uint32_t> Screen() {
    plat::Dc* dc = plat::GetDc(window_);
    plat::NotifyDrawn(dc, plat::PixelRect{0, 0, 1024, 768});
    plat::ReleaseDc(window_, dc);
    return display_.screen;
  }
  // The overlay alone, on a copy of the game picture, within clip.
  static std::vector<uint32_t> Composited(const plat::PixelRect& clip) {
    std::vector<uint32_t> picture(size_t(1024) * 768, kGame);
    plat::CompositeMovies(picture.data(), 1024, 768, clip);
    return picture;
  }
  static uint32_t At(const std::vector<uint32_t>& picture, int x, int y) {
    return picture[size_t(y) * 1024 + size_t(x)];
  }
  uint32_t ScreenAt(int x, int y) { return At(Screen(), x, y); }

  plat::fake::FakeClock* clock_ = nullptr;
  ScreenDisplay display_;
  plat::fake::FakeSound sound_;
  plat::fake::FakeMovies movies_;
  ScopedInstall<plat::DisplayBackend*> display_scope_{&plat::SetDisplay, &display_};
  ScopedInstall<plat::SoundBackend*> sound_scope_{&plat::SetSoundBackend, &sound_};
  ScopedInstall<plat::MovieBackend*> movies_scope_{&plat::SetMovieBackend, &movies_};
  plat::Window* window_ = nullptr;
  std::unique_ptr<MoviePlayer> player_;
};

}  // namespace movie_test
