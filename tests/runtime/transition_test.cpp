// Transitions on the fake display: what each present shows and when.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "runtime/transition_effect.h"
#include "tests/runtime/effect_fixture.h"

namespace {

using K = TransitionKind;

// Fill colours have red in the low byte, while pixels read back from a 32-bit screen have it in
// the high byte. Black and white read the same both ways; other colours must be swapped before
// comparing.
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr Rect kFull{0, 0, 1024, 768};

// Counts the music service so the flashes can be seen to feed it.
class CountingTransition : public TransitionEffect {
 public:
  using TransitionEffect::TransitionEffect;
  int serviced = 0;

 protected:
  // Counts and then passes the call on, so the effect under test still does its normal music work.
  void ServiceMusic() override {
    ++serviced;
    TransitionEffect::ServiceMusic();
  }
};

class TransitionTest : public EffectFixture {
 protected:
  // Each test calls this itself, as the pixel format must be chosen before the application and its
  // display exist. The effect is built last because it takes a reference to the application.
  void Open(bool rgb555 = false) {
    EffectFixture::Open(rgb555);
    effect_ = std::make_unique<CountingTransition>(*app_, system_data_);
    effect_->Init();
  }
  void TearDown() override {
    // The effect refers to the application, so it has to go before the fixture takes that down.
    effect_.reset();
    EffectFixture::TearDown();
  }
  // The old screen in one colour, nothing presented yet.
  void FillScreen(uint32_t colour) {
    // Draws straight to the screen canvas, then drops the recorded frames so that frames_[0] is
    // the effect's own first present.
    ScreenCanvas()->FillRect(colour, nullptr);
    frames_.clear();
  }
  // Row y in a colour of its own: red = y & 255, green = y >> 8.
  Canvas* RowCoded(int shift = 0) {
    // With a shift, row y carries the number (y + shift) % 768, so two pictures can differ in
    // every row. Row 0 of RowCoded(400) gets 400 = 256 + 144, that is green 1 and red 144; RowOf
    // puts them together again. This needs 8 bits a channel, so it doesn't work in RGB555.
    Canvas* c = MakePicture(0);
    for (int y = 0; y < 768; ++y) {
      const Rect row{0, y, 1024, y + 1};
      const int v = (y + shift) % 768;
      c->FillRect(uint32_t(v & 0xFF) | uint32_t(v >> 8) << 8, &row);
    }
    return c;
  }
  // The row a row-coded pixel came from.
  static int RowOf(uint32_t pixel) { return int((pixel >> 16 & 0xFF) | (pixel >> 8 & 0xFF) << 8); }
  // On the game screen an effect starts at row 0 and the submenu bar is drawn into the picture;
  // elsewhere a full copy starts at row 40. Tests that sample the top rows or compare the whole
  // screen call this first.
  void OnGameScreen() { app_->SetScreen(kScreenGame); }
  // Starts from zeros, so values not given read as 0. The list must fit into the values array,
  // which isn't checked; a long name is cut and stays terminated.
  EffectParams Params(std::vector<int32_t> v, const char* name = "") {
    EffectParams p{};
    for (size_t i = 0; i < v.size(); ++i) p.values[i] = v[i];
    std::snprintf(p.name, sizeof p.name, "%s", name);
    return p;
  }

