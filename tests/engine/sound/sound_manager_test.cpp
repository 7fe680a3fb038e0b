// The sound manager: initialisation, the handle table and the clamps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sound/sound_manager.h"
#include "fixtures.h"

namespace {

using namespace sound_fixtures;

// Drives a SoundManager against fakes for the sound device, the message boxes, the clock and the
// timers, so results are read from the fakes as well as from the manager. Most tests start with
// InitDefault, load small generated WAV files into numbered channels and then address them by
// handle, with the table index in the high 16 bits and the voice in the low 16. Guarded calls such
// as Load and Play need a successful Init first; without it, or while the manager is disabled,
// they do nothing and return fixed answers. Playback moves on when a test advances the clock.
class SoundManagerTest : public SoundTest {
 protected:
  // Asks for no 3D, priority level, two channels, 44100 Hz and 16 bits, so a test chooses just the
  // pack and the table size. The result is not checked here; callers assert it because the calls
  // that follow depend on it.
  plat::SoundResult InitDefault(SoundManager& m, const char* pack = "", int32_t table = 100) {
    return m.Init(&window_, pack, 0, table, plat::kCoopPriority, 2, 44100, 16);
  }

  // Init takes its address as the window. As a fixture member it outlives the managers, which are
  // locals of the test bodies.
  int window_ = 0;
};

TEST_F(SoundManagerTest, HandlesSplitIntoIndexAndVoice) {
  SoundManager m;
  int32_t index = -1, voice = -1;
  m.SplitHandle(0x00030002, &index, &voice);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(voice, 2);
  // An index with its top bit set must come out as 65535, not sign-extended to -1.
  m.SplitHandle(0xFFFF0000, &index, &voice);
  EXPECT_EQ(index, 0xFFFF);
  EXPECT_EQ(voice, 0);
  // A voice of -1 is cut to its low 16 bits, so 1 << 16 | 0xFFFF gives 0x1FFFF and the index part
  // stays 1.
  EXPECT_EQ(MakeSoundHandle(1, -1), 0x1FFFFu);
}

TEST_F(SoundManagerTest, SecondInitChangesNothing) {
  SoundManager m;
  ASSERT_EQ(InitDefault(m, "", 40), plat::kDsOk);
  EXPECT_EQ(m.IsInitialised(), 1);
  plat::SoundDevice* device = m.Device();
  // A repeated Init reports success but is ignored: the table keeps its 40 entries instead of
  // growing to 100, and the device is the same one.
  EXPECT_EQ(InitDefault(m, "", 100), plat::kDsOk);
  EXPECT_EQ(m.Device(), device);
  EXPECT_EQ(m.TableSize(), 40);
  EXPECT_EQ(sound_.LiveDevices(), 1);
  EXPECT_TRUE(boxes_->boxes.empty());
}

TEST_F(SoundManagerTest, InitFailures) {
  // create is what the fake answers when the device is made; the other inputs go to Init. A null
  // box means that no message is expected. Failures of the device and of the level come back with
  // their own codes, while primary buffer, table and 3D failures all come back as kEFail, and the
  // box text names the stage.
  struct Case {
    const char* what;
    plat::SoundResult create;
    uint32_t level;
    uint16_t bits;
    int32_t table;
    int32_t use_3d;
    plat::SoundResult result;
    const char* box;
  };
  const Case cases[] = {
      {"no device", plat::kDsErrNoDriver, plat::kCoopPriority, 16, 100, 0, plat::kDsErrNoDriver,
       nullptr},
      {"bad level", plat::kDsOk, 77, 16, 100, 0, plat::kDsErrInvalidParam,
       "DS CooperativeLevl Set FALSE"},
      {"normal level", plat::kDsOk, plat::kCoopNormal, 16, 100, 0, plat::kEFail,
       "PRIMARY BUFFER CREATE FAILED!"},
      {"bad format", plat::kDsOk, plat::kCoopPriority, 24, 100, 0, plat::kEFail,
       "PRIMARY BUFFER CREATE FAILED!"},
      {"bad table", plat::kDsOk, plat::kCoopPriority, 16, -1, 0, plat::kEFail,
       "MEMORY GET FAILED"},
      {"3D asked", plat::kDsOk, plat::kCoopPriority, 16, 100, 1, plat::kEFail,
       "DS 3D LISTENER FALSE"},
  };
  const std::string path = Write("s.wav", Wav16(Ramp(441)));
  for (const Case& c : cases) {
    // The fakes are shared by all cases, so a box left from the previous one would break the count
    // of one below.
    boxes_->boxes.clear();
    sound_.create_result = c.create;
    SoundManager m;
    EXPECT_EQ(m.Init(&window_, "", c.use_3d, c.table, c.level, 2, 44100, c.bits), c.result)
        << c.what;
    EXPECT_EQ(m.IsInitialised(), 0) << c.what;
    if (c.box) {
      ASSERT_EQ(boxes_->boxes.size(), 1u) << c.what;
      EXPECT_EQ(boxes_->boxes[0].text, c.box);
      EXPECT_EQ(boxes_->boxes[0].caption, "MESSAGE");
      EXPECT_EQ(boxes_->boxes[0].flags, plat::kMbOk);
    } else {
      EXPECT_TRUE(boxes_->boxes.empty()) << c.what;
    }
    // Uninitialised: the guarded operations do nothing.
    EXPECT_EQ(m.NewStream(path.c_str()), -1) << c.what;
    EXPECT_EQ(m.NewBuffer(path.c_str(), 1), -1) << c.what;
    // Load answers 1 when it is guarded off, the same as for a real load, so its result alone does
    // not prove that a sound exists.
    EXPECT_EQ(m.Load(0x10000, path.c_str()), 1) << c.what;
    EXPECT_EQ(m.CreateVoice(1), 0u) << c.what;
    m.Play(0x10000);
    EXPECT_EQ(m.IsPlaying(0x10000), 0) << c.what;
    EXPECT_EQ(m.GetVolume(0x10000), -10000) << c.what;
  }
  sound_.create_result = plat::kDsOk;
}

TEST_F(SoundManagerTest, EmptyPackPathFallsBackToFiles) {
  SoundManager m;
  ASSERT_EQ(InitDefault(m), plat::kDsOk);
  EXPECT_EQ(m.VoicePack().Count(), 0u);
  EXPECT_EQ(m.PackPath().Length(), 0);
  const std::string path = Write("v.wav", Wav16(Ramp(4410)));
  EXPECT_EQ(m.Load(0x10000, path.c_str()), 1);
  // 4410 frames at 44100 a second last 100 ms, which shows that the file itself was read.
  EXPECT_EQ(m.GetLengthMs(0x10000), 100);
}

TEST_F(SoundManagerTest, PackPathOpensTheVoicePack) {
  const std::string pack = Write("nx.pck", Pack({{"voice01.wav", Wav16(Ramp(4410))}}));
  SoundManager m;
  ASSERT_EQ(InitDefault(m, pack.c_str()), plat::kDsOk);
  EXPECT_EQ(m.VoicePack().Count(), 1u);
  // The entry is stored as voice01.wav, so the lookup has to ignore case. The size checked next is
  // 4410 frames times four bytes, 17640.
  EXPECT_EQ(m.Load(0x10000, "VOICE01.WAV"), 1);
  EXPECT_EQ(m.GetDataSize(0x10000), 17640u);
}

TEST_F(SoundManagerTest, CreateVoiceAfterALoad) {
  SoundManager m;
  ASSERT_EQ(InitDefault(m), plat::kDsOk);
  const std::string path = Write("v.wav", Wav16(Ramp(4410)));
  ASSERT_EQ(m.Load(0x10000, path.c_str()), 1);  // the load makes voice 0
  // A one-voice object refills voice 0 each time.
  EXPECT_EQ(m.CreateVoice(1), 0x10000u);
  EXPECT_EQ(m.CreateVoice(1), 0x10000u);
  // NewBuffer with three voices rotates them.
  const int32_t index = m.NewBuffer(path.c_str(), 3);
  // Allocation starts at index 27 and leaves the lower entries to loads that name their channel,
  // so 27 is the answer even though 2 to 26 are empty.
  ASSERT_EQ(index, 27);
  std::vector<SoundHandle> got;
  for (int i = 0; i < 5; ++i) got.push_back(m.CreateVoice(index));
  // 27 is 0x1B. The voice in the low half runs 0, 1, 2 and then starts again at 0, so the fourth
  // call hands out a handle that the first caller already holds.
  EXPECT_EQ(got, (std::vector<SoundHandle>{0x1B0000, 0x1B0001, 0x1B0002, 0x1B0000, 0x1B0001}));
  // A table of 100 still has free entries, so this -1 comes from the voice count.
  EXPECT_EQ(m.NewBuffer(path.c_str(), 11), -1);
}

TEST_F(SoundManagerTest, HandlesOutsideTheTableAreEmpty) {
  SoundManager m;
  ASSERT_EQ(InitDefault(m, "", 30), plat::kDsOk);
  const std::string path = Write("v.wav", Wav16(Ramp(4410)));
  ASSERT_EQ(m.Load(0x10000, path.c_str()), 1);
  // The first four name an empty index or one past the table: 2 was never loaded, 30 is the first
  // index outside, then 65535 and 99. The last two name the loaded index 1 with voices it does not
  // have, 65535 and 5.
  for (SoundHandle h : {0x00020000u, 0x001E0000u, 0xFFFF0000u, 0x00630000u, 0x0001FFFFu,
                        0x00010005u}) {
    m.Play(h);
    m.PlayLoop(h, 0);
    m.Stop(h);
    m.FadeOut(h, 3);
    m.Update(h);
    // Free drops the whole object at an index. The two handles with a wrong voice name index 1, so
    // empty index 2 is passed in their place; otherwise the sound checked at the end could be
    // lost.
    m.Free(h == 0x0001FFFFu || h == 0x00010005u ? 0x00020000u : h);
    EXPECT_EQ(m.IsPlaying(h), 0);
    EXPECT_EQ(m.GetVolume(h), -10000);
    EXPECT_EQ(m.SetVolume(h, 0), 0);
    EXPECT_EQ(m.GetFadeState(h), 0);
    EXPECT_EQ(m.GetLastPositionMs(h), 0);
  }
  // CreateVoice takes a table index, not a handle: 2 is in range but empty, and 30 is the first
  // index past the table.
  EXPECT_EQ(m.CreateVoice(2), 0u);
  EXPECT_EQ(m.CreateVoice(30), 0u);
  EXPECT_EQ(m.CreateVoice(500), 0u);
  EXPECT_EQ(m.CreateVoice(-1), 0u);
  EXPECT_EQ(m.GetDataSize(0x00020000), 0u);
  EXPECT_EQ(m.GetDataSize(0x01000000), 0u);
  EXPECT_EQ(m.GetLengthMs(0x00500000), 0);
  EXPECT_EQ(m.LoadByName(30, path.c_str()), 0);
  EXPECT_EQ(m.LoadByName(-4, path.c_str()), 0);
  // The loaded channel is untouched.
  EXPECT_EQ(m.GetDataSize(0x10000), 17640u);
}

TEST_F(SoundManagerTest, AllocatedRangeRunsOut) {
  SoundManager m;
  ASSERT_EQ(InitDefault(m, "", 30), plat::kDsOk);
  const std::string path = Write("v.wav", Wav16(Ramp(441)));
  // A table of 30 leaves three entries to allocate, 27 to 29, and buffers, streams and blanks all
  // draw on them.
  EXPECT_EQ(m.NewBuffer(path.c_str(), 1), 27);
  EXPECT_EQ(m.NewStream(path.c_str()), 28);
  EXPECT_EQ(m.NewBlank(2, 44100, 16), 29);
  EXPECT_EQ(m.FindFreeIndex(), -1);
  EXPECT_EQ(m.NewStream(path.c_str()), -1);
  EXPECT_EQ(m.NewBuffer(path.c_str(), 1), -1);
  EXPECT_EQ(m.NewBlank(1, 22050, 8), -1);
  // Freeing the middle entry makes 28 available again while 29 keeps its sound.
  m.Free(28u << 16);
  EXPECT_EQ(m.FindFreeIndex(), 28);
  // Two channels at 44100 Hz and 16 bits take 176400 bytes a second, so 88200 bytes is half a
  // second.
  EXPECT_EQ(m.GetDataSize(29u << 16), 88200u);
}

TEST_F(SoundManagerTest, TableSmallerThanTheFixedChannels) {
  SoundManager m;
  // Ten entries end below index 27, so allocation fails at once, while channel 3 still works and
  // channel 12 is out of range.
  ASSERT_EQ(InitDefault(m, "", 10), plat::kDsOk);
  const std::string path = Write("v.wav", Wav16(Ramp(441)));
  EXPECT_EQ(m.NewStream(path.c_str()), -1);
  EXPECT_EQ(m.LoadIntoChannel3(path.c_str()), 1);
  EXPECT_EQ(m.LoadByName(12, path.c_str()), 0);
}

TEST_F(SoundManagerTest, LevelPanAndFrequencyClamps) {
  SoundManager m;
  ASSERT_EQ(InitDefault(m), plat::kDsOk);
  const std::string path = Write("v.wav", Wav16(Ramp(4410)));
  ASSERT_EQ(m.Load(0x30000, path.c_str()), 1);
  struct Case {
    const char* what;
    // A pointer to member lets one loop run the plain and the Alt setters, which share this
    // signature.
    plat::SoundResult (SoundManager::*set)(SoundHandle, int32_t);
    int32_t value;
    int32_t expected;
  };
  // Volume is held to -10000..0, frequency to 100..100000 and pan to -10000..10000. Values inside
  // the range, such as volume -300, pass unchanged.
  const Case cases[] = {
      {"volume 500", &SoundManager::SetVolume, 500, 0},
      {"volume -20000", &SoundManager::SetVolume, -20000, -10000},
      {"volume alt -300", &SoundManager::SetVolumeAlt, -300, -300},
      {"frequency 50", &SoundManager::SetFrequency, 50, 100},
      {"frequency 200000", &SoundManager::SetFrequency, 200000, 100000},
      {"frequency alt 22050", &SoundManager::SetFrequencyAlt, 22050, 22050},
      {"pan 12000", &SoundManager::SetPan, 12000, 10000},
      {"pan -12000", &SoundManager::SetPanAlt, -12000, -10000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ((m.*c.set)(0x30000, c.value), plat::kDsOk) << c.what;
    const auto v = sound_.Voices().at(0);
    // The setter is compared to learn which field of the voice it should have changed.
    const bool volume = c.set == &SoundManager::SetVolume || c.set == &SoundManager::SetVolumeAlt;
    const bool pan = c.set == &SoundManager::SetPan || c.set == &SoundManager::SetPanAlt;
    const int32_t got = volume ? v.volume : pan ? v.pan : static_cast<int32_t>(v.frequency);
    EXPECT_EQ(got, c.expected) << c.what;
  }
  m.PanRight(0x30000);
  EXPECT_EQ(sound_.Voices().at(0).pan, 10000);
  m.PanLeft(0x30000);
  EXPECT_EQ(sound_.Voices().at(0).pan, -10000);
  // The Add calls work from the current value and clamp the sum: -10000 + 2500 is -7500, and
  // further down 44100 - 44050 is 50, which is raised to 100.
  m.AddPan(0x30000, 2500);
  EXPECT_EQ(sound_.Voices().at(0).pan, -7500);
  m.SetVolume(0x30000, -1000);
  m.AddVolume(0x30000, 400);
  EXPECT_EQ(m.GetVolume(0x30000), -600);
  m.SetFrequency(0x30000, 44100);
  m.AddFrequency(0x30000, -44050);
  EXPECT_EQ(sound_.Voices().at(0).frequency, 100u);
}

TEST_F(SoundManagerTest, LoadingAnOccupiedChannelReplacesItsSound) {
  SoundManager m;
  ASSERT_EQ(InitDefault(m), plat::kDsOk);
  const std::string a = Write("a.wav", Wav16(Ramp(44100, 1)));
  const std::string b = Write("b.wav", Wav16(Ramp(4410, 2)));
  ASSERT_EQ(m.LoadIntoChannel3(a.c_str()), 1);
  m.Play(0x30000);
  // This is 100 ms into a sound of one second, so it is still playing when the second load
  // replaces it.
  clock_->Advance(100);
  EXPECT_EQ(m.IsPlaying(0x30000), 1);
  ASSERT_EQ(m.LoadIntoChannel3(b.c_str()), 1);
  EXPECT_EQ(m.IsPlaying(0x30000), 0);
  EXPECT_EQ(m.GetDataSize(0x30000), 17640u);
  EXPECT_EQ(sound_.Voices().size(), 1u);  // the old voice is gone
  // A failed load leaves the channel in place with nothing to play.
  EXPECT_EQ(m.Load(0x30000, dir_.File("none.wav").c_str()), 0);
  EXPECT_EQ(m.GetDataSize(0x30000), 0u);
  m.Play(0x30000);
  EXPECT_EQ(m.IsPlaying(0x30000), 0);
}

TEST_F(SoundManagerTest, StopAllStopsEverythingAndKeepsItLoaded) {
  SoundManager m;
  ASSERT_EQ(InitDefault(m), plat::kDsOk);
  // Five seconds is far longer than the 100 ms played, so silence after StopAll cannot be a sound
  // that ran out.
  const std::string path = Write("v.wav", Wav16(Ramp(44100 * 5)));
  ASSERT_EQ(m.Load(0x10000, path.c_str()), 1);
  ASSERT_EQ(m.Load(0x40000, path.c_str()), 1);
  // NewStream yields a table index, and CreateVoice turns it into a handle that can be played.
  const SoundHandle music = m.CreateVoice(m.NewStream(path.c_str()));
  ASSERT_EQ(music & 0xFFFF, 0u);
  m.SetResume(music, path.c_str(), 0, 1);  // stopping all must not start it
  m.Play(0x10000);
  m.PlayLoop(0x40000, 0);
  m.PlayLoop(music, 0);
  clock_->Advance(100);
  m.StopAll();
  EXPECT_EQ(m.IsPlaying(0x10000), 0);
  EXPECT_EQ(m.IsPlaying(0x40000), 0);
  EXPECT_EQ(m.IsPlaying(music), 0);
  EXPECT_EQ(timers_.Running(), 0);
  EXPECT_EQ(m.GetLengthMs(0x10000), 5000);
  EXPECT_EQ(m.GetLengthMs(music), 5000);
  m.Play(0x10000);
  EXPECT_EQ(m.IsPlaying(0x10000), 1);
}

TEST_F(SoundManagerTest, DisabledManagerIgnoresGuardedOperations) {
  SoundManager m;
  ASSERT_EQ(InitDefault(m), plat::kDsOk);
  const std::string path = Write("v.wav", Wav16(Ramp(44100)));
  ASSERT_EQ(m.Load(0x10000, path.c_str()), 1);
  m.Play(0x10000);
  m.SetDisabled(1);
  EXPECT_EQ(m.IsDisabled(), 1);
  // The clock has not moved since Play, so the one-second sound did not end by itself.
  EXPECT_EQ(m.IsPlaying(0x10000), 0);
  m.Play(0x10000);
  EXPECT_EQ(m.IsPlaying(0x10000), 0);
  EXPECT_EQ(m.NewBuffer(path.c_str(), 1), -1);
  EXPECT_EQ(m.NewStream(path.c_str()), -1);
  EXPECT_EQ(m.Load(0x30000, path.c_str()), 1);  // reported done, nothing loaded
  EXPECT_EQ(m.GetDataSize(0x30000), 0u);
  m.SetDisabled(0);
  // Channel 1 kept its sound while the manager was disabled, so it plays without another load.
  m.Play(0x10000);
  EXPECT_EQ(m.IsPlaying(0x10000), 1);
}

TEST_F(SoundManagerTest, PlayRecordsTheLastPosition) {
  SoundManager m;
  ASSERT_EQ(InitDefault(m), plat::kDsOk);
  const std::string path = Write("v.wav", Wav16(Ramp(44100)));
  ASSERT_EQ(m.Load(0x10000, path.c_str()), 1);
  m.Play(0x10000);
  clock_->Advance(250);
  m.Stop(0x10000);
  m.Play(0x10000);
  // The first run stopped at 250 ms, and the second Play must leave that value readable instead of
  // replacing it with its own start.
  EXPECT_EQ(m.GetLastPositionMs(0x10000), 250);
}

TEST_F(SoundManagerTest, FreeAndShutdownReleaseEverything) {
  SoundManager m;
  ASSERT_EQ(InitDefault(m), plat::kDsOk);
  const std::string path = Write("v.wav", Wav16(Ramp(4410)));
  ASSERT_EQ(m.Load(0x10000, path.c_str()), 1);
  ASSERT_EQ(m.Load(0x50000, path.c_str()), 1);
  m.Free(0x10000);
  EXPECT_EQ(m.Object(1), nullptr);
  EXPECT_EQ(sound_.Voices().size(), 1u);
  // Channel 5 still holds the one voice just counted.
  m.FreeAll();
  EXPECT_TRUE(sound_.Voices().empty());
  m.Shutdown();
  EXPECT_EQ(m.IsInitialised(), 0);
  EXPECT_EQ(sound_.LiveDevices(), 0);
  EXPECT_EQ(m.Load(0x10000, path.c_str()), 1);  // guarded again
  EXPECT_EQ(m.Object(1), nullptr);
}

TEST_F(SoundManagerTest, EffectsAndListenerWithout3D) {
  SoundManager m;
  ASSERT_EQ(InitDefault(m), plat::kDsOk);
  const std::string path = Write("v.wav", Wav16(Ramp(44100)));
  ASSERT_EQ(m.Load(0x10000, path.c_str()), 1);
  EXPECT_EQ(m.SetEcho(0x10000, nullptr), 0);
  EXPECT_EQ(m.SetGargle(0x10000, nullptr), 0);
  EXPECT_EQ(m.SetReverb(0x10000, 2, nullptr), 0);
  m.RemoveEffects(0x10000);
  EXPECT_EQ(m.Init3DListener(), 0);
  plat::Sound3DListenerParams p;
  // The size is cleared so that the 64 read back must have been written by GetListener, even
  // though 3D was not asked for.
  p.size = 0;
  m.GetListener(&p);
  EXPECT_EQ(p.size, 64u);
  // These calls give no result to check; they have to return normally without a 3D listener.
  m.SetListenerPosition(1, 2, 3);
  m.SetListenerOrientation(0, 0, 1);
  m.Commit3D();
  EXPECT_EQ(m.ReservedQuery(), 0);
}

}  // namespace
