// The flow chart on the fake platform: nodes shown by their global flags,
// their icons and areas, the texts in pieces that keep characters whole,
// the blink of the node reached last, and leaving.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "screens/flow_chart_screen.h"
#include "tests/screens/game_fixture.h"

namespace {

// Each colour has equal red and blue, so a probe reads the same in either channel order, and all
// differ, so one pixel tells which icon was drawn.
constexpr uint32_t kBackground = 0x203020;
constexpr uint32_t kKind1Normal = 0x50A050;
constexpr uint32_t kKind1Hover = 0x70C070;
constexpr uint32_t kKind1Blink = 0x90E090;
constexpr uint32_t kKind0Normal = 0x406040;
constexpr uint32_t kWhite = 0xFFFFFF;

// Tests call Start, fill the node table, flags and log, and only then Enter, which has the chart
// build from them. A node's id is also the index of its global flag, and its hit area is the id
// minus 500: node 512 has area 12.
class FlowChartTest : public GameScreenTest {
 protected:
  void SetUp() override {
    GameScreenTest::SetUp();
    g_real_screen_ids.push_back(kScreenFlowChart);
    // Icons are 12 x 12 cells below the 768 background rows: one row per kind, with normal,
    // hovered and blink from left to right. Kind 1 therefore starts at y = 768 + 12 = 780. The
    // rest of the strip is magenta, so a wrongly chosen cell matches none of the expected colours.
    WritePicture("p_flow", 1024, 804,
                 {{{0, 0, 1024, 768}, kBackground},
                  {{0, 768, 1024, 804}, 0xFF00FF},
                  {{0, 768, 12, 780}, kKind0Normal},
                  {{0, 780, 12, 792}, kKind1Normal},
                  {{12, 780, 24, 792}, kKind1Hover},
                  {{24, 780, 36, 792}, kKind1Blink}});
  }

  void AddNode(int slot, int kind, int id, int x, int y) {
    parts_->defines->nodes[slot] = {kind, id, x, y, 1};
  }
  // The id must be at least 500, as it is not checked before indexing. Longer texts are cut to the
  // field, and one that fills it has no terminating zero.
  void SetTexts(int id, const std::string& a, const std::string& b) {
    FlowTextEntry& t = parts_->defines->texts[id - 500];
    std::memset(&t, 0, sizeof t);
    std::memcpy(t.text_a, a.data(), std::min(a.size(), sizeof t.text_a));
    std::memcpy(t.text_b, b.data(), std::min(b.size(), sizeof t.text_b));
    t.used = 1;
  }

