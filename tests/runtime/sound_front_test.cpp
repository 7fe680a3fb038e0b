// The sound, voice and music front end on the fake sound device and the
// virtual clock, with the real sound manager: levels read back from the
// manager, the search for sounds by name, the pending frequency, the music
// track with its fade and successor, and the ambient channels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/sound/music_stream.h"
#include "engine/sound/sound_manager.h"
#include "platform/disc.h"
#include "platform/files.h"
#include "runtime/game_app.h"
#include "runtime/save_slots.h"
#include "runtime/scenario_link.h"
#include "runtime/sound_front.h"
#include "runtime/system_data.h"
#include "tests/engine/sound/fixtures.h"

namespace {

using namespace sound_fixtures;
namespace fs = std::filesystem;

// A WAVE file of n stereo frames: files are told apart by their length.
std::string WavOf(uint32_t frames, uint32_t seed = 1) { return Wav16(Ramp(frames, seed)); }
// Sixteen-bit stereo takes 2 channels x 2 bytes = 4 bytes a frame, so 441 frames are 1764 bytes.
uint32_t BytesOf(uint32_t frames) { return frames * 4; }

// Runs the real GameApp over the fake device and virtual clock of SoundTest. Tests write their
// files and disc settings first and then call Open, because the voice pack is looked for at that
// point. The app is bound to system_.block and live_ by pointer, so a test changes a volume or
// mute flag directly and reads recorded tracks and channel names straight from live_.
class SoundFrontTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    old_folder_ = plat::ProgramFolder();
    plat::SetProgramFolder(dir_.Path());
    // No real volume may answer: the disc is a folder or nothing.
    setenv(plat::kDataDiscVariable, (dir_.Path() + "no-disc").c_str(), 1);
    fs::create_directories(dir_.File("voice"));
    fs::create_directories(dir_.File("bgm"));
    system_.block.masterVolume = 100;
    system_.block.voiceVolume = 100;
    system_.block.seVolume = 100;
    system_.block.musicVolume = 100;
    for (uint8_t& v : system_.block.categoryVolume) v = 100;
    app_ = std::make_unique<GameApp>();
    ASSERT_EQ(app_->Init(nullptr, nullptr, "", 1), 1);
    app_->BindRecords(&system_.block, &live_);
  }
  // The app goes first, while the folder, the disc variable and the fake device it was started
  // with still stand; the base class's own tear-down comes last.
  void TearDown() override {
    app_.reset();
    SetScenarioLink(nullptr);
    unsetenv(plat::kDataDiscVariable);
    plat::SetProgramFolder(old_folder_);
    SoundTest::TearDown();
  }

  // Start-up of the sound front end.
  void Open() {
    app_->OpenVoicePack();
    ASSERT_EQ(Manager().IsInitialised(), 1);
  }
  SoundManager& Manager() { return app_->Sound(); }
  int32_t Level(SoundHandle h) { return Manager().GetVolume(h); }
  bool Playing(SoundHandle h) { return Manager().IsPlaying(h) != 0; }
  uint32_t Frequency(SoundHandle h) {
    SoundBuffer* b = Manager().Object(GroupOf(h));
    uint32_t hz = 0;
    if (b && b->Voice(0)) b->Voice(0)->GetFrequency(&hz);
    return hz;
  }
  MusicStream* Music() {
    return dynamic_cast<MusicStream*>(Manager().Object(GroupOf(app_->MusicHandle())));
  }

  // What the window and the loop do: a refill on every timer message and a
  // frame update, for ms virtual milliseconds.
  void RunMusic(uint32_t ms) {
    // The clock moves in 20 ms steps, with service before update in each, so the end of a fade is
    // noticed about a step late at worst. Other lengths are rounded up: 50 ms runs three steps.
    for (uint32_t t = 0; t < ms; t += 20) {
      clock_->Advance(20);
      app_->ServiceMusic();
      app_->UpdateMusic();
    }
  }

  std::string old_folder_;
  SystemData system_;
  GameState live_{};
  std::unique_ptr<GameApp> app_;
};

