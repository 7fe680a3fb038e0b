// The whole program over the sample game's folder, on the fake platform's
// window system and display (the virtual clock, so no frame waits): the
// time from start to the first presented frame, and the main thread's CPU
// per frame of the title menu and of the game screen typing a message, each
// beside a full-screen Blt of 1024 x 768 measured in the same run. Target:
// a frame that only types costs at most a few Blts.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCH=ON
//   ninja -C build/bench game_bench && build/bench/bench/game_bench
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_display.h"
#include "platform/fake/fake_message_box.h"
#include "platform/fake/fake_mmtimer.h"
#include "platform/fake/fake_sound.h"
#include "platform/fake/fake_window.h"
#include "platform/fake/movie_fake.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/mmtimer.h"
#include "platform/movie.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "program/app_objects.h"
#include "program/entry.h"
#include "program/screen_factory.h"
#include "runtime/input_state.h"
#include "screens/title_menu_screen.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}


class RecordingDisplay : public plat::fake::FakeDisplay {
 public:
  void Present(const uint32_t* picture, int width, int height, const plat::PixelRect& r) override {
    FakeDisplay::Present(picture, width, height, r);
    if (loop_started && first_present == Clock::time_point{}) first_present = Clock::now();
    ++count;
    presents.clear();  // the bench keeps counts only
  }
  // Start-up draws its black window first; a frame comes from the loop.
  bool loop_started = false;
  Clock::time_point first_present{};
  long count = 0;
};

struct Measure {
  double cpu_ms = 0;
  uint32_t virtual_ms = 0;
  long presents = 0;
  double PerFrame() const { return virtual_ms ? cpu_ms / (virtual_ms / 10.0) : 0; }
};

class Bench {
 public:
  Bench() {
    plat::SetClock(&clock_);
    plat::SetMessageBoxes(&boxes_);
    plat::SetDisplay(&display_);
    plat::SetWindowBackend(&windows_);
    plat::SetSoundBackend(&sound_);
    plat::SetMultimediaTimers(&timers_);
    plat::SetMovieBackend(&movies_);
    GameApp::SetScreenFactory(&MakeScreen);
    windows_.close_when_done = false;
    windows_.on_idle = [this] { Idle(); };
  }

  bool Install(const fs::path& game) {
    char pattern[] = "/tmp/seiran-bench-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    folder_ = pattern;
    // Linked file by file: what the program writes stays in this folder.
    for (const char* dir : {"cg", "voice", "bgm", "movie"}) {
      std::error_code ec;
      fs::create_directory(folder_ / dir, ec);
      for (const auto& e : fs::directory_iterator(game / dir, ec)) {
        fs::create_symlink(e.path(), folder_ / dir / e.path().filename(), ec);
        if (ec) return false;
      }
      if (ec) return false;
    }
    for (const char* file : {"nx_sce.dat", "nx_define.dat", "flagwindow.wav"}) {
      std::error_code ec;
      fs::copy_file(game / file, folder_ / file, ec);
    }
    plat::SetProgramFolder(folder_.string() + "/");
    return fs::exists(folder_ / "nx_sce.dat");
  }

  int Run() {
    start_ = Clock::now();
    started_virtual_ = plat::TimeMs();
    return WinMain(nullptr, nullptr, "0", 1);
  }

  ~Bench() {
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
  }

  // A full-screen Blt on the program's own device and pixel format.
  double MedianBltUs() const { return blt_us_; }
  double StartToFirstFrameMs() const {
    return std::chrono::duration<double, std::milli>(display_.first_present - start_).count();
  }
  Measure title, typing;
  bool completed = false;
  std::string boxes() const {
    std::string all;
    for (const auto& b : boxes_.boxes) all += b.text + "\n";
    return all;
  }

 private:
  enum Stage { kToTitle, kTitle, kToGame, kFirstMessage, kTyping, kEnd };

  void Begin(Measure& m) {
    m.cpu_ms = ThreadCpuMs();
    m.virtual_ms = plat::TimeMs();
    m.presents = display_.count;
  }
  void End(Measure& m) {
    m.cpu_ms = ThreadCpuMs() - m.cpu_ms;
    m.virtual_ms = plat::TimeMs() - m.virtual_ms;
    m.presents = display_.count - m.presents;
  }
  void Click(int x, int y) {
    windows_.MouseMove(x, y);
    windows_.ButtonDown(1, x, y, 60);
    windows_.ButtonUp(1, x, y, 60);
  }
  void Wait(uint32_t ms) { next_ = plat::TimeMs() + ms; }

