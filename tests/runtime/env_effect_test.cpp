// Environment effects on the fake display, seeded stream and virtual clock.
#include <gtest/gtest.h>

#include "runtime/env_effect.h"
#include "tests/runtime/effect_fixture.h"

namespace {

// The tests drive EnvEffect by hand in the order of the game screen: Start, then Update, Draw,
// Present and DrawBack for each frame. Start keeps the screen as it stands as the snapshot, and
// the later passes restore from it, so whatever is painted before or after Start decides what an
// erase brings back. Time moves only when a test advances the virtual clock, and the seeded random
// stream makes births and positions repeat. Results are read from screen pixels, flake and petal
// records, recorded presents and the period of window timer 0.
constexpr uint32_t kBlack = 0x000000;

class EnvEffectTest : public EffectFixture {
 protected:
  // Blackens the screen after Init and before a test calls Start, so the snapshot is black unless
  // the test paints something first. The recorded frames are cleared so that counts begin with the
  // test.
  void Open(bool rgb555 = false) {
    EffectFixture::Open(rgb555);
    env_ = std::make_unique<EnvEffect>(*app_);
    EXPECT_EQ(env_->Init(), 1);
    ScreenCanvas()->FillRect(kBlack, nullptr);
    frames_.clear();
  }
  void TearDown() override {
    // The effect was built on a reference to the application, so it must go before the base class
    // destroys that.
    env_.reset();
    EffectFixture::TearDown();
  }
  // One game-screen frame tail.
  void Frame() {
    // Update already paints the particles, and DrawBack erases them after the present, so they are
    // seen only in the presented picture.
    env_->Update();
    env_->Draw();
    app_->Device()->Present(nullptr);
    env_->DrawBack();
  }
  // The period of window timer 0: the wait until its next tick.
  uint32_t TimerPeriod() {
    // Takes ticks already waiting, so an old one isn't mistaken for the next. With a 10 ms timer,
    // ten rounds find nothing and the eleventh returns 10; no tick within 100 ms gives 0.
    Drain();
    const uint32_t from = plat::TimeMs();
    for (uint32_t waited = 0; waited < 100; ++waited) {
      if (Drain()) return plat::TimeMs() - from;
      clock_.Advance(1);
    }
    return 0;
  }
  // Takes every pending message; true when a tick of timer 0 was among them.
  bool Drain() {
    bool tick = false;
    plat::Message m;
    while (plat::PeekMessage(&m)) {
      // As in Win32, a paint message keeps coming until BeginPaint and EndPaint validate the
      // window; left unanswered, it would keep this loop from ending.
      if (m.message == plat::kWmPaint) {
        plat::PaintRect paint;
        plat::BeginPaint(window_, &paint);
        plat::EndPaint(window_);
      }
      tick |= m.message == plat::kWmTimer && m.wparam == 0;
    }
    return tick;
  }

