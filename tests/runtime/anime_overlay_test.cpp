// The character animations of the overlay: full animations with their
// pauses and masks, the mouths' resting frames, the eye-blink timers.
#include <cstring>
#include <string>
#include <vector>

#include "platform/random.h"
#include "platform/window.h"
#include "tests/runtime/message_fixture.h"
#include "tests/support/anime_table.h"

namespace {

// Drives AnimeOverlay with hand-made animation blocks, pictures painted in plain colours and a
// clock the tests set, then reads single pixels of the draw target or asks which window timers are
// still alive. A test fills table_, starts an animation on a layer or entry, moves the clock and
// draws. The overlay holds the address of table_ and of the bound records, so blocks and switches
// set after SetUp still reach it. Each draw can move an animation on by a frame, so the number and
// order of the draws matter as much as the times.
constexpr uint32_t kFrameColours[4] = {0x102030, 0x405060, 0x708090, 0xA0B0C0};

class AnimeOverlayTest : public MessageTest {
 protected:
  // The base fixture and Start come first, because app_ and parts_ are used right after them.
  // Binding the records lets a test flip the system and save switches directly.
  void SetUp() override {
    MessageTest::SetUp();
    Start();
    app_->BindRecords(&parts_->system.block, &parts_->saves->live);
    Overlay().BindAnimations(&table_);
    ASSERT_EQ(Overlay().Init(), 1);
  }
  // The pictures belong to the device, so they go back to it before the base class tears the
  // application down. The guard covers a start-up that failed before there was a device.
  void TearDown() override {
    if (app_ && app_->Device()) {
      for (Canvas* c : pictures_) app_->Device()->DestroySurface(c);
    }
    MessageTest::TearDown();
  }

  AnimeOverlay& Overlay() { return parts_->overlay; }

  // Filled with 0, so any part a test leaves unpainted is black as a picture and 0 as a mask.
  // TearDown destroys it; the caller must not.
  Canvas* Picture(int w, int h) {
    Canvas* c = app_->Device()->CreateCanvas(kSurfaceMemory);
    EXPECT_EQ(c->Create(w, h), kOk);
    EXPECT_EQ(c->FillRect(0, nullptr), kOk);
    pictures_.push_back(c);
    return c;
  }
  // Right and bottom are exclusive: 0, 700, 10, 710 paints 10 x 10 pixels.
  static void Fill(Canvas* c, int l, int t, int r, int b, uint32_t colour) {
    const Rect rect{l, t, r, b};
    ASSERT_EQ(c->FillRect(colour, &rect), kOk);
  }
  // COLORREF of 0x00RRGGBB, for FillRect.
  static uint32_t Ref(uint32_t rgb) {
    // Swaps red and blue, since PixelAt gives 0x00RRGGBB: 0x102030 becomes 0x302010.
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
  }
  // The four frames of FullBlock, each in its colour.
  Canvas* FramesPicture() {
    // The frames are stacked from y 700 in steps of 10, the last ending at 740. The columns right
    // of x 10 stay free for masks.
    Canvas* c = Picture(40, 740);
    for (int f = 0; f < 4; ++f) Fill(c, 0, 700 + 10 * f, 10, 710 + 10 * f, Ref(kFrameColours[f]));
    return c;
  }

  // The screen blanked, one draw, the pixel where the animation shows.
  uint32_t DrawnAt(int x, int y) {
    // Blanking first makes a result of 0 mean that this draw put nothing there, rather than
    // showing what an earlier draw left.
    Target()->FillRect(0, nullptr);
    Overlay().DrawFullAnime();
    return PixelAt(Target(), x, y);
  }

