// The scene commands on the fake display: where characters stand, what the
// colour modes tint, the layer record a save keeps and the scene a load
// rebuilds from it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/script/scene_fixture.h"

namespace {

TEST_F(Scene, CharactersStandAtTheirCentreOrTheSlotsPresetPlace) {
  // The mask blend gives level * 255 >> 8: column 0 black, column 70 0x46.
  Play("CgFull bg\nCgMid 3 512 c400\nEffect 0\n");
  EXPECT_EQ(program_->Slot(3).x, 412);
  EXPECT_EQ(program_->Slot(3).y, 616 - 300);
  EXPECT_EQ(scene_host_.effects, std::vector<int>{0});
  // Slot 3's first column lands at 412; left of it the background shows.
  EXPECT_EQ(Pixel(Screen(), 412, 616 - 1), 0x000000u);
  EXPECT_EQ(Pixel(Screen(), 411, 616 - 1), 0xFFFFFFu);
  EXPECT_EQ(Pixel(Screen(), 412, 616 - 301), 0xFFFFFFu);

  Play("CgMidAuto 2 c800\nCgMidAuto 0 c800\nEffect 0\n");
  EXPECT_EQ(program_->Slot(2).x, 312);
  EXPECT_EQ(program_->Slot(0).x, -70);
  // Slot 0 is cut at the screen's edge: column 0 shows its column 70.
  EXPECT_EQ(Pixel(Screen(), 0, 616 - 1), 0x464646u);
  EXPECT_EQ(Live().layerCount, 3);
  EXPECT_EQ(Live().layerOrder[0], 3);
  EXPECT_EQ(Live().layerOrder[2], 0);
  EXPECT_EQ(Live().layerX[3], 412);
  EXPECT_STREQ(Live().layerPictureNames[2], "c800");
}

TEST_F(Scene, SepiaTintsWhatLiesBelowIt) {
  // Before the characters: the background only.
  Play("CgFull bg\nCModeSepia\nCgMid 0 100 grey\nCgMid 1 600 grey\nEffect 2\n");
  EXPECT_EQ(Pixel(Screen(), 500, 100), 0xF0C891u);
  EXPECT_EQ(Pixel(Screen(), 100, 600), 0x7F7F7Fu);
  EXPECT_EQ(Pixel(Screen(), 600, 600), 0x7F7F7Fu);
  EXPECT_EQ(scene_host_.effects, std::vector<int>{2});

  // After both: all three.
  Play("CgFull bg\nCgMid 0 100 grey\nCgMid 1 600 grey\nCModeSepia\nEffect 2\n");
  EXPECT_EQ(Pixel(Screen(), 500, 100), 0xF0C891u);
  EXPECT_NE(Pixel(Screen(), 100, 600), 0x7F7F7Fu);
  EXPECT_NE(Pixel(Screen(), 600, 600), 0x7F7F7Fu);
}

TEST_F(Scene, TheLayerRecordStaysInsideItsArrays) {
  std::string source = "CgFull bg\n";
  for (int h = 0; h < 20; ++h) source += "CgMid " + std::to_string(h) + " 500 grey\n";
  // The same slot again keeps one entry; a slot past 19 is ignored.
  source += "CgMid 4 200 grey\nCgMid 25 200 grey\nCgMidMove 25 7\n";
  Play(source);
  EXPECT_EQ(Live().layerCount, 20);
  EXPECT_EQ(Live().layerOrder[19], 19);
  EXPECT_EQ(Live().colourModeIndex, 20);
  // A colour mode past the last layer changes no byte.
  const GameState before = Live();
  Play("CModeSepia\n");
  const size_t from = offsetof(GameState, layerCount);
  const size_t to = offsetof(GameState, colourModeArgC) + sizeof before.colourModeArgC;
  EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&before) + from,
                        reinterpret_cast<const char*>(&Live()) + from, to - from),
            0);

  Play("CgFullClear\nCgMid 0 500 grey\n");
  EXPECT_EQ(Live().layerCount, 1);
  EXPECT_EQ(Live().layerOrder[0], 0);
  for (int i = 1; i < 20; ++i) EXPECT_EQ(Live().layerOrder[i], -1) << i;

  // A long name is cut to its field and leaves the next one whole.
  const std::string name30(30, 'n');
  Picture(name30, 200, 100, 0x808080);
  Play("CgFull bg\nCgMid 1 500 grey\nCgMid 0 500 " + name30 + "\n");
  EXPECT_EQ(std::string(Live().layerPictureNames[0]), name30.substr(0, 19));
  EXPECT_STREQ(Live().layerPictureNames[1], "grey");
}

