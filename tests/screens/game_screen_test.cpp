// The game screen driven frame by frame on the virtual clock with a scripted
// scenario: modes, typing speed, auto and skip, choices, the backlog view,
// the event choice, the dialogs, the map hand-off and the ambient volume.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/sound/fixtures.h"
#include "tests/screens/game_fixture.h"
#include "tests/support/anime_table.h"

namespace {

using Step = ScriptedScenario::Step;
// Scripted text and expected backlog names go through here, because the source is UTF-8 while the
// game's strings are compared in code page 932.
std::string Sj(const char* utf8) { return plat::ToCp932(utf8); }

// Mode 13 is the click wait and 14 its end. A wait started in mode 1 or 18 keeps that mode aside,
// so {1, 13, 14} comes back to 1, while modes 3 and 6 do not take the wait at all.
TEST_F(GameScreenTest, ModeRequestsKeepTheModeAClickWaitInterrupted) {
  Start();
  Settle();
  const struct {
    std::vector<int> requests;
    int mode;
  } cases[] = {
      {{3, 13}, 3},            // auto passes a click wait
      {{6, 13}, 6},            // so does skip
      {{1, 13}, 13},
      {{1, 13, 14}, 1},
      {{18, 13, 1}, 18},       // any other request ends the wait
      {{1, 15}, 1},            // 15 is ignored
      {{18, 13, 13, 14}, 18},  // a second report keeps the saved mode
      {{12}, 12},
  };
  // The cases share one game, so each must leave it in mode 1 with no wait open.
  for (const auto& c : cases) {
    for (int r : c.requests) Game().SetMode(r);
    EXPECT_EQ(Game().GetMode(), c.mode) << testing::PrintToString(c.requests);
    // 14 goes first because a bare 1 during a wait gives back the saved mode instead of setting 1,
    // as the {18, 13, 1} case shows.
    Game().SetMode(14);
    Game().SetMode(1);
  }
}

// The same return as request 14, reached through real input: a click restores the first request of
// each list, 18 or 1. In the second list the repeated 13 must not make the wait save itself as the
// mode to return to.
TEST_F(GameScreenTest, AClickEndsAClickWaitInTheModeItInterrupted) {
  Start();
  Settle();
  for (const std::vector<int>& requests : {std::vector<int>{18, 13}, {1, 13, 13}}) {
    for (int r : requests) Game().SetMode(r);
    ASSERT_EQ(Game().GetMode(), kModeClickWait);
    Press(kInputLeftButton);
    EXPECT_EQ(Game().GetMode(), requests.front());
  }
}

// Frames every 50 ms from start; the characters typed at each.
std::vector<int> TypedOver(GameScreenTest* t, plat::fake::FakeClock& clock, uint32_t start,
                           int until_ms, const std::function<int()>& typed,
                           const std::function<void()>& frame) {
  std::vector<int> out;
  // Both ends are sampled, so 900 ms gives 19 counts and 400 ms gives 9.
  for (int ms = 0; ms <= until_ms; ms += 50) {
    // The clock is set before the frame, so each count belongs to its own time. The unsigned sum
    // wraps on purpose: from 0xFFFFFFFF - 300, the sample at 350 ms sets the clock to 49.
    clock.Set(start + uint32_t(ms));
    frame();
    out.push_back(typed());
  }
  return out;
}

// Typing must measure elapsed time by unsigned difference. A comparison of absolute times would
// stall or rush once the clock passes its largest value, which the second start does between the
// samples at 300 and 350 ms.
TEST_F(GameScreenTest, TypesAtTheConfiguredSpeedAlsoAcrossTheClocksWrap) {
  for (uint32_t start : {2000000u, 0xFFFFFFFFu - 300}) {
    Start();
    Settle();
    // Set after Start, which puts the delay at 1 and would overwrite it.
    Settings().glyphDelayMs = 200;
    Script().steps = {Step(ScriptedScenario::Message(Sj("あいうえお")))};
    Script().Run(0);
    const auto typed = TypedOver(this, clock_, start, 900, [&] { return Typed(); },
                                 [&] { Frame(); });
    // One character at 0, 200, 400, 600 and 800 ms.
    EXPECT_EQ(typed, (std::vector<int>{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5}))
        << start;
    // Each round needs a new program, so the fixture is taken down and set up by hand. The closing
    // SetUp leaves it ready for the TearDown that gtest calls after the test body.
    TearDown();
    SetUp();
  }
}

// Two speeds in one script: the first message appears whole in a single frame, the second begins
// at the configured 200 ms and changes pace at its @ms0050 code. The code itself is not typed, so
// the count still ends at 5.
TEST_F(GameScreenTest, ADelayOfOnePrintsAtOnceAndTheMsCodeSetsTheWait) {
  Start();
  Settle();
  Settings().glyphDelayMs = 1;
  Script().steps = {ScriptedScenario::Message(Sj("あいうえお")),
                    ScriptedScenario::Message(Sj("あ@ms0050いうえお"))};
  Script().Run(0);
  Frame();
  EXPECT_EQ(Typed(), 5);

  Settings().glyphDelayMs = 200;
  Press(kInputLeftButton);  // the message is complete: the next one
  ASSERT_EQ(Script().runs.size(), 2u);
  // One second ahead is more than the 200 ms wait, so the samples do not begin in the middle of a
  // delay left from the click's frame.
  const uint32_t start = clock_.Now() + 1000;
  const auto typed = TypedOver(this, clock_, start, 400, [&] { return Typed(); },
                               [&] { Frame(); });
  // あ at 0; い after 200 ms; then every 50 ms.
  EXPECT_EQ(typed, (std::vector<int>{1, 1, 1, 1, 2, 3, 4, 5, 5}));
}

// Auto mode has two conditions for running on: the auto wait is over and the voice has stopped.
// The unvoiced round meets both at 1200 ms; the voiced one is still playing then and runs on once
// the clock is past its three seconds.
TEST_F(GameScreenTest, AutoRunsOnAfterTheAutoWaitOrWhenTheVoiceStops) {
  // A voice of three seconds.
  dir_.Write("voice/w0000001.wav", sound_fixtures::Wav16(sound_fixtures::Ramp(3 * 44100)));
  // The voice is written once, outside the loop, because the temporary folder is a member and
  // outlives the TearDown and SetUp of each round.
  for (bool voiced : {false, true}) {
    Start();
    Settle();
    Script().steps = {ScriptedScenario::Message(Sj("いち")),
                      ScriptedScenario::Message(Sj("に"), "", voiced ? "w0000001" : ""),
                      ScriptedScenario::Message(Sj("さん"))};
    Script().Run(0);
    Frame();
    Press(65);  // A: the first message is complete, so the next one runs
    ASSERT_EQ(Game().GetMode(), kModeAuto);
    ASSERT_EQ(Script().runs.size(), 2u);
    Frame();  // typed at once; the auto wait starts
    // Read after the frame that finished the message, so the limits below count from the start of
    // the wait. With the 30 wait units from Start, 1199 ms is too early and 1200 ms is enough.
    const uint32_t done = clock_.Now();
    clock_.Set(done + 1199);
    Frame();
    EXPECT_EQ(Script().runs.size(), 2u);
    clock_.Set(done + 1200);
    Frame();
    EXPECT_EQ(Script().runs.size(), voiced ? 2u : 3u) << voiced;
    if (voiced) {
      // 100 ms beyond the voice's length. The auto wait ran out long before, so the end of the
      // voice is what releases the message.
      clock_.Set(done + 3100);
      Frame();
      EXPECT_EQ(Script().runs.size(), 3u);
    }
    TearDown();
    SetUp();
  }
}

// The last argument of 1 marks "c" as unread. Skip shows the message that ends it rather than
// stopping in front of it, so the count of steps taken includes that message.
TEST_F(GameScreenTest, SkipEndsAtAnUnreadMessageOrAKey) {
  Start();
  Settle();
  Script().steps = {ScriptedScenario::Message("a"), ScriptedScenario::Message("b"),
                    ScriptedScenario::Message("c", "", "", 1), ScriptedScenario::Message("d"),
                    ScriptedScenario::Message("e"), ScriptedScenario::Message("f")};
  Script().Run(0);
  Press(80);  // P
  EXPECT_EQ(Game().GetMode(), kModeSkip);
  Frame();  // b
  EXPECT_EQ(Game().GetMode(), kModeSkip);
  Frame();  // c was not read before
  EXPECT_EQ(Game().GetMode(), kModeNormal);
  // a, b and c have been taken; d waits for the next request.
  EXPECT_EQ(Script().next, 3u);

  Press(80);
  Frame();  // d
  // The button is held down rather than pressed with Press, so that it is still down while the
  // next frame runs "e". That message is still taken, which makes five.
  Input().SetCurrent(kInputRightButton);
  Frame();  // e, and a key is down
  EXPECT_EQ(Game().GetMode(), kModeNormal);
  EXPECT_EQ(Script().next, 5u);
}

// Skip stays on while the choice is open, since it cannot answer for the player. The setting is
// applied when an answer is picked: 0 drops to normal mode, 1 keeps skipping.
TEST_F(GameScreenTest, SkipEndsAtAChoiceUnlessKept) {
  for (uint8_t keep : {0, 1}) {
    Start();
    Settle();
    Settings().keepSkipAfterChoice = keep;
    Script().steps = {ScriptedScenario::Message("a"), ScriptedScenario::Choice({"x", "y"})};
    Script().Run(0);
    Press(80);
    Frame();  // the choice opens
    ASSERT_TRUE(parts_->choice.IsOpen());
    EXPECT_EQ(Game().GetMode(), kModeSkip);  // a choice waits for the player
    // Down lights the first answer, and Enter then picks it and closes the window.
    Press(40);
    Press(13);
    EXPECT_FALSE(parts_->choice.IsOpen());
    // The cast makes a failure print 0 or 1; a uint8_t would be streamed as a character.
    EXPECT_EQ(Game().GetMode(), keep ? kModeSkip : kModeNormal) << int(keep);
    TearDown();
    SetUp();
  }
}

// The three answers have the hover ids 29, 30 and 31. From no hover, Down lights 29, Up wraps to
// 31, Down wraps back to 29, and one more Down reaches 30, which is "B".
TEST_F(GameScreenTest, ChoiceKeysWrapAndEnterPicksTheCase) {
  Start();
  Settle();
  Script().steps = {ScriptedScenario::Choice({"A", "B", "C"})};
  Script().Run(0);
  Frame();
  ASSERT_TRUE(parts_->choice.IsOpen());
  const struct {
    int key, hovered;
  } presses[] = {{40, 29}, {38, 31}, {40, 29}, {40, 30}};
  for (const auto& p : presses) {
    Press(p.key);
    EXPECT_EQ(Game().Hovered(), p.hovered) << p.key;
  }
  // Counted just before Enter, so that the difference shows that picking an answer runs the
  // scenario by itself.
  const size_t runs = Script().runs.size();
  Press(13);
  // Cases count from 1, so the second answer seeks case 2.
  EXPECT_EQ(Script().seeks, (std::vector<int>{2}));
  EXPECT_FALSE(parts_->choice.IsOpen());
  EXPECT_EQ(Script().runs.size(), runs + 1);
  // The picked answer also becomes a backlog entry, with a fixed heading where a speaker's name
  // would stand.
  EXPECT_EQ(std::string(Window().BacklogName(0)), Sj("選択"));
  EXPECT_EQ(std::string(Window().BacklogText(0)), "B");
  EXPECT_EQ(Game().Hovered(), -1);
}

// A drag parks the view in a wait phase until the left button is up, so that one long press is not
// taken again on each frame. Leaving the view goes through Prepare, not straight back to Run.
TEST_F(GameScreenTest, BacklogViewScrollsWaitsForADragAndClosesToPrepare) {
  Start();
  Settle();
  for (int i = 0; i < 6; ++i) Script().steps.push_back(ScriptedScenario::Message(std::to_string(i)));
  // No frame is needed between the runs: each message enters the backlog as the scenario runs it.
  for (int i = 0; i < 6; ++i) Script().Run(0);
  Frame();
  Press(38);  // Up opens the view
  Frame();
  ASSERT_EQ(Game().Phase(), kPhaseBacklog);
  // Three presses end at position 2, so Up stops at the oldest page instead of scrolling past it.
  for (int i = 0; i < 3; ++i) Press(38);
  EXPECT_EQ(Window().ViewPosition(), 2);  // six entries: the last page

  // The button goes down before the drag is reported and stays down, because the wait phase ends
  // on its release and not on the drag input.
  Input().SetCurrent(kInputLeftButton);
  PointAt(300, 300);
  Input().SetCurrent(kInputDrag);
  Frame();
  EXPECT_EQ(Game().Phase(), kPhaseBacklogClickWait);
  // A second frame with the button still held must not leave the wait.
  Frame();
  EXPECT_EQ(Game().Phase(), kPhaseBacklogClickWait);
  Input().ReleaseKey(kInputLeftButton);
  Frame();
  EXPECT_EQ(Game().Phase(), kPhaseBacklog);

  Press(27);
  EXPECT_EQ(Game().Phase(), kPhasePrepare);
  // The game's own input areas are already back in the frame that closes the view.
  EXPECT_EQ(Game().SubmenuMode(), 1);
  EXPECT_EQ(Input().FindNthEnabledArea(0), 0);
  EXPECT_EQ(Input().Area(10)->enabled, 1);
}

// Each of the three steps asks for one event choice. The digit goes to local flag 0. The hovered
// area goes to flag 1 after a single frame with no click, and -1 stands for no area.
TEST_F(GameScreenTest, EventChoiceTakesADigitOrReportsTheHoverAfterOneFrame) {
  Start();
  Settle();
  Script().event_areas = {{3, 100, 100, 50, 50}};
  Script().steps = {ScriptedScenario::Mode(21), ScriptedScenario::Mode(21),
                    ScriptedScenario::Mode(21)};
  Script().Run(0);
  Frame();
  ASSERT_EQ(Game().Phase(), kPhaseEventInput);
  EXPECT_EQ(Script().event_enables, 1);
  // Key 53 is the character '5', and the flag receives the number 5, not the key code.
  Press(53);  // 5
  EXPECT_EQ(parts_->saves->live.localFlags[0], 5);
  EXPECT_EQ(Game().Phase(), kPhasePrepare);
  EXPECT_EQ(Script().runs.size(), 2u);

  const struct {
    int x, y, flag;
  } polls[] = {{110, 110, 3}, {5, 600, -1}};
  // (110, 110) lies inside the area with id 3, so the flag becomes 3; (5, 600) lies outside it and
  // gives -1. In both polls the scenario runs on.
  for (const auto& p : polls) {
    Frame();  // Prepare, then the event start
    ASSERT_EQ(Game().Phase(), kPhaseEventInput);
    const size_t runs = Script().runs.size();
    PointAt(p.x, p.y);
    Frame();
    EXPECT_EQ(parts_->saves->live.localFlags[1], p.flag);
    EXPECT_EQ(Script().runs.size(), runs + 1);
    EXPECT_EQ(Game().Phase(), kPhasePrepare);
  }
}

TEST_F(GameScreenTest, QuitYesEndsTheGame) {
  Start();
  Settle();
  Press(27);
  Press(37);  // an arrow lights Yes
  EXPECT_EQ(Game().Hovered(), GameScreen::kYesId);
  Press(13);
  EXPECT_EQ(app_->CurrentScreen(), kScreenQuit);
}

// Three ways to refuse: Escape, the No button and input 2. With the arrows, the first Right lights
// one button and the second moves to No, so Enter does not go to the title.
TEST_F(GameScreenTest, TitleDialogNoAndEscBringTheGamePictureBack) {
  for (const std::vector<int>& keys : {std::vector<int>{27}, {39, 39, 13}, {2}}) {
    Start();
    Settle();
    // A flat grey stands for the game picture. Its red equals its blue, so the fill value and the
    // pixel value are the same.
    ASSERT_EQ(ScreenCanvas()->FillRect(0xC0C0C0, nullptr), kOk);
    Press(81);  // Q
    ASSERT_EQ(Game().Phase(), kPhaseTitleDialog);
    // The dialog must have covered this pixel; otherwise the check after closing would pass with
    // nothing restored.
    ASSERT_NE(PixelAt(ScreenCanvas(), 5, 100), 0xC0C0C0u);
    for (int k : keys) Press(k);
    EXPECT_EQ(Game().Phase(), kPhasePrepare) << testing::PrintToString(keys);
    EXPECT_EQ(PixelAt(ScreenCanvas(), 5, 100), 0xC0C0C0u);
    EXPECT_EQ(app_->CurrentScreen(), kScreenGame);
    TearDown();
    SetUp();
  }
}

// The scenario's command does not change the screen while the scenario is running; the next frame
// does. The map-return mode is what makes the game run the scenario on when it becomes current
// again.
TEST_F(GameScreenTest, MapCommandOpensTheMapNextFrameAndRunsOnAfterIt) {
  Start();
  Settle();
  Script().steps = {ScriptedScenario::Mode(16, true), ScriptedScenario::Message("back")};
  Script().Run(0);
  EXPECT_EQ(app_->CurrentScreen(), kScreenGame);
  Frame();
  EXPECT_EQ(app_->CurrentScreen(), kScreenMap);
  EXPECT_EQ(StandIn(kScreenMap)->return_screen, kScreenGame);
  EXPECT_EQ(Game().GetMode(), kModeMapReturn);

  app_->SetScreen(kScreenGame);
  Frame();
  EXPECT_EQ(Script().runs.size(), 2u);
  EXPECT_EQ(Game().GetMode(), kModeNormal);
  EXPECT_EQ(Game().Phase(), kPhasePrepare);
}

// With no object to switch to, the key must leave the game fully in place, still in Run and not in
// the Prepare phase it would enter on leaving.
TEST_F(GameScreenTest, LeavingForAScreenWithoutAnObjectStays) {
  // Emptied before Start, so the factory returns null for every screen but the game.
  g_stand_in_ids = {};
  Start();
  Settle();
  for (int key : {67, 86, 76, 83}) {
    Press(key);
    EXPECT_EQ(app_->CurrentScreen(), kScreenGame) << key;
    EXPECT_EQ(Game().Phase(), kPhaseRun) << key;
  }
  g_stand_in_ids = {kScreenTitle, kScreenFlowChart, kScreenConfig,
                    kScreenSoundMixer, kScreenSaveLoad, kScreenMap};
}

TEST_F(GameScreenTest, SubmenuKeysLeaveWithTheGameAsReturnScreen) {
  Start();
  Settle();
  const struct {
    int key, screen, load_mode;
  } cases[] = {{67, kScreenConfig, -1}, {86, kScreenSoundMixer, -1}, {83, kScreenSaveLoad, 0},
               {76, kScreenSaveLoad, 1}};
  for (const auto& c : cases) {
    Press(c.key);
    EXPECT_EQ(app_->CurrentScreen(), c.screen) << c.key;
    EXPECT_EQ(StandIn(c.screen)->return_screen, kScreenGame);
    EXPECT_EQ(StandIn(c.screen)->load_mode, c.load_mode);
    // The phase is set on leaving, so the first frame after the return prepares the screen again.
    EXPECT_EQ(Game().Phase(), kPhasePrepare);
    app_->SetScreen(kScreenGame);
    // Keys act in the Run phase, so the next case has to wait until the game is back there.
    Settle();
  }
  // A replay has no save or load.
  Script().replay_mode = 1;
  Press(83);
  EXPECT_EQ(app_->CurrentScreen(), kScreenGame);
}

// Category 0 sets the loop's volume while no voice plays and category 4 while one does, and each
// frame applies it anew. The results fit 50 units for each step below 100: (100 - 49) * 50 = 2550
// and (100 - 19) * 50 = 4050.
TEST_F(GameScreenTest, AmbientLoopsFollowTheVoice) {
  dir_.Write("voice/amb.wav", sound_fixtures::Wav16(sound_fixtures::Ramp(44100)));
  dir_.Write("voice/w0000001.wav", sound_fixtures::Wav16(sound_fixtures::Ramp(3 * 44100)));
  Start();
  Settle();
  Settings().categoryVolume[0] = 50;
  Settings().categoryVolume[4] = 20;
  const SoundHandle ambient = SoundHandle{5} << 16;
  app_->PlayOnChannel("amb", ambient);
  ASSERT_TRUE(app_->Sound().IsPlaying(ambient));
  Frame();
  // 50 and 20 by the hundredth rule (49 and 19).
  EXPECT_EQ(app_->Sound().GetVolume(ambient), -2550);
  app_->PlayVoice("w0000001", 0);
  Frame();
  EXPECT_EQ(app_->Sound().GetVolume(ambient), -4050);
  // The clock has not moved, so the voice is still playing and the mute of category 4 is the one
  // that counts.
  Settings().categoryMute[4] = 1;
  Frame();
  EXPECT_LE(app_->Sound().GetVolume(ambient), -9999);
}

// The tables are static, so no program is started. The phase numbers are compared in row order,
// and 4 to 6 are not among them.
TEST(GameScreenTables, PhasesAndKeysFollowTheirTables) {
  std::vector<int> phases;
  for (size_t i = 0; i < GameScreen::kPhaseCount; ++i) phases.push_back(GameScreen::kPhaseTable[i].phase);
  EXPECT_EQ(phases, (std::vector<int>{0, 1, 2, 3, 7, 8, 9, 10, 11, 12}));

  using A = GameAction;
  // The same input may act differently by mode: 13 is a click in auto but kOther in normal. The
  // event rows test the edges of the digit range: 49 and 57 are '1' and '9', while 48, the '0',
  // falls outside.
  const struct {
    const KeyTable* table;
    std::vector<std::pair<int, A>> rows;
  } cases[] = {
      {&GameScreen::kNormalKeys,
       {{0, A::kIdle}, {1, A::kClick}, {2, A::kShowNewest}, {32, A::kShowNewest}, {17, A::kCtrl},
        {27, A::kQuitDialog}, {38, A::kBacklog}, {275, A::kBacklog}, {40, A::kNewer},
        {276, A::kNewer}, {65, A::kAuto}, {67, A::kConfig}, {70, A::kDisplay}, {87, A::kDisplay},
        {74, A::kNothing}, {89, A::kNothing}, {277, A::kNothing}, {76, A::kLoad}, {80, A::kSkip},
        {81, A::kTitleDialog}, {82, A::kVoiceReplay}, {83, A::kSave}, {86, A::kSound},
        {13, A::kOther}, {4, A::kOther}}},
      {&GameScreen::kAutoKeys,
       {{0, A::kIdle}, {1, A::kClick}, {13, A::kClick}, {2, A::kNothing}, {32, A::kNothing},
        {89, A::kNothing}, {17, A::kNormal}, {65, A::kNormal}, {67, A::kConfig},
        {70, A::kDisplay}, {87, A::kDisplay}, {80, A::kSkip}, {86, A::kSound}, {275, A::kWheel},
        {276, A::kWheel}, {76, A::kOther}}},
      {&GameScreen::kClickWaitKeys,
       {{0, A::kNothing}, {67, A::kConfig}, {70, A::kDisplay}, {87, A::kDisplay}, {80, A::kSkip},
        {1, A::kOther}, {276, A::kOther}}},
      {&GameScreen::kBacklogKeys,
       {{1, A::kClick}, {2, A::kClose}, {27, A::kClose}, {37, A::kClose}, {38, A::kOlder},
        {275, A::kOlder}, {40, A::kNewer}, {276, A::kNewer}, {0, A::kNothing}, {65, A::kNothing}}},
      {&GameScreen::kEventKeys,
       {{1, A::kClick}, {49, A::kDigit}, {57, A::kDigit}, {27, A::kTitleDialog},
        {102, A::kDisplay}, {0, A::kOther}, {48, A::kOther}}},
  };
  for (const auto& c : cases) {
    for (const auto& [input, action] : c.rows) {
      EXPECT_EQ(c.table->Find(input), action) << input;
    }
  }
}

// Both the canvas and the window's picture are read. An animation drawn after the present would
// show on the canvas but be missing from the window until the next frame.
TEST_F(GameScreenTest, FrameTailDrawsTheFullAnimationsBeforeThePresent) {
  Start();
  Settle();
  AnimeTableForTest table;
  table.full = {MakeFullBlock("bg", 0, 4)};
  parts_->overlay.BindAnimations(&table);
  Canvas* picture = app_->Device()->CreateCanvas(kSurfaceMemory);
  ASSERT_EQ(picture->Create(40, 740), kOk);
  const Rect frame0{0, 700, 10, 710};
  ASSERT_EQ(picture->FillRect(0x3020F0, &frame0), kOk);  // COLORREF: 0xF02030
  parts_->overlay.StartFullAnime(0, "bg", picture, 0);
  ASSERT_EQ(ScreenCanvas()->FillRect(0xC0C0C0, nullptr), kOk);
  const size_t presents = display_.presents.size();
  Frame();
  EXPECT_EQ(PixelAt(ScreenCanvas(), 50, 168), 0xF02030u);
  // The animation's frame is ten pixels wide, so ten pixels to the right the grey background must
  // remain.
  EXPECT_EQ(PixelAt(ScreenCanvas(), 60, 168), 0xC0C0C0u);
  EXPECT_GT(display_.presents.size(), presents);
  const plat::PictureView shown = plat::WindowPicture();
  ASSERT_NE(shown.pixels, nullptr);
  EXPECT_EQ(shown.pixels[168 * shown.width + 50] & 0xFFFFFF, 0xF02030u);
  // The table is local to this test while the overlay lives until TearDown, so the animation is
  // cleared and the table unbound before either it or the picture goes away.
  parts_->overlay.ClearFullAnime();
  parts_->overlay.BindAnimations(nullptr);
  app_->Device()->DestroySurface(picture);
}

// Blinks run on window timers, which would keep firing on the title screen. Two entries far apart
// are started, so stopping just the first would not pass.
TEST_F(GameScreenTest, TitleDialogYesStopsTheEyeBlinks) {
  Start();
  Settle();
  AnimeTableForTest table;
  table.mepachi = {MakeBlock("chara", 0, 0, 4, 4, 0, 0)};
  parts_->overlay.BindAnimations(&table);
  parts_->overlay.StartMepachi(0, "chara", nullptr, 0);
  parts_->overlay.StartMepachi(19, "chara", nullptr, 0);
  Press(81);  // Q
  Press(37);  // an arrow lights Yes
  Press(13);
  EXPECT_EQ(app_->CurrentScreen(), kScreenTitle);
  EXPECT_EQ(parts_->overlay.MepachiEntry(0).running, 0);
  EXPECT_EQ(parts_->overlay.MepachiEntry(19).running, 0);
  // KillTimer returns false when no timer has that id, which proves both were removed already.
  EXPECT_FALSE(plat::KillTimer(app_->GetWindow(), 2));
  EXPECT_FALSE(plat::KillTimer(app_->GetWindow(), 40));
  parts_->overlay.BindAnimations(nullptr);
}

// Weather draws over a snapshot of the screen. If the snapshot were taken at the moment of
// loading, it would hold the previous screen where the bar belongs, so the start is put off until
// the game has drawn its bar.
TEST_F(GameScreenTest, WeatherALoadRestartsTakesTheGamesOwnBarIntoItsSnapshot) {
  // Settle is left out because its frames would use up the Load and Prepare phases this test
  // needs.
  Start();
  ASSERT_EQ(parts_->env.Init(), 1);
  // The screen loaded from still covers the bar.
  ScreenCanvas()->FillRect(0x00FF00, nullptr);
  parts_->env.StartWhenShown(2);
  Frame();  // Load, then Prepare in the same frame
  EXPECT_EQ(parts_->env.Type(), 2);
  EXPECT_EQ(PixelAt(parts_->env.Background(), 10, 10), kBarColour);
  EXPECT_EQ(PixelAt(parts_->env.Background(), 500, 300), 0x00FF00u);  // the scene as it was
  // Taken once: a later return to the game leaves the running effect alone.
  EXPECT_EQ(parts_->env.TakeDeferred(), 0);
  parts_->env.Stop();
  // A stop forgets a restart still waiting.
  parts_->env.StartWhenShown(1);
  parts_->env.Stop();
  EXPECT_EQ(parts_->env.TakeDeferred(), 0);
  // The fixture's TearDown releases the choice, overlay and window but not this effect.
  parts_->env.Release();
}

}  // namespace