  std::unique_ptr<CountingTransition> effect_;
};

TEST(TransitionTable, DispatchFollowsTheEffectList) {
  const std::map<int, K> listed = {
      {0, K::kCopyWithSubmenu},  {2, K::kCopy},           {10, K::kPatternDissolve},
      {11, K::kPatternDissolve}, {12, K::kPatternDissolve}, {20, K::kCrossFade},
      {21, K::kCrossFade},       {22, K::kCrossFade},     {23, K::kCrossFade},
      {24, K::kCrossFade},       {25, K::kOverlay},       {26, K::kOverlay},
      {27, K::kOverlay},         {30, K::kBlurFade},      {31, K::kBlurDissolve},
      {33, K::kSpinFade},        {34, K::kSpinFade},      {35, K::kSpinFade},
      {36, K::kSpinFade},        {40, K::kLineBlind},     {41, K::kLineBlind},
      {42, K::kRandomBlocks},    {43, K::kInterlacedStrips}, {44, K::kSplitDoor},
      {45, K::kFiveBandDoors},   {46, K::kDiagonalWipe},  {47, K::kSoftWipeDown},
      {48, K::kSoftWipeRight},   {49, K::kStripWipe},     {50, K::kRulePicture},
      {60, K::kMosaic},          {61, K::kMosaic},        {70, K::kShake},
      {71, K::kWhiteFlash},      {72, K::kColourFlash},   {80, K::kSoftStrips},
      {81, K::kSoftStrips},      {82, K::kSoftStrips},    {83, K::kSoftStrips},
      {84, K::kPush},            {85, K::kPush},          {86, K::kPush},
      {87, K::kPush}};
  EXPECT_EQ(listed.size(), 43u);
  // Runs past both ends and through the gaps, so a number that gains an effect without being
  // listed here fails too.
  for (int e = -5; e < 100; ++e) {
    auto it = listed.find(e);
    const K want = it == listed.end() ? K::kDefaultCopy : it->second;
    EXPECT_EQ(TransitionEffect::Dispatch(e).kind, want) << e;
  }
  EXPECT_EQ(TransitionEffect::Dispatch(INT32_MIN).kind, K::kDefaultCopy);
  // Variants count up within a family.
  EXPECT_EQ(TransitionEffect::Dispatch(23).variant, 3);
  // Variants are counted from the family's first number: 84 is 0, so 87 is 3.
  EXPECT_EQ(TransitionEffect::Dispatch(87).variant, 3);
  EXPECT_EQ(TransitionEffect::Dispatch(61).variant, 1);
}

TEST(TransitionTable, EffectLevels) {
  struct Case {
    int level, effect;
    std::optional<int> plays;
  };
  // Level 1 replaces some effects by 10 or 20 and leaves others alone. Level 2 plays 0 for nearly
  // everything; an empty result means that nothing is drawn at all. Levels other than these two
  // pass the number through.
  const Case cases[] = {
      {1, 50, 10}, {1, 46, 20}, {1, 70, 70}, {1, 11, 10}, {1, 81, 10}, {1, 32, 10},
      {1, 30, 20}, {1, 48, 20}, {1, 20, 20}, {1, 99, 99}, {1, 43, 43},
      {2, 71, std::nullopt}, {2, 70, std::nullopt}, {2, 72, 0}, {2, 2, 2}, {2, 20, 0},
      {2, -1, 0}, {0, 50, 50}, {3, 50, 50}, {255, 71, 71},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TransitionEffect::ForLevel(c.level, c.effect), c.plays) << c.level << " " << c.effect;
}

TEST_F(TransitionTest, NullPictureDoesNothing) {
  Open();
  effect_->Start(nullptr, 20, nullptr, nullptr, nullptr);
  EXPECT_TRUE(frames_.empty());
  EXPECT_EQ(effect_->Run(0, 0, nullptr, nullptr), 0);
}

TEST_F(TransitionTest, DefaultCopyPresentsOnceWithoutWaiting) {
  Open();
  Canvas* white = MakePicture(kWhite);
  for (int e : {99, -1, 1, 37, 88}) {
    FillScreen(kBlack);
    // The fake clock moves only when something waits or advances it, so an equal time proves that
    // the copy didn't wait.
    const uint32_t before = plat::TimeMs();
    effect_->Start(white, e, nullptr, nullptr, nullptr);
    ASSERT_EQ(frames_.size(), 1u) << e;
    EXPECT_EQ(frames_[0].rect.top, 40);
    EXPECT_EQ(plat::TimeMs(), before);
    // Off the game screen rows 0..39 keep the old picture.
    EXPECT_EQ(ScreenPixel(5, 39), kBlack);
    EXPECT_EQ(ScreenPixel(5, 40), kWhite);
    // Start plays the whole transition before it returns, so nothing is left running.
    EXPECT_EQ(effect_->Busy(), 0);
  }
}

// The first rectangle picks the part of the picture and, without a second one, also the place on
// screen. Being explicit, it may reach above row 40 even off the game screen.
TEST_F(TransitionTest, RectangleIsItsOwnDestination) {
  Open();
  Canvas* white = MakePicture(kWhite);
  const Rect stamp{834, 0, 1024, 190};
  effect_->Start(white, 99, nullptr, &stamp, nullptr);
  ASSERT_EQ(frames_.size(), 1u);
  EXPECT_EQ(frames_[0].rect.left, 834);
  EXPECT_EQ(frames_[0].rect.bottom, 190);
  EXPECT_EQ(ScreenPixel(834, 0), kWhite);
  EXPECT_NE(ScreenPixel(833, 0), kWhite);
  const Rect part{0, 0, 10, 10};
  frames_.clear();
  // With both rectangles given, the presented area follows the second: its right edge is 10, not
  // 1024.
  effect_->Start(white, 99, nullptr, &stamp, &part);
  ASSERT_EQ(frames_.size(), 1u);
  EXPECT_EQ(frames_[0].rect.right, 10);
}

TEST_F(TransitionTest, GameScreenWidensWithTheSubmenuBar) {
  Open();
  for (int screen : {kScreenGame, kScreenTitle}) {
    app_->SetScreen(screen);
    // Made anew for each screen, because the game screen draws its bar into the picture itself.
    Canvas* white = MakePicture(kWhite);
    FillScreen(kBlack);
    effect_->Start(white, 99, nullptr, nullptr, nullptr);
    ASSERT_EQ(frames_.size(), 1u);
    if (screen == kScreenGame) {
      EXPECT_EQ(frames_[0].rect.top, 0);
      // The bar went into the picture, so the whole screen shows it.
      ASSERT_EQ(Game()->calls.size(), 1u);
      EXPECT_EQ(Game()->calls[0].target, white);
      EXPECT_EQ(Game()->calls[0].hovered, -1);
      EXPECT_EQ(ScreenPixel(0, 0), 0xFF0000u);
      EXPECT_EQ(ScreenPixel(0, 40), kWhite);
    } else {
      EXPECT_EQ(frames_[0].rect.top, 40);
      EXPECT_EQ(ScreenPixel(0, 0), kBlack);
    }
  }
}

TEST_F(TransitionTest, EffectLevelTwoSkipsFlashesAndCopiesTheRest) {
  Open();
  OnGameScreen();
  // The level is read from the shared settings when Start runs, so setting it after Open is
  // enough.
  system_data_.block.effectLevel = 2;
  Canvas* white = MakePicture(kWhite);
  FillScreen(kBlack);
  EffectParams flash = Params({320});
  effect_->Start(white, 71, &flash, nullptr, nullptr);
  EXPECT_TRUE(frames_.empty());
  EXPECT_EQ(ScreenPixel(0, 100), kBlack);
  EXPECT_TRUE(Game()->calls.empty());

  // 72 plays as 0: the copy, then the bar redrawn with the screen's hover.
  effect_->Start(white, 72, &flash, nullptr, nullptr);
  ASSERT_EQ(frames_.size(), 1u);
  EXPECT_EQ(ScreenPixel(0, 100), kWhite);
  // The first call drew the bar into the picture without a hover, the second draws it on the
  // screen with the hover the game screen reports.
  ASSERT_EQ(Game()->calls.size(), 2u);
  EXPECT_EQ(Game()->calls[1].target, ScreenCanvas());
  EXPECT_EQ(Game()->calls[1].hovered, 3);
  EXPECT_EQ(effect_->FrameInterval(), 0);
}

TEST_F(TransitionTest, LateFramesDoNotCatchUp) {
  Open();
  Canvas* white = MakePicture(kWhite);
  effect_->Start(white, 2, nullptr, nullptr, nullptr);
  EXPECT_EQ(effect_->FrameInterval(), 0);
  EXPECT_EQ(effect_->serviced, 2);

  // Cross-fade steps of 100 ms; the second takes 150 ms to draw.
  frames_.clear();
  int presents = 0;
  // Takes the place of the fixture's recorder, so these frames carry times only. The advance makes
  // the second present itself slow: it starts at 100 ms and ends at 250, after the third was due
  // at 200.
  display_.hook = [&](const plat::PixelRect&) {
    frames_.push_back({plat::TimeMs(), {}, {}});
    if (++presents == 2) clock_.Advance(150);
  };
  effect_->Start(white, 20, nullptr, nullptr, nullptr);
  ASSERT_EQ(frames_.size(), 4u);
  const uint32_t t0 = frames_[0].time;
  EXPECT_EQ(frames_[1].time - t0, 100u);
  EXPECT_EQ(frames_[2].time - t0, 250u);  // shown at once
  EXPECT_EQ(frames_[3].time - t0, 350u);  // a full interval later
}

TEST_F(TransitionTest, CrossFadeBlackToWhite) {
  for (bool rgb555 : {false, true}) {
    Open(rgb555);
    Canvas* white = MakePicture(kWhite);
    FillScreen(kBlack);
    SampleAt({{512, 384}});
    effect_->Start(white, 20, nullptr, nullptr, nullptr);
    ASSERT_EQ(frames_.size(), 4u);
    // Each step adds a quarter. In 32 bits that gives 63, 127 and 191 of 255, in RGB555 8, 16 and
    // 24 of 31; the last frame is the picture itself in both.
    const std::vector<uint32_t> want =
        rgb555 ? std::vector<uint32_t>{0x2108, 0x4210, 0x6318, 0x7FFF}
               : std::vector<uint32_t>{0x3F3F3F, 0x7F7F7F, 0xBFBFBF, 0xFFFFFF};
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(frames_[i].samples[0], want[i]) << rgb555 << " " << i;
      EXPECT_EQ(frames_[i].time - frames_[0].time, 100u * i);
    }
    // The fixture opens once per SetUp, so each format gets its own round. The SetUp after the
    // last round gives the framework's own TearDown something to take down.
    TearDown();
    SetUp();
  }
}

