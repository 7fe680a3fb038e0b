// Raster operations on a 1024 x 768 picture in both formats, each measured
// beside a reference doing the same work in the same run: memcpy of the same
// bytes for the copies and the filters, memset for the fill, pixman's fast
// paths for the 32-bit blends, and our own 32-bit operation for the RGB555
// blends. Ours and the reference are timed in alternating rounds, so a busy
// spell of a shared machine falls on both; the table gives the median of the
// per-round ratios, reference time / our time (above 1: we are faster).
//
// Without arguments only the table is printed; --benchmark_filter=... (or any
// other Google Benchmark flag) runs the single benchmarks as well;
// GRAPHICS_BENCH_ONLY=Blur keeps only the rows of operations so named.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"

namespace {

constexpr int kW = 1024;
constexpr int kH = 768;

// One set of pictures per format: destination, source (a sprite with key
// areas, and a plain picture without key pixels), mask; pixman views of the
// 32-bit ones.
struct Pictures {
  std::unique_ptr<DisplayDevice> device;
  Canvas* dst = nullptr;
  Canvas* sprite = nullptr;
  Canvas* src = nullptr;
  Canvas* mask = nullptr;
  Canvas* out = nullptr;  // rotation target
  pixman_image_t* pdst = nullptr;
  pixman_image_t* psrc = nullptr;
  pixman_image_t* pmask8 = nullptr;  // a8: one opacity per pixel
  std::vector<uint8_t> alpha8;
  Canvas* scratch = nullptr;  // memcpy target: a picture like ours, on the same kind of memory
  size_t bytes = 0;
};

Pictures& Get(bool rgb555) {
  static Pictures sets[2];
  Pictures& p = sets[rgb555];
  if (p.device) return p;
  if (rgb555) {
    p.device = std::make_unique<DisplayDevice16>();
  } else {
    p.device = std::make_unique<DisplayDevice32>();
  }
  std::mt19937 rng(7);
  const int bpp = rgb555 ? 2 : 4;
  auto make = [&](bool sprite) {
    Canvas* c = p.device->CreateCanvas(kSurfaceMemory);
    c->Create(kW, kH);
    auto* bytes = static_cast<uint8_t*>(c->GetBits());
    for (int i = 0; i < kW * kH; ++i) {
      uint32_t v = rng();
      const bool key_area = sprite && (i % kW < 256 || i % kW >= 768);
      if (rgb555) {
        uint16_t w = uint16_t(v & 0x7FFF);
        if (key_area) w = 0x7C1F;
        if (!key_area && w == 0x7C1F) w = 0x7C1E;
        std::memcpy(bytes + i * 2, &w, 2);
      } else {
        v &= 0x00FFFFFF;
        if (key_area) v = 0x00FF00FF;
        if (!key_area && v == 0x00FF00FF) v = 0x00FF00FE;
        std::memcpy(bytes + i * 4, &v, 4);
      }
    }
    return c;
  };
  p.dst = make(false);
  p.sprite = make(true);
  p.src = make(false);
  p.mask = make(false);
  p.out = make(false);
  p.bytes = size_t(kW) * kH * bpp;
  p.scratch = make(false);
  if (!rgb555) {
    auto image = [&](Canvas* c, pixman_format_code_t format) {
      return pixman_image_create_bits(format, kW, kH, static_cast<uint32_t*>(c->GetBits()),
                                      kW * 4);
    };
    p.pdst = image(p.dst, PIXMAN_x8r8g8b8);
    p.psrc = image(p.src, PIXMAN_a8r8g8b8);
    p.alpha8.resize(size_t(kW) * kH);
    for (auto& a : p.alpha8) a = uint8_t(rng());
    p.pmask8 = pixman_image_create_bits(PIXMAN_a8, kW, kH,
                                        reinterpret_cast<uint32_t*>(p.alpha8.data()), kW);
  }
  return p;
}

pixman_image_t* Solid(uint16_t r, uint16_t g, uint16_t b, uint16_t a) {
  pixman_color_t c{r, g, b, a};
  return pixman_image_create_solid_fill(&c);
}

void Composite(pixman_op_t op, pixman_image_t* src, pixman_image_t* mask, pixman_image_t* dst) {
  pixman_image_composite32(op, src, mask, dst, 0, 0, 0, 0, 0, 0, kW, kH);
}

// ---- The operations ------------------------------------------------------------

using Work = std::function<void()>;

// Our operation by name on the pictures of one format.
Work Ours(const std::string& name, bool rgb) {
  Pictures& p = Get(rgb);
  Canvas* d = p.dst;
  Canvas* s = p.src;
  Canvas* m = p.mask;
  if (name == "Blt") return [=] { (void)d->Blt(0, 0, s, nullptr); };
  if (name == "BltKeyed") return [=] { (void)d->BltKeyed(0, 0, s, nullptr, 0xFF00FF); };
  if (name == "BltKeyed sprite") {
    return [=, &p] { (void)d->BltKeyed(0, 0, p.sprite, nullptr, 0xFF00FF); };
  }
  if (name == "BltPatternRange") return [=] { (void)d->BltPatternRange(0, 0, s, nullptr, 0, 16); };
  if (name == "FillRect") return [=] { (void)d->FillRect(0x336699, nullptr); };
  if (name == "BltAlpha") return [=] { (void)d->BltAlpha(0, 0, s, nullptr, 0x808080); };
  if (name == "BltMasked") return [=] { (void)d->BltMasked(0, 0, s, nullptr, m, 0, 0); };
  if (name == "BltMaskedCrossfade") {
    return [=] { (void)d->BltMaskedCrossfade(0, 0, s, nullptr, m, 0, 0); };
  }
  if (name == "BltMaskedOpacity") {
    return [=] { (void)d->BltMaskedOpacity(0, 0, s, nullptr, m, 0, 0, 0.6f); };
  }
  if (name == "BltAdd") return [=] { (void)d->BltAdd(0, 0, s, nullptr); };
  if (name == "AddColour") return [=] { (void)d->AddColour(0x102030, nullptr); };
  if (name == "SubtractColour") return [=] { (void)d->SubtractColour(0x102030, nullptr); };
  if (name == "MultiplyColour") return [=] { (void)d->MultiplyColour(0xE0C0A0, nullptr); };
  if (name == "ScreenColour") return [=] { (void)d->ScreenColour(0x203040, nullptr); };
  if (name == "BltLayerBlend") return [=] { (void)d->BltLayerBlend(0, 0, s, nullptr); };
  // The in-place filters soon work on flat pictures; their work per pixel
  // does not depend on the values.
  if (name == "GreyAverage") return [=] { (void)d->GreyAverage(nullptr); };
  if (name == "GreyWeighted") return [=] { (void)d->GreyWeighted(nullptr); };
  if (name == "Sepia") return [=] { (void)d->Sepia(nullptr); };
  if (name == "Mosaic") return [=] { (void)d->Mosaic(8, nullptr, 1, 0, 0); };
  if (name == "Blur") return [=] { (void)d->Blur(2, s, nullptr, 1); };
  if (name == "Rotate") return [=, &p] { (void)s->Rotate(p.out, 0.3f, 0); };
  return nullptr;
}

enum class Ref { kMemcpy, kMemset, kPixman, kOurs32 };

// The reference of an operation in one format.
Work Reference(const std::string& name, Ref ref, bool rgb) {
  Pictures& p = Get(rgb);
  switch (ref) {
    case Ref::kMemcpy:
      return [&p] { std::memcpy(p.scratch->GetBits(), p.src->GetBits(), p.bytes); };
    case Ref::kMemset:
      return [&p] { std::memset(p.scratch->GetBits(), 0x5A, p.bytes); };
    case Ref::kOurs32:
      return Ours(name, false);
    case Ref::kPixman:
      break;
  }
  if (name == "BltAlpha") {
    // A cross-fade step: the source over the picture through one constant.
    pixman_image_t* level = Solid(0x8080, 0x8080, 0x8080, 0x8080);
    return [&p, level] { Composite(PIXMAN_OP_OVER, p.psrc, level, p.pdst); };
  }
  if (name == "BltMasked") {
    // Ours blends each channel by its own mask channel; pixman's fast path
    // with an a8 mask does less (one opacity per pixel).
    return [&p] { Composite(PIXMAN_OP_OVER, p.psrc, p.pmask8, p.pdst); };
  }
  if (name == "BltAdd") return [&p] { Composite(PIXMAN_OP_ADD, p.psrc, nullptr, p.pdst); };
  if (name == "AddColour") {
    pixman_image_t* colour = Solid(0x3030, 0x2020, 0x1010, 0xFFFF);
    return [&p, colour] { Composite(PIXMAN_OP_ADD, colour, nullptr, p.pdst); };
  }
  if (name == "BltLayerBlend") {
    return [&p] { Composite(PIXMAN_OP_COLOR_DODGE, p.psrc, nullptr, p.pdst); };
  }
  return nullptr;
}

struct Check {
  Ref ref;
  const char* label;
  double target;  // minimum ratio; 0 for none
};

struct Entry {
  const char* op;
  bool rgb555;
  Check checks[2];
};

constexpr Check kNone{Ref::kMemcpy, nullptr, 0};
constexpr Check kCopy{Ref::kMemcpy, "memcpy", 0.9};
constexpr Check kFill{Ref::kMemset, "memset", 0.9};
constexpr Check kFrame4{Ref::kMemcpy, "memcpy", 0.25};     // at most 4 memcpy
constexpr Check kFrame8{Ref::kMemcpy, "memcpy", 0.125};    // at most 8 memcpy
constexpr Check kPixman{Ref::kPixman, "pixman", 1.5};
constexpr Check kHalf32{Ref::kOurs32, "ours 32-bit", 0.5};  // at most 2x the 32-bit time
constexpr Check kInfo32{Ref::kOurs32, "ours 32-bit", 0};
constexpr Check kInfoCopy{Ref::kMemcpy, "memcpy", 0};

const Entry kEntries[] = {
    {"Blt", false, {kCopy, kNone}},
    {"Blt", true, {kCopy, kNone}},
    {"BltKeyed", false, {kCopy, kNone}},
    {"BltKeyed", true, {kCopy, kNone}},
    {"BltKeyed sprite", false, {kInfoCopy, kNone}},
    {"BltKeyed sprite", true, {kInfoCopy, kNone}},
    {"BltPatternRange", false, {kCopy, kNone}},
    {"BltPatternRange", true, {kCopy, kNone}},
    {"FillRect", false, {kFill, kNone}},
    {"FillRect", true, {kFill, kNone}},
    {"BltAlpha", false, {kPixman, kNone}},
    {"BltAlpha", true, {kHalf32, kNone}},
    {"BltMasked", false, {kPixman, kNone}},
    {"BltMasked", true, {kHalf32, kNone}},
    {"BltAdd", false, {kPixman, kNone}},
    {"BltAdd", true, {kHalf32, kNone}},
    {"AddColour", false, {kPixman, kNone}},
    {"AddColour", true, {kHalf32, kNone}},
    {"SubtractColour", false, {kInfoCopy, kNone}},
    {"SubtractColour", true, {kHalf32, kNone}},
    {"MultiplyColour", false, {kInfoCopy, kNone}},
    {"MultiplyColour", true, {kHalf32, kNone}},
    {"ScreenColour", false, {kInfoCopy, kNone}},
    {"ScreenColour", true, {kHalf32, kNone}},
    {"BltLayerBlend", false, {kPixman, kNone}},
    {"BltMaskedCrossfade", false, {kFrame4, kNone}},
    {"BltMaskedCrossfade", true, {kFrame4, kHalf32}},
    {"BltMaskedOpacity", false, {kFrame4, kNone}},
    {"GreyAverage", false, {kFrame4, kNone}},
    {"GreyAverage", true, {kFrame4, kNone}},
    {"GreyWeighted", false, {kFrame4, kNone}},
    {"GreyWeighted", true, {kFrame4, kNone}},
    {"Sepia", false, {kFrame4, kNone}},
    {"Sepia", true, {kFrame4, kInfo32}},
    {"Mosaic", false, {kFrame4, kNone}},
    {"Mosaic", true, {kFrame4, kNone}},
    {"Rotate", false, {kFrame4, kNone}},
    {"Rotate", true, {kFrame4, kNone}},
    {"Blur", false, {kFrame8, kNone}},
    {"Blur", true, {kFrame8, kNone}},
};

// ---- Alternating rounds ----------------------------------------------------------

using Clock = std::chrono::steady_clock;

double Seconds(const Work& w, int times) {
  const auto t0 = Clock::now();
  for (int i = 0; i < times; ++i) w();
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(Clock::now() - t0).count() / times;
}

// Enough calls for about two milliseconds per round.
int Calls(const Work& w) {
  w();
  const double one = Seconds(w, 1);
  return std::clamp(int(0.002 / std::max(one, 1e-7)), 1, 200);
}

struct Figure {
  double ours = 0, reference = 0, ratio = 0;
};

Figure Measure(const Work& ours, const Work& ref) {
  constexpr int kRounds = 21;
  const int n_ours = Calls(ours), n_ref = Calls(ref);
  std::vector<double> t_ours, t_ref, ratios;
  for (int i = 0; i < kRounds; ++i) {
    const double a = Seconds(ours, n_ours);
    const double b = Seconds(ref, n_ref);
    t_ours.push_back(a);
    t_ref.push_back(b);
    ratios.push_back(b / a);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  return Figure{median(t_ours), median(t_ref), median(ratios)};
}

void PrintTable() {
  std::printf("\n1024x768; times in microseconds, medians of alternating rounds;\n"
              "ratio = reference time / our time, target = the least ratio\n\n");
  std::printf("%-19s %-8s %9s  %-12s %9s %7s %s\n", "operation", "format", "ours", "reference",
              "time", "ratio", "target");
  bool all_met = true;
  // GRAPHICS_BENCH_ONLY=name keeps the rows of the operations whose name
  // holds it, for quick rounds while tuning one operation.
  const char* only = std::getenv("GRAPHICS_BENCH_ONLY");
  for (const Entry& e : kEntries) {
    if (only && !std::strstr(e.op, only)) continue;
    const Work ours = Ours(e.op, e.rgb555);
    bool first = true;
    for (const Check& c : e.checks) {
      if (!c.label) continue;
      const Work ref = Reference(e.op, c.ref, e.rgb555);
      if (!ours || !ref) continue;
      const Figure f = Measure(ours, ref);
      char target[32] = "-";
      if (c.target > 0) {
        const bool met = f.ratio >= c.target;
        all_met = all_met && met;
        std::snprintf(target, sizeof target, ">= %.3g %s", c.target, met ? "ok" : "MISSED");
      }
      char ours_text[16] = "";
      if (first) std::snprintf(ours_text, sizeof ours_text, "%9.1f", f.ours * 1e6);
      std::printf("%-19s %-8s %9s  %-12s %9.1f %7.2f %s\n", first ? e.op : "",
                  first ? (e.rgb555 ? "rgb555" : "xrgb8888") : "", ours_text, c.label,
                  f.reference * 1e6, f.ratio, target);
      first = false;
    }
  }
  std::printf("\n%s\n", all_met ? "all targets met" : "some targets missed");
}

// ---- Single benchmarks (Google Benchmark) ---------------------------------------------

void Run(benchmark::State& state, Work w, size_t bytes) {
  for (auto _ : state) {
    w();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void Register() {
  for (const Entry& e : kEntries) {
    const std::string format = e.rgb555 ? "rgb555" : "xrgb8888";
    const size_t bytes = Get(e.rgb555).bytes;
    benchmark::RegisterBenchmark(("ours/" + std::string(e.op) + "/" + format).c_str(), Run,
                                 Ours(e.op, e.rgb555), bytes)
        ->Unit(benchmark::kMicrosecond);
    for (const Check& c : e.checks) {
      if (!c.label || c.ref == Ref::kOurs32) continue;
      if (Work ref = Reference(e.op, c.ref, e.rgb555)) {
        benchmark::RegisterBenchmark(
            ("ref/" + std::string(e.op) + "/" + format + "/" + c.label).c_str(), Run, ref, bytes)
            ->Unit(benchmark::kMicrosecond);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool single = argc > 1;
  Register();
  benchmark::Initialize(&argc, argv);
  if (single) benchmark::RunSpecifiedBenchmarks();
  PrintTable();
  benchmark::Shutdown();
  return 0;
}
