// A spoken two-line message laid out, rendered into the text surface and
// typed onto the screen in full colour with the installed gothic face, beside
// one full-screen Blt of 1024 x 768 measured in the same run. Target: the
// message costs at most ten such Blts.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCH=ON
//   ninja -C build/bench message_window_bench && build/bench/bench/message_window_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "platform/encoding.h"
#include "platform/fake/fake_display.h"
#include "platform/fake/fake_message_box.h"
#include "platform/fake/fake_window.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "runtime/anime_overlay.h"
#include "runtime/choice_window.h"
#include "runtime/font_list.h"
#include "runtime/game_app.h"
#include "runtime/input_state.h"
#include "runtime/message_window.h"
#include "runtime/save_slots.h"
#include "runtime/system_data.h"

namespace {

// Both benchmarks share one lazily built rig, in which fake display, window and message-box
// backends sit behind a GameApp and a MessageWindow. The rig installs the backends, starts the
// application, opens the window and stores one message. The message benchmark replays that entry
// onto the screen canvas until nothing is left to type, and the reference benchmark copies a
// prepared picture onto the same canvas. RatioReporter collects both times by benchmark name and
// prints their quotient after the last run.
intptr_t NoWindowProc(plat::Window*, uint32_t, uintptr_t, intptr_t) { return 0; }

struct Rig {
  plat::fake::FakeDisplay display;
  plat::fake::FakeWindowSystem windows;
  plat::fake::FakeMessageBoxes boxes;
  GameApp app;
  FontList fonts;
  SystemData system;
  std::unique_ptr<SaveSlots> saves = std::make_unique<SaveSlots>();
  InputState input{app};
  // Members are built in declaration order, so overlay and choice are not yet constructed here and
  // only their addresses can be used; they in turn receive a finished window.
  MessageWindow window{app, system, *saves, input, overlay, choice, fonts};
  AnimeOverlay overlay{app, window};
  ChoiceWindow choice{app, input, window};
  Canvas* picture = nullptr;

  Rig() {
    plat::SetDisplay(&display);
    plat::SetWindowBackend(&windows);
    plat::SetMessageBoxes(&boxes);
    app.Init(nullptr, nullptr, "", 1);
    plat::RegisterWindowClass(app.Caption().Data(), &NoWindowProc);
    plat::Window* w =
        plat::CreateMainWindow(app.Caption().Data(), app.Caption().Data(), 1024, 768);
    app.InitDisplay(w, 1024, 768);
    window.Init();
    window.SetFont("IPAGothic");
    window.ResetFont();
    picture = app.Device()->CreateCanvas(kSurfaceMemory);
    picture->Create(1024, 768);
    picture->FillRect(0x336699, nullptr);
    const std::string name = plat::ToCp932("晴香");
    const std::string text = plat::ToCp932(
        "「春はあけぼの。やうやう白くなりゆく山ぎは、少しあかりて、紫だちたる雲の細く"
        "たなびきたる。夏は夜。月のころはさらなり、闇もなほ、蛍の多く飛びちがひたる。」");
    window.AddMessage(nullptr, name.c_str(), text.c_str(), nullptr);
  }
  // Runs before the members are destroyed, so window and application release what they hold while
  // the fakes are still installed. The global backend pointers are cleared last, so that they do
  // not outlive the rig.
  ~Rig() {
    window.Release();
    app.ReleaseResources();
    if (plat::Window* w = plat::LiveWindow()) plat::DestroyMainWindow(w);
    plat::SetMessageBoxes(nullptr);
    plat::SetWindowBackend(nullptr);
    plat::SetDisplay(nullptr);
  }
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

void BM_MessageLaidOutRenderedAndTyped(benchmark::State& state) {
  Rig& rig = TheRig();
  Canvas* screen = rig.app.ScreenSurface();
  int characters = 0;
  for (auto _ : state) {
    rig.window.ShowBacklogEntry(0);
    rig.window.SetTextRect(nullptr);
    // Counts calls, starting at one so that the call ending the loop is included: results of 1, 1,
    // 0 give 3.
    characters = 1;
    while (rig.window.DrawText(screen, 0, 0) == 1) ++characters;
    benchmark::ClobberMemory();
  }
  state.counters["characters"] = characters;
}
BENCHMARK(BM_MessageLaidOutRenderedAndTyped)->Unit(benchmark::kMicrosecond);

void BM_FullScreenBlt(benchmark::State& state) {
  Rig& rig = TheRig();
  Canvas* screen = rig.app.ScreenSurface();
  for (auto _ : state) {
    screen->Blt(0, 0, rig.picture, nullptr);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FullScreenBlt)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.iterations > 0) ns_[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // operator[] yields 0 for a benchmark that a filter left out, and the check below then skips
    // the ratio.
    const double ours = ns_["BM_MessageLaidOutRenderedAndTyped"], ref = ns_["BM_FullScreenBlt"];
    if (ours > 0 && ref > 0) {
      std::printf("one message: %.1f full-screen Blts (target: at most 10)\n", ours / ref);
    }
  }

 private:
  // Real time per iteration in the unit the benchmark asked for, microseconds for both here, so
  // the quotient needs no conversion.
  std::map<std::string, double> ns_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
