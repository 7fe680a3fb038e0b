// The sound commands on the fake sound device with the real sound manager:
// the frequency a sound effect plays at, the length of a music fade, the
// handles of the ambient channels, and the music going on through a fill's
// fade.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/sound/sound_manager.h"
#include "platform/clock.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_mmtimer.h"
#include "platform/fake/fake_sound.h"
#include "platform/mmtimer.h"
#include "platform/sound.h"
#include "runtime/sound_front.h"
#include "tests/engine/sound/fixtures.h"
#include "tests/script/scene_fixture.h"

namespace {

using sound_fixtures::Ramp;
using sound_fixtures::Wav16;

// Puts a fake sound device and fake timers under the scene fixture, so that script commands drive
// the real sound manager. A test writes its wave files, calls Open, loads a source and steps
// through it. It then asks the manager about a handle, whose group selects the buffer to look at.
// Time is read from the fake clock, so fades are measured without real waiting.
class SoundCommands : public Scene {
 protected:
  void SetUp() override {
    Scene::SetUp();
    std::filesystem::create_directories(dir_.File("voice"));
    std::filesystem::create_directories(dir_.File("bgm"));
    SystemBlock& b = system_.block;
    b.masterVolume = b.voiceVolume = b.seVolume = b.musicVolume = 100;
    for (uint8_t& v : b.categoryVolume) v = 100;
    app_->BindRecords(&system_.block, &saves_->live);
  }
  void Open() {
    app_->OpenVoicePack();
    ASSERT_EQ(app_->Sound().IsInitialised(), 1);
  }
  uint32_t Frequency(SoundHandle h) {
    SoundBuffer* b = app_->Sound().Object(GroupOf(h));
    // Stays 0 when the group has no buffer or no voice, so a sound that never started fails the
    // comparison instead of crashing the test.
    uint32_t hz = 0;
    if (b && b->Voice(0)) b->Voice(0)->GetFrequency(&hz);
    return hz;
  }
  bool Playing(SoundHandle h) { return app_->Sound().IsPlaying(h) != 0; }
  // Instructions one by one from the scenario's start.
  void Steps(int n) {
    // Unlike Play, this stops after a given number of instructions, so a test can look at the
    // sound between two commands.
    for (int i = 0; i < n; ++i) program_->Step(kVmRun);
  }
  // The cast is to a reference, so it throws if another clock is installed.
  plat::fake::FakeClock& Clock() { return dynamic_cast<plat::fake::FakeClock&>(plat::Clock()); }

  plat::fake::FakeSound sound_;
  plat::fake::FakeMultimediaTimers timers_;
  // Declared after the fakes they point to: members are destroyed in reverse order, so the fakes
  // still exist when these two go.
  ScopedInstall<plat::SoundBackend*> sound_scope_{&plat::SetSoundBackend, &sound_};
  ScopedInstall<plat::MultimediaTimerService*> timers_scope_{&plat::SetMultimediaTimers, &timers_};
};

TEST_F(SoundCommands, APitchPresetPlaysTheNextEffectOnly) {
  dir_.Write("voice/se.wav", Wav16(Ramp(441, 1)));
  Open();
  LoadSource("SoundEffectPitchDefault 3\nSoundEffectPlay se\nSoundEffectPlay se\n");
  Steps(2);
  EXPECT_EQ(Frequency(kSoundEffectChannel), 50000u);
  Steps(1);
  EXPECT_EQ(Frequency(kSoundEffectChannel), 44100u);
}

TEST_F(SoundCommands, AMusicFadeLastsWholeSecondsAndAtLeastOne) {
  const struct {
    int ms;
    uint32_t seconds;
  } cases[] = {{999, 1}, {0, 1}, {2500, 2}};
  dir_.Write("bgm/03.wav", Wav16(Ramp(44100 * 10, 3)));
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms);
    LoadSource("MusicPlay 3\nMusicStopFade " + std::to_string(c.ms) + "\n");
    // Only the play command runs here, so the handle is taken before the fade begins.
    Steps(1);
    const SoundHandle music = app_->MusicHandle();
    ASSERT_TRUE(Playing(music));
    Steps(1);
    const uint32_t start = plat::TimeMs();
    // The limit ends the loop if the fade never does; 5000 ms then breaks the upper bound below.
    while (Playing(music) && plat::TimeMs() - start < 5000) {
      Clock().Advance(20);
      app_->ServiceMusic();
      app_->UpdateMusic();
    }
    const uint32_t took = plat::TimeMs() - start;
    EXPECT_GE(took, c.seconds * 1000);
    EXPECT_LE(took, c.seconds * 1000 + 200);
  }
}

TEST_F(SoundCommands, AmbientChannelsPlayOnTheirOwnHandles) {
  dir_.Write("voice/rain.wav", Wav16(Ramp(44100, 4)));
  dir_.Write("voice/wind.wav", Wav16(Ramp(44100, 5)));
  Open();
  Play("SoundEffectPlayLoopABCD 3 rain\nSoundEffectPlayLoopABCD 22 wind\n");
  // Channel 3 plays on group 7, and 7 << 16 is 0x70000.
  EXPECT_TRUE(Playing(0x70000));
  EXPECT_STREQ(Live().channelNames[3], "rain");
  // Channel 22 is no channel: the box, and nothing plays on any other.
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].caption, "SYSTEM");
  // With the same offset of four, these groups stand for channels 1 to 22, so the refused channel
  // is covered too.
  for (int group = 5; group <= 26; ++group) {
    if (group != 7) {
      EXPECT_FALSE(Playing(static_cast<SoundHandle>(group) << 16)) << group;
    }
  }
  Play("SoundEffectPlayLoopStopABCD 3\n");
  EXPECT_FALSE(Playing(0x70000));
}

TEST_F(SoundCommands, AFillsFadeKeepsTheMusicGoing) {
  dir_.Write("bgm/03.wav", Wav16(Ramp(44100 * 10, 3)));
  Open();
  (void)app_->SetScreen(kScreenGame);
  // A one-second music fade runs out during a fill fading in over 1.6 s.
  LoadSource("MusicPlay 3\nMusicStopFade 1000\nColorFill 0 0 255 1600 0\n");
  Steps(2);
  const SoundHandle music = app_->MusicHandle();
  ASSERT_TRUE(Playing(music));
  display_.presents.clear();
  const uint32_t start = plat::TimeMs();
  // The test itself neither advances the clock nor services the music here, so both must happen
  // inside this one fill instruction.
  Steps(1);
  EXPECT_FALSE(Playing(music));
  // Sixteen steps of 100 ms, each shown, then the whole picture.
  EXPECT_EQ(plat::TimeMs() - start, 1600u);
  // 1600 / 100 = 16 steps, plus the final picture.
  ASSERT_EQ(display_.presents.size(), 17u);
  for (const plat::PixelRect& r : display_.presents)
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}),
              (std::vector<int>{0, 0, 1024, 768}));
  EXPECT_EQ(Pixel(app_->ScreenSurface(), 500, 300), 0x0000FFu);
  EXPECT_EQ(scene_host_.effects, std::vector<int>{2});
}

}  // namespace
