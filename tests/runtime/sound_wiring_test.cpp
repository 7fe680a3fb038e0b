// The sound front end inside the running program on the fake platform:
// start-up opens the voice pack, the timer's message refills the music,
// the frame update starts the pending track and closing the window stops
// the music.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/disc.h"
#include "platform/fake/fake_mmtimer.h"
#include "platform/fake/fake_sound.h"
#include "platform/mmtimer.h"
#include "platform/sound.h"
#include "tests/engine/sound/fixtures.h"
#include "tests/runtime/spine_fixture.h"

namespace {

using sound_fixtures::Pack;
using sound_fixtures::Ramp;
using sound_fixtures::Wav16;

class SoundWiringTest : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    plat::SetSoundBackend(&sound_);
    plat::SetMultimediaTimers(&timers_);
    setenv(plat::kDataDiscVariable, (dir_.Path() + "no-disc").c_str(), 1);
    std::filesystem::create_directories(dir_.File("voice"));
    std::filesystem::create_directories(dir_.File("bgm"));
    g_save_slots.live.musicTrack = 0;
  }
  void TearDown() override {
    g_step = nullptr;
    g_app.Sound().Shutdown();
    g_app.BindRecords(nullptr, nullptr);
    unsetenv(plat::kDataDiscVariable);
    plat::SetMultimediaTimers(nullptr);
    plat::SetSoundBackend(nullptr);
    SpineTest::TearDown();
  }
  // Screen 0 runs step every frame with the time since the start.
  void OnLogo(std::function<void(uint32_t)> step) {
    g_step = std::move(step);
    g_start = plat::TimeMs();
    GameApp::SetScreenFactory([](int id) -> std::unique_ptr<Screen> {
      if (id != 0) return nullptr;
      auto s = std::make_unique<TestScreen>(0);
      s->on_update = [](TestScreen&) {
        g_step(plat::TimeMs() - g_start);
        return 0;
      };
      return s;
    });
  }

  plat::fake::FakeSound sound_;
  plat::fake::FakeMultimediaTimers timers_;
  static inline std::function<void(uint32_t)> g_step;
  static inline uint32_t g_start = 0;
};

TEST_F(SoundWiringTest, StartUpOpensTheVoicePackBesideTheProgram) {
  dir_.Write("voice/nx_wave.pck", Pack({{"v.eog", Wav16(Ramp(4410))}}));
  int frames = 0;
  OnLogo([&](uint32_t) {
    if (frames++) return;
    EXPECT_EQ(g_app.Sound().IsInitialised(), 1);
    EXPECT_EQ(std::string(g_app.Sound().PackPath().Data()), dir_.Path() + "voice/nx_wave.pck");
    EXPECT_EQ(g_app.LooseVoices(), 0);
    g_app.PlayVoice("v", 0);
    EXPECT_EQ(g_app.IsVoicePlaying(), 1);
  });
  windows_.Close(30);
  EXPECT_EQ(WinMain(nullptr, nullptr, "0", 1), 0);
  EXPECT_GT(frames, 0);
  // Shut down with the window system.
  EXPECT_EQ(g_app.Sound().IsInitialised(), 0);
  EXPECT_EQ(sound_.LiveDevices(), 0);
}

TEST_F(SoundWiringTest, TimerMessagesFadeTheTrackAndAFrameStartsTheNextOne) {
  dir_.Write("bgm/03.wav", Wav16(Ramp(44100 * 10, 3)));
  dir_.Write("bgm/05.wav", Wav16(Ramp(44100 * 2, 5)));
  bool requested = false;
  uint32_t switched_at = 0;
  OnLogo([&](uint32_t t) {
    if (!requested) {
      requested = true;
      g_app.PlayMusic(3, 1, 1);
      EXPECT_EQ(g_save_slots.live.musicTrack, 3);
      g_app.PlayMusic(5, 1, 1);
      g_start = plat::TimeMs();  // the fade starts now
      return;
    }
    // Every running timer posts its message; the loop dispatches it.
    timers_.FireAll();
    if (!switched_at && g_save_slots.live.musicTrack == 5) switched_at = t;
  });
  windows_.Close(3600);
  EXPECT_EQ(WinMain(nullptr, nullptr, "0", 1), 0);
  EXPECT_GE(switched_at, 3000u);
  EXPECT_LE(switched_at, 3200u);
  // Closing the window forgot the track.
  EXPECT_EQ(g_save_slots.live.musicTrack, 0);
}

}  // namespace