TEST(SoundTables, AmbientCategoriesFollowTheChannelTable) {
  // Groups 5..8 category 0, 9 category 4, 10 category 5, 11 and 12
  // category 6, 13..25 categories 8..20.
  const int expected[] = {0, 0, 0, 0, 4, 5, 6, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  for (int g = 5; g <= 25; ++g) EXPECT_EQ(AmbientCategory(g), expected[g - 5]) << g;
  for (int g : {0, 1, 3, 4, 26, 27, 100, -1}) EXPECT_EQ(AmbientCategory(g), -1) << g;
}

TEST(SoundTables, TheEighthLetterSelectsTheCharacter) {
  // The slots don't follow the alphabet: 'd' gives 5, 'n' gives 3 and 'f' gives 11, so a slot
  // can't be had by subtracting 'a' from the letter.
  const struct {
    const char* name;
    int slot;
  } cases[] = {
      {"w000001a", 0},  {"w000001b", 1},  {"w000001c", 2}, {"w000001d", 5}, {"w000001e", 4},
      {"w000001f", 11}, {"w000001g", 6},  {"w000001h", 7}, {"w000001i", 8}, {"w000001k", 9},
      {"w000001m", 10}, {"w000001n", 3},
      // No character: other letters, upper case, and names not of 8 bytes.
      {"w000001j", -1}, {"w000001l", -1}, {"w000001A", -1}, {"w00001a", -1},
      {"w0000001a", -1}, {"", -1}, {nullptr, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(VoiceCharacterSlot(c.name), c.slot) << (c.name ? c.name : "null");
}

TEST(SoundTables, TheHundredthRuleAndTheLevel) {
  // The single-precision 0.01 lies below a hundredth: exact multiples of
  // 100 come out one lower.
  const struct {
    int64_t product;
    int64_t c;
  } hundredths[] = {{10000, 99}, {8000, 79}, {9000, 89}, {7900, 78}, {9900, 98},
                    {5000, 49}, {150, 1},   {99, 0},     {0, 0},      {65025, 650}};
  for (const auto& h : hundredths) EXPECT_EQ(HundredthOf(h.product), h.c) << h.product;
  // From 1 to 99 the level is (c - 100) x 50: 89 gives -550 and 1 gives -4950. Zero and below drop
  // straight to -9999 instead of -5000, and 100 and above stay at 0.
  const struct {
    int64_t c;
    int32_t level;
  } levels[] = {{99, -50}, {98, -100}, {89, -550}, {78, -1100}, {1, -4950},
                {0, -9999}, {-3, -9999}, {100, 0},  {250, 0}};
  for (const auto& l : levels) EXPECT_EQ(SoundLevelOf(l.c), l.level) << l.c;
}

TEST_F(SoundFrontTest, LevelsOfEveryKindOfChannel) {
  dir_.Write("voice/w000001a.wav", WavOf(441));
  dir_.Write("voice/w00001a.wav", WavOf(441));
  dir_.Write("voice/w000001j.wav", WavOf(441));
  dir_.Write("voice/se.wav", WavOf(441));
  dir_.Write("voice/amb.wav", WavOf(441));
  dir_.Write("bgm/01.wav", WavOf(44100));
  Open();
  SystemBlock& b = system_.block;

  // Master, voice 100, character 80: 79, then 79 x master gives 78.
  b.categoryVolume[8] = 80;
  EXPECT_EQ(app_->GetVoiceVolume("w000001a"), 79);
  app_->PlayVoice("w000001a", 0);
  EXPECT_TRUE(Playing(kVoiceChannel));
  EXPECT_EQ(Level(kVoiceChannel), -1100);
  b.categoryVolume[8] = 100;
  app_->PlayVoice("w000001a", 0);
  EXPECT_EQ(Level(kVoiceChannel), -100);
  // No character: value 100, the voice volume ignored.
  b.voiceVolume = 30;
  for (const char* name : {"w00001a", "w000001j"}) {
    EXPECT_EQ(app_->GetVoiceVolume(name), 100) << name;
    app_->PlayVoice(name, 0);
    EXPECT_EQ(Level(kVoiceChannel), -50) << name;
  }
  b.voiceVolume = 100;

  app_->PlaySoundEffect("se", 0);
  EXPECT_EQ(Level(kSoundEffectChannel), -50);
  EXPECT_TRUE(Playing(kSoundEffectChannel));
  EXPECT_EQ(app_->IsSoundEffectPlaying(), 1);
  app_->PlaySoundEffect("se", 1);
  EXPECT_EQ(Level(kLoopSoundEffectChannel), -50);

  b.musicVolume = 90;
  app_->PlayMusic(1, 1, 1);
  EXPECT_EQ(Level(app_->MusicHandle()), -550);

  // Ambient group 9 follows category 4, group 13 category 8 (a character's
  // voice volume), in volume and mute.
  b.categoryVolume[4] = 60;
  b.categoryVolume[8] = 40;
  app_->PlayOnChannel("amb", ChannelOfGroup(9));
  app_->PlayOnChannel("amb", ChannelOfGroup(13));
  // 60 x 100 gives 59 and (59 - 100) x 50 = -2050; 40 x 100 gives 39 and -3050.
  EXPECT_EQ(Level(ChannelOfGroup(9)), -2050);
  EXPECT_EQ(Level(ChannelOfGroup(13)), -3050);
  b.categoryMute[8] = 1;
  // The caller passes the volume, but the mute flag comes from the bound record, so 40 still ends
  // at -9999.
  EXPECT_EQ(app_->SetChannelVolume(ChannelOfGroup(13), 40), plat::kDsOk);
  EXPECT_EQ(Level(ChannelOfGroup(13)), -9999);
  EXPECT_EQ(app_->SetChannelVolume(ChannelOfGroup(9), 60), plat::kDsOk);
  EXPECT_EQ(Level(ChannelOfGroup(9)), -2050);

  // Master 50 with the effects at 0.
  b.masterVolume = 50;
  b.seVolume = 0;
  app_->PlaySoundEffect("se", 0);
  EXPECT_EQ(Level(kSoundEffectChannel), -9999);
  b.masterVolume = 100;
  b.seVolume = 100;

  // Each mute flag silences its own channels only.
  b.musicMute = 1;
  app_->SetChannelVolume(app_->MusicHandle(), 90);
  EXPECT_EQ(Level(app_->MusicHandle()), -9999);
  app_->PlaySoundEffect("se", 0);
  EXPECT_EQ(Level(kSoundEffectChannel), -50);
  b.musicMute = 0;
  b.seMute = 1;
  app_->PlaySoundEffect("se", 0);
  EXPECT_EQ(Level(kSoundEffectChannel), -9999);
  b.seMute = 0;
  b.voiceMute = 1;
  app_->PlayVoice("w000001a", 0);
  EXPECT_EQ(Level(kVoiceChannel), -9999);
  b.voiceMute = 0;

  // The master mute: silence everywhere.
  b.masterMute = 1;
  app_->PlayVoice("w000001a", 0);
  app_->PlaySoundEffect("se", 0);
  app_->PlaySoundEffect("se", 1);
  app_->PlayOnChannel("amb", ChannelOfGroup(9));
  app_->SetChannelVolume(app_->MusicHandle(), 90);
  for (SoundHandle h : {kVoiceChannel, kSoundEffectChannel, kLoopSoundEffectChannel,
                        ChannelOfGroup(9), app_->MusicHandle()}) {
    EXPECT_EQ(Level(h), -9999) << std::hex << h;
  }
}

TEST_F(SoundFrontTest, AVoiceSwitchedOffLoadsNothing) {
  dir_.Write("voice/w000001a.wav", WavOf(441));
  dir_.Write("voice/w000001b.wav", WavOf(882));
  Open();
  system_.block.characterVoiceOff[0] = 1;
  EXPECT_EQ(app_->IsVoiceEnabled("w000001a"), 0);
  EXPECT_EQ(app_->IsVoiceEnabled("w000001b"), 1);
  app_->PlayVoice("w000001a", 0);
  // There is no object at all, not a silent one: the switch takes effect before anything is
  // loaded.
  EXPECT_EQ(Manager().Object(1), nullptr);
  EXPECT_EQ(app_->IsVoicePlaying(), 0);
  // Another character's voice still plays, and StopVoice silences it.
  app_->PlayVoice("w000001b", 1);
  EXPECT_EQ(app_->IsVoicePlaying(), 1);
  app_->StopVoice();
  EXPECT_EQ(app_->IsVoicePlaying(), 0);
  // A stopped channel reads -10000, one below the -9999 of mute and zero volume, so the tests can
  // tell the two apart.
  EXPECT_EQ(Level(kVoiceChannel), -10000);
}

// Each candidate has its own length, so GetDataSize tells which one was loaded. The .eog files
// hold WAVE data too: the extension picks the file, and plain WAVE content under it is accepted.
TEST_F(SoundFrontTest, SoundsAreFoundInTheSearchOrder) {
  // With the pack: its "x.eog" entry, then voice/x.eog, then voice/x.wav.
  dir_.Write("voice/nx_wave.pck", Pack({{"a.eog", WavOf(100)}}));
  dir_.Write("voice/a.eog", WavOf(200));
  dir_.Write("voice/a.wav", WavOf(300));
  dir_.Write("voice/b.eog", WavOf(400));
  dir_.Write("voice/b.wav", WavOf(500));
  dir_.Write("voice/c.wav", WavOf(600));
  Open();
  EXPECT_EQ(app_->LooseVoices(), 0);
  EXPECT_EQ(std::string(app_->VoiceFolder().Data()), dir_.Path() + "voice/");
  const struct {
    const char* name;
    uint32_t frames;
  } packed[] = {{"a", 100}, {"b", 400}, {"c", 600}};
  for (const auto& c : packed) {
    app_->PlaySoundEffect(c.name, 0);
    EXPECT_EQ(Manager().GetDataSize(kSoundEffectChannel), BytesOf(c.frames)) << c.name;
  }
  // Nothing anywhere: nothing plays.
  app_->PlaySoundEffect("none", 0);
  EXPECT_EQ(app_->IsSoundEffectPlaying(), 0);
}

TEST_F(SoundFrontTest, LooseVoicesTryTheWaveFileFirst) {
  dir_.Write("voice/d.eog", WavOf(100));
  dir_.Write("voice/d.wav", WavOf(200));
  dir_.Write("voice/e.eog", WavOf(300));
  Open();
  EXPECT_EQ(app_->LooseVoices(), 1);
  EXPECT_STREQ(Manager().PackPath().Data(), "");
  app_->PlayOnChannel("d", ChannelOfGroup(5));
  EXPECT_EQ(Manager().GetDataSize(ChannelOfGroup(5)), BytesOf(200));
  app_->PlayOnChannel("e", ChannelOfGroup(5));
  EXPECT_EQ(Manager().GetDataSize(ChannelOfGroup(5)), BytesOf(300));
  EXPECT_TRUE(Playing(ChannelOfGroup(5)));
}

TEST_F(SoundFrontTest, TheVoicePackComesFromTheDiscWhenNoneIsBesideTheProgram) {
  const std::string disc = dir_.Path() + "disc";
  fs::create_directories(disc + "/setup/voice");
  dir_.Write("disc/setup/voice/nx_wave.pck", Pack({{"f.eog", WavOf(700)}}));
  setenv(plat::kDataDiscVariable, disc.c_str(), 1);
  Open();
  EXPECT_EQ(app_->LooseVoices(), 0);
  EXPECT_EQ(std::string(Manager().PackPath().Data()), disc + "/setup/voice/nx_wave.pck");
  app_->PlayVoice("f", 0);
  EXPECT_EQ(Manager().GetDataSize(kVoiceChannel), BytesOf(700));
  // Loose voices stay in the folder beside the program.
  EXPECT_EQ(std::string(app_->VoiceFolder().Data()), dir_.Path() + "voice/");

  // A pack beside the program wins over the disc.
  dir_.Write("voice/nx_wave.pck", Pack({{"f.eog", WavOf(800)}}));
  // The first app has already opened the disc's pack, so a second one repeats the search. Its 800
  // frames, against 700 on the disc, show that the local pack was taken.
  GameApp other;
  ASSERT_EQ(other.Init(nullptr, nullptr, "", 1), 1);
  other.BindRecords(&system_.block, &live_);
  other.OpenVoicePack();
  EXPECT_EQ(std::string(other.Sound().PackPath().Data()), dir_.Path() + "voice/nx_wave.pck");
  other.PlayVoice("f", 0);
  EXPECT_EQ(other.Sound().GetDataSize(kVoiceChannel), BytesOf(800));
}

// -1 stands for no pending frequency. A start that succeeds uses the value up, so the voice played
// after the effect runs at the file's own 44100 Hz.
TEST_F(SoundFrontTest, APendingFrequencyGoesToTheNextSuccessfulStartOnly) {
  dir_.Write("voice/se.wav", WavOf(441));
  dir_.Write("voice/w000001a.wav", WavOf(441));
  Open();
  app_->SetPendingFrequency(22050);
  app_->PlaySoundEffect("missing", 0);  // a failed load keeps it pending
  EXPECT_EQ(app_->PendingFrequency(), 22050);
  app_->PlaySoundEffect("se", 0);
  EXPECT_EQ(Frequency(kSoundEffectChannel), 22050u);
  EXPECT_EQ(app_->PendingFrequency(), -1);
  app_->PlayVoice("w000001a", 0);
  EXPECT_EQ(Frequency(kVoiceChannel), 44100u);
  // An explicit frequency applies at once and uses the pending one up.
  app_->SetPendingFrequency(30000);
  // The explicit 11025 wins, and the pending 30000 is discarded instead of being kept for the next
  // start.
  app_->ApplyPendingFrequency(kVoiceChannel, 11025);
  EXPECT_EQ(Frequency(kVoiceChannel), 11025u);
  EXPECT_EQ(app_->PendingFrequency(), -1);
  app_->ApplyPendingFrequency(kVoiceChannel, -1);  // none: nothing happens
  EXPECT_EQ(Frequency(kVoiceChannel), 11025u);
}

TEST_F(SoundFrontTest, RefusedNamesPlayNothing) {
  // Each name would reach a file outside the voice folder.
  dir_.Write("x.wav", WavOf(441));
  fs::create_directories(dir_.File("voice/sub"));
  dir_.Write("voice/sub/x.wav", WavOf(441));
  Open();
  // Files for ../x and sub/x do exist, so the silence comes from refusing the name, not from a
  // failed search. The list covers both slashes, a drive letter and a leading slash.
  for (const char* name : {"../x", "sub/x", "sub\\x", "c:x", "/x"}) {
    app_->PlayVoice(name, 0);
    app_->PlaySoundEffect(name, 0);
    app_->PlayOnChannel(name, ChannelOfGroup(5));
    EXPECT_EQ(app_->IsVoicePlaying(), 0) << name;
    EXPECT_EQ(app_->IsSoundEffectPlaying(), 0) << name;
    EXPECT_FALSE(Playing(ChannelOfGroup(5))) << name;
  }
  const std::string long_name(300, 'a');
  app_->PlayVoice(long_name.c_str(), 0);
  EXPECT_EQ(app_->IsVoicePlaying(), 0);
  app_->PlayVoice(nullptr, 0);
  String path;
  // Seen from the bgm folder, ../x.wav is the file written above, so the music search has to
  // refuse such names as well.
  EXPECT_EQ(app_->FindMusicFile(&path, "../x.wav"), 0);
}

TEST_F(SoundFrontTest, TheFlagWindowSoundPlaysOnceAtFullLevel) {
  // The file lies in the program folder, not in voice/. Its level skips the volume calculation:
  // with seVolume at 0 an ordinary effect would get -9999, and even at full volume -50.
  dir_.Write("flagwindow.wav", WavOf(441));
  Open();
  system_.block.seVolume = 0;
  app_->PlayFlagWindowSound();
  EXPECT_EQ(app_->IsSoundEffectPlaying(), 1);
  EXPECT_EQ(Level(kSoundEffectChannel), 0);
  clock_->Advance(20);
  sound_.Pump();
  EXPECT_EQ(app_->IsSoundEffectPlaying(), 0);  // 10 ms, played once
}

TEST_F(SoundFrontTest, StopAmbientChannelsStopsChannelsOneToFourteen) {
  dir_.Write("voice/amb.wav", WavOf(4410));
  Open();
  // Channel c plays on group c + 4, so 1..21 are groups 5..25, and the stop reaches groups 5..18.
  // The test writes the names itself, to see that stopping empties them along with the sound.
  for (int c = 1; c <= 21; ++c) {
    std::snprintf(live_.channelNames[c], sizeof live_.channelNames[c], "amb");
    app_->PlayOnChannel("amb", ChannelOfGroup(c + 4));
  }
  std::snprintf(live_.channelNames[0], sizeof live_.channelNames[0], "loop");
  std::snprintf(live_.channelNames[30], sizeof live_.channelNames[30], "last");
  app_->StopAmbientChannels();
  for (int c = 1; c <= 21; ++c) {
    EXPECT_EQ(Playing(ChannelOfGroup(c + 4)), c > 14) << c;
    EXPECT_EQ(std::string(live_.channelNames[c]), c > 14 ? "amb" : "") << c;
    EXPECT_EQ(Level(ChannelOfGroup(c + 4)), c > 14 ? -50 : -10000) << c;
  }
  // Only groups 4..34 have a name to empty.
  app_->StopChannel(kSoundEffectChannel);
  app_->StopChannel(ChannelOfGroup(35));
  app_->StopChannel(0xFFFF0000u);
  EXPECT_STREQ(live_.channelNames[0], "loop");
  EXPECT_STREQ(live_.channelNames[30], "last");
  app_->StopChannel(ChannelOfGroup(34));
  app_->StopChannel(kLoopSoundEffectChannel);
  EXPECT_STREQ(live_.channelNames[30], "");
  EXPECT_STREQ(live_.channelNames[0], "");
}

TEST_F(SoundFrontTest, ANewTrackWaitsForTheOldOneToFade) {
  dir_.Write("bgm/03.wav", WavOf(44100 * 10, 3));
  dir_.Write("bgm/05.wav", WavOf(44100 * 2, 5));
  Open();
  const uint32_t t0 = clock_->Now();
  app_->PlayMusic(3, 1, 1);
  EXPECT_EQ(clock_->Now() - t0, 100u);  // the pause before a start
  const SoundHandle three = app_->MusicHandle();
  ASSERT_NE(three, 0u);
  EXPECT_TRUE(Playing(three));
  ASSERT_NE(Music(), nullptr);
  EXPECT_EQ(Music()->PlayMode(), 2);
  EXPECT_EQ(live_.musicTrack, 3);
  RunMusic(500);

  // With a track playing, PlayMusic doesn't switch at once. It queues the number and the loop flag
  // and starts the fade, so the handle still belongs to 3. UpdateMusic starts the successor once
  // the old stream has faded out.
  app_->PlayMusic(5, 1, 1);
  const uint32_t fade_start = clock_->Now();
  EXPECT_EQ(app_->PendingTrack(), 5);
  EXPECT_EQ(app_->PendingLoop(), 1);
  EXPECT_EQ(app_->MusicHandle(), three);
  EXPECT_EQ(Manager().GetFadeState(three), 2);
  RunMusic(1000);
  // Again during the fade: queued once more, the fade goes on as it was.
  const int32_t level = Level(three);
  app_->PlayMusic(5, 1, 1);
  EXPECT_EQ(app_->PendingTrack(), 5);
  EXPECT_EQ(Level(three), level);
  // The new stream may take the old one's place in the table: the track
  // number and the length tell them apart.
  uint32_t stopped_at = 0;
  // Runs one frame at a time to place the switch within a 20 ms step. If no switch comes in 6000
  // ms, stopped_at stays 0 and the lower bound below fails.
  while (clock_->Now() - fade_start < 6000) {
    RunMusic(20);
    if (live_.musicTrack != 3) {
      stopped_at = clock_->Now() - fade_start;
      break;
    }
    EXPECT_EQ(Manager().GetLengthMs(app_->MusicHandle()), 10000);
  }
  // The three-second fade, counted from the first request.
  EXPECT_GE(stopped_at, 3000u);
  // The 200 ms of slack leave room for the 20 ms steps and the 100 ms pause before the new track
  // starts.
  EXPECT_LE(stopped_at, 3200u);
  EXPECT_EQ(live_.musicTrack, 5);
  EXPECT_EQ(app_->PendingTrack(), -1);
  EXPECT_TRUE(Playing(app_->MusicHandle()));
  EXPECT_EQ(Music()->PlayMode(), 2);
  EXPECT_EQ(Manager().GetLengthMs(app_->MusicHandle()), 2000);
  // It loops: still playing well past its two seconds.
  RunMusic(5000);
  EXPECT_TRUE(Playing(app_->MusicHandle()));
  EXPECT_EQ(live_.musicTrack, 5);
}

TEST_F(SoundFrontTest, ATrackPlayedOnceIsNeverRecorded) {
  dir_.Write("bgm/07.wav", WavOf(44100, 7));
  Open();
  app_->PlayMusic(7, 0, 1);
  EXPECT_TRUE(Playing(app_->MusicHandle()));
  // Mode 1 plays once and 2 loops. Unlike a looping track, this one leaves the recorded number at
  // 0 while it is still playing.
  EXPECT_EQ(Music()->PlayMode(), 1);
  EXPECT_EQ(live_.musicTrack, 0);
  // The stream stops once its ring has played out, and nothing follows.
  RunMusic(4500);
  EXPECT_FALSE(Playing(app_->MusicHandle()));
  EXPECT_EQ(live_.musicTrack, 0);
}

TEST_F(SoundFrontTest, TrackZeroStopsTheMusicAndForgetsTheSuccessor) {
  dir_.Write("bgm/03.wav", WavOf(44100 * 10, 3));
  dir_.Write("bgm/05.wav", WavOf(44100 * 2, 5));
  Open();
  app_->PlayMusic(3, 1, 1);
  // Track 0 is the request to stop. It acts at once, without the three-second fade that a change
  // of track gets, and clears the recorded number.
  app_->PlayMusic(0, 1, 1);
  EXPECT_FALSE(Playing(app_->MusicHandle()));
  EXPECT_EQ(live_.musicTrack, 0);
  // During a fade, with a successor queued.
  app_->PlayMusic(3, 1, 1);
  app_->PlayMusic(5, 1, 1);
  ASSERT_EQ(app_->PendingTrack(), 5);
  app_->PlayMusic(0, 1, 1);
  EXPECT_FALSE(Playing(app_->MusicHandle()));
  EXPECT_EQ(live_.musicTrack, 0);
  EXPECT_EQ(app_->PendingTrack(), -1);
  // Four seconds outlast the three-second fade, so a successor that had survived the stop would
  // have started by now.
  RunMusic(4000);
  EXPECT_FALSE(Playing(app_->MusicHandle()));
  EXPECT_EQ(live_.musicTrack, 0);
}

TEST_F(SoundFrontTest, MusicOffStartsNothingButTrackZeroStillStops) {
  dir_.Write("bgm/03.wav", WavOf(44100 * 4, 3));
  Open();
  app_->PlayMusic(3, 1, 1);
  ASSERT_TRUE(Playing(app_->MusicHandle()));
  system_.block.musicOff = 1;
  const SoundHandle three = app_->MusicHandle();
  // Emptying the record makes the request for 3 look new. Otherwise a refusal could be put down to
  // 3 being the current track, and would say nothing about musicOff.
  live_.musicTrack = 0;
  app_->PlayMusic(3, 1, 1);
  EXPECT_EQ(app_->MusicHandle(), three);
  EXPECT_EQ(app_->PendingTrack(), -1);
  EXPECT_EQ(Manager().GetFadeState(three), 0);
  app_->PlayMusic(0, 1, 1);
  EXPECT_FALSE(Playing(three));
  GameApp fresh;
  ASSERT_EQ(fresh.Init(nullptr, nullptr, "", 1), 1);
  fresh.BindRecords(&system_.block, &live_);
  fresh.OpenVoicePack();
  fresh.PlayMusic(3, 1, 1);
  EXPECT_EQ(fresh.MusicHandle(), 0u);
}

TEST_F(SoundFrontTest, AMissingTrackLeavesTheMusicOn) {
  dir_.Write("bgm/03.wav", WavOf(44100 * 4, 3));
  Open();
  app_->PlayMusic(3, 1, 1);
  const SoundHandle three = app_->MusicHandle();
  // The virtual clock moves when something waits, so an equal time shows that the 100 ms pause was
  // not reached: a missing file is noticed before any pause, fade or queueing.
  const uint32_t t = clock_->Now();
  app_->PlayMusic(8, 1, 1);
  EXPECT_EQ(clock_->Now(), t);  // not even the pause
  EXPECT_TRUE(Playing(three));
  EXPECT_EQ(Manager().GetFadeState(three), 0);
  EXPECT_EQ(live_.musicTrack, 3);
  EXPECT_EQ(app_->PendingTrack(), -1);
  // Tracks outside 1..99 have no file.
  for (int track : {-1, 100, 255}) {
    app_->PlayMusic(track, 1, 1);
    EXPECT_EQ(app_->MusicHandle(), three) << track;
    EXPECT_EQ(live_.musicTrack, 3) << track;
  }
}

TEST_F(SoundFrontTest, ASuccessorWhoseFileWentAwayIsDropped) {
  dir_.Write("bgm/03.wav", WavOf(44100 * 10, 3));
  dir_.Write("bgm/05.wav", WavOf(44100 * 2, 5));
  Open();
  app_->PlayMusic(3, 1, 1);
  app_->PlayMusic(5, 1, 1);
  // The file was there when 5 was queued, so the request was accepted and the fade runs to its
  // end. The start that follows finds no file, and the result is silence with queue and record
  // cleared, not a return to track 3.
  fs::remove(dir_.File("bgm/05.wav"));
  RunMusic(4000);
  EXPECT_FALSE(Playing(app_->MusicHandle()));
  EXPECT_EQ(app_->PendingTrack(), -1);
  EXPECT_EQ(live_.musicTrack, 0);
}

// Both files are found, so they fail later than a missing track does, on being opened. A failed
// start must leave no number in live_.musicTrack and must not keep track 5 from starting.
TEST_F(SoundFrontTest, ABrokenMusicFilePlaysNothingAndTheNextTrackStill) {
  dir_.Write("bgm/03.wav", "RIFF\x10\0\0\0WAVEjunkjunk");
  dir_.Write("bgm/04.eog", std::string("ZWQ\x01\xff\xff\xff\x7f", 8) + "OggS broken");
  dir_.Write("bgm/05.wav", WavOf(44100 * 2, 5));
  Open();
  for (int track : {3, 4}) {
    app_->PlayMusic(track, 1, 1);
    EXPECT_FALSE(Playing(app_->MusicHandle())) << track;
    RunMusic(100);
    EXPECT_EQ(live_.musicTrack, 0) << track;
  }
  app_->PlayMusic(5, 1, 1);
  EXPECT_TRUE(Playing(app_->MusicHandle()));
  EXPECT_EQ(live_.musicTrack, 5);
}

TEST_F(SoundFrontTest, MusicFilesComeFromTheBgmFolderElseTheDisc) {
  dir_.Write("bgm/06.eog", WavOf(44100, 6));
  dir_.Write("bgm/06.wav", WavOf(44100 * 2, 6));
  const std::string disc = dir_.Path() + "disc";
  fs::create_directories(disc + "/setup/bgm");
  dir_.Write("disc/setup/bgm/04.wav", WavOf(44100 * 3, 4));
  Open();
  String path;
  EXPECT_EQ(app_->FindMusicFile(&path, "04.wav"), 0);  // no disc yet
  setenv(plat::kDataDiscVariable, disc.c_str(), 1);
  EXPECT_EQ(app_->FindMusicFile(&path, "04.wav"), 1);
  EXPECT_EQ(std::string(path.Data()), disc + "/setup/bgm/04.wav");
  EXPECT_EQ(app_->FindMusicFile(&path, "06.wav"), 1);
  EXPECT_EQ(std::string(path.Data()), dir_.Path() + "bgm/06.wav");
  EXPECT_EQ(app_->FindMusicFile(&path, "09.wav"), 0);
  // A failed search leaves the path empty, not holding the 06.wav of the call before. Data() is
  // checked for null because EXPECT_STREQ tells a null pointer from an empty string.
  EXPECT_STREQ(path.Data() ? path.Data() : "", "");

  app_->PlayMusic(4, 1, 1);
  EXPECT_EQ(Manager().GetLengthMs(app_->MusicHandle()), 3000);
  EXPECT_EQ(live_.musicTrack, 4);
  // Stopping first lets track 6 start at once; with 4 still on, it would wait behind the fade. The
  // 1000 ms then identify the .eog, as the .wav lasts 2000 ms.
  app_->StopMusic(1);
  // ".eog" before ".wav".
  app_->PlayMusic(6, 1, 1);
  EXPECT_EQ(Manager().GetLengthMs(app_->MusicHandle()), 1000);
}

// Answers for the scenario code: 1 reports a replay in progress, and a test sets mode to 0 to end
// it.
class Replaying : public ScenarioLink {
 public:
  int ReplayMode() override { return mode; }
  int mode = 1;
};

// The last argument of PlayMusic and the argument of StopMusic govern the record during a replay:
// with 0 live_.musicTrack is left alone, with 1 it is set or cleared. Outside a replay 0 changes
// it too, as the last steps show.
TEST_F(SoundFrontTest, DuringASceneReplayOnlyForgetClearsTheTrack) {
  dir_.Write("bgm/03.wav", WavOf(44100 * 4, 3));
  dir_.Write("bgm/05.wav", WavOf(44100 * 4, 5));
  Open();
  Replaying link;
  SetScenarioLink(&link);
  app_->PlayMusic(3, 1, 0);  // not recorded while replaying
  EXPECT_EQ(live_.musicTrack, 0);
  app_->StopMusic(1);
  app_->PlayMusic(5, 1, 1);
  EXPECT_EQ(live_.musicTrack, 5);
  app_->StopMusic(0);
  EXPECT_EQ(live_.musicTrack, 5);
  app_->StopMusic(1);
  EXPECT_EQ(live_.musicTrack, 0);
  link.mode = 0;
  app_->PlayMusic(3, 1, 0);
  EXPECT_EQ(live_.musicTrack, 3);
  app_->StopMusic(0);
  EXPECT_EQ(live_.musicTrack, 0);
}

TEST_F(SoundFrontTest, CancelMusicResumeLeavesNothingToFollow) {
  dir_.Write("bgm/03.wav", WavOf(44100 * 4, 3));
  dir_.Write("bgm/05.wav", WavOf(44100 * 4, 5));
  Open();
  app_->PlayMusic(3, 1, 1);
  const SoundHandle h = app_->MusicHandle();
  // Gives the stream a successor directly through the manager. Once that is cancelled, Stop has to
  // leave the handle silent and not go on to 05.wav.
  Manager().SetResume(h, (dir_.Path() + "bgm/05.wav").c_str(), 0, 1);
  app_->CancelMusicResume();
  Manager().Stop(h);
  EXPECT_FALSE(Playing(h));
}

TEST_F(SoundFrontTest, WithAFailedSoundDeviceEveryOperationDoesNothing) {
  dir_.Write("voice/w000001a.wav", WavOf(441));
  dir_.Write("voice/se.wav", WavOf(441));
  dir_.Write("flagwindow.wav", WavOf(441));
  dir_.Write("bgm/03.wav", WavOf(44100, 3));
  // The device error has to be in place before OpenVoicePack starts the manager. Open isn't used
  // here because it asserts an initialised manager.
  sound_.create_result = plat::kDsErrNoDriver;
  app_->OpenVoicePack();
  EXPECT_EQ(Manager().IsInitialised(), 0);
  live_.musicTrack = 12;  // as a loaded game left it
  std::snprintf(live_.channelNames[1], sizeof live_.channelNames[1], "amb");
  app_->SetPendingFrequency(22050);
  app_->PlayVoice("w000001a", 1);
  app_->PlaySoundEffect("se", 0);
  app_->PlaySoundEffect("se", 1);
  app_->PlayOnChannel("se", ChannelOfGroup(5));
  app_->PlayFlagWindowSound();
  app_->PlayMusic(3, 1, 1);
  app_->UpdateMusic();
  app_->FadeMusic(3);
  app_->ServiceMusic();
  app_->CancelMusicResume();
  app_->StopAmbientChannels();
  app_->StopVoice();
  app_->StopSoundEffect();
  app_->StopLoopSoundEffect();
  app_->PlayMusic(0, 1, 1);
  app_->StopMusic(1);
  EXPECT_EQ(app_->SetChannelVolume(kVoiceChannel, 100), 0);
  EXPECT_EQ(app_->IsVoicePlaying(), 0);
  EXPECT_EQ(app_->IsSoundEffectPlaying(), 0);
  EXPECT_EQ(app_->MusicHandle(), 0u);
  EXPECT_EQ(app_->PendingFrequency(), 22050);
  // Both values were planted before the calls. Their survival shows that without a device even
  // StopMusic(1) and StopAmbientChannels leave the records alone, so a loaded game keeps its track
  // and channel names.
  EXPECT_EQ(live_.musicTrack, 12);
  EXPECT_STREQ(live_.channelNames[1], "amb");
  EXPECT_EQ(sound_.LiveDevices(), 0);
  EXPECT_TRUE(sound_.Voices().empty());
}

// Without BindRecords there are no volumes or mute flags to read, so the play calls do nothing and
// StopChannel has no name to empty. The queries answer with neutral values: volume 100 and voice
// enabled.
TEST_F(SoundFrontTest, WithoutTheRecordsNothingPlays) {
  dir_.Write("voice/se.wav", WavOf(441));
  GameApp unbound;
  ASSERT_EQ(unbound.Init(nullptr, nullptr, "", 1), 1);
  unbound.OpenVoicePack();
  unbound.PlaySoundEffect("se", 0);
  unbound.PlayMusic(3, 1, 1);
  unbound.StopChannel(ChannelOfGroup(5));
  EXPECT_EQ(unbound.IsSoundEffectPlaying(), 0);
  EXPECT_EQ(unbound.GetVoiceVolume("w000001a"), 100);
  EXPECT_EQ(unbound.IsVoiceEnabled("w000001a"), 1);
}

}  // namespace