TEST_F(TransitionTest, StepCountsAndPacing) {
  Open();
  OnGameScreen();
  Canvas* white = MakePicture(kWhite);
  struct Case {
    int effect;
    size_t presents;
    uint32_t span_ms;  // first present to last
  };
  // 61's first wait after the switch to 100 ms still ends on the 160 ms
  // stride the clock was set for.
  const Case cases[] = {
      {0, 1, 0},       {2, 1, 0},       {99, 1, 0},       {10, 4, 300},     {11, 8, 700},
      {12, 16, 1500},  {20, 4, 300},    {21, 8, 700},     {22, 16, 1500},   {23, 32, 3100},
      {24, 4, 30},     {25, 1, 0},      {30, 80, 7800},   {31, 32, 3100},   {33, 16, 60},
      {35, 32, 124},   {40, 20, 570},   {41, 20, 570},    {42, 33, 960},    {43, 52, 510},
      {44, 21, 600},   {45, 41, 1200},  {47, 128, 3840},  {48, 80, 2400},   {49, 32, 310},
      {60, 10, 270},   {61, 16, 2040},  {80, 109, 1080},  {81, 118, 1170},  {84, 40, 780},
      {85, 40, 780},   {86, 53, 1040},  {87, 53, 1040},
  };
  // One picture serves all cases, since the counts and times don't depend on its content.
  for (const Case& c : cases) {
    FillScreen(kBlack);
    effect_->Start(white, c.effect, nullptr, nullptr, nullptr);
    ASSERT_EQ(frames_.size(), c.presents) << c.effect;
    EXPECT_EQ(frames_.back().time - frames_.front().time, c.span_ms) << c.effect;
  }
}

