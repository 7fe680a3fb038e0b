// The screens around the game screen on the fake platform: every screen the
// factory makes, recording stand-ins for those they only leave for, small
// pictures whose parts are told apart by colour, short music tracks and an
// optional opening movie.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fake/movie_clip.h"
#include "platform/fake/movie_fake.h"
#include "platform/movie.h"
#include "tests/screens/game_fixture.h"

// The screens these tests only leave for are recording stand-ins, so a test
// sees how it was entered.
inline std::unique_ptr<Screen> MakeEveryTestScreen(int id) {
  for (int i : {int(kScreenFlowChart), int(kScreenCgGallery), int(kScreenConfig),
                int(kScreenSoundMixer)})
    if (i == id) return std::make_unique<StandInScreen>();
  return MakeScreen(id, g_game_parts->context);
}

// Colours of the pictures' parts (red equals blue, as in the game fixture).
constexpr uint32_t kLogoColour = 0x500050;
constexpr uint32_t kWarningColour = 0x600060;
constexpr uint32_t kMenuColour = 0x205020;
constexpr uint32_t kItemColour = 0x307030;
constexpr uint32_t kItemLitColour = 0x40A040;
constexpr uint32_t kCursorColour = 0xE0F0E0;
constexpr uint32_t kMusicColour = 0x183018;
constexpr uint32_t kTileLitColour = 0x50B050;
constexpr uint32_t kTilePlayingColour = 0x60C060;

class ScreensTest : public GameScreenTest {
 protected:
  void SetUp() override {
    GameScreenTest::SetUp();
    // Every dialog's lit buttons, the title menu's cells included.
    WritePicture("p_MsgBox20", 800, 560,
                 {{{0, 0, 400, 200}, kBoxColour},
                  {{400, 0, 800, 200}, 0xFFFFFF},
                  {{360, 200, 632, 272}, kLitColour}});
    WritePicture("plogo", 1024, 768, {{{0, 0, 1024, 768}, kLogoColour}});
    WritePicture("pwarn", 1024, 768, {{{0, 0, 1024, 768}, kWarningColour}});
    // The menu sheet: background, item images, lit images, the emblem and
    // the cursor parts over white masks.
    WritePicture("p_menu", 1024, 1381,
                 {{{0, 0, 1024, 768}, kMenuColour},
                  {{0, 768, 480, 1062}, kItemColour},
                  {{480, 768, 960, 1062}, kItemLitColour},
                  {{0, 1013, 240, 1062}, kItemColour},
                  {{480, 1013, 720, 1062}, kItemLitColour},
                  {{0, 1062, 61, 1117}, kCursorColour},
                  {{61, 1062, 122, 1117}, 0xFFFFFF},
                  {{0, 1172, 61, 1227}, kCursorColour},
                  {{61, 1172, 122, 1227}, 0xFFFFFF},
                  {{0, 1332, 480, 1381}, kItemLitColour}});
    WritePicture("p_music", 1248, 1856,
                 {{{0, 0, 1024, 768}, kMusicColour},
                  {{416, 832, 832, 1856}, kTileLitColour},
                  {{832, 832, 1248, 1856}, kTilePlayingColour}});
    std::filesystem::create_directories(dir_.File("bgm"));
    std::filesystem::create_directories(dir_.File("movie"));
    for (int t : {1, 2, 3, 4, 16, 99}) {
      char name[16];
      std::snprintf(name, sizeof name, "bgm/%02d.wav", t);
      dir_.Write(name, Wav(44100, t));
    }
  }

  // Start-up as the program does it, then the given screen current.
  void StartOn(int screen) {
    Start();
    app_->SetScreen(screen);
  }
  // An input for one frame, then released as the window procedure would.
  void Tap(int code) {
    Input().SetCurrent(code);
    Frame();
    Input().ReleaseKey(static_cast<uintptr_t>(code));
  }
  void ClickAt(int x, int y) {
    PointAt(x, y);
    Frame();  // the move
    Tap(kInputLeftButton);
  }
  // Frames, each after ms of virtual time, until done() or the time is up.
  template <class Done>
  bool FramesUntil(Done done, uint32_t limit_ms, uint32_t step_ms = 10) {
    for (uint32_t t = 0; t <= limit_ms; t += step_ms) {
      if (done()) return true;
      clock_.Advance(step_ms);
      Frame();
    }
    return done();
  }
  int Current() { return app_->CurrentScreen(); }
  GameState& Live() { return parts_->saves->live; }
  int32_t* GlobalFlags() { return Settings().globalFlags; }

  // A 16-bit stereo WAVE of n frames at 44,100 Hz.
  static std::string Wav(uint32_t frames, int seed) {
    std::string w = "RIFF";
    auto u32 = [&w](uint32_t v) { w.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&w](uint16_t v) { w.append(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = frames * 4;
    u32(36 + bytes);
    w += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    w += "data";
    u32(bytes);
    for (uint32_t i = 0; i < frames * 2; ++i) u16(static_cast<uint16_t>((i * 37 + seed) & 0x3FFF));
    return w;
  }

  plat::fake::FakeMovies movies_;
  ScopedInstall<plat::MovieBackend*> movies_scope_{&plat::SetMovieBackend, &movies_};
  ScopedInstall<ScreenFactory> every_screen_scope_{&GameApp::SetScreenFactory,
                                                   &MakeEveryTestScreen};
};
