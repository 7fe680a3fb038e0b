// The message window, its overlay and the choice window on the fake platform:
// a recorded display and window, box fonts, a virtual clock, a program folder
// of its own and a recording game screen 6.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "engine/image/image_codec.h"
#include "platform/encoding.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_display.h"
#include "platform/fake/fake_message_box.h"
#include "platform/fake/fake_window.h"
#include "platform/fake/font_box.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "runtime/anime_overlay.h"
#include "runtime/choice_window.h"
#include "runtime/font_list.h"
#include "runtime/game_app.h"
#include "runtime/input_state.h"
#include "runtime/message_window.h"
#include "runtime/save_slots.h"
#include "runtime/scenario_link.h"
#include "runtime/screen.h"
#include "runtime/system_data.h"
#include "tests/support/scoped_install.h"
#include "tests/support/temp_dir.h"

// Screen 6 (and the others the window talks to) record what they are asked.
class RecordingScreen : public Screen {
 public:
  void Reset() override {}
  int Update() override { return 0; }
  // Calls are appended and not overwritten, so a test can check how often and in which order the
  // window asked, not just the last value.
  void SetMode(int mode) override { modes.push_back(mode); }
  void SetTextWait(int ms) override { waits.push_back(ms); }
  void SetSubmenuMode(int mode) override { submenu_modes.push_back(mode); }
  void DrawMessageFrame(int, int, Canvas* target, int) override { frames.push_back(target); }
  // The two unnamed numbers are not recorded; a test that needs them has to add them to Submenu
  // first.
  void DrawSubmenu(Canvas* target, int hovered, int, int auto_lamp, int skip_lamp) override {
    submenus.push_back({target, hovered, auto_lamp, skip_lamp});
  }
  void SetSubmenuAreas() override { ++submenu_areas; }

  // DrawSubmenu fills this by position, so the field order must match its braces. Swapping two of
  // the ints would still compile and mix up the lamps.
  struct Submenu {
    Canvas* target;
    int hovered, auto_lamp, skip_lamp;
  };
  std::vector<int> modes;
  std::vector<int> waits;
  std::vector<int> submenu_modes;
  std::vector<Canvas*> frames;
  std::vector<Submenu> submenus;
  int submenu_areas = 0;
};

// For an id other than the game and config screens the null leaves the place in the application's
// table empty.
inline std::unique_ptr<Screen> MakeRecordingScreen(int id) {
  if (id == kScreenGame || id == kScreenConfig) return std::make_unique<RecordingScreen>();
  return nullptr;
}

// Shift_JIS of a UTF-8 literal.
inline std::string Sj(const char* utf8) { return plat::ToCp932(utf8); }

// The message parts in the order the program builds them.
struct MessageParts {
  explicit MessageParts(GameApp& app) : app(app) {}
  GameApp& app;
  FontList fonts;
  SystemData system;
  std::unique_ptr<SaveSlots> saves = std::make_unique<SaveSlots>();
  InputState input{app};
  // Members are built in the order they are declared, so overlay and choice are handed over here
  // before their constructors have run; the window's constructor must not use them yet. What it
  // may need at once (system, saves, input, fonts) therefore stands above it.
  MessageWindow window{app, system, *saves, input, overlay, choice, fonts};
  AnimeOverlay overlay{app, window};
  ChoiceWindow choice{app, input, window};
};

// "ＭＳ ゴシック", the face the window starts with.
inline const char* kGothic = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e";