  std::unique_ptr<EnvEffect> env_;
};

TEST_F(EnvEffectTest, LightRainFirstStreakAndErase) {
  Open();
  // Seeding again right before Start fixes the first numbers, whatever Open drew from the stream.
  plat::Srand(1);
  env_->Start(1);
  env_->Update();
  // x = 41 mod 800, top = 18467 mod 550 - 50.
  EXPECT_EQ(ScreenPixel(41, 266), kBlack);
  // 18467 mod 550 is 317, less 50 gives row 267; the streak is 120 pixels long, so its last row is
  // 386.
  EXPECT_EQ(ScreenPixel(41, 267), 0x4D4D5Eu);
  EXPECT_EQ(ScreenPixel(41, 386), 0x4D4D5Eu);
  EXPECT_EQ(ScreenPixel(41, 387), kBlack);
  env_->Draw();
  app_->Device()->Present(nullptr);
  env_->DrawBack();
  EXPECT_EQ(ScreenPixel(41, 300), kBlack);
  EXPECT_EQ(env_->Type(), 1);
}

TEST_F(EnvEffectTest, StepsFollowTheTypesPeriod) {
  Open();
  env_->Start(3);
  env_->Update();
  const uint32_t first = env_->NextStepTime();
  EXPECT_EQ(first, plat::TimeMs() + 20);
  // Exactly 20 ms later the due time is reached but not passed, so no step is taken. One more
  // millisecond makes it due, which is why other tests advance by 21.
  clock_.Advance(20);
  env_->Update();  // not yet past
  EXPECT_EQ(env_->NextStepTime(), first);
  clock_.Advance(1);
  env_->Update();
  EXPECT_EQ(env_->NextStepTime(), plat::TimeMs() + 20);
}

TEST_F(EnvEffectTest, SnowStopNoCreateEndsWithTheSnapshot) {
  Open();
  // Painted before Start, so the green square belongs to the snapshot and must come back at the
  // end.
  const Rect spot{100, 100, 200, 200};
  ScreenCanvas()->FillRect(0x00FF00, &spot);
  env_->Start(3);
  EXPECT_EQ(TimerPeriod(), 10u);
  env_->StopNoCreate();
  ScreenCanvas()->FillRect(0xFFFFFF, nullptr);  // drawn over; the snapshot wins
  frames_.clear();
  env_->Update();
  // No flake has been born yet, so with creation off the effect has nothing to wait for and the
  // very next Draw ends it.
  for (int i = 0; i < 64; ++i) EXPECT_FALSE(env_->FlakeAt(i).alive);
  env_->Draw();
  EXPECT_EQ(env_->Type(), 0);
  // This present comes from Draw itself and covers the full screen. The timer then goes from 10 ms
  // back to 25.
  ASSERT_EQ(frames_.size(), 1u);
  EXPECT_EQ(frames_[0].rect.right, 1024);
  EXPECT_EQ(frames_[0].rect.bottom, 768);
  EXPECT_EQ(ScreenPixel(150, 150), 0x00FF00u);
  EXPECT_EQ(ScreenPixel(50, 50), kBlack);
  EXPECT_EQ(TimerPeriod(), 25u);
  EXPECT_EQ(env_->NextStepTime(), 0u);
  // Stopped: the passes do nothing more.
  Frame();
  EXPECT_EQ(ScreenPixel(50, 50), kBlack);
}

TEST_F(EnvEffectTest, FlakesFallUntilGoneAfterStopNoCreate) {
  Open();
  env_->Start(5);
  for (int i = 0; i < 3; ++i) {
    clock_.Advance(21);
    Frame();
  }
  int alive = 0;
  for (int i = 0; i < 256; ++i) alive += env_->FlakeAt(i).alive;
  // Without a living flake the effect would end at once and the loop below would prove nothing.
  ASSERT_GT(alive, 0);
  env_->StopNoCreate();
  int steps = 0;
  // The step limit keeps a flake that never dies from hanging the test.
  while (env_->Type() != 0 && steps < 1000) {
    clock_.Advance(21);
    Frame();
    ++steps;
    for (int i = 0; i < 256; ++i) {
      if (env_->FlakeAt(i).alive) {
        EXPECT_LT(env_->FlakeAt(i).y, 600.f);
      }
    }
  }
  EXPECT_EQ(env_->Type(), 0);
  EXPECT_LT(steps, 1000);
}

TEST_F(EnvEffectTest, SnowDriftAtTheLeftEdge) {
  // Type 3 turns a flake at x < 0 right; type 4 lets one past -15 die.
  for (int type : {3, 4}) {
    Open();
    env_->Start(type);
    // Wait for a birth, then push that flake left by hand through its speed.
    int born = -1;
    // Births depend on the random stream, so the wait is long but bounded.
    for (int step = 0; step < 5000 && born < 0; ++step) {
      clock_.Advance(21);
      env_->Update();
      for (int i = 0; i < 64; ++i)
        if (env_->FlakeAt(i).alive) born = i;
    }
    ASSERT_GE(born, 0);
    // A reference into the effect's own array: the writes steer the real flake, and the checks
    // after Update read its new state.
    auto& f = const_cast<EnvEffect::Flake&>(env_->FlakeAt(born));
    // One step takes x from -14 to -16, past both limits. A y of 10 keeps the flake far from the
    // bottom, so only the left edge can kill it.
    f.x = -14.f;
    f.x_speed = -2.f;
    f.y = 10.f;
    clock_.Advance(21);
    env_->Update();
    if (type == 3) {
      EXPECT_TRUE(f.alive);
      EXPECT_FLOAT_EQ(f.x_speed, 0.1f);
    } else {
      EXPECT_FALSE(f.alive);
    }
    // Each type gets a fresh application. The closing SetUp leaves the fixture ready for the
    // TearDown the framework runs after the test.
    TearDown();
    SetUp();
  }
}

TEST_F(EnvEffectTest, UnknownTypesFreezeTheScreenToTheSnapshot) {
  Open();
  env_->Start(15);
  // An unknown type never steps, so this time must stay put although the clock moves 100 ms. The
  // erase still runs and wipes the spot painted after Start.
  const uint32_t next = env_->NextStepTime();
  const Rect spot{10, 10, 20, 20};
  ScreenCanvas()->FillRect(0xFFFFFF, &spot);
  clock_.Advance(100);
  Frame();
  EXPECT_EQ(env_->NextStepTime(), next);
  EXPECT_EQ(ScreenPixel(15, 15), kBlack);
}

TEST_F(EnvEffectTest, SnowAndPetalsEraseOnlyUnderTheirParticles) {
  Open();
  for (int type : {3, 4, 6, 2, 5, 21}) {
    env_->Start(type);
    const Rect spot{900, 500, 910, 510};  // outside the particles' field
    ScreenCanvas()->FillRect(0xFFFFFF, &spot);
    for (int i = 0; i < 5; ++i) {
      clock_.Advance(21);
      Frame();
    }
    // Types 3, 4 and 6 restore only beneath their particles, so the spot stays white; 2, 5 and 21
    // restore the area around it as well.
    const bool kept = type == 3 || type == 4 || type == 6;
    EXPECT_EQ(ScreenPixel(905, 505), kept ? 0xFFFFFFu : kBlack) << type;
    env_->Stop();
    // White left by one type would otherwise enter the next type's snapshot and survive its erase.
    ScreenCanvas()->FillRect(kBlack, nullptr);
  }
}

TEST_F(EnvEffectTest, MessageBandSurvivesTheErase) {
  Open();
  env_->Start(2);
  // Neither rectangle is in the snapshot, since both are painted after Start. Only the one lower
  // down, at rows 650 to 669, is left alone by the erase.
  const Rect text{100, 650, 300, 670};
  ScreenCanvas()->FillRect(0xFFFFFF, &text);
  const Rect outside{100, 100, 300, 120};
  ScreenCanvas()->FillRect(0xFFFFFF, &outside);
  Frame();
  EXPECT_EQ(ScreenPixel(200, 660), 0xFFFFFFu);
  EXPECT_EQ(ScreenPixel(200, 110), kBlack);
}

TEST_F(EnvEffectTest, StreakTypesStopAtTheNextDraw) {
  Open();
  // Unlike flakes, which fall until they are gone, streaks have nothing to finish: one Update and
  // Draw after StopNoCreate bring the type to 0.
  for (int type : {1, 2, 8, 9, 10, 11, 20}) {
    env_->Start(type);
    clock_.Advance(11);
    Frame();
    EXPECT_EQ(env_->Type(), type);
    env_->StopNoCreate();
    clock_.Advance(11);
    env_->Update();
    env_->Draw();
    EXPECT_EQ(env_->Type(), 0) << type;
  }
}

TEST_F(EnvEffectTest, AlphaPictureAndSheetsMayBeMissing) {
  Open();
  // Nothing in the cg folder: the sheets and the alpha picture stay empty.
  EXPECT_EQ(env_->LoadAlpha("ef_mask"), 0);
  for (int type : {3, 5, 6, 7, 11, 20, 21}) {
    env_->Start(type);
    // Fifty steps give particles time to be born and drawn from the empty sheets.
    for (int i = 0; i < 50; ++i) {
      clock_.Advance(21);
      Frame();
    }
    EXPECT_EQ(ScreenPixel(500, 300), kBlack) << type;
    env_->Stop();
  }
}

TEST_F(EnvEffectTest, RainPassesBehindTheAlphaPicture) {
  {
    // The picture is written through a device of its own, because the application opens only
    // afterwards.
    DisplayDevice32 device;
    Canvas* c = device.CreateCanvas(kSurfaceMemory);
    ASSERT_EQ(c->Create(1024, 768), kOk);
    c->FillRect(0xFFFFFF, nullptr);  // the whole picture stands in front
    ImageCodec codec;
    ASSERT_EQ(codec.BmpCodec::SaveFile(dir_.File("cg/ef_front.bmp").c_str(), c), kOk);
    device.DestroySurface(c);
  }
  Open();
  ASSERT_EQ(env_->LoadAlpha("ef_front"), 1);
  auto lit_in_field = [&] {
    int lit = 0;
    // Every third row is enough, as a streak is many rows tall.
    for (int y = 0; y < 600; y += 3)
      for (int x = 0; x < 800; ++x) lit += ScreenPixel(x, y) != kBlack;
    return lit;
  };
  for (int type : {11, 20, 10}) {
    plat::Srand(7);
    env_->Start(type);
    env_->Update();
    // 10 has no alpha pass: its streaks show.
    if (type == 10) {
      // Type 10 is the control: it shows that streaks do fall in the counted field, so a zero for
      // the others means they were hidden.
      EXPECT_GT(lit_in_field(), 0);
    } else {
      EXPECT_EQ(lit_in_field(), 0) << type;
    }
    env_->DrawBack();
    env_->Stop();
  }
}

TEST_F(EnvEffectTest, PetalsAndFlakesDrawTheirSprites) {
  // Sheets of our own: snow flakes white where the mask is set, petals red.
  DisplayDevice32 device;
  auto write = [&](const std::string& name, int w, int h, uint32_t colour) {
    Canvas* c = device.CreateCanvas(kSurfaceMemory);
    ASSERT_EQ(c->Create(w, h), kOk);
    c->FillRect(colour, nullptr);
    ImageCodec codec;
    ASSERT_EQ(codec.BmpCodec::SaveFile(dir_.File("cg/" + name + ".bmp").c_str(), c), kOk);
    device.DestroySurface(c);
  };
  // Written before Open, so the sheets are in the cg folder when the effect is set up.
  write("ef_snow", 32, 32, 0xFFFFFF);
  write("p_rosel", 336, 48, 0x0000FF);
  write("p_roses", 224, 32, 0x0000FF);
  Open();
  for (int type : {5, 7}) {
    env_->Start(type);
    bool seen = false;
    for (int i = 0; i < 40 && !seen; ++i) {
      clock_.Advance(21);
      env_->Update();
      env_->Draw();
      for (int k = 0; k < 256 && !seen; ++k) {
        const bool alive = type == 5 ? env_->FlakeAt(k).alive : env_->PetalAt(k).alive;
        if (!alive) continue;
        const float fx = type == 5 ? env_->FlakeAt(k).x : env_->PetalAt(k).x;
        const float fy = type == 5 ? env_->FlakeAt(k).y : env_->PetalAt(k).y;
        // Sprites near the edges are passed over, so the sampled point, two pixels in from the
        // corner, is on the screen.
        if (fx < 0 || fy < 0 || fx > 770 || fy > 570) continue;
        EXPECT_NE(ScreenPixel(int(fx) + 2, int(fy) + 2), kBlack) << type;
        seen = true;
      }
      env_->DrawBack();
    }
    // Fails if no sprite ever came into range, in which case no pixel would have been compared.
    EXPECT_TRUE(seen) << type;
    env_->DrawBack();
    EXPECT_EQ(ScreenPixel(400, 300), kBlack);
    env_->Stop();
  }
}

}  // namespace
