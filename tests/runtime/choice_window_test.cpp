// The choice window, the composed game screen picture and the click-wait
// cursor.
#include <gtest/gtest.h>

#include <string>

#include "tests/runtime/message_fixture.h"

namespace {

class ChoiceTest : public MessageTest {
 protected:
  ChoiceWindow& Choice() { return parts_->choice; }
  void OpenWith(int count) {
    const Rect rect{0, 0, 800, 60};
    Choice().Open(Target(), &rect, count);
    for (int i = 0; i < count; ++i) Choice().SetLine(i, ("line" + std::to_string(i)).c_str());
  }
  // Paints the area a redraw restores, to see whether one happened.
  void Mark() { Rect r{0, 40, 1024, 616}; Target()->FillRect(0x563412, &r); }
  bool Marked() { return PixelAt(Target(), 2, 42) == 0x123456; }
};

TEST_F(ChoiceTest, LinesArePlacedByCount) {
  Start();
  struct Case {
    int count;
    std::vector<int> ys;
  } cases[] = {
      {1, {258}},
      {2, {139, 377}},
      {3, {79, 257, 435}},
      {4, {44, 187, 330, 473}},
      {5, {40, 114, 188, 262, 336}},
      {6, {40, 114, 188, 262, 336, 410}},
      {8, {40, 114, 188, 262, 336, 410}},  // at most six
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    OpenWith(c.count);
    ASSERT_EQ(Choice().Count(), int(c.ys.size()));
    for (size_t i = 0; i < c.ys.size(); ++i) {
      EXPECT_EQ(Choice().LineY(int(i)), c.ys[i]);
      const HitArea* a = parts_->input.Area(29 + int(i));
      EXPECT_EQ(a->y, c.ys[i] + 25);
      EXPECT_EQ(a->height, 90);
    }
    Choice().Close();
    EXPECT_EQ(Choice().IsOpen(), 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(parts_->input.Area(29 + i)->enabled, 0);
  }
}

TEST_F(ChoiceTest, LineXCentresByBytes) {
  Start();
  OpenWith(3);
  std::string forty;
  for (int i = 0; i < 20; ++i) forty += Sj("あ");
  Choice().SetLine(1, forty.c_str());
  EXPECT_EQ(Choice().LineX(1), 212);
  Choice().SetLine(2, std::string(69, 'x').c_str());
  EXPECT_EQ(Choice().LineX(2), -5);  // (1024 - 1035) / 2, toward zero
  Choice().SetLine(3, "outside");    // past the count: nothing
  EXPECT_EQ(Choice().LineText(3), nullptr);
  Choice().FillHitAreas();
  const HitArea* a = parts_->input.Area(30);
  EXPECT_EQ((std::vector<int>{a->x, a->y, a->width, a->height, a->enabled}),
            (std::vector<int>{0, 257, 1024, 139, 1}));
}

TEST_F(ChoiceTest, OpenRefusesWhatItCantShow) {
  Start();
  const Rect rect{0, 0, 800, 60};
  Choice().Open(nullptr, &rect, 2);
  Choice().Open(Target(), nullptr, 2);
  Choice().Open(Target(), &rect, 0);
  EXPECT_EQ(Choice().IsOpen(), 0);
  Choice().Draw(Target(), -1);  // closed: draws nothing
}

TEST_F(ChoiceTest, RepaintsOncePerHover) {
  Start();
  OpenWith(3);
  Mark();
  Choice().Draw(Target(), 29);
  EXPECT_FALSE(Marked());
  Mark();
  Choice().Draw(Target(), 29);
  EXPECT_TRUE(Marked());  // the same hover again: nothing drawn
  Choice().Draw(Target(), 30);
  EXPECT_FALSE(Marked());
  for (int i = 0; i < 2; ++i) {
    Mark();
    Choice().Draw(Target(), -1);  // off every line: every call
    EXPECT_FALSE(Marked());
  }
}

TEST_F(ChoiceTest, LinesAreDrawnInBothPaths) {
  for (int bits : {32, 16}) {
    SCOPED_TRACE(bits);
    Start(bits);
    OpenWith(2);
    Choice().Draw(Target(), -1);
    // Full colour: white text from y + 53; 16-bit: the whole 30-pixel cell
    // below the line's top, past the first 20 rows.
    const int x = Choice().LineX(0), y = Choice().LineY(0);
    const int row = bits == 32 ? y + 53 + 10 : y + 25;
    int lit = 0;
    for (int dx = 0; dx < 75; ++dx) lit += PixelAt(Target(), x + dx, row) != 0;
    EXPECT_GT(lit, 20);
    parts_->choice.Close();
    parts_->overlay.Release();
    parts_->window.Release();
    app_->ReleaseResources();
    parts_.reset();
    app_.reset();
    if (plat::Window* w = plat::LiveWindow()) plat::DestroyMainWindow(w);
  }
}

TEST_F(ChoiceTest, CaptureShowsTheMessageOrTheChoice) {
  Start();
  Canvas* snapshot = app_->SnapshotSurface();
  snapshot->FillRect(0, nullptr);
  Window().AddMessage(nullptr, nullptr, Sj("あい").c_str(), nullptr);
  EXPECT_EQ(app_->CaptureGameScreen(), snapshot);
  EXPECT_EQ(Game()->frames.back(), snapshot);
  EXPECT_NE(PixelAt(snapshot, 60 + 25, 654 + 5), 0u);  // い, the whole message
  EXPECT_EQ(PixelAt(Target(), 60 + 25, 654 + 5), 0u);  // not on the screen
  EXPECT_TRUE(parts_->overlay.CursorActive());

  // With a choice open the choice is drawn and the message is not.
  Target()->FillRect(0x0000FF, nullptr);
  OpenWith(2);
  snapshot->FillRect(0, nullptr);
  app_->CaptureGameScreen();
  EXPECT_EQ(PixelAt(snapshot, 2, 42), 0xFF0000u);  // the background copy
  EXPECT_EQ(PixelAt(snapshot, 60 + 25, 654 + 5), 0u);
}

class CursorTest : public MessageTest {};

TEST_F(CursorTest, SixFramesOfAHundredMilliseconds) {
  WritePicture("anime_cursor", 204, 20, 0x00FF00);
  Start();
  EXPECT_TRUE(boxes_.boxes.empty());
  AnimeOverlay& cursor = parts_->overlay;
  Rect under{100, 201, 117, 222};
  Target()->FillRect(0x0000FF, &under);
  cursor.SetCursorPos(100, 200);
  EXPECT_EQ(cursor.CursorY(), 201);
  const uint32_t start = clock_.Now();
  cursor.StartCursorOnScreen();
  EXPECT_EQ(cursor.CursorNextFrameTime(), start + 100);
  cursor.DrawCursor();
  EXPECT_EQ(cursor.CursorFrame(), 0);
  EXPECT_EQ(PixelAt(Target(), 105, 205) & 0xF0F0F0, 0xF0F000u);  // green blended over red
  for (int i = 1; i <= 5; ++i) {
    clock_.Advance(100);
    cursor.DrawCursor();
  }
  EXPECT_EQ(cursor.CursorFrame(), 5);
  clock_.Advance(100);
  cursor.DrawCursor();
  EXPECT_EQ(cursor.CursorFrame(), 0);
  // A stall moves it on once; the next change is 100 ms after the stall.
  clock_.Advance(350);
  cursor.DrawCursor();
  EXPECT_EQ(cursor.CursorFrame(), 1);
  EXPECT_EQ(cursor.CursorNextFrameTime(), clock_.Now() + 100);
  clock_.Advance(99);
  cursor.DrawCursor();
  EXPECT_EQ(cursor.CursorFrame(), 1);

  cursor.HideCursor(nullptr);
  EXPECT_EQ(PixelAt(Target(), 105, 205), 0xFF0000u);  // the saved pixels back
  EXPECT_EQ(cursor.CursorActive(), 0);
  Target()->FillRect(0, nullptr);
  cursor.DrawCursor();  // stopped: nothing drawn
  EXPECT_EQ(PixelAt(Target(), 105, 205), 0u);
}

TEST_F(CursorTest, WithoutItsPictureNothingIsDrawn) {
  Start();
  AnimeOverlay& cursor = parts_->overlay;
  cursor.SetCursorPos(10, 10);
  cursor.StartCursor(nullptr);
  cursor.DrawCursor();
  EXPECT_EQ(PixelAt(Target(), 15, 15), 0u);
  EXPECT_EQ(cursor.Init(), 1);  // a second call reloads nothing
}

}  // namespace
