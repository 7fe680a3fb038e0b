// Raster operations on a 1024 x 768 picture in both formats, each measured
// beside a reference doing the same work in the same run: memcpy of the same
// bytes for the copies, pixman's composite for the blends. The table at the
// end gives reference time / our time (above 1: we are faster).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"

namespace {

constexpr int kW = 1024;
constexpr int kH = 768;

// One set of pictures per format: destination, source, mask.
struct Pictures {
  std::unique_ptr<DisplayDevice> device;
  Canvas* dst = nullptr;
  Canvas* src = nullptr;
  Canvas* mask = nullptr;
  pixman_image_t* pdst = nullptr;
  pixman_image_t* psrc = nullptr;
  pixman_image_t* pmask = nullptr;
  std::vector<uint8_t> scratch;  // memcpy target of the same size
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
      if (rgb555) {
        uint16_t w = uint16_t(v & 0x7FFF);
        // Sprites: large key-coloured areas around the picture.
        if (sprite && (i % kW < 256 || i % kW >= 768)) w = 0x7C1F;
        std::memcpy(bytes + i * 2, &w, 2);
      } else {
        v &= 0x00FFFFFF;
        if (sprite && (i % kW < 256 || i % kW >= 768)) v = 0x00FF00FF;
        std::memcpy(bytes + i * 4, &v, 4);
      }
    }
    return c;
  };
  p.dst = make(false);
  p.src = make(true);
  p.mask = make(false);
  const pixman_format_code_t format = rgb555 ? PIXMAN_x1r5g5b5 : PIXMAN_x8r8g8b8;
  auto image = [&](Canvas* c) {
    return pixman_image_create_bits(format, kW, kH, static_cast<uint32_t*>(c->GetBits()),
                                    kW * bpp);
  };
  p.pdst = image(p.dst);
  p.psrc = image(p.src);
  p.pmask = image(p.mask);
  pixman_image_set_component_alpha(p.pmask, 1);
  p.bytes = size_t(kW) * kH * bpp;
  p.scratch.resize(p.bytes);
  return p;
}

pixman_image_t* Solid(uint16_t r, uint16_t g, uint16_t b, uint16_t a) {
  pixman_color_t c{r, g, b, a};
  return pixman_image_create_solid_fill(&c);
}

void Composite(pixman_op_t op, pixman_image_t* src, pixman_image_t* mask, pixman_image_t* dst) {
  pixman_image_composite32(op, src, mask, dst, 0, 0, 0, 0, 0, 0, kW, kH);
}

template <class Fn>
void Loop(benchmark::State& state, Fn&& fn) {
  for (auto _ : state) {
    fn();
    benchmark::ClobberMemory();
  }
}

// ---- Ours --------------------------------------------------------------------

void Ours(benchmark::State& state, const char* op, bool rgb) {
  Pictures& p = Get(rgb);
  const std::string name = op;
  if (name == "Blt") {
    Loop(state, [&] { p.dst->Blt(0, 0, p.src, nullptr); });
  } else if (name == "BltKeyed") {
    Loop(state, [&] { p.dst->BltKeyed(0, 0, p.src, nullptr, 0xFF00FF); });
  } else if (name == "FillRect") {
    Loop(state, [&] { p.dst->FillRect(0x336699, nullptr); });
  } else if (name == "BltAlpha") {
    Loop(state, [&] { p.dst->BltAlpha(0, 0, p.src, nullptr, 0x808080); });
  } else if (name == "BltMasked") {
    Loop(state, [&] { p.dst->BltMasked(0, 0, p.src, nullptr, p.mask, 0, 0); });
  } else if (name == "AddColour") {
    Loop(state, [&] { p.dst->AddColour(0x102030, nullptr); });
  } else if (name == "GreyWeighted") {
    Loop(state, [&] { p.dst->GreyWeighted(nullptr); });
  } else if (name == "Mosaic") {
    Loop(state, [&] { p.dst->Mosaic(8, nullptr, 1, 0, 0); });
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.bytes));
}