  AnimeTableForTest table_;
  std::vector<Canvas*> pictures_;
};

TEST_F(AnimeOverlayTest, FullAnimationRunsItsFramesThenPausesWithoutDrawing) {
  table_.full = {MakeFullBlock("bg", 0, 4)};
  Canvas* picture = FramesPicture();
  Overlay().StartFullAnime(0, "bg", picture, 0);
  struct Step {
    uint32_t at;  // ms after the start
    uint32_t pixel;
  };
  // Frames last 100 ms. After the last one, frame 0 is drawn once at 400 and a pause of 2000 ms
  // runs from there to 2400. The draw at 2750 comes 250 ms after the one at 2500 and still moves
  // on one frame only; the next is then due 100 ms after that draw, at 2850.
  const Step steps[] = {
      {0, kFrameColours[0]},    {100, kFrameColours[1]}, {200, kFrameColours[2]},
      {300, kFrameColours[3]},  {400, kFrameColours[0]},  // the pause starts
      {401, 0},                 {2399, 0},                {2400, kFrameColours[0]},
      {2499, kFrameColours[0]}, {2500, kFrameColours[1]},
      // One frame per draw: a late draw does not catch up.
      {2750, kFrameColours[2]}, {2850, kFrameColours[3]}, {2950, kFrameColours[0]},
      {2951, 0},
  };
  const uint32_t start = plat::TimeMs();
  for (const Step& s : steps) {
    clock_.Set(start + s.at);
    EXPECT_EQ(DrawnAt(50, 168), s.pixel) << "at " << s.at << " ms";
  }
  // The frame covers exactly its 10 x 10.
  clock_.Set(start + 4950);
  EXPECT_EQ(DrawnAt(59, 177), kFrameColours[0]);
  EXPECT_EQ(DrawnAt(60, 168), 0u);
  EXPECT_EQ(DrawnAt(50, 178), 0u);
}

TEST_F(AnimeOverlayTest, FullAnimationPlacedByTheLayerXAndDrawnThroughItsMask) {
  // The mask of each frame lies at the same step down as the frame itself: frame 0 at (20, 700),
  // frame 1 at (20, 710).
  AnimeBlock b = MakeFullBlock("bg", 0, 4);
  b.alpha1 = 20;  // the masks beside the frames
  b.alpha2 = 700;
  table_.full = {b};
  Canvas* picture = FramesPicture();
  Fill(picture, 20, 700, 30, 710, Ref(0xFFFFFF));  // frame 0: all of it
  Fill(picture, 20, 710, 25, 720, Ref(0xFFFFFF));  // frame 1: its left half
  Overlay().StartFullAnime(0, "bg", picture, 300);
  const uint32_t start = plat::TimeMs();
  // The layer's x of 300 is added to the block's own 50, giving 350.
  EXPECT_EQ(DrawnAt(350, 168), kFrameColours[0]);
  EXPECT_EQ(DrawnAt(359, 168), kFrameColours[0]);
  clock_.Set(start + 100);
  // A grey screen makes the multiplication visible, which black would hide: 0x80 times 0x40 over
  // 255 is 0x20, and 0x50 and 0x60 give 0x28 and 0x30. DrawnAt would blank the grey, so the draw
  // is called directly.
  Target()->FillRect(Ref(0x808080), nullptr);
  Overlay().DrawFullAnime();
  EXPECT_EQ(PixelAt(Target(), 354, 168), kFrameColours[1]);
  // Where the mask is 0 the screen is only multiplied by the frame.
  EXPECT_EQ(PixelAt(Target(), 355, 168), 0x202830u);
}

TEST_F(AnimeOverlayTest, FullAnimationWaitsOutItsRandomPauseFirst) {
  // Seeding has to come before the start, so that the wait is taken from the known first number:
  // nothing at 40 ms, frame 0 at 41.
  plat::Srand(1);  // the first number is 41
  table_.full = {MakeFullBlock("bg", 0, 4, 100)};
  Overlay().StartFullAnime(0, "bg", FramesPicture(), 0);
  const uint32_t start = plat::TimeMs();
  EXPECT_EQ(DrawnAt(50, 168), 0u);
  clock_.Set(start + 40);
  EXPECT_EQ(DrawnAt(50, 168), 0u);
  clock_.Set(start + 41);
  EXPECT_EQ(DrawnAt(50, 168), kFrameColours[0]);
}

TEST_F(AnimeOverlayTest, FullAnimationsFollowTheirSwitchesAndTheClear) {
  table_.full = {MakeFullBlock("bg", 0, 4)};
  Overlay().StartFullAnime(0, "bg", FramesPicture(), 0);
  // Either switch at 0 hides the animation without ending it, so it shows again as soon as both
  // are on. Only the clear makes the entry inactive.
  parts_->system.block.fullAnimeSwitch = 0;
  EXPECT_EQ(DrawnAt(50, 168), 0u);
  parts_->system.block.fullAnimeSwitch = 1;
  parts_->saves->live.fullAnimeEnabled = 0;
  EXPECT_EQ(DrawnAt(50, 168), 0u);
  parts_->saves->live.fullAnimeEnabled = 1;
  EXPECT_EQ(DrawnAt(50, 168), kFrameColours[0]);
  Overlay().ClearFullAnime();
  EXPECT_EQ(Overlay().FullEntry(0).active, 0);
  EXPECT_EQ(DrawnAt(50, 168), 0u);
}

TEST_F(AnimeOverlayTest, FullAnimationStartsOnlyInItsEntriesAndWithFrames) {
  // Blocks for the indexes 10 and -1 are in the table on purpose: a lookup would find them, so it
  // is the entry number that gets them refused.
  table_.full = {MakeFullBlock("bg", 0, 4), MakeFullBlock("none", 1, 0), MakeFullBlock("bad", 2, -3),
                 MakeFullBlock("bg", 10, 4), MakeFullBlock("bg", -1, 4)};
  Canvas* picture = FramesPicture();
  Overlay().StartFullAnime(1, "none", picture, 0);
  Overlay().StartFullAnime(2, "bad", picture, 0);
  Overlay().StartFullAnime(10, "bg", picture, 0);
  Overlay().StartFullAnime(-1, "bg", picture, 0);
  Overlay().StartFullAnime(3, "bg", picture, 0);  // no block of index 3
  Overlay().StartFullAnime(0, "", picture, 0);
  Overlay().StartFullAnime(0, nullptr, picture, 0);
  for (int i = 0; i < AnimeOverlay::kFullEntries; ++i) {
    EXPECT_EQ(Overlay().FullEntry(i).active, 0) << i;
  }
  EXPECT_EQ(DrawnAt(50, 168), 0u);
}

TEST_F(AnimeOverlayTest, StoppedMouthsShowTheirRestingFrameOnlyWithTheSwitchOn) {
  // A character picture of 200: the mouth at (10, 700), its mask at
  // placement x + 100 (the right half), placement y.
  AnimeBlock b = MakeBlock("chara", 10, 700, 8, 4, 10, 0);
  table_.kuti = {b};
  Canvas* picture = Picture(200, 710);
  Fill(picture, 10, 700, 18, 704, Ref(0x336699));
  Fill(picture, 110, 0, 118, 4, Ref(0xFFFFFF));
  Overlay().StartKuti(2, "chara", picture, 300);
  ASSERT_EQ(Overlay().KutiEntry(2).active, 1);

  parts_->system.block.kutiSwitch = 0;
  Target()->FillRect(0, nullptr);
  // With the switch off, the stop neither draws nor ends the mouth, so the entry stays active for
  // the next stop.
  Overlay().StopKuti();
  EXPECT_EQ(PixelAt(Target(), 310, 68), 0u);
  EXPECT_EQ(Overlay().KutiEntry(2).active, 1);

  parts_->system.block.kutiSwitch = 1;
  Overlay().StopKuti();
  // x is the layer's 300 plus the placement's 10, and y is the placement's 0 plus 68. The 8 x 4
  // frame therefore ends at (317, 71).
  EXPECT_EQ(PixelAt(Target(), 310, 68), 0x336699u);
  EXPECT_EQ(PixelAt(Target(), 317, 71), 0x336699u);
  EXPECT_EQ(PixelAt(Target(), 318, 68), 0u);
  EXPECT_EQ(Overlay().KutiEntry(2).active, 0);
  // Stopped once, the next stop draws nothing.
  Target()->FillRect(0, nullptr);
  Overlay().StopKuti();
  EXPECT_EQ(PixelAt(Target(), 310, 68), 0u);
}

TEST_F(AnimeOverlayTest, SpeakerMouthIsFoundByItsGroupAndPlacedWithoutTheHeight) {
  AnimeBlock b = MakeBlock("face", 0, 0, 6, 6, 40, 500);
  std::strcpy(b.group_name, "Ayame");
  table_.kuti = {b};
  Canvas* picture = Picture(20, 20);
  Fill(picture, 0, 0, 6, 6, Ref(0x00FF00));
  // The picture name matches but the group is Ayame, so another speaker starts nothing.
  Overlay().StartSpeakerKuti(0, "face", picture, 5, "Someone");
  EXPECT_EQ(Overlay().KutiEntry(0).active, 0);
  Overlay().StartSpeakerKuti(20, "face", picture, 5, "Ayame");
  Overlay().StartSpeakerKuti(-1, "face", picture, 5, "Ayame");
  Overlay().StartSpeakerKuti(0, "face", picture, 5, "Ayame");
  EXPECT_EQ(Overlay().KutiEntry(0).active, 1);
  Target()->FillRect(0, nullptr);
  Overlay().StopKuti();
  // x is 5 + 40, and y is the placement's 500 as it stands, without the 68 that StartKuti's mouths
  // get. Six pixels from 45 end at 50.
  EXPECT_EQ(PixelAt(Target(), 45, 500), 0x00FF00u);
  EXPECT_EQ(PixelAt(Target(), 50, 505), 0x00FF00u);
  EXPECT_EQ(PixelAt(Target(), 51, 500), 0u);
}

TEST_F(AnimeOverlayTest, MouthOfAPictureWithoutBlockStopsThatLayer) {
  table_.kuti = {MakeBlock("chara", 0, 700, 4, 4, 0, 0)};
  Canvas* picture = Picture(20, 710);
  Overlay().StartKuti(4, "chara", picture, 0);
  Overlay().StartKuti(4, "", picture, 0);  // an empty name changes nothing
  EXPECT_EQ(Overlay().KutiEntry(4).active, 1);
  // A name without a block ends the mouth already running on the layer, unlike the empty name
  // above.
  Overlay().StartKuti(4, "other", picture, 0);
  EXPECT_EQ(Overlay().KutiEntry(4).active, 0);
  // Nothing is checked after these two; they only have to return.
  Overlay().StartKuti(20, "chara", picture, 0);
  Overlay().StartKuti(-1, "chara", picture, 0);
}

// Layer n has the timers 2n + 2 and 2n + 3, so layer 3 has 8 and 9 and the twenty layers fill 2 to
// 41. The tests arm timers themselves and read KillTimer's result: true means the timer was still
// alive, false that the overlay had already killed it. A true result also uses the timer up.
class MepachiTest : public AnimeOverlayTest {
 protected:
  plat::Window* W() { return app_->GetWindow(); }
  void Arm(int from, int to) {
    // The long period keeps these timers from firing during a test.
    for (int id = from; id <= to; ++id) ASSERT_TRUE(plat::SetTimer(W(), id, 100000));
  }
  // The next blink tick due by now, or -1.
  int NextTick() {
    plat::Message m;
    // The bound keeps a message that never leaves the queue from hanging the test. Messages other
    // than timers and paints are dropped.
    for (int i = 0; i < 100 && plat::PeekMessage(&m); ++i) {
      if (m.message == plat::kWmTimer) return static_cast<int>(m.wparam);
      if (m.message == plat::kWmPaint) {  // painted, or it stays first in line
        plat::PaintRect paint;
        plat::BeginPaint(W(), &paint);
        plat::EndPaint(W());
      }
    }
    return -1;
  }
};

TEST_F(MepachiTest, UnknownPictureKillsBothTimersOfItsLayer) {
  table_.mepachi = {MakeBlock("chara", 0, 0, 4, 4, 0, 0)};
  Arm(7, 10);
  Overlay().StartMepachi(3, "nobody", Picture(8, 8), 0);
  EXPECT_TRUE(plat::KillTimer(W(), 7));
  EXPECT_FALSE(plat::KillTimer(W(), 8));
  EXPECT_FALSE(plat::KillTimer(W(), 9));
  EXPECT_TRUE(plat::KillTimer(W(), 10));
}

TEST_F(MepachiTest, StopAllKillsTheTimersOfAllTwentyLayers) {
  Arm(0, 43);
  Overlay().StopMepachi(-1);
  EXPECT_TRUE(plat::KillTimer(W(), 0));
  EXPECT_TRUE(plat::KillTimer(W(), 1));
  for (int id = 2; id <= 41; ++id) EXPECT_FALSE(plat::KillTimer(W(), id)) << id;
  EXPECT_TRUE(plat::KillTimer(W(), 42));
  // Layers outside 0..19 touch no timer: -2 would be timer 0, the frame's.
  Arm(0, 1);
  Overlay().StopMepachi(-2);
  Overlay().StopMepachi(20);
  EXPECT_TRUE(plat::KillTimer(W(), 0));
  EXPECT_TRUE(plat::KillTimer(W(), 1));
}

TEST_F(MepachiTest, BlinkArmsItsTimerAfterTheDefineFilesDelay) {
  table_.mepachi = {MakeBlock("chara", 0, 0, 4, 4, 0, 0), MakeBlock("s014", 0, 0, 4, 4, 0, 0)};
  Overlay().SetMepachiTime(3000, 100, 7);
  EXPECT_EQ(table_.time[0], 3000);
  EXPECT_EQ(table_.time[1], 100);
  EXPECT_EQ(table_.time[2], 7);
  plat::Srand(1);  // the first number is 41
  Overlay().StartMepachi(3, "chara", Picture(8, 8), 0);
  EXPECT_EQ(Overlay().MepachiEntry(3).running, 1);
  EXPECT_STREQ(Overlay().MepachiEntry(3).name, "chara");
  // The delay is the 3000 set above plus the random 41: nothing after 3040 ms, the tick of layer
  // 3's first timer after 3041.
  clock_.Advance(3040);
  EXPECT_EQ(NextTick(), -1);
  clock_.Advance(1);
  EXPECT_EQ(NextTick(), 8);
  // Stopped here so that its timer cannot show up among the ticks awaited from layer 0.
  Overlay().StopMepachi(3);
  EXPECT_EQ(Overlay().MepachiEntry(3).running, 0);

  // "s014" blinks at once, whatever the case of its name.
  Overlay().StartMepachi(0, "S014", Picture(8, 8), 0);
  EXPECT_EQ(NextTick(), -1);
  clock_.Advance(10);  // the shortest period a window timer has
  EXPECT_EQ(NextTick(), 2);
  Overlay().StopMepachi(0);
}

TEST_F(AnimeOverlayTest, InitReadiesTheCaptionLayout) {
  // SetUp has already called Init, so the layout's starting state can be read straight away.
  const TextLayoutState& s = Overlay().CaptionLayout().InitialState();
  EXPECT_EQ(s.font.font.height, 20);
  EXPECT_EQ(s.font.font.width, 8);
  EXPECT_EQ(s.font.text_colour, 0xFFFFFFu);
  EXPECT_EQ(s.font.shadow, 1);
  EXPECT_EQ(s.font.thicken, 1);
  // Nothing arms the volume bars or the caption: they draw nothing.
  Target()->FillRect(0, nullptr);
  Overlay().DrawVolume();
  Overlay().DrawQuickCaption();
  EXPECT_EQ(PixelAt(Target(), 200, 60), 0u);
  EXPECT_EQ(PixelAt(Target(), 20, 20), 0u);
}

}  // namespace
