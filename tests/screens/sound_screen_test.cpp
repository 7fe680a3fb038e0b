// The sound mixer on the fake platform: slider values, the test channels'
// levels and mutes, presets and the stored mix, and what leaving restores
// (the ambient channels, the music track).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/sound_front.h"
#include "screens/sound_samples.h"
#include "screens/sound_screen.h"
#include "tests/screens/game_fixture.h"

namespace {

std::string Le(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
  return s;
}

// A 16-bit stereo WAVE file of frames frames at 44,100 Hz.
std::string Wav(uint32_t frames) {
  const std::string data(frames * 4, '\x20');
  return "RIFF" + Le(36 + uint32_t(data.size()), 4) + "WAVE" + "fmt " + Le(16, 4) + Le(1, 2) +
         Le(2, 2) + Le(44100, 4) + Le(44100 * 4, 4) + Le(4, 2) + Le(16, 2) + "data" +
         Le(uint32_t(data.size()), 4) + data;
}

constexpr uint32_t kTestFrames = 4410;     // 100 ms: every test sample
constexpr uint32_t kAmbientFrames = 44100;  // 1 s: the game's own channel sounds

class SoundScreenTest : public GameScreenTest {
 protected:
  void SetUp() override {
    GameScreenTest::SetUp();
    g_real_screen_ids.push_back(kScreenSoundMixer);
    std::filesystem::create_directories(dir_.File("bgm"));
    for (int row = 2; row < SoundScreen::kRowCount; ++row) {
      char buffer[64];
      dir_.Write("voice/" + std::string(SoundScreen::SampleName(row, buffer, sizeof buffer)) + ".wav",
                 Wav(kTestFrames));
    }
    dir_.Write("voice/ambient.wav", Wav(kAmbientFrames));
    dir_.Write("bgm/99.wav", Wav(44100));
    dir_.Write("bgm/05.wav", Wav(44100));
  }

  // Start-up, then the mixer entered from screen from.
  void Enter(int from) {
    Start();
    Settings().seVolume = 100;
    Settings().musicVolume = 100;
    app_->SetScreen(from);
    EnterAgain(from);
  }
  void EnterAgain(int from) {
    app_->SetScreen(kScreenSoundMixer);
    Mixer().SetReturnScreen(from);
    Frame();
    ASSERT_EQ(Mixer().Phase(), SoundScreen::kInteractive);
  }

  SoundScreen& Mixer() { return *static_cast<SoundScreen*>(app_->GetScreen(kScreenSoundMixer)); }
  int32_t Level(SoundHandle h) { return app_->Sound().GetVolume(h); }
  bool Playing(SoundHandle h) { return app_->Sound().IsPlaying(h) != 0; }

  void Click(int x, int y) {
    PointAt(x, y);
    Frame();
    Press(1);
  }
  // A click inside the area of an id, away from its edges.
  void ClickRow(int x_left, int y_top) { Click(x_left + 5, y_top + 5); }

  // What the loop does while the music runs.
  void RunMusic(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 20) {
      clock_.Advance(20);
      app_->ServiceMusic();
      app_->UpdateMusic();
    }
  }
};

TEST_F(SoundScreenTest, SlidersSetValuesInStepsOfTen) {
  Enter(kScreenTitle);
  const struct {
    int x, value;
  } master[] = {{58, 0}, {86, 0}, {87, 10}, {233, 60}, {376, 100}};
  for (const auto& m : master) {
    Settings().masterVolume = 55;
    Click(m.x, 118);
    EXPECT_EQ(Settings().masterVolume, m.value) << "x " << m.x;
  }
  // Row 14 is the second column's first character: category 14.
  const struct {
    int x, value;
  } character[] = {{739, 0}, {761, 10}, {958, 100}};
  for (const auto& c : character) {
    Settings().categoryVolume[14] = 55;
    Click(c.x, 178);
    EXPECT_EQ(Settings().categoryVolume[14], c.value) << "x " << c.x;
  }
  // Row 4 sets category 4; row 7 category 6.
  Click(58 + 29 * 3, 111 + 60 * 4 + 5);
  EXPECT_EQ(Settings().categoryVolume[4], 30);
  Click(58 + 29 * 7, 111 + 60 * 7 + 5);
  EXPECT_EQ(Settings().categoryVolume[6], 70);
}

