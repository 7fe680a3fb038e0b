// Shared set-up of the graphics tests: the fake display backend, a device of
// either format and small helpers to make and read canvases.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "platform/display.h"
#include "platform/fake/fake_display.h"
#include "tests/support/scoped_install.h"

// Installs the fake display for the life of a test.
class FakeDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv(plat::kForce16BitVariable); }
  void TearDown() override {
    plat::CloseWindow();
    unsetenv(plat::kForce16BitVariable);
  }

  static DisplayDescriptor Descriptor(int width, int height, int bits, plat::Window* window) {
    DisplayDescriptor d;
    d.size = kDisplayDescriptorSize;
    d.width = width;
    d.height = height;
    d.bits_per_pixel = bits;
    d.window = window;
    return d;
  }

  plat::fake::FakeDisplay display_;
  ScopedInstall<plat::DisplayBackend*> display_scope_{&plat::SetDisplay, &display_};
};

// The two formats, for typed tests.
struct Format16 {
  using Device = DisplayDevice16;
  using Pixel = uint16_t;
  static constexpr int kType = kPixelRgb555;
  static constexpr int kMax = 31;
  static Pixel Pack(int r, int g, int b) { return Pixel(r << 10 | g << 5 | b); }
  static int R(Pixel p) { return (p >> 10) & 31; }
  static int G(Pixel p) { return (p >> 5) & 31; }
  static int B(Pixel p) { return p & 31; }
  // Random pixel with bit 15 clear.
  static Pixel Random(std::mt19937& rng) { return Pixel(rng() & 0x7FFF); }
};

struct Format32 {
  using Device = DisplayDevice32;
  using Pixel = uint32_t;
  static constexpr int kType = kPixel32;
  static constexpr int kMax = 255;
  static Pixel Pack(int r, int g, int b) { return Pixel(r) << 16 | Pixel(g) << 8 | Pixel(b); }
  static int R(Pixel p) { return (p >> 16) & 255; }
  static int G(Pixel p) { return (p >> 8) & 255; }
  static int B(Pixel p) { return p & 255; }
  static Pixel Random(std::mt19937& rng) { return Pixel(rng()) & 0x00FFFFFFu; }
};

// A device of format Fmt with helpers on its canvases.
template <class Fmt>
class CanvasTest : public FakeDisplayTest {
 public:
  using Pixel = typename Fmt::Pixel;

  void SetUp() override {
    FakeDisplayTest::SetUp();
    device_ = std::make_unique<typename Fmt::Device>();
  }
  void TearDown() override {
    device_.reset();
    FakeDisplayTest::TearDown();
  }

  Canvas* Make(int width, int height, int kind = kSurfaceMemory) {
    Canvas* c = device_->CreateCanvas(kind);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(c->Create(width, height), kOk);
    return c;
  }
  // A canvas filled with one pixel value.
  Canvas* Filled(int width, int height, Pixel value, int kind = kSurfaceMemory) {
    Canvas* c = Make(width, height, kind);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) Set(c, x, y, value);
    }
    return c;
  }
  // A canvas whose every pixel is distinct (for copies).
  Canvas* Numbered(int width, int height, int kind = kSurfaceMemory) {
    Canvas* c = Make(width, height, kind);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) Set(c, x, y, Pixel((y * width + x + 1) & 0x7FFF));
    }
    return c;
  }
  Canvas* RandomCanvas(int width, int height, std::mt19937& rng, int kind = kSurfaceMemory) {
    Canvas* c = Make(width, height, kind);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) Set(c, x, y, Fmt::Random(rng));
    }
    return c;
  }

  static Pixel* Bits(Surface* s) { return static_cast<Pixel*>(s->GetBits()); }
  static Pixel Get(Surface* s, int x, int y) { return Bits(s)[int64_t{y} * s->Pitch() + x]; }
  static void Set(Surface* s, int x, int y, Pixel v) { Bits(s)[int64_t{y} * s->Pitch() + x] = v; }

  // The visible pixels, row by row (the pitch padding left out).
  static std::vector<Pixel> Pixels(Surface* s) {
    std::vector<Pixel> out;
    for (int y = 0; y < s->Height(); ++y) {
      for (int x = 0; x < s->Width(); ++x) out.push_back(Get(s, x, y));
    }
    return out;
  }

  std::unique_ptr<DisplayDevice> device_;
};
