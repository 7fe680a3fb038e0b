// The scene commands' fixture: a compiled scenario on the fake display and
// window system, a host that records transitions and environment effects,
// and screens that share one mode the tests set.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/canvas.h"
#include "platform/fake/fake_display.h"
#include "platform/fake/fake_window.h"
#include "platform/window.h"
#include "runtime/effect_params.h"
#include "runtime/screen.h"
#include "runtime/system_data.h"
#include "tests/engine/image/image_fixtures.h"
#include "tests/script/compile_fixture.h"
#include "tests/support/scoped_install.h"

class SceneHost : public VmHost {
 public:
  void StartTransition(Surface*, int effect, const EffectParams* p, const Rect*,
                       const Rect*) override {
    effects.push_back(effect);
    params.push_back(p ? *p : EffectParams{});
  }
  void StopEnvEffectNoCreate() override { calls.push_back("env run out"); }
  void LoadEnvAlpha(const char* name) override { calls.push_back(std::string("alpha ") + name); }
  std::vector<EffectParams> params;
  void StartEnvEffect(int type) override { calls.push_back("env " + std::to_string(type)); }
  void StopEnvEffect() override { calls.push_back("env stop"); }
  void StartEnvEffectWhenShown(int type) override {
    calls.push_back("env " + std::to_string(type) + " when shown");
  }
  void SetColorIndex(int n) override { colour_sets.push_back(n); }
  void SetFontSize(int size) override { calls.push_back("size " + std::to_string(size)); }
  void SetFaceName(const char* name) override { calls.push_back(std::string("face ") + name); }
  void AddFaceName(const char* name) override { calls.push_back(std::string("add ") + name); }
  void SetMepachiTime(int32_t a, int32_t b, int32_t c) override {
    calls.push_back("blink " + std::to_string(a) + " " + std::to_string(b) + " " +
                    std::to_string(c));
  }
  void OnFlagChanged(uint8_t tag, int n) override { changed.push_back(tag << 16 | n); }
  std::vector<int> effects;
  std::vector<int> changed;
  std::vector<int> colour_sets;
  std::vector<std::string> calls;
};

// Every screen shares one mode, which the tests set; the modes the machine
// asks for are recorded.
inline int g_mode = 1;
inline std::vector<int> g_modes_set;
class ModeScreen : public Screen {
 public:
  void Reset() override {}
  int Update() override { return 0; }
  int GetMode() override { return g_mode; }
  void SetMode(int mode) override { g_modes_set.push_back(mode); }
};
inline std::unique_ptr<Screen> MakeModeScreen(int) { return std::make_unique<ModeScreen>(); }

inline uint32_t Pixel(Canvas* c, int x, int y) {
  const auto* bits = static_cast<const uint32_t*>(c->GetBits());
  const uint32_t v = bits[y * c->Width() + x] & 0xFFFFFF;
  c->ReleaseBits();
  return v;
}

class Scene : public WindowedCompileTest {
 protected:
  void SetUp() override {
    g_mode = 1;
    g_modes_set.clear();
    WindowedCompileTest::SetUp();
    program_.emplace(*app_, define_, system_, *saves_, input_, scene_host_);
    program_->SetOutputFolder("");
    saves_->ClearLive();
    // A white background, characters whose colour gives their column, and
    // a grey one.
    Picture("bg", 1024, 576, 0xFFFFFF);
    Picture("c400", 400, 300, 0);
    Picture("c800", 800, 200, 0);
    Picture("grey", 200, 100, 0x808080);
  }
  // A picture in the cg folder: its colour in its left half (colour 0:
  // grey level column + 1) and a solid mask in its right half.
  void Picture(const std::string& name, int w, int h, uint32_t colour) {
    const fixtures::Bytes bmp = fixtures::MakeBmp(w, h, 24, [=](int x, int) -> uint32_t {
      if (x >= w / 2) return 0xFFFFFF;
      return colour ? colour : static_cast<uint32_t>(x + 1) * 0x010101;
    });
    dir_.Write("cg/" + name + ".bmp", std::string(bmp.begin(), bmp.end()));
  }
  void LoadSource(const std::string& source) {
    dir_.Write("nx_sce.txt", Sjis(source));
    ASSERT_EQ(program_->Load("nx_sce", 3), 1) << LogText();
    program_->Seek(12);
  }
  // Compiles and plays the source to its end.
  void Play(const std::string& source) {
    LoadSource(source);
    for (int i = 0; i < 1000 && program_->Step(kVmRun) != kStepEnd; ++i) {
    }
  }
  Canvas* Screen() { return program_->ScreenSurface(); }
  GameState& Live() { return saves_->live; }

  SceneHost scene_host_;
  ScopedInstall<ScreenFactory> screens_scope_{&GameApp::SetScreenFactory, &MakeModeScreen};
};
