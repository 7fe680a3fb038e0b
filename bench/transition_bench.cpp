// Transition frames over 1024 x 768 in both formats, each beside the raster
// operations and presents it is made of, called directly, and beside memcpy
// of the frame's bytes, all in the same run. Sleeps go to a virtual clock, so
// an effect costs only its drawing.
//
// Cross-fade frame: one step of effect 23 (the whole effect's time over its
// 32 presents, snapshot and final copy included); reference: Blt of the old
// picture, BltAlphaLevel of the new, present.
// Rule frame: one step of the rule transition in which every pixel blends
// (32-bit) or copies (RGB555); reference: Blt + BltAlphaLevel + present, or
// BltRule + present.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_message_box.h"
#include "platform/fake/fake_window.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "runtime/game_app.h"
#include "runtime/system_data.h"
#include "runtime/transition_effect.h"
#include "runtime/transition_pixels.h"

namespace {

constexpr int kW = 1024;
constexpr int kH = 768;
constexpr int kCrossFadeFrames = 32;  // effect 23: 31 blends and the copy

// Shows nothing: the window picture is still written by every present.
class QuietDisplay : public plat::DisplayBackend {
 public:
  bool OpenWindow(const std::string&, int, int) override { return true; }
  void CloseWindow() override {}
  void Present(const uint32_t*, int, int, const plat::PixelRect&) override {}
  int DesktopBitsPerPixel() override { return bits; }
  bool ShowFor(uint32_t) override { return true; }
  int bits = 32;
};

struct World {
  plat::fake::FakeClock clock;
  QuietDisplay display;
  plat::fake::FakeWindowSystem windows;
  plat::fake::FakeMessageBoxes boxes;
  plat::Window* window = nullptr;
  World() {
    plat::SetClock(&clock);
    plat::SetDisplay(&display);
    plat::SetWindowBackend(&windows);
    plat::SetMessageBoxes(&boxes);
    windows.close_when_done = false;
    plat::RegisterWindowClass("bench", [](plat::Window*, uint32_t, uintptr_t, intptr_t) {
      return intptr_t{0};
    });
    window = plat::CreateMainWindow("bench", "bench", kW, kH);
  }
};
World& TheWorld() {
  static World w;
  return w;
}

// One application per format on the shared window.
struct Setup {
  std::unique_ptr<GameApp> app;
  SystemData system_data;
  std::unique_ptr<TransitionEffect> effect;
  Canvas* old_picture = nullptr;
  Canvas* picture = nullptr;
  Canvas* rule = nullptr;  // all-zero rule, the screen's format
  transition::RuleRuns runs;
  Canvas* work = nullptr;
  Canvas* scratch = nullptr;  // memcpy target: a picture like ours, on the same kind of memory
  size_t bytes = 0;
};

Setup& Get(bool rgb555) {
  static Setup sets[2];
  Setup& s = sets[rgb555];
  if (s.app) return s;
  World& w = TheWorld();
  w.display.bits = rgb555 ? 16 : 32;
  s.app = std::make_unique<GameApp>();
  s.app->Init(nullptr, nullptr, "", 1);
  s.app->InitDisplay(w.window, kW, kH);
  s.effect = std::make_unique<TransitionEffect>(*s.app, s.system_data);
  s.effect->Init();
  DisplayDevice* d = s.app->Device();
  auto make = [&](uint32_t seed) {
    Canvas* c = d->CreateCanvas(kSurfaceMemory);
    c->Create(kW, kH);
    uint32_t x = seed;
    for (int y = 0; y < kH; ++y) {
      for (int i = 0; i < kW; ++i) {
        x = x * 1664525u + 1013904223u;
        if (rgb555) {
          static_cast<uint16_t*>(c->GetBits())[y * c->Pitch() + i] = uint16_t(x >> 17 & 0x7FFF);
        } else {
          static_cast<uint32_t*>(c->GetBits())[y * c->Pitch() + i] = x >> 8;
        }
      }
    }
    return c;
  };
  s.old_picture = make(1);
  s.picture = make(2);
  s.rule = d->CreateCanvas(kSurfaceMemory);
  s.rule->Create(kW, kH);
  s.rule->FillRect(0, nullptr);
  s.scratch = make(3);
  s.bytes = size_t(kW) * kH * (rgb555 ? 2 : 4);
  s.work = d->CreateCanvas(kSurfaceMemory);
  if (!rgb555)
    transition::BuildRuleRuns(static_cast<const uint32_t*>(s.rule->GetBits()), s.rule->Pitch(),
                              &s.runs);
  return s;
}

// One unit of each measured thing.
void MemcpyFrame(Setup& s) {
  std::memcpy(s.scratch->GetBits(), s.picture->GetBits(), s.bytes);
  benchmark::ClobberMemory();
}

void CrossFadeEffect(Setup& s) {
  const Rect full{0, 0, kW, kH};
  s.app->ScreenSurface()->Blt(0, 0, s.old_picture, nullptr);
  s.effect->Start(s.picture, 23, nullptr, &full, nullptr);
}

// The same canvas and device calls as effect 23, made directly.
void CrossFadeRaster(Setup& s) {
  Canvas* screen = s.app->ScreenSurface();
  DisplayDevice* d = s.app->Device();
  const Rect full{0, 0, kW, kH};
  screen->Blt(0, 0, s.old_picture, nullptr);
  s.work->Create(kW, kH);
  s.work->Blt(0, 0, screen, &full);
  for (int i = 1; i < kCrossFadeFrames; ++i) {
    screen->Blt(0, 0, s.work, &full);
    screen->BltAlphaLevel(0, 0, s.picture, &full, 8 * i);
    d->Present(&full);
  }
  screen->Blt(0, 0, s.picture, &full);
  d->Present(&full);
  s.work->Release();
}

// A rule step in which every pixel takes part (the all-zero rule).
void RuleFrame(Setup& s, bool rgb555) {
  Canvas* screen = s.app->ScreenSurface();
  const Rect full{0, 0, kW, kH};
  if (rgb555) {
    auto* out = static_cast<uint16_t*>(screen->GetBits());
    for (int y = 0; y < kH; ++y) {
      transition::CopyWhereRule16(
          transition::Row<uint16_t>(out, screen->Pitch(), y),
          transition::Row<const uint16_t>(s.picture->GetBits(), s.picture->Pitch(), y),
          transition::Row<const uint16_t>(s.rule->GetBits(), s.rule->Pitch(), y), kW, 0);
    }
  } else {
    transition::BlendRuleRuns(static_cast<uint32_t*>(screen->GetBits()), screen->Pitch(),
                              static_cast<const uint32_t*>(s.picture->GetBits()),
                              s.picture->Pitch(),
                              static_cast<const uint32_t*>(s.old_picture->GetBits()),
                              s.old_picture->Pitch(), s.runs.runs + s.runs.offset[0],
                              s.runs.runs + s.runs.offset[1], 128);
  }
  s.app->Device()->Present(&full);
  benchmark::ClobberMemory();
}

// What the same step costs in raster operations.
void RuleRaster(Setup& s, bool rgb555) {
  Canvas* screen = s.app->ScreenSurface();
  const Rect full{0, 0, kW, kH};
  if (rgb555) {
    screen->BltRule(0, 0, s.picture, &full, s.rule, 0, 0, 0);
  } else {
    screen->Blt(0, 0, s.old_picture, &full);
    screen->BltAlphaLevel(0, 0, s.picture, &full, 128);
  }
  s.app->Device()->Present(&full);
  benchmark::ClobberMemory();
}

void BM_Memcpy(benchmark::State& state) {
  Setup& s = Get(state.range(0) != 0);
  for (auto _ : state) MemcpyFrame(s);
}
void BM_CrossFadeEffect(benchmark::State& state) {
  Setup& s = Get(state.range(0) != 0);
  for (auto _ : state) CrossFadeEffect(s);
}
void BM_CrossFadeRaster(benchmark::State& state) {
  Setup& s = Get(state.range(0) != 0);
  for (auto _ : state) CrossFadeRaster(s);
}
void BM_RuleFrame(benchmark::State& state) {
  const bool rgb555 = state.range(0) != 0;
  Setup& s = Get(rgb555);
  for (auto _ : state) RuleFrame(s, rgb555);
}
void BM_RuleRaster(benchmark::State& state) {
  const bool rgb555 = state.range(0) != 0;
  Setup& s = Get(rgb555);
  for (auto _ : state) RuleRaster(s, rgb555);
}

BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrossFadeEffect)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrossFadeRaster)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RuleFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RuleRaster)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Per-frame times taken in turn, so that a slow spell of a loaded machine
// falls on all of them alike; the medians of the per-round ratios.
void PrintPairedRatios() {
  using Clock = std::chrono::steady_clock;
  auto us = [](auto&& f, int repeat) {
    const auto t0 = Clock::now();
    for (int i = 0; i < repeat; ++i) f();
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / repeat;
  };
  constexpr int kRounds = 15;
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("\nper-frame ratios, median of %d interleaved rounds\n", kRounds);
  for (bool rgb555 : {false, true}) {
    Setup& s = Get(rgb555);
    std::vector<double> fade_vs_raster, fade_vs_memcpy, rule_vs_raster, rule_vs_memcpy;
    for (int r = 0; r < kRounds; ++r) {
      const double mem = us([&] { MemcpyFrame(s); }, 20);
      const double fade = us([&] { CrossFadeEffect(s); }, 2) / kCrossFadeFrames;
      const double fade_raster = us([&] { CrossFadeRaster(s); }, 2) / kCrossFadeFrames;
      const double rule = us([&] { RuleFrame(s, rgb555); }, 10);
      const double rule_raster = us([&] { RuleRaster(s, rgb555); }, 10);
      fade_vs_raster.push_back(fade / fade_raster);
      fade_vs_memcpy.push_back(fade / mem);
      rule_vs_raster.push_back(rule / rule_raster);
      rule_vs_memcpy.push_back(rule / mem);
    }
    const char* fmt = rgb555 ? "RGB555" : "32-bit";
    std::printf("%s cross-fade frame: %.3fx its raster operations (target <= 1.1x), %.2fx memcpy%s\n",
                fmt, median(fade_vs_raster), median(fade_vs_memcpy),
                rgb555 ? "" : " (target <= 4x)");
    std::printf("%s rule frame: %.3fx its raster operations (target <= 1.1x), %.2fx memcpy\n", fmt,
                median(rule_vs_raster), median(rule_vs_memcpy));
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  PrintPairedRatios();
  benchmark::Shutdown();
  return 0;
}
