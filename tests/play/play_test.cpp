// The program played through on the fake platform: a small scenario of our
// own from a screen that starts a new game as the title does, and the sample
// game from its logo through every title item, the story with its choice,
// map, save and load, to the end and back to the title.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/window.h"
#include "runtime/choice_window.h"
#include "runtime/save_slots.h"
#include "runtime/scenario_link.h"
#include "runtime/system_data.h"
#include "screens/game_screen.h"
#include "screens/map_screen.h"
#include "screens/save_load_screen.h"
#include "screens/title_menu_screen.h"
#include "script/scenario_program.h"
#include "tests/play/play_fixture.h"

namespace {

// What a run wrote into the program folder.
std::unique_ptr<SystemData> WrittenSystemFile(const std::string& folder) {
  const std::string old_folder = plat::ProgramFolder();
  plat::SetProgramFolder(folder);
  auto written = std::make_unique<SystemData>();
  written->Load();
  plat::SetProgramFolder(old_folder);
  return written;
}

// Screen 0 in place of the logo: starts a new game as the title's first item
// does, on its first frame.
class NewGameScreen : public Screen {
 public:
  void Reset() override {}
  int Update() override {
    if (started_) return 0;
    started_ = true;
    g_app.SetScreen(kScreenGame);
    Screen* game = g_app.GetScreen(kScreenGame);
    game->Reset();
    game->SetMode(kModeNormal);
    g_save_slots.ClearLive();
    Scenario().RefreshFlagWindow();
    Scenario().Restart();
    Scenario().Run(0);
    return 0;
  }

 private:
  bool started_ = false;
};

std::unique_ptr<Screen> NewGameInsteadOfLogo(int id) {
  if (id == kScreenLogo) return std::make_unique<NewGameScreen>();
  return MakeScreen(id);
}

TEST_F(PlayTest, ASmallScenarioIsClickedToItsEndWithoutABox) {
  // Compiled by the program's own compile-and-play run mode, over the
  // sample game's pictures and define file.
  dir_.Write("nx_sce.txt", plat::ToCp932("@!はじめの言葉。@kwそのつづき。\r\n"
                                         "Select\r\n"
                                         "case はい\r\n"
                                         "  FlagSet f10 1\r\n"
                                         "  break\r\n"
                                         "case いいえ\r\n"
                                         "  FlagSet f10 2\r\n"
                                         "  break\r\n"
                                         "endselect\r\n"
                                         "Sleep 500\r\n"
                                         "FlagSet f11 7\r\n"
                                         "@!おわりの言葉。\r\n"
                                         "FlagSet f12 9\r\n"));
  GameApp::SetScreenFactory(&NewGameInsteadOfLogo);
  int clicks = 0, choices = 0;
  uint32_t ended_at = 0;
  player = [&] {
    if (g_app.CurrentScreen() != kScreenGame) return;
    if (g_save_slots.live.localFlags[12] == 9) {
      // The end: a few more clicks change nothing, then the player leaves.
      if (!ended_at) ended_at = plat::TimeMs();
      if (plat::TimeMs() - ended_at > 2000) {
        windows_.Close();
        player = nullptr;
        return;
      }
    }
    if (g_choice_window.IsOpen()) {
      // The second line: いいえ.
      if (ClickArea(GameScreen::kFirstChoiceId + 1)) ++choices;
      return;
    }
    ClickAt(400, 700);
    ++clicks;
  };
  EXPECT_EQ(WinMain(nullptr, nullptr, "3", 1), 0);
  EXPECT_FALSE(gave_up);
  EXPECT_EQ(BoxTexts(), "");
  EXPECT_GE(choices, 1);  // a click while the lines still open is not a pick
  EXPECT_EQ(g_save_slots.live.localFlags[10], 2);
  EXPECT_EQ(g_save_slots.live.localFlags[11], 7);
  EXPECT_EQ(g_save_slots.live.localFlags[12], 9);
  // Two messages, the click inside the first, the choice: a handful of clicks.
  EXPECT_GE(clicks, 3);
  EXPECT_LE(clicks, 40);
}

// The sample game as a player meets it.
class SampleGamePlay : public PlayTest {
 protected:
  enum Stage {
    kVisitTitleItems,  // each title item that opens a screen, and back
    kStory,            // a new game, played to its end
    kQuit,             // the title's quit dialog
    kDone,
  };
  struct Visit {
    int item;
    int screen;
  };
  static constexpr Visit kVisits[] = {{9, kScreenConfig},
                                      {10, kScreenSoundMixer},
                                      {2, kScreenCgGallery},
                                      {4, kScreenMusicRoom},
                                      {1, kScreenSaveLoad},  // つづきから: the load list
                                      {3, 8},                // シーン回想
                                      {7, 4}};               // あとがき

