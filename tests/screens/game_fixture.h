// The game screen on the fake platform: a recorded display and window, box
// fonts, a virtual clock, the fake sound device, the real message and choice
// windows and overlay, a scripted scenario, and recording stand-ins for the
// screens the game screen leaves for.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "engine/image/image_codec.h"
#include "platform/disc.h"
#include "platform/encoding.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_display.h"
#include "platform/fake/fake_message_box.h"
#include "platform/fake/fake_mmtimer.h"
#include "platform/fake/fake_sound.h"
#include "platform/fake/fake_window.h"
#include "platform/fake/font_box.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/mmtimer.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "runtime/anime_overlay.h"
#include "runtime/choice_window.h"
#include "runtime/font_list.h"
#include "runtime/game_app.h"
#include "runtime/input_state.h"
#include "runtime/message_window.h"
#include "runtime/save_slots.h"
#include "runtime/scenario_link.h"
#include "runtime/system_data.h"
#include "screens/game_screen.h"
#include "runtime/env_effect.h"
#include "runtime/transition_effect.h"
#include "screens/screen_factory.h"
#include "tests/support/scoped_install.h"
#include "tests/support/scripted_scenario.h"
#include "tests/support/temp_dir.h"

// A screen the game screen leaves for: records what it is asked.
class StandInScreen : public Screen {
 public:
  void Reset() override { ++resets; }
  int Update() override { return 0; }
  void SetReturnScreen(int id) override { return_screen = id; }
  void SetLoadMode(int mode) override { load_mode = mode; }
  int resets = 0;
  int return_screen = -1;
  int load_mode = -1;
};

// The objects the screens use, in the order the program builds them.
struct GameParts {
  explicit GameParts(GameApp& app) : app(app) {}
  GameApp& app;
  FontList fonts;
  InputState input{app};
  SystemData system;
  TransitionEffect transition{app, system};
  std::unique_ptr<SaveSlots> saves = std::make_unique<SaveSlots>();
  MessageWindow window{app, system, *saves, input, overlay, choice, fonts};
  AnimeOverlay overlay{app, window};
  EnvEffect env{app};
  ChoiceWindow choice{app, input, window};
  ScreenContext context{app, input, transition, system, *saves, window, overlay, env, choice};
  ScriptedScenario scenario{app, window, choice, *saves, input};
};

inline GameParts* g_game_parts = nullptr;
// The screens that get a stand-in besides the game screen.
inline std::vector<int> g_stand_in_ids = {kScreenTitle, kScreenFlowChart, kScreenConfig,
                                          kScreenSoundMixer, kScreenSaveLoad, kScreenMap};

inline std::unique_ptr<Screen> MakeGameTestScreen(int id) {
  if (id == kScreenGame) return MakeScreen(id, g_game_parts->context);
  for (int i : g_stand_in_ids)
    if (i == id) return std::make_unique<StandInScreen>();
  return nullptr;
}

// "ＭＳ ゴシック".
inline const char* kGothicFace = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e";

// Colours of the atlas's parts, so a pixel tells which part was drawn.
// Red equals blue: the same value as a COLORREF and as a pixel.
constexpr uint32_t kBarColour = 0x102010;
constexpr uint32_t kStripColour = 0x203020;
constexpr uint32_t kHoverColour = 0x304030;
constexpr uint32_t kDisabledColour = 0x405040;
constexpr uint32_t kLowerColour = 0x506050;
constexpr uint32_t kLowerHoverColour = 0x607060;
constexpr uint32_t kLampColour = 0x708070;
constexpr uint32_t kBoxColour = 0x30C030;
constexpr uint32_t kLitColour = 0x90E090;

class GameScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box_fonts_.families = {{kGothicFace, plat::kTrueTypeFontType}};
    old_folder_ = plat::ProgramFolder();
    plat::SetProgramFolder(dir_.Path());
    setenv(plat::kDataDiscVariable, (dir_.Path() + "no-disc").c_str(), 1);
    std::filesystem::create_directories(dir_.File("voice"));
    WriteAtlas();
    // The box over its white mask; the lit buttons in a colour of their own.
    WritePicture("p_MsgBox20", 800, 400,
                 {{{0, 0, 400, 200}, kBoxColour},
                  {{400, 0, 800, 200}, 0xFFFFFF},
                  {{464, 200, 568, 272}, kLitColour}});
    for (const char* name : {"p_backlog", "anime_cursor", "p_select"}) {
      WritePicture(name, 1184, 806, {{{0, 0, 1184, 806}, 0x404040}});
    }
  }
  void TearDown() override {
    if (parts_) {
      parts_->choice.Close();
      parts_->overlay.Release();
      parts_->window.Release();
    }
    if (app_) app_->ReleaseResources();
    SetScenarioLink(nullptr);
    g_game_parts = nullptr;
    parts_.reset();
    app_.reset();
    if (plat::Window* w = plat::LiveWindow()) plat::DestroyMainWindow(w);
    LeaveFullScreen();
    unsetenv(plat::kDataDiscVariable);
    plat::SetProgramFolder(old_folder_);
  }

  // Start-up as the program does it, the game screen current and reset.
  void Start() {
    app_ = std::make_unique<GameApp>();
    parts_ = std::make_unique<GameParts>(*app_);
    g_game_parts = parts_.get();
    SetScenarioLink(&parts_->scenario);
    SystemBlock& b = parts_->system.block;
    b.glyphDelayMs = 1;
    b.autoWaitUnits = 30;
    b.masterVolume = 100;
    b.voiceVolume = 100;
    for (uint8_t& v : b.categoryVolume) v = 100;
    ASSERT_EQ(app_->Init(nullptr, nullptr, "", 1), 1);
    RememberDesktopMode();
    plat::RegisterWindowClass(app_->Caption().Data(), &NoWindowProc);
    plat::Window* w = plat::CreateMainWindow(app_->Caption().Data(), app_->Caption().Data(),
                                             1024, 768);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(app_->InitDisplay(w, 1024, 768), 1);
    app_->BindRecords(&parts_->system.block, &parts_->saves->live);
    app_->OpenVoicePack();
    app_->GetScreen(kScreenGame)->LoadSubmenuImage();
    app_->BindMessageParts(&parts_->window, &parts_->choice, &parts_->overlay);
    parts_->overlay.Init();
    parts_->window.Init();
    parts_->transition.Init();
    parts_->input.CreateMask();
    app_->SetScreen(kScreenGame);
    Game().Reset();
    PointAt(5, 600);  // over nothing
    boxes_.boxes.clear();
  }

  static intptr_t NoWindowProc(plat::Window*, uint32_t, uintptr_t, intptr_t) { return 0; }

  GameScreen& Game() { return *static_cast<GameScreen*>(app_->GetScreen(kScreenGame)); }
  StandInScreen* StandIn(int id) { return static_cast<StandInScreen*>(app_->GetScreen(id)); }
  ScriptedScenario& Script() { return parts_->scenario; }
  InputState& Input() { return parts_->input; }
  MessageWindow& Window() { return parts_->window; }
  SystemBlock& Settings() { return parts_->system.block; }
  Canvas* ScreenCanvas() { return app_->ScreenSurface(); }

  // One frame of the main loop.
  void Frame() { app_->FrameUpdate(); }
  // Frames until the game screen reaches the Run phase with nothing to do.
  void Settle() {
    for (int i = 0; i < 3; ++i) Frame();
  }
  // A key or button pressed for one frame, then released.
  void Press(int code) {
    Input().SetCurrent(code);
    Frame();
    Input().ReleaseKey(static_cast<uintptr_t>(code));
  }
  void PointAt(int x, int y) { windows_.cursor = {x, y}; }

  // Characters of the message typed so far.
  int Typed() {
    int n = 0;
    for (GlyphRecord* g = Window().FirstGlyph(); g && g->ready; g = g->next) {
      if (g == Window().DrawingCursor()) return n;
      if (!g->instant) ++n;
    }
    return n;
  }

  static uint32_t PixelAt(Canvas* c, int x, int y) {
    auto* p = static_cast<uint32_t*>(c->GetBits());
    const uint32_t v = p[int64_t(y) * c->Pitch() + x] & 0xFFFFFF;
    c->ReleaseBits();
    return v;
  }

  // Colours equal to within the one step a masked copy loses.
  static bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
      const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
      if (d < -1 || d > 1) return false;
    }
    return true;
  }

  struct Region {
    Rect rect;
    uint32_t colour;
  };
  void WritePicture(const std::string& name, int w, int h, const std::vector<Region>& regions) {
    std::filesystem::create_directories(dir_.File("cg"));
    DisplayDevice32 device;
    Canvas* c = device.CreateCanvas(kSurfaceMemory);
    ASSERT_EQ(c->Create(w, h), kOk);
    ASSERT_EQ(c->FillRect(0, nullptr), kOk);
    for (const Region& r : regions) ASSERT_EQ(c->FillRect(r.colour, &r.rect), kOk);
    ImageCodec codec;
    ASSERT_EQ(codec.BmpCodec::SaveFile(dir_.File("cg/" + name + ".bmp").c_str(), c), kOk);
    device.DestroySurface(c);
  }
  // "p_submenu" with each part in a colour of its own.
  void WriteAtlas() {
    WritePicture("p_submenu", 1024, 318,
                 {{{0, 0, 1024, 40}, kBarColour},
                  {{0, 40, 1024, 192}, kStripColour},
                  {{0, 214, 392, 236}, kHoverColour},
                  {{0, 236, 168, 258}, kDisabledColour},
                  {{0, 258, 168, 278}, kLowerColour},
                  {{0, 278, 168, 298}, kLowerHoverColour},
                  {{0, 298, 80, 318}, kLampColour}});
  }

  plat::fake::FakeDisplay display_;
  plat::fake::FakeWindowSystem windows_;
  plat::fake::FakeMessageBoxes boxes_;
  plat::fake::FakeClock clock_;
  plat::fake::BoxFonts box_fonts_;
  plat::fake::FakeSound sound_;
  plat::fake::FakeMultimediaTimers timers_;
  ScopedInstall<plat::DisplayBackend*> display_scope_{&plat::SetDisplay, &display_};
  ScopedInstall<plat::WindowBackend*> windows_scope_{&plat::SetWindowBackend, &windows_};
  ScopedInstall<plat::MessageBoxService*> boxes_scope_{&plat::SetMessageBoxes, &boxes_};
  ScopedInstall<plat::ClockService*> clock_scope_{&plat::SetClock, &clock_};
  ScopedInstall<plat::FontService*> fonts_scope_{&plat::SetFonts, &box_fonts_};
  ScopedInstall<plat::SoundBackend*> sound_scope_{&plat::SetSoundBackend, &sound_};
  ScopedInstall<plat::MultimediaTimerService*> timers_scope_{&plat::SetMultimediaTimers,
                                                             &timers_};
  ScopedInstall<ScreenFactory> screens_scope_{&GameApp::SetScreenFactory, &MakeGameTestScreen};
  TempDir dir_;
  std::string old_folder_;
  std::unique_ptr<GameApp> app_;
  std::unique_ptr<GameParts> parts_;
};