  void MeasureBlt() {
    DisplayDevice* device = g_app.Device();
    Canvas* a = device->CreateCanvas(kSurfaceMemory);
    Canvas* b = device->CreateCanvas(kSurfaceMemory);
    a->Create(1024, 768);
    b->Create(1024, 768);
    a->FillRect(0x336699, nullptr);
    std::vector<double> us;
    for (int i = 0; i < 201; ++i) {
      const auto t0 = Clock::now();
      b->Blt(0, 0, a, nullptr);
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::nth_element(us.begin(), us.begin() + 100, us.end());
    blt_us_ = us[100];
    (void)device->DestroySurface(a);
    (void)device->DestroySurface(b);
  }

  void Idle() {
    display_.loop_started = true;
    const uint32_t now = plat::TimeMs();
    if (now - last_tick_ >= 10) {
      last_tick_ = now;
      timers_.FireAll();
    }
    if (int32_t(now - next_) < 0) return;
    next_ = now + 20;
    if (now - started_virtual_ > 10u * 60u * 1000u) {  // virtual: stuck
      windows_.Close();
      stage_ = kEnd;
      return;
    }
    const int screen = g_app.CurrentScreen();
    auto* menu = static_cast<TitleMenuScreen*>(g_app.GetScreen(kScreenTitle));
    switch (stage_) {
      case kToTitle:
        if (screen == kScreenLogo && now - started_virtual_ > 3000) Click(512, 384);
        if (screen == kScreenTitle && menu->State() == kTitleMenu) {
          MeasureBlt();
          stage_ = kTitle;
          Wait(1000);  // the menu has settled
        }
        return;
      case kTitle:
        if (!measuring_) {
          Begin(title);
          measuring_ = true;
          Wait(3000);
          return;
        }
        End(title);
        measuring_ = false;
        if (const HitArea* a = g_input.Area(0); a && a->enabled == 1) {
          Click(a->x + a->width / 2, a->y + a->height / 2);  // はじめから
        }
        stage_ = kToGame;
        Wait(500);
        return;
      case kToGame:
        if (screen == kScreenGame) {
          stage_ = kFirstMessage;
          Wait(6000);  // the first message typed out
        }
        return;
      case kFirstMessage:
        // The first message stops for a click in its middle, then types on.
        Click(400, 700);
        stage_ = kTyping;
        Wait(300);
        return;
      case kTyping:
        if (!measuring_) {
          Begin(typing);
          measuring_ = true;
          Wait(500);
          return;
        }
        End(typing);
        measuring_ = false;
        completed = true;
        stage_ = kEnd;
        windows_.Close();
        return;
      case kEnd:
        return;
    }
  }

  plat::fake::FakeClock clock_;
  plat::fake::FakeMessageBoxes boxes_;
  RecordingDisplay display_;
  plat::fake::FakeWindowSystem windows_;
  plat::fake::FakeSound sound_;
  plat::fake::FakeMultimediaTimers timers_;
  plat::fake::FakeMovies movies_;
  fs::path folder_;
  Clock::time_point start_{};
  uint32_t started_virtual_ = 0;
  uint32_t next_ = 0, last_tick_ = 0;
  Stage stage_ = kToTitle;
  bool measuring_ = false;
  double blt_us_ = 0;
};

}  // namespace

int main() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  Bench bench;
  if (!bench.Install(DEMO_GAME_DIR)) {
    std::fprintf(stderr, "game_bench: no sample game in %s\n", DEMO_GAME_DIR);
    return 1;
  }
  const int rc = bench.Run();
  if (rc != 0 || !bench.completed || !bench.boxes().empty()) {
    std::fprintf(stderr, "game_bench: the play did not get through (exit %d)\n%s", rc,
                 bench.boxes().c_str());
    return 1;
  }
  const double blt_ms = bench.MedianBltUs() / 1e3;
  std::printf("full-screen Blt 1024x768: %.3f ms (median of 201)\n", blt_ms);
  std::printf("start to the first presented frame: %.1f ms\n", bench.StartToFirstFrameMs());
  auto line = [&](const char* what, const Measure& m) {
    // Every frame of these screens presents the whole screen: one Blt's
    // worth of copying is the present itself.
    std::printf("%s: %.3f ms CPU per frame = %.2f Blts (%u frames, %ld presents)\n", what,
                m.PerFrame(), m.PerFrame() / blt_ms, m.virtual_ms / 10, m.presents);
  };
  line("title menu", bench.title);
  line("game screen typing a message", bench.typing);
  const bool met = bench.typing.PerFrame() <= 4 * blt_ms;
  std::printf("typing %s its target (at most 4 Blts a frame)\n", met ? "meets" : "misses");
  return met ? 0 : 1;
}
