// The music room: tiles and the tracks they play, the playing and hover
// highlights, the fade and re-select sequence, the keys and leaving.
#include <gtest/gtest.h>

#include "screens/music_room_screen.h"
#include "screens/title_menu_screen.h"
#include "tests/screens/screens_fixture.h"

namespace {

class MusicRoomTest : public ScreensTest {
 protected:
  MusicRoomScreen& Room() { return *static_cast<MusicRoomScreen*>(app_->GetScreen(kScreenMusicRoom)); }
  TitleMenuScreen& Title() { return *static_cast<TitleMenuScreen*>(app_->GetScreen(kScreenTitle)); }
  // From the title menu's item, as the player comes.
  void Enter() {
    StartOn(kScreenTitle);
    ASSERT_TRUE(FramesUntil([&] { return Title().State() == kTitleMenu; }, 100));
    ClickAt(TitleMenuScreen::ItemX(4) + 10, TitleMenuScreen::ItemY(4) + 10);
    ASSERT_EQ(Current(), kScreenMusicRoom);
    ASSERT_EQ(Room().Phase(), 3);
  }
  // The track the music front end plays once every fade has run out, the
  // stream serviced as the music timer would.
  int TrackAfterFades() {
    for (int t = 0; t < 6000 && app_->PendingTrack() > 0; t += 20) {
      clock_.Advance(20);
      app_->ServiceMusic();
      Frame();
    }
    return Live().musicTrack;
  }
  uint32_t ScreenAt(int x, int y) { return PixelAt(ScreenCanvas(), x, y); }
};

TEST_F(MusicRoomTest, TilesPlayTheirTracks) {
  Enter();
  EXPECT_EQ(Live().musicTrack, 0);
  EXPECT_EQ(ScreenAt(50, 50), kMusicColour);
  ClickAt(100, 100);
  EXPECT_EQ(Room().Playing(), 0);
  EXPECT_EQ(Live().musicTrack, 1);
  // The playing tile is drawn over its highlight.
  EXPECT_EQ(ScreenAt(90, 100), kTilePlayingColour);

  ClickAt(600, 700);  // the right column's last tile, at y 686
  EXPECT_EQ(Room().Playing(), 15);
  EXPECT_EQ(TrackAfterFades(), 16);
  EXPECT_EQ(ScreenAt(600, 700), kTilePlayingColour);
  EXPECT_EQ(ScreenAt(90, 100), kMusicColour);
}

TEST_F(MusicRoomTest, ReselectingDuringAFadePlaysWhatTheTileShows) {
  Enter();
  ClickAt(100, 100);  // track 1
  ASSERT_EQ(Live().musicTrack, 1);
  ClickAt(100, 100 + 74);  // track 2 waits for track 1 to fade
  ASSERT_EQ(app_->PendingTrack(), 2);
  ClickAt(100, 100);  // back to track 1 before the fade is over
  EXPECT_EQ(Room().Playing(), 0);
  EXPECT_EQ(TrackAfterFades(), 1);

  // Stop during a fade leaves nothing to start after it.
  ClickAt(100, 100 + 148);
  ASSERT_EQ(app_->PendingTrack(), 3);
  ClickAt(800, 20);
  EXPECT_EQ(Room().Playing(), -1);
  TrackAfterFades();
  EXPECT_NE(Live().musicTrack, 3);
}

TEST_F(MusicRoomTest, PlayingTileIgnoresAClickAndStopThenTileStartsAgain) {
  Enter();
  ClickAt(100, 100 + 3 * 74);  // tile 3, track 4
  ASSERT_EQ(Live().musicTrack, 4);
  ClickAt(100, 100 + 3 * 74);
  EXPECT_EQ(app_->PendingTrack(), -1);
  EXPECT_EQ(Live().musicTrack, 4);
  ClickAt(800, 20);
  TrackAfterFades();
  ClickAt(100, 100 + 3 * 74);
  EXPECT_EQ(Room().Playing(), 3);
  EXPECT_EQ(TrackAfterFades(), 4);
}

TEST_F(MusicRoomTest, ArrowTableIsThePartsTable) {
  const int L = plat::kVkLeft, R = plat::kVkRight, U = plat::kVkUp, D = plat::kVkDown;
  const struct {
    int key, from, to;
  } cases[] = {
      {L, 0, 4},   {R, 5, 1},   {L, 7, 3},   {R, 9, 9},   {L, 16, 17}, {R, 17, 16}, {L, -1, -1},
      {U, 0, 17},  {U, 4, 16},  {U, 3, 2},   {U, 8, 7},   {U, 15, 14}, {U, 16, 7},  {U, 17, 7},
      {U, -1, 16}, {D, 3, 17},  {D, 7, 16},  {D, 0, 1},   {D, 8, 9},   {D, 15, 16}, {D, 16, 4},
      {D, 17, 0},  {D, -1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MusicRoomScreen::MoveKeyboard(c.key, c.from), c.to) << c.key << " from " << c.from;
  // Areas of the two columns and the buttons.
  EXPECT_EQ(MusicRoomScreen::kAreas[6].y, 94 + 6 * 74);
  EXPECT_EQ(MusicRoomScreen::kAreas[7].x, 526);
  EXPECT_EQ(MusicRoomScreen::kAreas[7].y, 94);
  EXPECT_EQ(MusicRoomScreen::kAreas[15].y, 686);

  // Through the input: none, Down selects tile 0 and lights it.
  Enter();
  PointAt(10, 10);
  Frame();
  Tap(plat::kVkDown);
  EXPECT_EQ(Room().Keyboard(), 0);
  EXPECT_EQ(ScreenAt(90, 100), kTileLitColour);
  Tap(plat::kVkUp);
  EXPECT_EQ(Room().Keyboard(), 17);
  Tap(plat::kVkReturn);  // stop: nothing plays
  EXPECT_EQ(Room().Playing(), -1);
}

TEST_F(MusicRoomTest, EscapeLeavesForTheTitleStopsTheMusicAndGivesThePicturesBack) {
  Enter();
  ClickAt(100, 100);
  ASSERT_EQ(Live().musicTrack, 1);
  Tap(plat::kVkEscape);
  EXPECT_EQ(Current(), kScreenTitle);
  EXPECT_EQ(Room().Picture(), nullptr);
  EXPECT_EQ(Room().Composition(), nullptr);
  // The title's own music follows, not the room's.
  EXPECT_EQ(Live().musicTrack, TitleMenuScreen::kTitleTrack);

  // A second visit composes afresh.
  app_->SetScreen(kScreenMusicRoom);
  Room().Reset();
  Frame();
  ASSERT_NE(Room().Picture(), nullptr);
  EXPECT_EQ(Live().musicTrack, 0);
  EXPECT_EQ(ScreenAt(50, 50), kMusicColour);
  ClickAt(50, 720);  // back
  EXPECT_EQ(Current(), kScreenTitle);
  EXPECT_TRUE(boxes_.boxes.empty());
}

}  // namespace