TEST_F(TransitionTest, LeadStripBringsTheTopRowsInAtOnce) {
  Open();
  Canvas* white = MakePicture(kWhite);
  FillScreen(kBlack);
  SampleAt({{9, 15}, {9, 40}, {9, 626}, {9, 627}});
  effect_->Start(white, 80, nullptr, nullptr, nullptr);
  ASSERT_EQ(frames_.size(), 109u);
  // A blend at level 255 gives 255 * 255 >> 8 = 254, so 0xFE marks a fully blended pixel and 0xFF
  // one that was copied. Other tests tell the final copy from the last step in the same way.
  EXPECT_EQ(frames_[15].samples[0], 0xFEFEFEu);  // level 255 from step 0 on
  EXPECT_EQ(frames_[107].samples[2], 0xFEFEFEu);
  // The strips end at row 626. Without the final copy the rows from 627 down would keep the old
  // picture.
  EXPECT_EQ(frames_[107].samples[3], kBlack);  // below the last strip's reach
  EXPECT_EQ(frames_[108].samples[3], kWhite);  // the final copy
}

TEST_F(TransitionTest, OverlayLeavesTheBlend) {
  Open();
  Canvas* white = MakePicture(kWhite);
  FillScreen(kBlack);
  effect_->Start(white, 26, nullptr, nullptr, nullptr);
  ASSERT_EQ(frames_.size(), 1u);
  // Half of white over black, and it stays: the overlays have no closing copy of the picture.
  EXPECT_EQ(ScreenPixel(100, 100), 0x7F7F7Fu);
}

TEST_F(TransitionTest, PatternDissolveFirstStep) {
  Open();
  OnGameScreen();
  Canvas* white = MakePicture(kWhite);
  FillScreen(kBlack);
  std::vector<std::pair<int, int>> cell;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) cell.push_back({100 + x, 200 + y});  // a cell's corner is (100, 200)
  SampleAt(cell);
  effect_->Start(white, 10, nullptr, nullptr, nullptr);
  ASSERT_EQ(frames_.size(), 4u);
  std::set<std::pair<int, int>> changed;  // (row, column)
  // The samples were listed row by row, so i / 4 is the row and i % 4 the column in the cell.
  for (int i = 0; i < 16; ++i)
    if (frames_[0].samples[i] == kWhite) changed.insert({i / 4, i % 4});
  // The first of four steps changes four of the sixteen pixels, those in odd rows and odd columns.
  // Sampling must start at a multiple of 4 in both directions or the pattern appears shifted.
  EXPECT_EQ(changed, (std::set<std::pair<int, int>>{{1, 1}, {3, 3}, {3, 1}, {1, 3}}));
  // The bar was drawn into this picture as well, so the comparison also holds for the top rows.
  EXPECT_TRUE(ScreenEquals(white));
}

TEST_F(TransitionTest, RulePictureAllZero) {
  for (bool rgb555 : {false, true}) {
    Open(rgb555);
    OnGameScreen();
    WriteRule("rule0", 1024, 768, [](int, int) { return 0u; });
    Canvas* white = MakePicture(kWhite);
    FillScreen(kBlack);
    SampleAt({{300, 300}});
    EffectParams rule = Params({}, "rule0");
    effect_->Start(white, 50, &rule, nullptr, nullptr);
    if (rgb555) {
      ASSERT_EQ(frames_.size(), 17u);  // 16 steps and the final copy
      EXPECT_EQ(frames_[0].samples[0], 0x7FFFu);
      EXPECT_EQ(frames_[1].time - frames_[0].time, 80u);
    } else {
      ASSERT_EQ(frames_.size(), 50u);
      for (int i = 0; i < 17; ++i) {
        // The level rises by 16 a step: step 8 has level 128 and shows 128 * 255 / 256 = 127. Step
        // 16 would be 256 and is held at 255, which gives 254. The steps after it change nothing
        // here; they serve higher rule values.
        const uint32_t g = i == 16 ? 254 : uint32_t(i * 16 * 255 / 256);
        EXPECT_EQ(frames_[size_t(i)].samples[0], g * 0x010101u) << i;
      }
      for (int i = 17; i < 49; ++i) EXPECT_EQ(frames_[size_t(i)].samples[0], 0xFEFEFEu) << i;
      EXPECT_EQ(frames_[49].samples[0], kWhite);
      EXPECT_EQ(frames_[1].time - frames_[0].time, 41u);
    }
    EXPECT_TRUE(ScreenEquals(white)) << rgb555;
    // The rule picture runs at its own pace, 41 or 80 ms, and must put the interval back, or it
    // would leak into what plays next.
    EXPECT_EQ(effect_->FrameInterval(), 100);  // restored
    TearDown();
    SetUp();
  }
}

