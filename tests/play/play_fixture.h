// The whole program on the fake platform over the sample game's folder: the
// real screens, scenario program and front ends, driven by a player that
// looks at what the program shows and answers with input, all on the
// virtual clock.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/graphics/canvas.h"
#include "platform/clock.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_mmtimer.h"
#include "platform/fake/fake_sound.h"
#include "platform/fake/movie_fake.h"
#include "platform/mmtimer.h"
#include "platform/movie.h"
#include "platform/sound.h"
#include "program/screen_factory.h"
#include "runtime/input_state.h"
#include "tests/runtime/spine_fixture.h"

namespace fs = std::filesystem;

// The game folder as the data build wrote it: the pictures, sounds and
// movies are linked one by one, the scenario and define file copied, so
// what the program writes (save thumbnails go into cg/) stays in the
// test's own folder.
inline void InstallGameFolder(const fs::path& from, const fs::path& to) {
  for (const char* dir : {"cg", "voice", "bgm", "movie"}) {
    fs::create_directory(to / dir);
    for (const auto& e : fs::directory_iterator(from / dir)) {
      fs::create_symlink(e.path(), to / dir / e.path().filename());
    }
  }
  for (const char* file : {"nx_sce.dat", "nx_define.dat", "nx_define.txt", "flagwindow.wav"}) {
    if (fs::exists(from / file)) fs::copy_file(from / file, to / file);
  }
}

// FNV-1a over the screen picture's rows.
inline uint64_t ScreenChecksum() {
  Canvas* screen = g_app.ScreenSurface();
  if (!screen) return 0;
  const auto* bits = static_cast<const uint8_t*>(screen->GetBits());
  if (!bits) return 0;
  const size_t pixel_bytes = screen->GetPixelType() == kPixel32 ? 4 : 2;
  const size_t row_bytes = size_t(screen->Width()) * pixel_bytes;
  uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < screen->Height(); ++y) {
    const uint8_t* row = bits + size_t(y) * size_t(screen->Pitch()) * pixel_bytes;  // pitch in pixels
    for (size_t x = 0; x < row_bytes; ++x) h = (h ^ row[x]) * 1099511628211ull;
  }
  screen->ReleaseBits();
  return h;
}

// Presenting takes time on a real machine; the loops that draw without
// waiting (the timed wipe) move on the clock only that way.
class TimedDisplay : public plat::fake::FakeDisplay {
 public:
  void Present(const uint32_t* picture, int width, int height, const plat::PixelRect& r) override {
    FakeDisplay::Present(picture, width, height, r);
    if (auto* clock = dynamic_cast<plat::fake::FakeClock*>(&plat::Clock())) clock->Advance(5);
  }
};

class PlayTest : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    clock_ = dynamic_cast<plat::fake::FakeClock*>(&plat::Clock());
    ASSERT_NE(clock_, nullptr);
    // Every run starts at the same moment, so the random stream and every
    // picture on the way are the same.
    clock_->Set(1000000);
    started_ = plat::TimeMs();
    plat::SetDisplay(&timed_display_);
    plat::SetSoundBackend(&sound_);
    plat::SetMultimediaTimers(&timers_);
    plat::SetMovieBackend(&movies_);
    InstallGameFolder(DEMO_GAME_DIR, dir_.Path());
    windows_.on_idle = [this] { Idle(); };
    windows_.close_when_done = false;  // the player closes the window
    GameApp::SetScreenFactory(&MakeScreen);
  }
  void TearDown() override {
    windows_.on_idle = nullptr;
    SpineTest::TearDown();
    plat::SetMovieBackend(nullptr);
    plat::SetMultimediaTimers(nullptr);
    plat::SetSoundBackend(nullptr);
    plat::SetDisplay(&display_);
  }

  int Run() { return WinMain(nullptr, nullptr, "0", 1); }

  // The player: called whenever the program waits for input. It acts at
  // most every step_ms of virtual time; the music's service timer fires
  // as the real one would.
  void Idle() {
    const uint32_t now = plat::TimeMs();
    if (now - last_tick_ >= 10) {
      last_tick_ = now;
      timers_.FireAll();
    }
    if (int32_t(now - next_action_) < 0) return;
    next_action_ = now + step_ms;
    if (now - started_ > limit_ms) {
      gave_up = true;
      windows_.Close();
      return;
    }
    if (player) player();
  }

  // A click at a point: the pointer moves there first, so the screen sees
  // the hover on one frame and the press on a later one.
  void ClickAt(int x, int y, int button = 1) {
    windows_.MouseMove(x, y);
    windows_.ButtonDown(button, x, y, 60);
    windows_.ButtonUp(button, x, y, 60);
    next_action_ = plat::TimeMs() + 300;
  }
  // A click in the middle of hit area id; false when it is not enabled.
  bool ClickArea(int id) {
    const HitArea* a = g_input.Area(id);
    if (!a || a->enabled != 1) return false;
    ClickAt(a->x + a->width / 2, a->y + a->height / 2);
    return true;
  }
  void Press(int vk) {
    windows_.KeyDown(vk);
    windows_.KeyUp(vk, 60);
    next_action_ = plat::TimeMs() + 300;
  }
  // Waits before the next action.
  void Pause(uint32_t ms) { next_action_ = plat::TimeMs() + ms; }

  std::string BoxTexts() const {
    std::string all;
    for (const auto& b : boxes_.boxes) all += b.caption + ": " + b.text + "\n";
    return all;
  }

  plat::fake::FakeClock* clock_ = nullptr;
  TimedDisplay timed_display_;
  plat::fake::FakeSound sound_;
  plat::fake::FakeMultimediaTimers timers_;
  plat::fake::FakeMovies movies_;
  std::function<void()> player;
  uint32_t step_ms = 50;
  uint32_t limit_ms = 60u * 60u * 1000u;  // virtual: an hour of play is a hang
  bool gave_up = false;
  uint32_t started_ = 0;
  uint32_t next_action_ = 0;
  uint32_t last_tick_ = 0;
};