TEST_F(Scene, ClearingASlotClosesTheOrderAndMovesTheColourModes) {
  Play("CgFull bg\nCgMid 0 100 grey\nCgMid 1 300 grey\nCModeMono\nCgMid 2 500 grey\n"
       "CgMidClear 0\nCgMidClear 9\n");
  EXPECT_EQ(Live().layerCount, 2);
  EXPECT_EQ(Live().layerOrder[0], 1);
  EXPECT_EQ(Live().layerOrder[1], 2);
  EXPECT_EQ(Live().layerOrder[2], -1);
  EXPECT_EQ(Live().colourModes[1], 4);
  EXPECT_EQ(Live().colourModeIndex, 2);
  EXPECT_EQ(Live().layerPictureNames[0][0], 0);
}

TEST_F(Scene, ALoadRebuildsTheSavedPicture) {
  struct Case {
    const char* scene;
    uint32_t probe;  // the background at (500, 100)
  };
  const Case cases[] = {
      {"CgFull bg\nCgMid 3 512 c400\nCModeSepia\nCgMidAuto 0 c800\nEffect 0\n", 0xF0C891},
      {"CgFull bg\nColorFill 0 0 255 0 2\n", 0x0000FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    saves_->ClearLive();
    Play(c.scene);
    const GameState saved = Live();
    std::vector<uint32_t> picture;
    for (int y = 40; y < 616; y += 7)
      for (int x = 0; x < 1024; x += 13) picture.push_back(Pixel(Screen(), x, y));

    Play("CgFull grey\nCgMid 5 800 grey\nEffect 0\n");
    Live() = saved;
    Live().envEffectType = 1;
    scene_host_.calls.clear();
    program_->RestoreLayers();
    std::vector<uint32_t> again;
    for (int y = 40; y < 616; y += 7)
      for (int x = 0; x < 1024; x += 13) again.push_back(Pixel(Screen(), x, y));
    EXPECT_EQ(again, picture);
    EXPECT_EQ(Pixel(Screen(), 500, 100), c.probe);
    // The rain stops for the rebuild and falls again once the game screen
    // shows itself.
    EXPECT_EQ(scene_host_.calls, (std::vector<std::string>{"env stop", "env 1 when shown"}));
  }
}

TEST_F(Scene, PictureSlotsAndTheSceneCopyDrawOntoTheScreen) {
  // Magenta on its left, dark grey on its right.
  const fixtures::Bytes key = fixtures::MakeBmp(
      80, 20, 24, [](int x, int) -> uint32_t { return x < 40 ? 0xFF00FF : 0x404040; });
  dir_.Write("cg/key.bmp", std::string(key.begin(), key.end()));
  LoadSource("CgLoad 1 key\nCgLoad 2 grey\nCgInitRect 100 50 20 10\nCgShow 100 90 20 10\n"
             "CgDrawKey 1 300 200 20 0 40 20\nCgDrawColorDodge 1 600 200 40 0 40 20\n"
             "CgDrawBlendPattern 2 500 400 0 0 100 100 100 0\n"
             "CgDrawBlendPattern 25 0 0 0 0 100 100 0 0\n"
             // Sizes past the coordinate range draw what fits, if anything.
             "CgShow 2147483647 0 10 10\nCgDrawKey 1 0 0 2147483647 2147483647 2147483647 9\n"
             "CgInitRect 0 2147483647 5 5\nFlagSet f1 1\n");
  Canvas* primary = app_->ScreenSurface();
  (void)program_->SceneCopy()->FillRect(0x303030, nullptr);
  (void)Screen()->FillRect(0x808080, nullptr);
  (void)primary->FillRect(0x000000, nullptr);
  display_.presents.clear();
  for (int i = 0; i < 20 && program_->Step(kVmRun) != kStepEnd; ++i) {
  }
  EXPECT_EQ(Live().localFlags[1], 1);
  // The scene copy's rectangle lands 40 lower, below the bar.
  EXPECT_EQ(Pixel(Screen(), 105, 95), 0x303030u);
  EXPECT_EQ(Pixel(Screen(), 105, 89), 0x808080u);
  EXPECT_EQ(Pixel(Screen(), 120, 95), 0x808080u);
  // CgShow copies that part of the scene to the window picture and shows it.
  EXPECT_EQ(Pixel(primary, 105, 95), 0x303030u);
  EXPECT_EQ(Pixel(primary, 105, 89), 0x000000u);
  ASSERT_FALSE(display_.presents.empty());
  const plat::PixelRect shown = display_.presents[0];
  EXPECT_EQ((std::vector<int>{shown.left, shown.top, shown.right, shown.bottom}),
            (std::vector<int>{100, 90, 120, 100}));
  // Keyed: the magenta columns leave the scene.
  EXPECT_EQ(Pixel(Screen(), 305, 205), 0x808080u);
  EXPECT_EQ(Pixel(Screen(), 325, 205), 0x404040u);
  EXPECT_EQ(Pixel(Screen(), 340, 205), 0x808080u);
  // Colour dodge of 0x40 over 0x80: 129 / 192 * 255 = 171.
  EXPECT_EQ(Pixel(Screen(), 610, 205), 0xABABABu);
  EXPECT_EQ(Pixel(Screen(), 640, 205), 0x808080u);
  // The slot's own right half is the mask: grey through a white mask.
  EXPECT_EQ(Pixel(Screen(), 550, 450), 0x7F7F7Fu);
  // Slot 25 is no picture slot.
  EXPECT_EQ(Pixel(Screen(), 50, 50), 0x808080u);
}

TEST_F(Scene, AMissingPictureLeavesTheSlotEmptyButRecorded) {
  Play("CgFull bg\nCgMid 2 300 nothere\nEffect 0\n");
  EXPECT_EQ(Live().layerCount, 1);
  EXPECT_STREQ(Live().layerPictureNames[2], "nothere");
  EXPECT_EQ(Pixel(Screen(), 300, 600), 0xFFFFFFu);
  // A load of it goes on without the picture.
  program_->RestoreLayers();
  EXPECT_EQ(Pixel(Screen(), 300, 600), 0xFFFFFFu);
}

}  // namespace