TEST_F(TransitionTest, RulePictureGradientAndHighValues) {
  Open();
  OnGameScreen();
  // Value = column / 32 (0..31); the right quarter of row 100 is 200.
  WriteRule("ramp", 1024, 768, [](int x, int y) { return y == 100 && x >= 768 ? 200u : x / 32u; });
  Canvas* white = MakePicture(kWhite);
  FillScreen(kBlack);
  // Column 31 * 32 = 992 is the first with value 31, the highest that still blends.
  SampleAt({{0, 105}, {31 * 32, 105}, {800, 100}});
  EffectParams rule = Params({}, "ramp");
  effect_->Start(white, 50, &rule, nullptr, nullptr);
  ASSERT_EQ(frames_.size(), 50u);
  EXPECT_EQ(frames_[16].samples[0], 0xFEFEFEu);  // value 0 in at step 16
  EXPECT_EQ(frames_[30].samples[1], kBlack);     // value 31 still old at step 31
  // A pixel's level is 16 times the steps since its own value: (46 - 31) * 16 = 240, and 240 * 255
  // >> 8 is 239, or 0xEF.
  EXPECT_EQ(frames_[46].samples[1], 0xEFEFEFu);  // 240 at step 46
  EXPECT_EQ(frames_[48].samples[2], kBlack);     // above 31: never blended
  EXPECT_EQ(frames_[49].samples[2], kWhite);     // the final copy
}

TEST_F(TransitionTest, RulePictureThatCannotServeIsAPlainCopy) {
  Open();
  WriteRule("small", 640, 480, [](int, int) { return 0u; });
  Canvas* white = MakePicture(kWhite);
  struct Case {
    const char* name;
    bool with_params;
    size_t boxes;
  };
  // The four cases end in the same plain copy, but only a named file that doesn't exist raises a
  // message box. A wrong size or a missing name passes silently.
  for (const Case& c : {Case{"small", true, 0}, Case{"", true, 0}, Case{"", false, 0},
                        Case{"absent", true, 1}}) {
    FillScreen(kBlack);
    boxes_.boxes.clear();
    EffectParams rule = Params({}, c.name);
    effect_->Start(white, 50, c.with_params ? &rule : nullptr, nullptr, nullptr);
    EXPECT_EQ(frames_.size(), 1u) << c.name;
    EXPECT_EQ(ScreenPixel(0, 100), kWhite);
    EXPECT_EQ(boxes_.boxes.size(), c.boxes) << c.name;
  }
  // A name that fills all 260 bytes is refused, not overrun.
  EffectParams full = Params({});
  // Overwrites the terminator too, which Params would have kept.
  std::memset(full.name, 'a', sizeof full.name);
  FillScreen(kBlack);
  effect_->Start(white, 50, &full, nullptr, nullptr);
  EXPECT_EQ(frames_.size(), 1u);
}

// Records the angle of every rotation on 32-bit canvases.
class RotateRecorder : public MemoryStored<Canvas32, kPixel32> {
 public:
  using MemoryStored::MemoryStored;
  plat::Dc* GetDrawDC() override { return nullptr; }
  EngineStatus ReleaseDrawDC() override { return kOk; }
  // Notes the angle and then really rotates, so the frames still come out as in a normal run.
  EngineStatus Rotate(Surface* destination, float angle, int unused) override {
    angles.push_back(angle);
    return Canvas32::Rotate(destination, angle, unused);
  }
  // Static because the effect creates these canvases through the device and the test never holds
  // one. It outlives a test, so clear it before use.
  static inline std::vector<float> angles;
};
class RecordingDevice : public DisplayDevice32 {
 public:
  // Replaces only surfaces kept in memory; the screen and other kinds stay as the base device
  // makes them.
  Canvas* CreateCanvas(int kind) override {
    if (kind != kSurfaceMemory) return DisplayDevice32::CreateCanvas(kind);
    return AdoptCanvas(new RotateRecorder(this));
  }
};

TEST_F(TransitionTest, BlurSamplesEverySecondPixelRoundingUp) {
  Open();
  OnGameScreen();
  // The new picture is black, so light in any sample comes from the white line on the old screen.
  Canvas* black = MakePicture(kBlack);
  FillScreen(kBlack);
  const Rect line{500, 0, 501, 768};
  ScreenCanvas()->FillRect(kWhite, &line);
  frames_.clear();
  SampleAt({{495, 300}, {497, 300}, {500, 300}, {505, 300}, {507, 300}, {497, 0}});
  effect_->Start(black, 31, nullptr, nullptr, nullptr);
  ASSERT_EQ(frames_.size(), 32u);
  // After the blurred picture's 16 levels: the line (239 after the faint
  // trace of black) is one sample in 25, or 3 in 15 on the top row.
  const auto& b = frames_[15].samples;
  EXPECT_EQ(b[0], kBlack);  // its samples stop short of column 500
  // 0x30 is 48, a fifth of 239 rounded up. Column 497 finds the line three columns to its right
  // and 505 five to its left. For 495 it is five to the right and for 507 seven to the left, both
  // out of reach; column 500 lies on the line but its samples step over it.
  EXPECT_EQ(b[1], 0x303030u);
  EXPECT_EQ(b[2], kBlack);  // odd columns only
  EXPECT_EQ(b[3], 0x303030u);
  EXPECT_EQ(b[4], kBlack);
  // Red also carries the trace of the bar drawn into the picture.
  EXPECT_EQ(b[5], 0x3E3030u);
  EXPECT_EQ(frames_[16].time - frames_[15].time, 100u);
  EXPECT_TRUE(ScreenEquals(black));
}

