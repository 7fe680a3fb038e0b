// Decoding a 1024 x 768 container into a 32-bit surface, beside libpng
// alone decoding the same PNG into fresh memory; prints the ratio (target:
// at most 1.1 times the library alone), last from interleaved rounds, which
// a loaded machine disturbs least.
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/memory_file.h"
#include "engine/graphics/display_device.h"
#include "engine/graphics/surface.h"
#include "engine/image/image_codec.h"

namespace {

// One generated picture is kept in two forms, as a PNG and as a container cut from that PNG's
// bytes, so both decoders work on the same compressed data. DecodeOurs and DecodeLibpngAlone each
// do one complete load, including getting and releasing the pixel memory. The registered
// benchmarks time them separately and RatioReporter compares the results; PrintPairedRatio then
// times the same two functions in turn.
constexpr int kWidth = 1024;
constexpr int kHeight = 768;

struct Sample {
  std::vector<uint8_t> png;
  std::vector<uint8_t> container;
};

// A picture like a background: smooth gradients with a little grain, so
// that it compresses as photographs do.
const Sample& GetSample() {
  static const Sample sample = [] {
    Sample s;
    DisplayDevice32 device;
    Surface* surface = device.CreateSurface(kSurfaceMemory);
    surface->Create(kWidth, kHeight);
    auto* p = static_cast<uint32_t*>(surface->GetBits());
    uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // The fixed seed and wrapping 32-bit arithmetic give the same picture, and so the same
        // work, on every run.
        seed = seed * 1664525u + 1013904223u;
        const uint32_t grain = (seed >> 28) & 7;
        // The mask keeps the sum inside its channel: at x = 1023 the gradient is 254, and a grain
        // of 7 makes 261, which wraps to 5.
        const uint32_t r = (x * 255 / kWidth + grain) & 0xFF;
        const uint32_t g = (y * 255 / kHeight + grain) & 0xFF;
        const uint32_t b = ((x + y) * 255 / (kWidth + kHeight)) & 0xFF;
        // Pitch() is applied to a uint32_t pointer, so it counts pixels here, not bytes.
        p[y * surface->Pitch() + x] = r << 16 | g << 8 | b;
      }
    }
    ImageCodec codec;
    MemoryFile file;
    if (codec.SavePng(&file, surface) != kOk) std::abort();
    // Tell() after saving marks the end of the written data, which may be less than the buffer
    // holds.
    s.png.assign(file.Data(), file.Data() + file.Tell());
    s.container = {'X', 'I', 'M', 'G'};
    // Bytes 16 to 36 are the IHDR data, its CRC and the next chunk's length; the signature and the
    // IHDR length and type before them are dropped. The next copy skips that chunk's four-byte
    // type and stops 11 bytes before the end, keeping just the first byte of the 12-byte IEND
    // chunk. The container is therefore 27 bytes shorter than the PNG.
    s.container.insert(s.container.end(), s.png.begin() + 16, s.png.begin() + 37);
    s.container.insert(s.container.end(), s.png.begin() + 41, s.png.end() - 11);
    return s;
  }();
  return sample;
}

// One picture load as the game makes it: a fresh codec, the surface created
// at the picture's size and filled.
bool DecodeOurs(MemoryFile* file, Surface* surface) {
  ImageCodec codec;
  if (codec.LoadSurface(surface, file) != kOk) return false;
  benchmark::DoNotOptimize(surface->GetBits());
  // Released within the timed work, as libpng's side frees its pixels within its own.
  surface->Release();
  return true;
}

void BM_XimgIntoSurface32(benchmark::State& state) {
  const Sample& sample = GetSample();
  MemoryFile file;
  file.Allocate(static_cast<uint32_t>(sample.container.size()));
  std::memcpy(file.Data(), sample.container.data(), sample.container.size());
  DisplayDevice32 device;
  Surface* surface = device.CreateSurface(kSurfaceMemory);
  for (auto _ : state) {
    if (!DecodeOurs(&file, surface)) {
      state.SkipWithError("load failed");
      break;
    }
  }
}
BENCHMARK(BM_XimgIntoSurface32)->Unit(benchmark::kMillisecond);

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t n) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  // at never passes size, so the subtraction cannot wrap. With size 100 and at 96, a request for 8
  // bytes fails. png_error does not return; it jumps back to the setjmp in DecodeWithLibpng.
  if (n > r->size - r->at) png_error(png, "truncated");
  std::memcpy(out, r->data + r->at, n);
  r->at += n;
}

