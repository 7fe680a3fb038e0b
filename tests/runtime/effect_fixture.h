// The fake platform under the transition and environment effects: a display
// that records each present with the virtual time and samples of the screen
// picture, a window for the timers, a seeded random stream and a game
// screen whose submenu bar the test can see.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "engine/image/image_codec.h"
#include "platform/clock.h"
#include "platform/disc.h"
#include "platform/display.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_display.h"
#include "platform/fake/fake_message_box.h"
#include "platform/fake/fake_window.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/random.h"
#include "platform/window.h"
#include "runtime/game_app.h"
#include "runtime/screen.h"
#include "runtime/system_data.h"
#include "tests/support/temp_dir.h"

// Calls its hook at every present, after recording it.
class RecordingDisplay : public plat::fake::FakeDisplay {
 public:
  void Present(const uint32_t* picture, int width, int height,
               const plat::PixelRect& r) override {
    FakeDisplay::Present(picture, width, height, r);
    if (hook) hook(r);
  }
  std::function<void(const plat::PixelRect&)> hook;
};

// The game screen: its submenu bar is a solid band over rows 0..39.
class BarScreen : public Screen {
 public:
  static constexpr uint32_t kBarColour = 0x0000FF;  // red, as a COLORREF
  struct Call {
    Canvas* target;
    int hovered, auto_lamp, skip_lamp;
  };
  void Reset() override {}
  int Update() override { return 0; }
  int GetHover() override { return hover; }
  int GetMode() override { return mode; }
  void DrawSubmenu(Canvas* target, int hovered, int, int auto_lamp, int skip_lamp) override {
    calls.push_back({target, hovered, auto_lamp, skip_lamp});
    const Rect bar{0, 0, 1024, 40};
    if (target) target->FillRect(kBarColour, &bar);
  }
  int hover = 3;
  int mode = 0;
  std::vector<Call> calls;
};

inline std::unique_ptr<Screen> MakeBarScreen(int id) {
  if (id == kScreenGame || id == kScreenTitle) return std::make_unique<BarScreen>();
  return nullptr;
}

class EffectFixture : public ::testing::Test {
 protected:
  struct Frame {
    uint32_t time;
    plat::PixelRect rect;
    std::vector<uint32_t> samples;
  };

  void SetUp() override {
    old_clock_ = &plat::Clock();
    plat::SetClock(&clock_);
    plat::SetDisplay(&display_);
    plat::SetWindowBackend(&windows_);
    old_boxes_ = &plat::MessageBoxes();
    plat::SetMessageBoxes(&boxes_);
    windows_.close_when_done = false;
    old_folder_ = plat::ProgramFolder();
    plat::SetProgramFolder(dir_.Path());
    setenv(plat::kDataDiscVariable, (dir_.Path() + "no-disc").c_str(), 1);
    std::filesystem::create_directory(dir_.File("cg"));
    GameApp::SetScreenFactory(&MakeBarScreen);
    plat::Srand(1);
    sampler_ = nullptr;
    advance_per_present_ = 0;
    display_.hook = [this](const plat::PixelRect& r) {
      const bool sample = sampler_ && app_ && app_->ScreenSurface();
      frames_.push_back({plat::TimeMs(), r, sample ? sampler_() : std::vector<uint32_t>{}});
      if (advance_per_present_) clock_.Advance(advance_per_present_);
    };
  }
  void TearDown() override {
    display_.hook = nullptr;
    sampler_ = nullptr;
    app_.reset();
    if (plat::Window* w = plat::LiveWindow()) plat::DestroyMainWindow(w);
    GameApp::SetScreenFactory(nullptr);
    unsetenv(plat::kDataDiscVariable);
    plat::SetProgramFolder(old_folder_);
    plat::SetMessageBoxes(old_boxes_);
    plat::SetWindowBackend(nullptr);
    plat::SetDisplay(nullptr);
    plat::SetClock(old_clock_);
  }

  // The application with its window and display device, in RGB555 or 32-bit.
  void Open(bool rgb555) {
    display_.desktop_bits = rgb555 ? 16 : 32;
    app_ = std::make_unique<GameApp>();
    ASSERT_EQ(app_->Init(nullptr, nullptr, "", 1), 1);
    const char* caption = app_->Caption().Data() ? app_->Caption().Data() : "";
    plat::RegisterWindowClass(caption, [](plat::Window*, uint32_t, uintptr_t, intptr_t) {
      return intptr_t{0};
    });
    window_ = plat::CreateMainWindow(caption, caption, 1024, 768);
    ASSERT_NE(window_, nullptr);
    ASSERT_EQ(app_->InitDisplay(window_, 1024, 768), 1);
    frames_.clear();
  }