TEST_F(TransitionTest, SpinFadeAngles) {
  // Open builds the device, so the factory must be in place before it. Clearing it right after
  // keeps the recording device out of later tests.
  GameApp::SetDisplayDeviceFactory([](bool) -> DisplayDevice* { return new RecordingDevice; });
  Open();
  GameApp::SetDisplayDeviceFactory(nullptr);
  OnGameScreen();
  RotateRecorder::angles.clear();
  Canvas* white = MakePicture(kWhite);
  effect_->Start(white, 33, nullptr, nullptr, nullptr);
  // One fewer than the presents: the last frame is the plain picture and needs no rotation.
  ASSERT_EQ(RotateRecorder::angles.size(), 15u);
  // The angles are totals, not steps: the turns between them are 19, 25 and 31 degrees. They are
  // recorded in radians, hence the division below by the radians in one degree.
  const float degrees[] = {-20, -39, -64, -95};
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(RotateRecorder::angles[size_t(i)] / 0.01745f, degrees[i], 1e-3);
  EXPECT_EQ(frames_.size(), 16u);
  EXPECT_TRUE(ScreenEquals(white));
}

TEST_F(TransitionTest, RandomBlocksCountUp) {
  Open();
  OnGameScreen();
  Canvas* white = MakePicture(kWhite);
  FillScreen(kBlack);
  std::vector<std::pair<int, int>> centres;
  // One point in the middle of each 40 by 40 block, 20 across and 16 down. That covers 800 by 640
  // pixels; the rest of the screen comes with the final copy.
  for (int i = 0; i < 320; ++i) centres.push_back({40 * (i % 20) + 20, 40 * (i / 20) + 20});
  SampleAt(centres);
  effect_->Start(white, 42, nullptr, nullptr, nullptr);
  ASSERT_EQ(frames_.size(), 33u);
  for (size_t p = 0; p < 32; ++p) {
    size_t in = 0;
    // Tests for "not black" instead of white, because blocks at the top show the bar that was
    // drawn into the picture.
    for (uint32_t v : frames_[p].samples) in += v != kBlack;
    // The first step brings in 19 blocks and each later one 10, so step 30 stands at 319 and the
    // last step adds the one that is left.
    EXPECT_EQ(in, p == 31 ? 320u : 19 + 10 * p) << p;
  }
  EXPECT_TRUE(ScreenEquals(white));

  // The same seed gives the same order.
  auto first = frames_[0].samples;
  // The order depends on the state of the random generator, so it must be seeded again; the first
  // run began from the same seed.
  plat::Srand(1);
  FillScreen(kBlack);
  effect_->Start(white, 42, nullptr, nullptr, nullptr);
  EXPECT_EQ(frames_[0].samples, first);
}

TEST_F(TransitionTest, EffectsWithShortCoverageEndOnThePicture) {
  Open();
  OnGameScreen();
  for (int e : {42, 43, 50, 80, 82, 83, 40, 41, 44, 45, 49, 84, 86, 87, 60, 61, 31}) {
    // The two pictures differ in every row, so a row that was left out or landed in the wrong
    // place fails the comparison, which a single colour would hide.
    Canvas* picture = RowCoded(7);
    Canvas* old = RowCoded(300);
    ScreenCanvas()->Blt(0, 0, old, nullptr);
    frames_.clear();
    // An empty name makes 50 a plain copy here; the steps of a real rule picture have their own
    // tests.
    EffectParams none{};
    effect_->Start(picture, e, &none, nullptr, nullptr);
    EXPECT_TRUE(ScreenEquals(picture)) << e;
    // Frees both pictures in each pass, so the loop doesn't pile up full-screen surfaces.
    app_->Device()->DestroySurface(picture);
    app_->Device()->DestroySurface(old);
  }
}

TEST_F(TransitionTest, EveryNumberInRgb555) {
  Open(true);
  OnGameScreen();
  // Without this the fake clock would stand still while 46 draws, and its time would never run
  // out.
  advance_per_present_ = 50;  // 46 runs on the clock
  Canvas* picture = MakePicture(0x00FFFF);  // yellow
  for (int e = -1; e <= 88; ++e) {
    Canvas* old = MakePicture(0x804020);
    ScreenCanvas()->Blt(0, 0, old, nullptr);
    app_->Device()->DestroySurface(old);
    frames_.clear();
    // Only 70 gets parameters: 20 ms a shake for 60 ms. The others have to cope with null.
    EffectParams shake = Params({4, 4, 20, 60});
    effect_->Start(picture, e, e == 70 ? &shake : nullptr, nullptr, nullptr);
    EXPECT_FALSE(frames_.empty()) << e;
    // These leave a blend or a flat colour on the screen, so only their presenting is checked.
    const bool blends = (e >= 25 && e <= 27) || e == 71 || e == 72 || e == 81;
    if (!blends) {
      EXPECT_TRUE(ScreenEquals(picture)) << e;
    }
  }
}

