// The screen base on the game screen: submenu hit areas by replay and
// submenu mode, the submenu's drawing from its atlas, the message strip, the
// yes/no dialog and the display keys.
#include <gtest/gtest.h>

#include <vector>

#include "tests/screens/game_fixture.h"

namespace {

// Ids come back in ascending order because the areas are scanned by index, so the expected lists
// below must be ascending too. Only an enabled value of exactly 1 counts.
std::vector<int> EnabledAreas(const InputState& input) {
  std::vector<int> ids;
  for (int i = 0; i < InputState::kAreaCount; ++i) {
    if (input.Area(i)->enabled == 1) ids.push_back(i);
  }
  return ids;
}

TEST_F(GameScreenTest, SubmenuAreasFollowTheReplayAndSubmenuModes) {
  Start();
  // Replay 0 offers every listed button, replay 1 drops 0 and 1, and replay 2 or 3 leaves none.
  // Submenu mode 11 leaves none even at replay 0. Id 2 is in no row.
  const struct {
    int replay, submenu_mode;
    std::vector<int> ids;
  } cases[] = {
      {0, 1, {0, 1, 3, 4, 5, 6, 7, 8, 9, 10}},
      {0, 0, {0, 1, 3, 4, 5, 6, 7, 8, 9, 10}},
      {1, 1, {3, 4, 5, 6, 7, 8, 9, 10}},
      {2, 1, {}},
      {3, 1, {}},
      {0, 11, {}},
  };
  for (const auto& c : cases) {
    Script().replay_mode = c.replay;
    Game().SetSubmenuMode(c.submenu_mode);
    // Without this, areas enabled by the previous row could still be on, and the rows that expect
    // an empty list would prove nothing.
    Input().DisableAllHitAreas();
    Game().SetSubmenuAreas();
    EXPECT_EQ(EnabledAreas(Input()), c.ids) << "replay " << c.replay << " submenu " << c.submenu_mode;
  }
  // Where the buttons lie.
  Script().replay_mode = 0;
  // The loop's last row left submenu mode 11, which enables no areas, so an open mode is set again
  // before the rectangles are read.
  Game().SetSubmenuMode(1);
  Game().SetSubmenuAreas();
  const struct {
    int id, x, y, w, h;
  } areas[] = {{0, 565, 9, 56, 22},  {1, 627, 9, 56, 22},    {3, 755, 9, 56, 22},
               {6, 953, 9, 56, 22},  {7, 833, 627, 40, 20},  {10, 972, 627, 40, 20}};
  for (const auto& a : areas) {
    const HitArea* h = Input().Area(a.id);
    EXPECT_EQ((std::vector<int>{h->x, h->y, h->width, h->height}),
              (std::vector<int>{a.x, a.y, a.w, a.h}))
        << a.id;
  }
}

TEST_F(GameScreenTest, SubmenuDrawsBarButtonsDisabledImagesLampsAndHover) {
  Start();
  Canvas* s = ScreenCanvas();
  // Hovered is an area id, -1 for none: 3 lights configuration, 10 the backlog. The last row shows
  // that submenu mode 11 draws no disabled images, though replay 1 disables save in mode 1.
  const struct {
    int replay, submenu_mode, hovered, auto_lamp, skip_lamp;
    // Expected colours at: save, flow chart, configuration, skip, auto, backlog.
    uint32_t save, flow, config, skip, autob, backlog;
  } cases[] = {
      {0, 1, -1, 0, 0, kBarColour, kDisabledColour, kBarColour, kLowerColour, kLowerColour,
       kLowerColour},
      {0, 1, 3, 1, 0, kBarColour, kDisabledColour, kHoverColour, kLowerColour, kLampColour,
       kLowerColour},
      {1, 1, 10, 0, 1, kDisabledColour, kDisabledColour, kBarColour, kLampColour, kLowerColour,
       kLowerHoverColour},
      {2, 1, -1, 0, 0, kBarColour, kBarColour, kBarColour, kLowerColour, kLowerColour,
       kLowerColour},
      {1, 11, -1, 0, 0, kBarColour, kBarColour, kBarColour, kLowerColour, kLowerColour,
       kLowerColour},
  };
  for (const auto& c : cases) {
    // Black wipes the previous row's buttons and gives the check at 300, 300 its expected 0.
    ASSERT_EQ(s->FillRect(0, nullptr), kOk);
    Script().replay_mode = c.replay;
    Game().SetSubmenuMode(c.submenu_mode);
    Game().DrawSubmenu(nullptr, c.hovered, 0, c.auto_lamp, c.skip_lamp);
    // Samples 5 pixels in from a button's top left corner, so the calls below can name the corner
    // itself.
    const auto at = [&](int x, int y) { return PixelAt(s, x + 5, y + 5); };
    SCOPED_TRACE(testing::Message() << "replay " << c.replay << " hovered " << c.hovered);
    EXPECT_EQ(at(565, 9), c.save);
    EXPECT_EQ(at(687, 9), c.flow);
    EXPECT_EQ(at(755, 9), c.config);
    EXPECT_EQ(at(833, 627), c.skip);
    EXPECT_EQ(at(874, 627), c.autob);
    EXPECT_EQ(at(972, 627), c.backlog);
    EXPECT_EQ(at(300, 300), 0u);  // nothing below the bar
  }
}

TEST_F(GameScreenTest, MessageFrameCopiesTheStripToTheTarget) {
  Start();
  Canvas* s = ScreenCanvas();
  ASSERT_EQ(s->FillRect(0, nullptr), kOk);
  // The strip covers rows 616 to 767 at full width; row 615 must keep the black fill.
  Game().DrawMessageFrame(0, 0, nullptr, 0);
  EXPECT_EQ(PixelAt(s, 0, 616), kStripColour);
  EXPECT_EQ(PixelAt(s, 1023, 767), kStripColour);
  EXPECT_EQ(PixelAt(s, 0, 615), 0u);
}

TEST_F(GameScreenTest, QuitDialogDarkensDrawsTheBoxAndLeavesOnlyYesAndNo) {
  Start();
  Settle();
  Canvas* s = ScreenCanvas();
  // A flat grey makes the darkening exact: 192 x 136 / 256 = 102, which is 0x66.
  ASSERT_EQ(s->FillRect(0xC0C0C0, nullptr), kOk);
  Press(27);  // Esc in normal play
  EXPECT_EQ(Game().Phase(), kPhaseQuitDialog);
  // floor(0xC0 x 0x88 / 256) in every channel, far from the box.
  EXPECT_EQ(PixelAt(s, 5, 100), 0x666666u);
  EXPECT_TRUE(Near(PixelAt(s, 320, 250), kBoxColour));
  // The whole list is compared, so a submenu button left enabled behind the dialog would fail
  // here.
  EXPECT_EQ(EnabledAreas(Input()), (std::vector<int>{37, 38}));
  EXPECT_EQ(Game().Hovered(), -1);
}

TEST_F(GameScreenTest, DisplayKeysSwitchAndStoreTheChoice) {
  Start();
  Settle();
  // Start-up may already have moved the window, so only the moves added after this count are
  // checked.
  const size_t moves = windows_.moves.size();
  Press(70);
  EXPECT_EQ(Settings().fullScreen, 1);
  EXPECT_TRUE(windows_.full_screen);
  Input().ClearKey();
  Frame();
  Press(87);
  EXPECT_EQ(Settings().fullScreen, 0);
  EXPECT_FALSE(windows_.full_screen);
  EXPECT_EQ(windows_.moves.size(), moves + 2);  // centred after each
}

}  // namespace