  Canvas* ScreenCanvas() const { return app_->ScreenSurface(); }
  BarScreen* Game() const { return static_cast<BarScreen*>(app_->GetScreen(kScreenGame)); }

  // A picture of the screen's format and size in one COLORREF colour.
  Canvas* MakePicture(uint32_t colour, int width = 1024, int height = 768) {
    Canvas* c = app_->Device()->CreateCanvas(kSurfaceMemory);
    EXPECT_EQ(c->Create(width, height), kOk);
    c->FillRect(colour, nullptr);
    return c;
  }
  // A rule picture file in the cg folder, its blue channel from blue(x, y).
  void WriteRule(const std::string& name, int width, int height,
                 const std::function<uint32_t(int, int)>& blue) {
    DisplayDevice32 device;
    Canvas* c = device.CreateCanvas(kSurfaceMemory);
    ASSERT_EQ(c->Create(width, height), kOk);
    auto* px = static_cast<uint32_t*>(c->GetBits());
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) px[y * c->Pitch() + x] = blue(x, y) & 0xFF;
    ImageCodec codec;
    ASSERT_EQ(codec.BmpCodec::SaveFile(dir_.File("cg/" + name + ".bmp").c_str(), c), kOk);
    device.DestroySurface(c);
  }

  // The pixel as stored: 0x00RRGGBB or RGB555.
  static uint32_t Pixel(Surface* s, int x, int y) {
    void* bits = s->GetBits();
    uint32_t v = 0;
    if (s->GetPixelType() == kPixelRgb555) {
      v = static_cast<uint16_t*>(bits)[y * s->Pitch() + x];
    } else {
      v = static_cast<uint32_t*>(bits)[y * s->Pitch() + x] & 0xFFFFFF;
    }
    s->ReleaseBits();
    return v;
  }
  uint32_t ScreenPixel(int x, int y) const { return Pixel(app_->ScreenSurface(), x, y); }
  // Samples the screen picture at the points, at every present.
  void SampleAt(std::vector<std::pair<int, int>> points) {
    sampler_ = [this, points] {
      std::vector<uint32_t> v;
      for (auto [x, y] : points) v.push_back(ScreenPixel(x, y));
      return v;
    };
  }
  // True when every pixel of rows top..bottom-1 (all columns) is value.
  bool RowsAre(int top, int bottom, uint32_t value) const {
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < 1024; ++x)
        if (ScreenPixel(x, y) != value) return false;
    return true;
  }
  bool ScreenEquals(Surface* picture) const {
    Surface* screen = app_->ScreenSurface();
    if (screen->GetPixelType() != picture->GetPixelType()) return false;
    const bool rgb555 = screen->GetPixelType() == kPixelRgb555;
    const auto* a = static_cast<const uint8_t*>(screen->GetBits());
    const auto* b = static_cast<const uint8_t*>(picture->GetBits());
    const size_t bpp = rgb555 ? 2 : 4;
    bool same = true;
    for (int y = 0; y < 768 && same; ++y) {
      const uint8_t* ra = a + size_t(y) * size_t(screen->Pitch()) * bpp;
      const uint8_t* rb = b + size_t(y) * size_t(picture->Pitch()) * bpp;
      for (int x = 0; x < 1024 && same; ++x) {
        uint32_t pa = 0, pb = 0;
        std::memcpy(&pa, ra + x * bpp, bpp);
        std::memcpy(&pb, rb + x * bpp, bpp);
        // The top byte of 32-bit pixels is not part of the colour.
        if (!rgb555) {
          pa &= 0xFFFFFF;
          pb &= 0xFFFFFF;
        }
        same = pa == pb;
      }
    }
    screen->ReleaseBits();
    picture->ReleaseBits();
    return same;
  }

  plat::fake::FakeClock clock_;
  RecordingDisplay display_;
  plat::fake::FakeWindowSystem windows_;
  plat::fake::FakeMessageBoxes boxes_;
  TempDir dir_;
  std::string old_folder_;
  // The test main's fakes, back after each test.
  plat::ClockService* old_clock_ = nullptr;
  plat::MessageBoxService* old_boxes_ = nullptr;
  std::unique_ptr<GameApp> app_;
  plat::Window* window_ = nullptr;
  SystemData system_data_;
  std::vector<Frame> frames_;
  std::function<std::vector<uint32_t>()> sampler_;
  uint32_t advance_per_present_ = 0;
};