TEST_F(TransitionTest, PushUpSlidesRowsIn) {
  Open();
  OnGameScreen();
  Canvas* picture = RowCoded();
  Canvas* old = RowCoded(400);
  ScreenCanvas()->Blt(0, 0, old, nullptr);
  frames_.clear();
  SampleAt({{10, 0}, {10, 7}, {10, 48}, {10, 767}});
  effect_->Start(picture, 85, nullptr, nullptr, nullptr);
  ASSERT_EQ(frames_.size(), 40u);
  // First step: the old picture, unmoved.
  EXPECT_EQ(RowOf(frames_[0].samples[0]), 400);
  EXPECT_EQ(RowOf(frames_[0].samples[3]), (767 + 400) % 768);
  // Last step: picture rows 0..759 at 8..767 under old rows 760..767.
  const auto& last = frames_[38].samples;
  // By frame 38 the old picture has moved up 760 rows, 20 a step on average. Row 0 then shows old
  // row 760, coded (760 + 400) % 768 = 392, and the picture starts at row 8.
  EXPECT_EQ(RowOf(last[0]), (760 + 400) % 768);
  EXPECT_EQ(RowOf(last[1]), (767 + 400) % 768);
  EXPECT_EQ(RowOf(last[2]), 40);  // below the bar drawn into the picture
  EXPECT_EQ(RowOf(last[3]), 759);
}