TEST_F(SoundScreenTest, HitAreasFollowTheLayout) {
  Enter(kScreenTitle);
  const struct {
    int id, x, y, w, h;
  } areas[] = {
      {0, 58, 111, 319, 16},   {7, 58, 531, 319, 16},   {20, 286, 93, 16, 16},
      {27, 286, 513, 16, 16},  {40, 350, 93, 16, 16},   {47, 350, 513, 16, 16},
      {8, 455, 171, 220, 16},  {13, 455, 471, 220, 16}, {14, 739, 171, 220, 16},
      {19, 739, 471, 220, 16}, {28, 587, 153, 16, 16},  {39, 871, 453, 16, 16},
      {48, 651, 153, 16, 16},  {59, 935, 453, 16, 16},  {60, 540, 521, 32, 32},
      {65, 760, 521, 32, 32},  {66, 804, 521, 88, 32},  {67, 29, 710, 72, 32},
  };
  for (const auto& a : areas) {
    const HitArea* h = Input().Area(a.id);
    EXPECT_EQ((std::vector<int>{h->x, h->y, h->width, h->height, h->enabled}),
              (std::vector<int>{a.x, a.y, a.w, a.h, 1}))
        << a.id;
  }
  int enabled = 0;
  for (int i = 0; i < InputState::kAreaCount; ++i) enabled += Input().Area(i)->enabled == 1;
  EXPECT_EQ(enabled, 68);
}

TEST_F(SoundScreenTest, TestRowsPlayAtTheirLevels) {
  Enter(kScreenTitle);
  // Every test sample runs from the start, silent.
  for (int row = 2; row < SoundScreen::kRowCount; ++row) {
    EXPECT_TRUE(Playing(SoundScreen::kRows[row].channel)) << row;
    EXPECT_EQ(Level(SoundScreen::kRows[row].channel), -9999) << row;
  }
  Settings().seVolume = 80;
  ClickRow(350, 93 + 60 * 5);  // test box of row 5
  EXPECT_EQ(Mixer().TestState(5), 1);
  EXPECT_EQ(Level(kLoopSoundEffectChannel), -1050);

  // Character 0: category 80, voice 100. Its channel group's category is
  // row 4's; muting row 4 must not silence it.
  Settings().categoryVolume[8] = 80;
  ClickRow(286, 93 + 60 * 4);  // mute row 4
  EXPECT_EQ(Settings().categoryMute[4], 1);
  ClickRow(651, 153);  // test box of row 8
  EXPECT_EQ(Level(0x90000), -1100);

  // The voice slider scales every character row that is tested.
  Click(58 + 29 * 5, 111 + 60 * 2 + 5);
  EXPECT_EQ(Settings().voiceVolume, 50);
  EXPECT_EQ(Level(0x90000), (HundredthOf(100 * HundredthOf(80 * 50)) - 100) * 50);

  // Muting row 8 switches the character's voice off and silences the row.
  ClickRow(587, 153);
  EXPECT_EQ(Settings().characterVoiceOff[0], 1);
  EXPECT_EQ(Settings().categoryMute[8], 1);
  EXPECT_EQ(Level(0x90000), -9999);
  // The master mute silences every row; unmuting brings back the heard ones.
  ClickRow(286, 93);
  EXPECT_EQ(Settings().masterMute, 1);
  EXPECT_EQ(Level(kLoopSoundEffectChannel), -9999);
  ClickRow(286, 93);
  EXPECT_EQ(Settings().masterMute, 0);
  EXPECT_EQ(Level(kLoopSoundEffectChannel), -1050);
  EXPECT_EQ(Level(0x90000), -9999);
  // Unmuting row 8 makes it heard again.
  ClickRow(587, 153);
  EXPECT_EQ(Settings().characterVoiceOff[0], 0);
  EXPECT_NE(Level(0x90000), -9999);
}

TEST_F(SoundScreenTest, ATestOnAMutedRowStaysSilentUntilUnmuted) {
  Enter(kScreenTitle);
  ClickRow(286, 93 + 60 * 3);  // mute row 3
  ClickRow(350, 93 + 60 * 3);  // its test
  EXPECT_EQ(Mixer().TestState(3), 1);
  EXPECT_EQ(Level(0x50000), -9999);
  ClickRow(286, 93 + 60 * 3);
  EXPECT_EQ(Level(0x50000), -50);
}

