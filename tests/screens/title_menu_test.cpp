// The logo and the title menu: the start-up timeline, the opening movie, the
// items and their keys, the actions and the quit dialog.
#include <gtest/gtest.h>

#include <vector>

#include "screens/logo_screen.h"
#include "screens/plain_screen.h"
#include "screens/save_load_screen.h"
#include "screens/title_menu_screen.h"
#include "tests/screens/screens_fixture.h"

namespace {

// Drives the logo, the title menu and the quit dialog frame by frame on a fake clock, and checks
// states, screen pixels, hit areas and live game data along the way. ToMenu brings the title to
// its menu state, after which keys and clicks go in through the fixture. EnabledAreas turns the
// input's hit areas into ascending ids, so a test can compare what is offered in one line. Tests
// that need several fresh starts call TearDown and SetUp themselves between rounds.
std::vector<int> EnabledAreas(const InputState& input) {
  std::vector<int> ids;
  for (int i = 0; i < InputState::kAreaCount; ++i)
    if (input.Area(i)->enabled == 1) ids.push_back(i);
  return ids;
}

class TitleTest : public ScreensTest {
 protected:
  LogoScreen& Logo() { return *static_cast<LogoScreen*>(app_->GetScreen(kScreenLogo)); }
  TitleMenuScreen& Title() { return *static_cast<TitleMenuScreen*>(app_->GetScreen(kScreenTitle)); }
  // The menu shown, as after the opening movie.
  void ToMenu(int flag9 = 0) {
    StartOn(kScreenTitle);
    // Set after StartOn and before the frames that build the menu, so the first menu already
    // offers or hides item 6 by it.
    GlobalFlags()[9] = flag9;
    // A failed assertion leaves ToMenu but not the test that called it: a title that misses the
    // menu within 100 frames is reported, and the caller still goes on.
    ASSERT_TRUE(FramesUntil([&] { return Title().State() == kTitleMenu; }, 100));
    // The first step of the menu takes the cursor where it stands.
    Frame();
  }
  uint32_t ScreenAt(int x, int y) { return PixelAt(ScreenCanvas(), x, y); }
};

TEST_F(TitleTest, LogoThenWarningThenMovieThenMenuWithNoInput) {
  StartOn(kScreenLogo);
  const uint32_t start = clock_.Now();
  // When each step began: the frame's start, before its transition ran.
  uint32_t warning_at = 0, movie_at = 0;
  Frame();
  EXPECT_EQ(Logo().Step(), 1);
  EXPECT_EQ(ScreenAt(500, 400), kLogoColour);
  // 2000 rounds of 10 ms give 20 s of fake time, well past the 9 s expected, so a stuck logo fails
  // the assertion below instead of hanging.
  for (int i = 0; i < 2000 && Current() == kScreenLogo; ++i) {
    clock_.Advance(10);
    const uint32_t before = clock_.Now();
    const int step = Logo().Step();
    Frame();
    if (step == 1 && Logo().Step() == 2) {
      warning_at = before;
      EXPECT_EQ(ScreenAt(500, 400), kWarningColour);
    }
    if (Current() == kScreenTitle) movie_at = before;
  }
  // The clock moves in 10 ms rounds, so a step may be seen up to one round late: 3000 ms for the
  // logo, then 6000 ms more for the warning.
  EXPECT_NEAR(double(warning_at - start), 3000.0, 10.0);
  // The opening movie is asked for once the warning's 6 s are over.
  ASSERT_EQ(Current(), kScreenTitle);
  EXPECT_NEAR(double(movie_at - start), 9000.0, 10.0);
  EXPECT_EQ(Title().State(), kTitleMoviePlaying);
  // There is no movie: the menu comes at once.
  Frame();
  Frame();
  EXPECT_EQ(Title().State(), kTitleMenu);
  EXPECT_EQ(ScreenAt(100, 100), kMenuColour);
  EXPECT_EQ(ScreenAt(TitleMenuScreen::ItemX(0) + 5, TitleMenuScreen::ItemY(0) + 5), kItemColour);
  EXPECT_EQ(Live().musicTrack, TitleMenuScreen::kTitleTrack);
  EXPECT_TRUE(boxes_.boxes.empty());
}

// The four advances of 100 ms add up to 400 ms, far short of the 3000 ms the logo stands, so a
// change of step here would come from a key and not from time.
TEST_F(TitleTest, NoKeySkipsTheLogo) {
  StartOn(kScreenLogo);
  Frame();
  for (int code : {int(plat::kVkReturn), int(plat::kVkEscape), int(kInputLeftButton), int('A')}) {
    clock_.Advance(100);
    Tap(code);
  }
  EXPECT_EQ(Logo().Step(), 1);
  EXPECT_EQ(Current(), kScreenLogo);
}

TEST_F(TitleTest, AnyKeyStopsTheOpeningMovie) {
  plat::fake::TestClip clip;
  clip.colours = plat::fake::ColourRun({0xFF0000}, 250);
  std::string error;
  // Written before the title starts. Without a file the movie state gives way to the menu by
  // itself, as in the timeline test, and the key would have nothing to stop.
  ASSERT_TRUE(plat::fake::WriteTestClip(dir_.File("movie/sorve5_op.mpg"), clip, &error)) << error;
  StartOn(kScreenTitle);
  Frame();
  ASSERT_EQ(Title().State(), kTitleMoviePlaying);
  clock_.Advance(500);
  Frame();
  ASSERT_EQ(Title().State(), kTitleMoviePlaying);
  EXPECT_EQ(app_->PollMovie(), 1);
  Tap(plat::kVkSpace);
  // The key leaves the title in kTitleFirstEntry with the movie no longer running; a further frame
  // is needed to reach kTitleMenu.
  EXPECT_EQ(Title().State(), kTitleFirstEntry);
  EXPECT_EQ(app_->PollMovie(), 0);
  Frame();
  EXPECT_EQ(Title().State(), kTitleMenu);
  EXPECT_EQ(ScreenAt(100, 100), kMenuColour);
}

TEST_F(TitleTest, ItemTableIsThePartsTable) {
  using A = TitleAction;
  // Indexed by item id. A screen of -1 marks the two items that lead to no screen: 5, which does
  // nothing, and 11, which opens the quit dialog.
  const struct {
    A action;
    int screen;
    bool click;
  } part[TitleMenuScreen::kItemCount] = {
      {A::kNewGame, 6, false},         {A::kLoad, 12, true},         {A::kOpen, 7, true},
      {A::kOpenPlain, 8, true},        {A::kOpen, 9, false},         {A::kNothing, -1, false},
      {A::kNewReplayGame, 6, true},    {A::kOpenPlain, 4, true},     {A::kOpenPlain, 5, true},
      {A::kOpenWithReturn, 10, true},  {A::kOpenWithReturn, 11, true}, {A::kQuitDialog, -1, false},
  };
  for (int i = 0; i < TitleMenuScreen::kItemCount; ++i) {
    const TitleItem& item = TitleMenuScreen::kItems[i];
    EXPECT_EQ(item.id, i);
    EXPECT_EQ(item.action, part[i].action) << i;
    EXPECT_EQ(item.screen, part[i].screen) << i;
    EXPECT_EQ(item.click, part[i].click) << i;
  }
}

TEST_F(TitleTest, ArrowKeysSkipWhatIsNotOffered) {
  ToMenu();
  // Item 5 is passed over, item 6 is offered when flag 9 or 10 is set, and item 8 when flag 19 is
  // not zero. So down from 4 gives 7 with the flags clear but 6 with flag 9 at 1. A start of -1
  // means no item is lit: down enters at 0 and up at 11. Moves past either end wrap round.
  const struct {
    int flag9, flag10, flag19;
    int key, from, to;
  } cases[] = {
      {0, 0, 0, plat::kVkDown, 4, 7},   {0, 0, 0, plat::kVkUp, 7, 4},
      {0, 0, 0, plat::kVkDown, 7, 9},   {0, 0, 0, plat::kVkUp, 9, 7},
      {0, 0, 0, plat::kVkRight, 11, 0}, {0, 0, 0, plat::kVkLeft, 0, 11},
      {0, 0, 0, plat::kVkDown, -1, 0},  {0, 0, 0, plat::kVkUp, -1, 11},
      {1, 0, 0, plat::kVkDown, 4, 6},   {0, 1, 0, plat::kVkUp, 7, 6},
      {1, 0, 0, plat::kVkUp, 6, 4},     {0, 0, 2, plat::kVkDown, 7, 8},
      {0, 0, -1, plat::kVkUp, 9, 8},    {0, 0, 1, plat::kVkDown, 8, 9},
  };
  for (const auto& c : cases) {
    GlobalFlags()[9] = c.flag9;
    GlobalFlags()[10] = c.flag10;
    GlobalFlags()[19] = c.flag19;
    // Reach the start item by keys through the screen itself.
    const int key = c.key;
    // Right counts as down and left as up, so two functions serve the four keys.
    const int got = key == plat::kVkDown || key == plat::kVkRight ? Title().NextItem(c.from)
                                                                    : Title().PreviousItem(c.from);
    EXPECT_EQ(got, c.to) << "key " << key << " from " << c.from << " flags " << c.flag9
                         << c.flag10 << c.flag19;
  }
  // And through the input: from 4 down lands on 7 with both flags 0.
  GlobalFlags()[9] = GlobalFlags()[10] = GlobalFlags()[19] = 0;
  // The first press goes from no item to 0, so it takes five presses, not four, to reach 4.
  for (int i = 0; i < 5; ++i) Tap(plat::kVkDown);  // 0, 1, 2, 3, 4
  EXPECT_EQ(Title().Keyboard(), 4);
  Tap(plat::kVkDown);
  EXPECT_EQ(Title().Keyboard(), 7);
  EXPECT_EQ(Title().Hover(), 7);
  Tap(plat::kVkUp);
  EXPECT_EQ(Title().Keyboard(), 4);
}

TEST_F(TitleTest, ItemsSixAndEightFollowTheGlobalFlags) {
  ToMenu();
  EXPECT_EQ(EnabledAreas(Input()), (std::vector<int>{0, 1, 2, 3, 4, 7, 9, 10, 11}));
  // Positions lean right downwards.
  const HitArea* a = Input().Area(10);
  EXPECT_EQ((std::vector<int>{a->x, a->y, a->width, a->height}),
            (std::vector<int>{433 + 250 + 120, 62 + 200, 240, 49}));

  // Leave for the music room and come back with flags 5..18 set.
  for (int i = 5; i <= 18; ++i) GlobalFlags()[i] = i;
  GlobalFlags()[9] = 1;
  Tap(plat::kVkDown);
  ClickAt(TitleMenuScreen::ItemX(4) + 10, TitleMenuScreen::ItemY(4) + 10);
  ASSERT_EQ(Current(), kScreenMusicRoom);
  Tap(plat::kVkEscape);
  ASSERT_EQ(Current(), kScreenTitle);
  EXPECT_EQ(GlobalFlags()[19], 1);
  EXPECT_EQ(EnabledAreas(Input()), (std::vector<int>{0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11}));
  const HitArea* eight = Input().Area(8);
  EXPECT_EQ((std::vector<int>{eight->x, eight->y, eight->width, eight->height}),
            (std::vector<int>{743, 162, 240, 49}));
  // The offered items show their own images, lit from their own cells.
  PointAt(743 + 10, 162 + 10);
  Frame();
  EXPECT_EQ(Title().Hover(), 8);
  EXPECT_EQ(ScreenAt(743 + 100, 162 + 20), kItemLitColour);
  // With flag 19 at -1 the item is still offered: one test everywhere.
  GlobalFlags()[19] = -1;
  // Available and NextItem read the flag when they are called, so the change counts without
  // another frame.
  EXPECT_TRUE(Title().Available(8));
  EXPECT_EQ(Title().NextItem(7), 8);
}

// The seven offsets last 100 ms each, 700 ms a round. Two zeros meet where the rounds join: the
// seventh frame shows the last offset and the eighth the first one again.
TEST_F(TitleTest, CursorSwingsThroughItsSevenOffsets) {
  ToMenu();
  PointAt(TitleMenuScreen::ItemX(2) + 10, TitleMenuScreen::ItemY(2) + 10);
  const int left = TitleMenuScreen::ItemX(2) - 43;
  const int y = TitleMenuScreen::ItemY(2) + 10;
  // The frame of the move draws the first offset.
  const int offsets[] = {0, 3, 5, 6, 6, 4, 0, 0, 3};  // then round again
  for (int expected : offsets) {
    Frame();
    // The cursor's left edge: the first cursor pixel in its row.
    int x = left - 1;
    // Twenty pixels cover the largest offset, 6, with room to spare. If no cursor pixel turns up,
    // x stays at left - 1 and the comparison below shows -1, which is no valid offset.
    for (int i = left; i < left + 20; ++i) {
      if (Near(ScreenAt(i, y), kCursorColour)) {
        x = i;
        break;
      }
    }
    EXPECT_EQ(x - left, expected);
    clock_.Advance(100);
  }
}

TEST_F(TitleTest, NewGameStopsTheMusicClearsTheLiveGameAndStartsTheScenario) {
  ToMenu();
  ASSERT_EQ(Live().musicTrack, 99);
  // Leftovers of an earlier game: a new game must bring the flag back to 0 and the name back to
  // empty.
  Live().localFlags[3] = 7;
  std::strcpy(Live().backgroundName, "bg");
  Script().steps = {ScriptedScenario::Message("x")};
  Script().next = 1;
  Tap(plat::kVkDown);
  Tap(plat::kVkReturn);
  EXPECT_EQ(Current(), kScreenGame);
  EXPECT_EQ(Live().musicTrack, 0);
  EXPECT_EQ(app_->PendingTrack(), -1);
  EXPECT_EQ(Live().localFlags[3], 0);
  EXPECT_EQ(Live().backgroundName[0], 0);
  EXPECT_EQ(Live().fullAnimeEnabled, 1);
  EXPECT_EQ(Script().restarts, 1);
  ASSERT_FALSE(Script().runs.empty());
  EXPECT_EQ(Script().runs.front(), 0);
  EXPECT_EQ(Title().State(), kTitleReturn);
}

TEST_F(TitleTest, ReplayItemStartsAReplayGame) {
  // Flag 9 at 1 is what offers item 6; with flags 9 and 10 both clear the click would fall on a
  // disabled area.
  ToMenu(1);
  ClickAt(TitleMenuScreen::ItemX(6) + 10, TitleMenuScreen::ItemY(6) + 10);
  EXPECT_EQ(Current(), kScreenGame);
  EXPECT_EQ(Live().localFlags[1], 2);
  EXPECT_EQ(Script().replay_mode, 2);
  EXPECT_EQ(Script().restarts, 1);
}

TEST_F(TitleTest, ClickSoundIsWaitedOutInSleeps) {
  // 44100 / 5 is 8820 frames. The bounds of 150 and 400 ms for the time slept lie on either side
  // of the sound's length.
  dir_.Write("voice/title_se_s.wav", Wav(44100 / 5, 3));  // 200 ms
  ToMenu();
  const uint64_t slept = clock_.Slept();
  const int resets = StandIn(kScreenCgGallery)->resets;
  ClickAt(TitleMenuScreen::ItemX(2) + 10, TitleMenuScreen::ItemY(2) + 10);
  EXPECT_EQ(Current(), kScreenCgGallery);
  EXPECT_EQ(StandIn(kScreenCgGallery)->resets, resets + 1);
  EXPECT_GE(clock_.Slept() - slept, 150u);
  EXPECT_LE(clock_.Slept() - slept, 400u);
  EXPECT_EQ(app_->IsSoundEffectPlaying(), 0);
}

TEST_F(TitleTest, ItemsOpenTheirScreens) {
  const struct {
    int item, screen;
  } cases[] = {{9, kScreenConfig}, {10, kScreenSoundMixer}};
  for (const auto& c : cases) {
    ToMenu();
    ClickAt(TitleMenuScreen::ItemX(c.item) + 10, TitleMenuScreen::ItemY(c.item) + 10);
    EXPECT_EQ(Current(), c.screen) << c.item;
    EXPECT_EQ(StandIn(c.screen)->return_screen, kScreenTitle) << c.item;
    EXPECT_EQ(Title().State(), kTitleReturn);
    // Gives the next case a fresh program. SetUp has to follow even after the last case, because
    // the code below goes on using the app and the framework calls TearDown once more at the end.
    TearDown();
    SetUp();
  }
  // Load: the save/load screen in load mode, coming back here.
  ToMenu();
  Tap('L');
  ASSERT_EQ(Current(), kScreenSaveLoad);
  auto* saves = static_cast<SaveLoadScreen*>(app_->GetScreen(kScreenSaveLoad));
  EXPECT_EQ(saves->LoadMode(), 1);
  EXPECT_EQ(saves->ReturnScreen(), kScreenTitle);
  Tap(plat::kVkEscape);
  EXPECT_EQ(Current(), kScreenTitle);
  EXPECT_EQ(Title().State(), kTitleMenu);
}

TEST_F(TitleTest, ScreensWithoutAPartShowTheirPictureAndComeBack) {
  for (int item : {3, 7}) {
    ToMenu();
    const int screen = item == 3 ? 8 : 4;
    ClickAt(TitleMenuScreen::ItemX(item) + 10, TitleMenuScreen::ItemY(item) + 10);
    ASSERT_EQ(Current(), screen);
    Frame();
    auto* plain = static_cast<PlainScreen*>(app_->GetScreen(screen));
    EXPECT_EQ(ScreenAt(500, 400), plain->Colour());
    // A frame without input leaves the picture up; it takes the button below to go back.
    Frame();
    EXPECT_EQ(Current(), screen);
    Tap(kInputLeftButton);
    EXPECT_EQ(Current(), kScreenTitle);
    EXPECT_EQ(Title().State(), kTitleMenu);
    EXPECT_EQ(ScreenAt(100, 100), kMenuColour);
    TearDown();
    SetUp();
  }
}

TEST_F(TitleTest, QuitDialogClosesOnEscapeAndRightButtonAndQuitsOnYes) {
  ToMenu();
  Tap(plat::kVkEscape);
  ASSERT_EQ(Title().State(), kTitleQuitDialog);
  // While the dialog is open the menu items are disabled and just its two answers take clicks.
  EXPECT_EQ(EnabledAreas(Input()), (std::vector<int>{12, 13}));
  // The box over the darkened menu.
  EXPECT_TRUE(Near(ScreenAt(320, 250), kBoxColour));
  EXPECT_NE(ScreenAt(100, 100), kMenuColour);

  Tap(kInputRightButton);
  // Closing goes through kTitleReturn, so one more frame passes before the menu is drawn without
  // the box.
  EXPECT_EQ(Title().State(), kTitleReturn);
  Frame();
  EXPECT_EQ(Title().State(), kTitleMenu);
  EXPECT_EQ(ScreenAt(100, 100), kMenuColour);

  Tap(plat::kVkEscape);
  ASSERT_EQ(Title().State(), kTitleQuitDialog);
  Tap(plat::kVkEscape);
  EXPECT_EQ(Title().State(), kTitleReturn);
  Frame();

  // Item 11 opens it too; an arrow lights yes, Enter quits.
  ClickAt(TitleMenuScreen::ItemX(11) + 10, TitleMenuScreen::ItemY(11) + 10);
  ASSERT_EQ(Title().State(), kTitleQuitDialog);
  Tap(plat::kVkRight);
  EXPECT_EQ(Title().Hover(), 12);
  // The lit yes is drawn from its own cell at (369, 368).
  EXPECT_EQ(ScreenAt(380, 380), kLitColour);
  // Right moves from yes at 12 on to 13 and left brings it back, so the Enter that follows acts on
  // yes.
  Tap(plat::kVkRight);
  EXPECT_EQ(Title().Hover(), 13);
  Tap(plat::kVkLeft);
  Tap(plat::kVkReturn);
  EXPECT_EQ(Current(), kScreenQuit);
}


TEST_F(TitleTest, TheMenuStopsEveryAmbientChannel) {
  dir_.Write("voice/amb.wav", Wav(44100, 5));
  StartOn(kScreenTitle);
  for (int group : {5, 18, 19, 25}) app_->PlayOnChannel("amb", ChannelOfGroup(group));
  // Shows that a channel was really sounding; without this the zeros at the end would prove
  // nothing.
  ASSERT_EQ(app_->Sound().IsPlaying(ChannelOfGroup(25)), 1);
  ASSERT_TRUE(FramesUntil([&] { return Title().State() == kTitleMenu; }, 100));
  for (int group : {5, 18, 19, 25}) EXPECT_EQ(app_->Sound().IsPlaying(ChannelOfGroup(group)), 0) << group;
}

}  // namespace