// Plain C state only across setjmp.
bool DecodeWithLibpng(png_structp png, png_infop info, png_bytep* rows, uint8_t* pixels) {
  // A libpng error lands here a second time with a nonzero value. Nothing is freed on that path:
  // the caller owns png, info and pixels and releases them on either result.
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  const size_t row_bytes = png_get_rowbytes(png, info);
  // The row size is known only after png_read_info, so the row pointers are set here for each
  // decode.
  for (int y = 0; y < kHeight; ++y) rows[y] = pixels + y * row_bytes;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

bool DecodeLibpngAlone(const Sample& sample, png_bytep* rows) {
  // Four bytes a pixel is enough for any 8-bit PNG format, RGBA included.
  auto* pixels = static_cast<uint8_t*>(std::malloc(size_t{kWidth} * kHeight * 4));
  Reader reader{sample.png.data(), sample.png.size(), 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_read_fn(png, &reader, ReadFromMemory);
  const bool ok = DecodeWithLibpng(png, info, rows, pixels);
  png_destroy_read_struct(&png, &info, nullptr);
  benchmark::DoNotOptimize(pixels);
  std::free(pixels);
  return ok;
}

void BM_LibpngAlone(benchmark::State& state) {
  const Sample& sample = GetSample();
  // Allocated once outside the loop, so the row table adds nothing to libpng's time.
  std::vector<png_bytep> rows(kHeight);
  for (auto _ : state) {
    if (!DecodeLibpngAlone(sample, rows.data())) {
      state.SkipWithError("libpng failed");
      break;
    }
  }
}
BENCHMARK(BM_LibpngAlone)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.iterations > 0 && !r.error_occurred) ns_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto ours = ns_.find("BM_XimgIntoSurface32");
    const auto lib = ns_.find("BM_LibpngAlone");
    if (ours != ns_.end() && lib != ns_.end() && lib->second > 0) {
      const double ratio = ours->second / lib->second;
      std::printf("container into a 32-bit surface: %.2f ms; libpng alone: %.2f ms; ratio %.3fx"
                  " (target <= 1.1x)\n",
                  ours->second, lib->second, ratio);
    }
  }

 private:
  std::map<std::string, double> ns_;
};

// The two decodes taken in turn, so that a slow spell of a loaded machine
// falls on both alike; the median of the per-round ratios.
void PrintPairedRatio() {
  const Sample& sample = GetSample();
  MemoryFile file;
  file.Allocate(static_cast<uint32_t>(sample.container.size()));
  std::memcpy(file.Data(), sample.container.data(), sample.container.size());
  DisplayDevice32 device;
  Surface* surface = device.CreateSurface(kSurfaceMemory);
  std::vector<png_bytep> rows(kHeight);
  using Clock = std::chrono::steady_clock;
  constexpr int kRounds = 21;
  std::vector<double> ratios;
  for (int i = 0; i < kRounds; ++i) {
    const auto t0 = Clock::now();
    if (!DecodeOurs(&file, surface)) std::abort();
    const auto t1 = Clock::now();
    if (!DecodeLibpngAlone(sample, rows.data())) std::abort();
    const auto t2 = Clock::now();
    // Dividing within the round cancels a shared slowdown: 6 ms against 5 ms and 12 ms against 10
    // ms both give 1.2.
    ratios.push_back(std::chrono::duration<double>(t1 - t0).count() /
                     std::chrono::duration<double>(t2 - t1).count());
  }
  // With 21 rounds the median is element 10, with ten ratios on either side.
  std::sort(ratios.begin(), ratios.end());
  std::printf("container into a 32-bit surface, %d interleaved rounds: median ratio %.3fx libpng"
              " alone (target <= 1.1x)\n",
              kRounds, ratios[kRounds / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Runs whatever the benchmark filter selected, so the paired figure is printed even when no
  // registered benchmark ran.
  PrintPairedRatio();
  benchmark::Shutdown();
  return 0;
}