  // The cursor is parked away from the nodes and the back button so that nothing starts out
  // hovered. A failed ASSERT here leaves only this helper, and the calling test runs on.
  void Enter() {
    app_->SetScreen(kScreenFlowChart);
    Chart().SetReturnScreen(kScreenGame);
    PointAt(1000, 700);
    Frame();
    Frame();
    ASSERT_EQ(Chart().Phase(), FlowChartScreen::kInteractive);
  }
  FlowChartScreen& Chart() {
    return *static_cast<FlowChartScreen*>(app_->GetScreen(kScreenFlowChart));
  }
  uint32_t At(int x, int y) { return PixelAt(ScreenCanvas(), x, y); }
  bool AreaIs(int id, std::vector<int> box) {
    const HitArea* a = Input().Area(id);
    return std::vector<int>{a->x, a->y, a->width, a->height, a->enabled} == box;
  }
};

TEST_F(FlowChartTest, ANodeAppearsOnceItsFlagIsSet) {
  Start();
  AddNode(0, 1, 512, 300, 200);
  AddNode(1, 0, 600, 400, 200);  // beyond the chart's ids
  AddNode(2, 4, 513, 500, 200);  // a kind without an icon
  Settings().globalFlags[600] = 1;
  Settings().globalFlags[513] = 1;
  Enter();
  // The count includes the node still hidden and the one with the id out of range.
  EXPECT_EQ(Chart().NodeCount(), 3);
  EXPECT_EQ(Input().Area(12)->enabled, 0);
  EXPECT_TRUE(Near(At(305, 205), kBackground));
  EXPECT_TRUE(Near(At(405, 205), kBackground));
  EXPECT_TRUE(AreaIs(13, {500, 200, 12, 12, 1}));
  EXPECT_TRUE(Near(At(505, 205), kBackground));
  EXPECT_TRUE(AreaIs(FlowChartScreen::kBackId, {915, 12, 78, 32, 1}));

  // Leaving and entering again makes the chart build anew with this flag.
  Settings().globalFlags[512] = 1;
  Press(27);
  EXPECT_EQ(app_->CurrentScreen(), kScreenGame);
  Enter();
  EXPECT_TRUE(AreaIs(12, {300, 200, 12, 12, 1}));
  EXPECT_TRUE(Near(At(305, 205), kKind1Normal));
  // Hovered, the node shows its hovered icon.
  PointAt(305, 205);
  Frame();
  EXPECT_EQ(Chart().Hovered(), 12);
  EXPECT_TRUE(Near(At(305, 205), kKind1Hover));
}

TEST_F(FlowChartTest, PiecesKeepCharactersWhole) {
  const std::string ascii(100, 'a');
  const std::string pair = "\x82\xa0";  // one two-byte character
  const struct {
    std::string text;
    int length;
  } cases[] = {
      {ascii, 44},
      {std::string(43, 'a') + pair + "b", 43},
      {std::string(42, 'a') + pair + "b", 44},
      {std::string(12, 'a'), 12},
      {pair + pair, 4},
      {std::string(43, 'a') + "\x82", 44},  // a lone lead byte at the end
  };
  // With 43 letters first, the pair would take bytes 43 and 44 and pass the limit of 44, so the
  // piece stops at 43. With 42 it ends exactly at 44.
  for (const auto& c : cases) {
    EXPECT_EQ(FlowChartScreen::PieceLength(c.text.data(), int(c.text.size())), c.length)
        << c.text.size();
  }
}

TEST_F(FlowChartTest, HoverShowsBothTextsInPieces) {
  Start();
  AddNode(0, 1, 512, 300, 200);
  Settings().globalFlags[512] = 1;
  SetTexts(512, std::string(100, 'a'), "right");
  Enter();
  PointAt(305, 205);
  Frame();
  // Box glyphs fill their 10 x 20 cells: 44, 44 and 12 bytes a line.
  const struct {
    int x, y;
    bool white;
  } probes[] = {
      {36 + 5, 676 + 5, true},    {36 + 435, 676 + 5, true},  {36 + 445, 676 + 5, false},
      {36 + 435, 696 + 5, true},  {36 + 445, 696 + 5, false}, {36 + 115, 716 + 5, true},
      {36 + 125, 716 + 5, false}, {36 + 5, 736 + 5, false},   {526 + 45, 676 + 5, true},
      {526 + 55, 676 + 5, false}, {526 + 5, 696 + 5, false},
  };
  // Column 43 covers x offsets 430 to 439, so 435 is inside the last glyph of a full line and 445
  // just past it.
  for (const auto& p : probes) {
    EXPECT_EQ(Near(At(p.x, p.y), kWhite), p.white) << p.x << "," << p.y;
  }
  // Moved away, the texts go.
  PointAt(1000, 700);
  Frame();
  EXPECT_FALSE(Near(At(41, 681), kWhite));
}

TEST_F(FlowChartTest, TheLastNodeReachedBlinksEvery200Ms) {
  Start();
  AddNode(0, 1, 512, 300, 200);
  Settings().globalFlags[512] = 1;
  GameState& live = parts_->saves->live;
  live.flowFlagLog[0] = 512;
  live.flowFlagLogCount = 1;
  Enter();
  std::vector<uint32_t> seen;
  for (int i = 0; i < 4; ++i) {
    // The fake clock moves only here, so each frame sees exactly one blink interval pass.
    clock_.Advance(200);
    Frame();
    seen.push_back(At(305, 205));
  }
  // The chart under the node (its normal icon), then the blink icon.
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(Near(seen[i], i % 2 == 0 ? kKind1Normal : kKind1Blink)) << i;
  }
  // Within 200 ms nothing changes.
  clock_.Advance(100);
  Frame();
  EXPECT_EQ(At(305, 205), seen[3]);
}

TEST_F(FlowChartTest, ALogOutsideItsRangeBlinksSafelyOrNotAtAll) {
  Start();
  AddNode(0, 1, 512, 300, 200);
  Settings().globalFlags[512] = 1;
  GameState& live = parts_->saves->live;
  // Only this entry names the node, so a blink with count 5000 shows that the count was limited to
  // 800 before the last entry was read.
  live.flowFlagLog[799] = 512;
  const struct {
    int count;
    bool blinks;
  } cases[] = {{0, false}, {-5, false}, {5000, true}};
  for (const auto& c : cases) {
    live.flowFlagLogCount = c.count;
    Enter();
    const uint32_t first = At(305, 205);
    clock_.Advance(200);
    Frame();
    EXPECT_EQ(At(305, 205) != first, c.blinks) << c.count;
    Press(27);
  }
}

TEST_F(FlowChartTest, BackReturnsToTheScreenThatOpenedIt) {
  Start();
  Enter();
  PointAt(950, 20);
  Frame();
  EXPECT_EQ(Chart().Hovered(), FlowChartScreen::kBackId);
  Press(1);
  EXPECT_EQ(app_->CurrentScreen(), kScreenGame);
  // Back in the build phase, the chart is ready to be built afresh on the next visit.
  EXPECT_EQ(Chart().Phase(), FlowChartScreen::kBuild);
}

}  // namespace