TEST_F(SoundScreenTest, APresetAfterSaveRestoresTheStoredMix) {
  Enter(kScreenTitle);
  SystemBlock& b = Settings();
  b.masterVolume = 70;
  b.musicVolume = 30;
  b.seMute = 1;
  for (int i = 0; i < 30; ++i) b.categoryVolume[i] = uint8_t(i * 3);
  b.categoryMute[12] = 1;
  b.categoryMute[6] = 1;
  uint8_t mix[SystemData::kMixSize];
  std::memcpy(mix, &b.masterVolume, sizeof mix);
  ClickRow(804, 521);  // save
  EXPECT_TRUE(std::filesystem::exists(dir_.File(SystemData::kFileName)));
  ClickRow(350, 93 + 60 * 6);  // a test on
  ClickRow(540, 521);          // preset 0
  EXPECT_NE(std::memcmp(mix, &b.masterVolume, sizeof mix), 0);
  ClickRow(540 + 44 * 5, 521);  // preset 5: the stored mix
  EXPECT_EQ(std::memcmp(mix, &b.masterVolume, sizeof mix), 0);
  for (int row = 1; row < SoundScreen::kRowCount; ++row) EXPECT_EQ(Mixer().TestState(row), 0) << row;
  EXPECT_EQ(Mixer().MuteState(5), 1);
  EXPECT_EQ(Mixer().MuteState(7), 1);  // row 7 is category 6
}

TEST_F(SoundScreenTest, MutesOfTheFirstEntryComeFromTheSettings) {
  GameScreenTest::Start();
  Settings().categoryMute[4] = 1;
  Settings().characterVoiceOff[11] = 1;
  Settings().masterMute = 1;
  app_->SetScreen(kScreenSoundMixer);
  Mixer().SetReturnScreen(kScreenTitle);
  Frame();
  EXPECT_EQ(Mixer().MuteState(0), 1);
  EXPECT_EQ(Mixer().MuteState(4), 1);
  EXPECT_EQ(Mixer().MuteState(19), 1);
  EXPECT_EQ(Mixer().MuteState(3), 0);
}

TEST_F(SoundScreenTest, LeavingToTheTitleKeepsTheTrackAndStopsEveryTest) {
  GameScreenTest::Start();
  Settings().musicVolume = 100;
  app_->SetScreen(kScreenTitle);
  app_->PlayMusic(99, 1, 1);
  ASSERT_EQ(parts_->saves->live.musicTrack, 99);
  EnterAgain(kScreenTitle);
  EXPECT_EQ(Mixer().RememberedTrack(), 99);
  ClickRow(651 + 284, 153 + 60 * 5);  // character 12's test
  EXPECT_NE(Level(0x140000), -9999);
  ClickRow(29, 710);  // back
  EXPECT_EQ(app_->CurrentScreen(), kScreenTitle);
  EXPECT_EQ(Mixer().Phase(), SoundScreen::kPrepare);
  for (int group = 5; group <= 20; ++group) EXPECT_FALSE(Playing(ChannelOfGroup(group))) << group;
  EXPECT_FALSE(Playing(kLoopSoundEffectChannel));
  EXPECT_FALSE(Playing(kVoiceChannel));
  RunMusic(5000);
  EXPECT_TRUE(Playing(app_->MusicHandle()));
  EXPECT_EQ(parts_->saves->live.musicTrack, 99);
  EXPECT_EQ(Level(app_->MusicHandle()), -50);

  // Another track comes back too, and the second entry prepares again.
  app_->PlayMusic(0, 1, 1);
  app_->PlayMusic(5, 1, 1);
  EnterAgain(kScreenTitle);
  EXPECT_EQ(Mixer().RememberedTrack(), 5);
  Press(27);
  RunMusic(5000);
  EXPECT_EQ(parts_->saves->live.musicTrack, 5);
  EXPECT_TRUE(Playing(app_->MusicHandle()));
}