class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box_fonts_.families = {{kGothic, plat::kTrueTypeFontType},
                           {"Box Mincho", plat::kTrueTypeFontType}};
    // Kept because the program folder is global: TearDown puts it back, so later tests do not look
    // in this test's folder.
    old_folder_ = plat::ProgramFolder();
    plat::SetProgramFolder(dir_.Path());
  }
  void TearDown() override {
    // A test that never called Start has neither parts nor application, hence the checks. The
    // parts are shut down and deleted before the application, since they hold a reference to it
    // and two of them to its window parts.
    if (parts_) {
      parts_->choice.Close();
      parts_->overlay.Release();
      parts_->window.Release();
    }
    if (app_) app_->ReleaseResources();
    parts_.reset();
    app_.reset();
    if (plat::Window* w = plat::LiveWindow()) plat::DestroyMainWindow(w);
    SetScenarioLink(nullptr);
    plat::SetProgramFolder(old_folder_);
  }

  // The application with its display and the message parts initialised, the
  // game screen current.
  void Start(int desktop_bits = 32) {
    // Has to be set before InitDisplay, which picks the pixel format from it: 16 gives the RGB555
    // device.
    display_.desktop_bits = desktop_bits;
    app_ = std::make_unique<GameApp>();
    ASSERT_EQ(app_->Init(nullptr, nullptr, "", 1), 1);
    app_->OpenGraphicsPack();
    // The window gets a procedure that does nothing, so messages cannot change the input state
    // behind a test's back.
    plat::RegisterWindowClass(app_->Caption().Data(), &NoWindowProc);
    plat::Window* w = plat::CreateMainWindow(app_->Caption().Data(), app_->Caption().Data(),
                                             1024, 768);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(app_->InitDisplay(w, 1024, 768), 1);
    app_->SetScreen(kScreenGame);
    parts_ = std::make_unique<MessageParts>(*app_);
    app_->BindMessageParts(&parts_->window, &parts_->choice, &parts_->overlay);
    parts_->overlay.Init();
    parts_->window.Init();
    // On a 16-bit desktop InitDisplay has already shown its colour warning. Dropping it here lets
    // a test count only its own boxes.
    boxes_.boxes.clear();
    // Starts from an all-zero screen, so a pixel that is not 0 was drawn by the test.
    Target()->FillRect(0, nullptr);
  }

  static intptr_t NoWindowProc(plat::Window*, uint32_t, uintptr_t, intptr_t) { return 0; }

  MessageWindow& Window() { return parts_->window; }
  Canvas* Target() { return app_->ScreenSurface(); }
  // The cast holds because MakeRecordingScreen builds a RecordingScreen for this id. It needs
  // Start to have run, as app_ is null before.
  RecordingScreen* Game() { return static_cast<RecordingScreen*>(app_->GetScreen(kScreenGame)); }

  // The pixel (x, y) of a canvas, 0x00RRGGBB or RGB555.
  static uint32_t PixelAt(Canvas* c, int x, int y) {
    if (c->GetPixelType() == kPixelRgb555) {
      auto* p = static_cast<uint16_t*>(c->GetBits());
      // The pitch counts pixels of the canvas's own type, so the same formula serves both formats;
      // only the pointer type differs.
      return p[int64_t(y) * c->Pitch() + x];
    }
    auto* p = static_cast<uint32_t*>(c->GetBits());
    return p[int64_t(y) * c->Pitch() + x];
  }

  // A picture in cg of w x h in one colour.
  void WritePicture(const std::string& name, int w, int h, uint32_t colour) {
    std::filesystem::create_directories(dir_.File("cg"));
    // A separate 32-bit device, so the colour reaches the file unchanged even when the test itself
    // runs on the RGB555 one.
    DisplayDevice32 device;
    Canvas* c = device.CreateCanvas(kSurfaceMemory);
    ASSERT_EQ(c->Create(w, h), kOk);
    ASSERT_EQ(c->FillRect(colour, nullptr), kOk);
    ImageCodec codec;
    ASSERT_EQ(codec.BmpCodec::SaveFile(dir_.File("cg/" + name + ".bmp").c_str(), c), kOk);
    device.DestroySurface(c);
  }

  // Adds a message and lays out entry 0, the drawing rewound.
  void Show(const std::string& name, const std::string& text, bool with_name) {
    // Without a name a null pointer is passed, not an empty string, so the text is added as a
    // message that has no speaker.
    Window().AddMessage(nullptr, with_name ? name.c_str() : nullptr, text.c_str(), nullptr);
    ASSERT_EQ(Window().ShowBacklogEntry(0), 1);
    Window().SetTextRect(nullptr);
  }

  // The laid-out characters of the current chain.
  std::vector<GlyphRecord> Glyphs() {
    std::vector<GlyphRecord> out;
    // The chain may go on past the text with records that are not ready, so the walk stops at the
    // first of them or at null. The records are copied, but their next pointers still lead into
    // the window's own chain.
    for (GlyphRecord* g = Window().FirstGlyph(); g && g->ready; g = g->next) out.push_back(*g);
    return out;
  }

  // Members are destroyed from the bottom up. The fakes stand above the ScopedInstall members that
  // hold their addresses, so each fake outlives its installation.
  plat::fake::FakeDisplay display_;
  plat::fake::FakeWindowSystem windows_;
  plat::fake::FakeMessageBoxes boxes_;
  plat::fake::FakeClock clock_;
  plat::fake::BoxFonts box_fonts_;
  ScopedInstall<plat::DisplayBackend*> display_scope_{&plat::SetDisplay, &display_};
  ScopedInstall<plat::WindowBackend*> windows_scope_{&plat::SetWindowBackend, &windows_};
  ScopedInstall<plat::MessageBoxService*> boxes_scope_{&plat::SetMessageBoxes, &boxes_};
  ScopedInstall<plat::ClockService*> clock_scope_{&plat::SetClock, &clock_};
  ScopedInstall<plat::FontService*> fonts_scope_{&plat::SetFonts, &box_fonts_};
  ScopedInstall<ScreenFactory> screens_scope_{&GameApp::SetScreenFactory, &MakeRecordingScreen};
  TempDir dir_;
  std::string old_folder_;
  std::unique_ptr<GameApp> app_;
  std::unique_ptr<MessageParts> parts_;
};