namespace {

// ---- Sound, music and movies ----------------------------------------------------------

TEST_F(Scene, PitchPresetsSetTheNextSoundsFrequency) {
  const struct {
    const char* line;
    int hz;
  } cases[] = {
      {"SoundEffectPitchDefault 0", 30000}, {"SoundEffectPitchDefault 3", 50000},
      {"SoundEffectPitchDefault 4", 100000}, {"SoundEffectPitchDefault 5", -1},
      {"SoundEffectPitchDefault -1", -1},   {"SoundEffectPitch 44100", 44100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    app_->SetPendingFrequency(7);
    Play(std::string(c.line) + "\n");
    EXPECT_EQ(app_->PendingFrequency(), c.hz);
  }
}

TEST_F(Scene, AmbientChannelsOutsideOneToTwentyOneOnlyShowTheBox) {
  Play("SoundEffectPlayLoopABCD 3 rain\nSoundEffectPlayLoopABCD 22 wind\n"
       "SoundEffectPlayLoopABCD 0 wind\nSoundEffectPlayLoopStopABCD 22\n"
       "SoundEffectPlayLoop river\n");
  EXPECT_STREQ(Live().channelNames[3], "rain");
  EXPECT_STREQ(Live().channelNames[0], "river");
  for (int c = 1; c <= 30; ++c) {
    if (c != 3) {
      EXPECT_EQ(Live().channelNames[c][0], 0) << c;
    }
  }
  ASSERT_EQ(boxes_.boxes.size(), 3u);
  EXPECT_EQ(boxes_.boxes[0].caption, "SYSTEM");
  EXPECT_EQ(boxes_.boxes[0].text,
            Sjis("環境音のパラメータが間違っています。\r\nどの場所かは、がんばって探してください。"));
  EXPECT_EQ(boxes_.boxes[2].text, Sjis("環境音の停止パラメータが間違っています。\r\n"
                                       "どの場所かは、がんばって探してください。"));

  Play("SoundEffectPlayLoopStopABCDALL\nSoundEffectPlayLoopStop\n");
  EXPECT_EQ(Live().channelNames[3][0], 0);
  EXPECT_EQ(Live().channelNames[0][0], 0);
}

TEST_F(Scene, AMovieThatNeverStartsLetsTheScenarioGoOn) {
  Play("PlayCutMovie 0 10 20 300 200 nothere\nFlagSet f1 1\nReleaseMovie\n");
  EXPECT_EQ(Live().localFlags[1], 1);
}

}  // namespace

namespace {

// ---- Effects, waits, screen commands ---------------------------------------------------

TEST_F(Scene, FlashesAndShakesWhileSkipping) {
  (void)app_->SetScreen(kScreenGame);
  Play("EffectFlash 500\nCModeFlash 1 2 3 4 5 6 700\nEF 91\n");
  EXPECT_EQ(scene_host_.effects, (std::vector<int>{71, 72, 70}));
  EXPECT_EQ(scene_host_.params[0].values[0], 500);
  const int32_t* flash = scene_host_.params[1].values;
  EXPECT_EQ(std::vector<int32_t>(flash, flash + 7), (std::vector<int32_t>{700, 1, 2, 3, 4, 5, 6}));
  const int32_t* shake = scene_host_.params[2].values;
  EXPECT_EQ(std::vector<int32_t>(shake, shake + 4), (std::vector<int32_t>{0, 30, 80, 400}));

  g_mode = 6;
  scene_host_.effects.clear();
  scene_host_.params.clear();
  Play("EffectFlash 500\nCModeFlash 1 2 3 4 5 6 700\nEF 91\n");
  EXPECT_EQ(scene_host_.effects, (std::vector<int>{71, 0, 0}));
  EXPECT_EQ(scene_host_.params[0].values[0], 10);
}

TEST_F(Scene, EnvironmentEffectsAreRecordedForTheSave) {
  Play("EffectEnv 2\n");
  EXPECT_EQ(Live().envEffectType, 2);
  Play("EffectEnvStopNoCreate\nEffectEnvLoadAlpha @s1\n");
  EXPECT_EQ(Live().envEffectType, 0);
  // The alpha picture's name is taken as written.
  EXPECT_EQ(scene_host_.calls, (std::vector<std::string>{"env 2", "env run out", "alpha @s1"}));
}

TEST_F(Scene, SleepKeepsSixteenBitsAndShrinksWhileSkipping) {
  (void)app_->SetScreen(kScreenGame);
  Play("Sleep 70000\n");
  EXPECT_EQ(app_->WaitFlag(), 1);
  // 70000 in 16 bits.
  EXPECT_EQ(app_->WaitDeadline() - plat::TimeMs(), 4464u);
  EXPECT_EQ(program_->LastOpcode(), 105);
  app_->SetWaitFlag(0);
  g_mode = 6;
  Play("Sleep 1500\n");
  EXPECT_EQ(app_->WaitFlag(), 0);
}

TEST_F(Scene, AScanPassesTheMapAndTheKeyWaits) {
  LoadSource("Select\ncase a\nMapLoad\nKeyWait\nbreak\ncase b\nFlagSet f2 1\nbreak\nendselect\n");
  program_->Run(kVmRun);
  // The run stops at the choice; the scan to case 2 opens no map.
  g_modes_set.clear();
  ASSERT_EQ(program_->SeekCase(2), 1);
  EXPECT_TRUE(g_modes_set.empty());
  EXPECT_EQ(Live().awaitingScreen, 0);

  // Run, the map hands the game to the screen.
  program_->Seek(12);
  Play("MapLoad\nFlagSet f1 1\n");
  EXPECT_EQ(g_modes_set, std::vector<int>{16});
  EXPECT_EQ(Live().localFlags[1], 1);
}

TEST_F(Scene, ProgramOneStartsTheScenarioAgainWithDefaultSlots) {
  LoadSource("FlagAdd f3 1\nSleep 10\nCgFull bg\nCgMid 1 700 grey\nProgram 1 0\nFlagSet f4 1\n");
  program_->Run(kVmRun);
  program_->Run(kVmRun);
  // The restart ran the first slice again, to the wait.
  EXPECT_EQ(Live().localFlags[3], 2);
  EXPECT_EQ(Live().localFlags[4], 0);
  EXPECT_EQ(program_->Slot(1).x, 400);
  // Each pass round restarts again; nothing runs past the command.
  program_->Run(kVmRun);
  EXPECT_EQ(Live().localFlags[3], 3);
  EXPECT_EQ(Live().localFlags[4], 0);
}

}  // namespace

namespace {

// ---- Recollections and saves ---------------------------------------------------------

TEST_F(Scene, ARecollectionIsRecordedOnceAndOnlyInsideItsTable) {
  Live().musicTrack = 7;
  LoadSource("CgFull bg\nVideoStart 5\nFlagSet f1 1\nVideoStart 5\nVideoStart 150\n");
  const std::string file = dir_.File(SystemData::kFileName);
  program_->Step(kVmRun);
  program_->Step(kVmRun);
  ASSERT_TRUE(std::filesystem::exists(file));
  std::filesystem::remove(file);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&system_.block);
  int32_t seen = 0;
  int32_t position = 0;
  std::memcpy(&seen, bytes + 10804, 4);
  std::memcpy(&position, bytes + 304, 4);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 784)), "bg");
  EXPECT_EQ(bytes[2689], 7);
  // The next instruction: the recorded position runs the flag command.
  EXPECT_EQ(static_cast<uint32_t>(position), program_->CodeStream().Tell());

  // Seen already, and past the table: no write.
  for (int i = 0; i < 3; ++i) program_->Step(kVmRun);
  EXPECT_EQ(Live().localFlags[1], 1);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(Scene, TheSaveTitleIsCutToItsFieldAndAutoSaveWritesSlotZero) {
  const std::string title(40, 'x');
  std::string source;
  for (int i = 0; i < 4; ++i) source += title;
  Play("SaveStatus " + source + "\nAutoSave\n");
  EXPECT_EQ(std::string(Live().saveTitle), source.substr(0, 140));
  EXPECT_EQ(saves_->slots[0].used, Live().used);
  EXPECT_STREQ(saves_->slots[0].saveTitle, Live().saveTitle);
}

}  // namespace

namespace {

TEST_F(Scene, EventAreasBecomeTheOnlyHitAreas) {
  input_.SetHitArea(500, 0, 0, 10, 10);
  std::string source = "EventInit\nEventSet 10 20 30 40 1000 0\nEventSet 10 20 30 40 -1 0\n";
  for (int i = 0; i < 21; ++i)
    source += "EventSet " + std::to_string(i) + " 5 6 7 " + std::to_string(700 + i) + " 0\n";
  source += "EventStart\n";
  Play(source);
  EXPECT_EQ(program_->EventAreaCount(), 20);
  EXPECT_EQ(Live().localFlags[0], -1);
  EXPECT_EQ(g_modes_set, std::vector<int>{21});
  program_->EnableEventAreas();
  EXPECT_EQ(input_.Area(500)->enabled, 0);
  const HitArea* a = input_.Area(703);
  EXPECT_EQ(a->enabled, 1);
  EXPECT_EQ((std::vector<int32_t>{a->x, a->y, a->width, a->height}),
            (std::vector<int32_t>{3, 5, 6, 7}));
  // The 21st was not kept.
  EXPECT_EQ(input_.Area(720)->enabled, 0);
}

}  // namespace