TEST_F(SoundScreenTest, LeavingToTheGameRestartsEveryAmbientChannel) {
  GameScreenTest::Start();
  GameState& live = parts_->saves->live;
  for (int group = 5; group <= 20; ++group) {
    app_->PlayOnChannel("ambient", ChannelOfGroup(group));
    std::strcpy(live.channelNames[group - kFirstNamedGroup], "ambient");
  }
  std::strcpy(live.channelNames[24 - kFirstNamedGroup], "kept");
  EnterAgain(kScreenGame);
  ClickRow(350, 93 + 60 * 3);  // row 3's test on channel group 5
  Press(2);                    // the right button leaves
  EXPECT_EQ(app_->CurrentScreen(), kScreenGame);
  for (int group = 5; group <= 20; ++group) {
    const SoundHandle h = ChannelOfGroup(group);
    EXPECT_TRUE(Playing(h)) << group;
    EXPECT_EQ(app_->Sound().GetLengthMs(h), 1000) << group;
    EXPECT_STREQ(live.channelNames[group - kFirstNamedGroup], "ambient") << group;
  }
  EXPECT_STREQ(live.channelNames[24 - kFirstNamedGroup], "kept");
}

TEST_F(SoundScreenTest, KnobsAndHelpStripsFollowTheValuesAndTheHover) {
  constexpr uint32_t kKnob = 0x50A050, kHoverKnob = 0x70C070, kOn = 0x90E090;
  WritePicture("p_sound", 1024, 1378,
               {{{0, 0, 1024, 768}, 0x203020},
                {{256, 768, 272, 800}, kKnob},
                {{272, 768, 288, 800}, kHoverKnob},
                {{304, 768, 336, 800}, 0xFFFFFF},
                {{224, 768, 240, 784}, kOn}});
  // Help strip s in a colour of its own.
  std::vector<Region> strips;
  for (int s = 0; s < 29; ++s) strips.push_back({{0, 46 * s, 896, 46 * s + 46}, uint32_t(s * 8) * 0x010001});
  WritePicture("p_sound2", 896, 1334, strips);
  GameScreenTest::Start();
  Settings().masterVolume = 60;
  Settings().categoryVolume[14] = 30;
  Settings().seMute = 1;
  app_->SetScreen(kScreenSoundMixer);
  Mixer().SetReturnScreen(kScreenTitle);
  Frame();
  Canvas* s = ScreenCanvas();
  EXPECT_TRUE(Near(PixelAt(s, 6 * 29 + 65 + 8, 111 + 8), kKnob));  // master at 60
  EXPECT_TRUE(Near(PixelAt(s, 3 * 20 + 457 + 284 + 8, 171 + 8), kKnob));  // row 14 at 30
  EXPECT_TRUE(Near(PixelAt(s, 286 + 8, 93 + 8), kOn));  // master not muted
  EXPECT_FALSE(Near(PixelAt(s, 286 + 8, 93 + 60 * 5 + 8), kOn));  // row 5 muted
  EXPECT_TRUE(Near(PixelAt(s, 70, 620), 20 * 8 * 0x010001u));  // no hover: strip 20
  const struct {
    int x, y, strip;
  } hovers[] = {{100, 111 + 60 * 3 + 5, 3}, {500, 171 + 60 * 2 + 5, 10}, {355, 98, 21},
                {545 + 88, 526, 24}, {810, 526, 28}, {290, 98, 20}, {35, 715, 20}};
  for (const auto& h : hovers) {
    PointAt(h.x, h.y);
    Frame();
    EXPECT_TRUE(Near(PixelAt(s, 70, 620), uint32_t(h.strip * 8) * 0x010001)) << h.x << "," << h.y;
  }
  // A hovered slider previews the knob under the cursor: x 233 is step 6.
  PointAt(233, 111 + 60 * 3 + 5);
  Frame();
  EXPECT_TRUE(Near(PixelAt(s, 6 * 29 + 64 + 8, 111 + 60 * 3 + 8), kHoverKnob));
}

TEST(SoundSamples, OneLowerCaseWordPerCharacter) {
  std::vector<std::string> names;
  for (int row = SoundScreen::kFirstCharacterRow; row < SoundScreen::kRowCount; ++row) {
    char buffer[64];
    const std::string name = SoundScreen::SampleName(row, buffer, sizeof buffer);
    ASSERT_EQ(name.rfind("test_", 0), 0u) << name;
    for (char c : name.substr(5)) EXPECT_TRUE(c >= 'a' && c <= 'z') << name;
    for (const std::string& other : names) EXPECT_NE(name, other);
    names.push_back(name);
  }
  EXPECT_EQ(names.size(), 12u);
}

}  // namespace