  TitleMenuScreen* Title() { return static_cast<TitleMenuScreen*>(g_app.GetScreen(kScreenTitle)); }
  bool AtTitleMenu() {
    return g_app.CurrentScreen() == kScreenTitle && Title()->State() == kTitleMenu;
  }

  void Step() {
    const int screen = g_app.CurrentScreen();
    screens_seen.insert(screen);
    if (screen != last_screen_) {
      last_screen_ = screen;
      entered_at_ = plat::TimeMs();
    }
    const uint32_t on_screen = plat::TimeMs() - entered_at_;
    switch (stage_) {
      case kVisitTitleItems:
        VisitTitleItems(screen, on_screen);
        return;
      case kStory:
        PlayStory(screen, on_screen);
        return;
      case kQuit:
        if (Title()->State() == kTitleQuitDialog && ClickArea(TitleMenuScreen::kYesId)) {
          stage_ = kDone;
        }
        return;
      case kDone:
        return;
    }
  }

  void VisitTitleItems(int screen, uint32_t on_screen) {
    if (screen == kScreenLogo) {
      // The logo and the warning go on by themselves; a click hurries them.
      if (on_screen > 3000) ClickAt(512, 384);
      return;
    }
    if (screen == kScreenTitle) {
      if (!AtTitleMenu()) {
        if (on_screen > 20000) Press(plat::kVkReturn);  // the opening movie
        return;
      }
      if (on_screen < 1000) return;
      if (!title_checksum) {
        title_checksum = ScreenChecksum();
        title_music = g_app.MusicHandle() != 0 && g_app.Sound().IsPlaying(g_app.MusicHandle());
      }
      if (visit_ == std::size(kVisits)) {
        stage_ = kStory;
        (void)ClickArea(0);  // はじめから
        return;
      }
      (void)ClickArea(kVisits[visit_].item);
      return;
    }
    if (visit_ < std::size(kVisits) && screen == kVisits[visit_].screen) {
      if (on_screen < 1500) return;
      if (screen == kScreenMusicRoom && !music_room_checksum) music_room_checksum = ScreenChecksum();
      visited.push_back(screen);
      ++visit_;
      Press(plat::kVkEscape);
    }
  }

  void PlayStory(int screen, uint32_t on_screen) {
    switch (screen) {
      case kScreenTitle:
        // Back at the title after the story: the player quits from the menu.
        if (story_started_ && AtTitleMenu() && on_screen > 1000) {
          back_at_title = true;
          stage_ = kQuit;
          (void)ClickArea(11);  // 終了
        }
        return;
      case kScreenGame:
        story_started_ = true;
        if (on_screen < 300) return;
        if (g_choice_window.IsOpen()) {
          if (ClickArea(GameScreen::kFirstChoiceId)) choice_made = true;
          return;
        }
        // After the first choice: save into the first slot, then load it.
        if (choice_made && !saved) {
          if (ClickArea(0)) return;
        }
        if (saved && !loaded) {
          if (ClickArea(1)) return;
        }
        ClickAt(400, 700);
        return;
      case kScreenSaveLoad: {
        if (on_screen < 800) return;
        auto* saves = static_cast<SaveLoadScreen*>(g_app.GetScreen(kScreenSaveLoad));
        if (saves->LoadMode() == 0) {
          if (!saved) {
            saved = ClickArea(0);  // the first row of the first page: slot 0
          } else {
            (void)ClickArea(SaveLoadScreen::kBackId);
          }
        } else if (!loaded) {
          loaded = ClickArea(0);
        }
        return;
      }
      case kScreenMap:
        if (on_screen < 1500) return;
        if (!map_checksum) map_checksum = ScreenChecksum();
        // The first character on the map.
        for (int id = MapScreen::kFirstIconId; id < MapScreen::kNobodyId; ++id) {
          if (ClickArea(id)) {
            map_picked = true;
            return;
          }
        }
        return;
      default:
        // Whatever else the story opens goes back with Escape.
        if (on_screen > 2000) Press(plat::kVkEscape);
        return;
    }
  }