TEST_F(TransitionTest, SoftWipesEndOnThePicture) {
  for (bool rgb555 : {false, true}) {
    Open(rgb555);
    OnGameScreen();
    for (int e : {46, 47, 48}) {
      Canvas* white = MakePicture(kWhite);
      FillScreen(kBlack);
      // 46 measures time, so each present has to cost some; the other two must run with presents
      // that cost nothing, or the unpaced check below would fail.
      advance_per_present_ = e == 46 ? 100 : 0;
      const uint32_t before = plat::TimeMs();
      const uint64_t slept = clock_.Slept();
      effect_->Start(white, e, nullptr, nullptr, nullptr);
      EXPECT_TRUE(ScreenEquals(white)) << e << " " << rgb555;
      if (e == 46) {
        // Timed: 2000 ms whatever the drawing speed, never sleeping.
        EXPECT_EQ(frames_.size(), 22u);
        EXPECT_EQ(clock_.Slept(), slept);
      } else if (rgb555) {
        // Steps and the final copy; the second step's band is still above
        // the screen and shows nothing.
        EXPECT_EQ(frames_.size(), e == 47 ? 800u : 1056u);
        EXPECT_EQ(plat::TimeMs(), before);  // unpaced
      } else {
        // For 47 the band moves from -256 to 760 in steps of 8, which makes 128 steps; one shows
        // nothing and the final copy is added, so 128 again.
        EXPECT_EQ(frames_.size(), e == 47 ? 128u : 80u);
      }
      app_->Device()->DestroySurface(white);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(TransitionTest, SoftWipeMidBandBlends) {
  Open();
  OnGameScreen();
  Canvas* white = MakePicture(kWhite);
  FillScreen(kBlack);
  SampleAt({{0, 0}, {0, 100}});
  effect_->Start(white, 47, nullptr, nullptr, nullptr);
  // Step p = -256 + 8 * 44 = 96: row 100 is 4 into the band. The second
  // step's band lies above the screen, so frame k - 1 shows step k.
  EXPECT_EQ(frames_[43].samples[1], (255u * 251 >> 8) * 0x010101u);
  EXPECT_EQ(frames_[0].rect.bottom, 256);
  // The presented area begins 8 rows above the band at 96, so the rows the band has just left are
  // refreshed as well.
  EXPECT_EQ(frames_[43].rect.top, 88);
}

TEST_F(TransitionTest, PixelPathsRefuseSmallPictures) {
  Open();
  OnGameScreen();
  for (int e : {46, 47, 48}) {
    Canvas* small = MakePicture(kWhite, 640, 480);
    FillScreen(kBlack);
    effect_->Start(small, e, nullptr, nullptr, nullptr);
    // A full run takes 22, 128 or 80 presents, so a single one shows that the plain copy was used
    // in place of the pixel loops, which cover the whole screen.
    EXPECT_EQ(frames_.size(), 1u) << e;
    app_->Device()->DestroySurface(small);
  }
}

TEST_F(TransitionTest, ShakeWithoutRangeStandsFortyRowsDown) {
  Open();
  OnGameScreen();
  Canvas* old = RowCoded();
  ScreenCanvas()->Blt(0, 0, old, nullptr);
  Canvas* white = MakePicture(kWhite);
  frames_.clear();
  SampleAt({{0, 0}, {0, 39}, {0, 40}, {0, 767}});
  // The third value is the time per shake and the fourth the total: 200 / 50 gives four shakes,
  // and the final copy makes five frames.
  EffectParams shake = Params({0, 0, 50, 200});
  effect_->Start(white, 70, &shake, nullptr, nullptr);
  ASSERT_EQ(frames_.size(), 5u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(frames_[i].samples[0], kBlack);
    EXPECT_EQ(frames_[i].samples[1], kBlack);
    EXPECT_EQ(RowOf(frames_[i].samples[2]), 0);
    // Moved down by 40, the old picture loses its last 40 rows: 727 + 40 = 767.
    EXPECT_EQ(RowOf(frames_[i].samples[3]), 727);
    EXPECT_EQ(frames_[i].time - frames_[0].time, 50u * i);
  }
  EXPECT_TRUE(ScreenEquals(white));
}

TEST_F(TransitionTest, ShakeOffsetsFollowTheSeed) {
  Open();
  OnGameScreen();
  Canvas* old = RowCoded();
  ScreenCanvas()->Blt(0, 0, old, nullptr);
  Canvas* white = MakePicture(kWhite);
  frames_.clear();
  SampleAt({{0, 300}});
  plat::Srand(1);
  EffectParams shake = Params({30, 0, 80, 400});
  effect_->Start(white, 70, &shake, nullptr, nullptr);
  ASSERT_EQ(frames_.size(), 6u);
  // Tied to the sequence after seed 1: one more random number drawn before or between the shakes
  // changes these values. A negative offset means the picture moved up, so -8 shows row 308 at row
  // 300.
  const int want[] = {-8, 4, -22, -10};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(300 - RowOf(frames_[size_t(i)].samples[0]), want[i]);
}

TEST_F(TransitionTest, NullRuleArgumentsReadAsZeros) {
  Open();
  Canvas* white = MakePicture(kWhite);
  for (int e : {50, 70, 71, 72}) {
    FillScreen(kBlack);
    effect_->Start(white, e, nullptr, nullptr, nullptr);
    // With no time given, 71 skips its steps and presents once, while 72 still goes through its
    // 32.
    EXPECT_EQ(frames_.size(), e == 72 ? 32u : 1u) << e;
  }
  // 71 went straight to white; 72 from black to black.
  FillScreen(kBlack);
  effect_->Start(white, 71, nullptr, nullptr, nullptr);
  // Row 0 is white although this isn't the game screen: the flash covers the whole screen, not
  // just the rows from 40 down.
  EXPECT_EQ(ScreenPixel(0, 0), 0xFEFEFEu);
}

TEST_F(TransitionTest, WhiteFlash) {
  Open();
  OnGameScreen();
  Canvas* white = MakePicture(kWhite);
  FillScreen(kBlack);
  SampleAt({{600, 600}});
  EffectParams flash = Params({320});
  effect_->Start(white, 71, &flash, nullptr, nullptr);
  // 320 ms over 32 steps is 10 ms each, and the starting frame makes 33. The level rises by 8 a
  // step, so frame 2 has 16 * 255 >> 8 = 15.
  ASSERT_EQ(frames_.size(), 33u);
  EXPECT_EQ(frames_[0].samples[0], 0u);
  EXPECT_EQ(frames_[1].samples[0], 0x070707u);
  EXPECT_EQ(frames_[2].samples[0], 0x0F0F0Fu);
  EXPECT_EQ(frames_[2].time - frames_[1].time, 10u);
  EXPECT_EQ(frames_[32].samples[0], 0xFEFEFEu);

  FillScreen(kBlack);
  // 20 ms spread over 32 steps leaves less than a millisecond each, and the flash goes straight to
  // its end.
  flash = Params({20});
  effect_->Start(white, 71, &flash, nullptr, nullptr);
  EXPECT_EQ(frames_.size(), 1u);
}

TEST_F(TransitionTest, ColourFlashFeedsTheMusic) {
  Open();
  OnGameScreen();
  Canvas* white = MakePicture(kWhite);
  FillScreen(kBlack);
  SampleAt({{600, 600}});
  // The time comes first, then the three channels of the starting colour and the three of the
  // final one.
  EffectParams flash = Params({320, 0, 0, 0, 255, 255, 255});
  const uint32_t before = plat::TimeMs();
  effect_->Start(white, 72, &flash, nullptr, nullptr);
  ASSERT_EQ(frames_.size(), 32u);
  EXPECT_EQ(frames_[30].samples[0], 0xD8D8D8u);
  EXPECT_EQ(frames_[31].samples[0], 0xFEFEFEu);
  // 32 presents have 31 waits of 10 ms between them, and nothing waits after the last.
  EXPECT_EQ(plat::TimeMs() - before, 310u);
  // About one call per millisecond waited: the music has to be fed during the waits, not just once
  // a frame, or it could run dry in a long flash.
  EXPECT_GE(effect_->serviced, 300);

  // Wild channel values stay inside their byte: blue is the high value.
  FillScreen(kBlack);
  flash = Params({0, 0, 0, 0, 255, 0x7FFFFFFF, -300});
  effect_->Start(white, 72, &flash, nullptr, nullptr);
  // Even with a time of 0 the flash ends on its final colour.
  EXPECT_EQ(ScreenPixel(0, 0) & 0xFF, 0xFEu);
  EXPECT_EQ(ScreenPixel(0, 0) >> 8 & 0xFF, 0xFEu);
}

}  // namespace