// ---- References ----------------------------------------------------------------

void Reference(benchmark::State& state, const char* op, bool rgb) {
  Pictures& p = Get(rgb);
  const std::string name = op;
  if (name == "Blt" || name == "BltKeyed" || name == "FillRect" || name == "Mosaic") {
    Loop(state, [&] { std::memcpy(p.scratch.data(), p.src->GetBits(), p.bytes); });
  } else if (name == "BltAlpha") {
    // A cross-fade step: the source over the picture at half opacity.
    pixman_image_t* level = Solid(0x8080, 0x8080, 0x8080, 0x8080);
    Loop(state, [&] { Composite(PIXMAN_OP_OVER, p.psrc, level, p.pdst); });
    pixman_image_unref(level);
  } else if (name == "BltMasked") {
    Loop(state, [&] { Composite(PIXMAN_OP_OVER, p.psrc, p.pmask, p.pdst); });
  } else if (name == "AddColour") {
    pixman_image_t* colour = Solid(0x3030, 0x2020, 0x1010, 0xFFFF);
    Loop(state, [&] { Composite(PIXMAN_OP_ADD, colour, nullptr, p.pdst); });
    pixman_image_unref(colour);
  } else if (name == "GreyWeighted") {
    // One pass over the same pixels: pixman's plain copy.
    Loop(state, [&] { Composite(PIXMAN_OP_SRC, p.psrc, nullptr, p.pdst); });
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.bytes));
}

struct Entry {
  const char* op;
  const char* reference;
  double target;  // minimum ratio, 0 for none
};

const Entry kEntries[] = {
    {"Blt", "memcpy", 0.8},
    {"BltKeyed", "memcpy", 0.8},
    {"FillRect", "memcpy", 0.8},
    {"BltAlpha", "pixman OVER, constant", 1.0},
    {"BltMasked", "pixman OVER, mask", 1.0},
    {"AddColour", "pixman ADD", 1.0},
    {"GreyWeighted", "pixman SRC", 0.0},
    {"Mosaic", "memcpy", 0.0},
};

// Collects real times so the ratios can be printed after the usual output.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With repetitions the median stands for the benchmark.
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        times_[name] = r.GetAdjustedRealTime();
        medians_[name] = true;
      } else if (r.run_type == Run::RT_Iteration && !medians_[name]) {
        times_[name] = r.GetAdjustedRealTime();
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-14s %-8s %-24s %12s %12s %8s %s\n", "operation", "format", "reference",
                "ours", "reference", "ratio", "target");
    bool all_met = true;
    for (const Entry& e : kEntries) {
      for (const char* format : {"xrgb8888", "rgb555"}) {
        const std::string key = std::string(e.op) + "/" + format;
        auto ours = times_.find("ours/" + key);
        auto ref = times_.find("ref/" + key);
        if (ours == times_.end() || ref == times_.end()) continue;
        const double ratio = ref->second / ours->second;
        const bool met = e.target == 0.0 || ratio >= e.target;
        all_met = all_met && met;
        char target[32] = "-";
        if (e.target > 0) std::snprintf(target, sizeof target, ">= %.1f %s", e.target, met ? "ok" : "MISSED");
        std::printf("%-14s %-8s %-24s %12.1f %12.1f %8.2f %s\n", e.op, format, e.reference,
                    ours->second, ref->second, ratio, target);
      }
    }
    std::printf("(times in the unit above; ratio = reference time / our time)\n%s\n",
                all_met ? "all targets met" : "some targets missed");
  }

 private:
  std::map<std::string, double> times_;
  std::map<std::string, bool> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  for (const Entry& e : kEntries) {
    for (bool rgb : {false, true}) {
      const std::string key = std::string(e.op) + "/" + (rgb ? "rgb555" : "xrgb8888");
      benchmark::RegisterBenchmark(("ours/" + key).c_str(), Ours, e.op, rgb)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("ref/" + key).c_str(), Reference, e.op, rgb)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