  Stage stage_ = kVisitTitleItems;
  size_t visit_ = 0;
  int last_screen_ = -1;
  uint32_t entered_at_ = 0;
  bool story_started_ = false;

 public:
  std::set<int> screens_seen;
  std::vector<int> visited;
  bool choice_made = false, saved = false, loaded = false, map_picked = false;
  bool back_at_title = false;
  bool title_music = false;
  uint64_t title_checksum = 0, music_room_checksum = 0, map_checksum = 0;
};

TEST_F(SampleGamePlay, FromTheLogoThroughTheStoryAndBackToTheTitle) {
  player = [this] { Step(); };
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(gave_up);
  EXPECT_EQ(BoxTexts(), "");
  EXPECT_EQ(visited, (std::vector<int>{kScreenConfig, kScreenSoundMixer, kScreenCgGallery,
                                        kScreenMusicRoom, kScreenSaveLoad, 8, 4}));
  EXPECT_TRUE(title_music);
  EXPECT_TRUE(choice_made);
  EXPECT_TRUE(saved);
  EXPECT_TRUE(loaded);
  EXPECT_TRUE(map_picked);
  EXPECT_TRUE(back_at_title);
  EXPECT_EQ(g_app.CurrentScreen(), kScreenQuit);  // the quit dialog ended the loop
  // The story's last instruction sends it back to the title.
  EXPECT_EQ(static_cast<ScenarioProgram&>(Scenario()).LastOpcode(), 240);

  // What the story records for the gallery and the flow chart.
  const auto system = WrittenSystemFile(dir_.Path());
  for (int cg : {0, 1, 4, 5, 6, 7}) EXPECT_NE(system->block.cgSeen[cg], 0) << "CG " << cg;
  for (int flag : {500, 501, 503, 505, 506}) EXPECT_EQ(system->block.globalFlags[flag], 1) << flag;
  EXPECT_EQ(system->block.globalFlags[100], 1);  // read to the end once

  // The save file: all 300 slots, the first one used.
  EXPECT_EQ(fs::file_size(dir_.File(SaveSlots::kFileName)), 10248020u);
  auto slots = std::make_unique<SaveSlots>();
  const std::string old_folder = plat::ProgramFolder();
  plat::SetProgramFolder(dir_.Path());
  EXPECT_EQ(slots->ReadFile(), 1);
  plat::SetProgramFolder(old_folder);
  EXPECT_EQ(slots->slots[0].used, 1);
  EXPECT_EQ(slots->slots[1].used, 0);

  // The screen at three points, as this build's first play-through drew
  // them: the title menu, the music room over it, the map of the story.
  // Every drawing step is exact integer arithmetic on the virtual clock, so
  // a change here is a change in what the player sees. (Not the config
  // screen: it lists the fonts the machine has.)
  EXPECT_EQ(title_checksum, 0xd9f8d9d6056623d3u);
  EXPECT_EQ(music_room_checksum, 0x7ec61e9e83a074e1u);
  EXPECT_EQ(map_checksum, 0x303824227844c6d9u);
}

}  // namespace
