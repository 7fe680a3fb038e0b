// Message text: variable expansion, the text codes and the layout into runs
// and characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "runtime/text_codes.h"
#include "tests/runtime/message_fixture.h"

namespace {

class AliasLink : public ScenarioLink {
 public:
  void ResolveAlias(const char* token, String* out) override {
    if (std::string(token) == "hero") out->Assign("s003");
    else if (std::string(token) == "count") out->Assign("F12");
    else if (std::string(token) == "far") out->Assign("f900");
    else out->Assign(token);
  }
  void WriteAliasLog() override { ++logs; }
  const char* SystemText(int n) override { return n == 7 ? "*" : ""; }
  int logs = 0;
};

class LayoutTest : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    Start();
    SetScenarioLink(&link_);
    GameState& live = parts_->saves->live;
    std::strcpy(live.stringVariables[3], Sj("太郎").c_str());
    live.localFlags[12] = -5;
    parts_->system.block.globalFlags[7] = 42;
  }
  std::string Expand(const std::string& text) {
    String out;
    Window().ExpandTextVariables(&out, text.c_str());
    return out.Data() ? out.Data() : "";
  }
  AliasLink link_;
};

TEST_F(LayoutTest, ExpansionReplacesVariablesAndAliases) {
  EXPECT_EQ(Expand("@s003/@f012/@g007/@{hero}"), Sj("太郎/-5/42/太郎"));
  EXPECT_EQ(Expand("@{count}"), "-5");  // an upper-case target letter
  EXPECT_TRUE(boxes_.boxes.empty());
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"@s121x", "x"},     // past the last string variable: nothing
      {"@f800x", "x"},     // past the last flag
      {"@g999x", "x"},
      {"@{far}x", "x"},    // also through an alias
      {"@s00", ""},        // digits end at the NUL
      {"@{hero", "@{hero"},  // no closing brace: text
      {"@S003", "@S003"},  // codes are lower case
      {"@@f012", "@-5"},
      {"a\x82", "a"},      // a lead byte before the NUL ends the text
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.in), c.out) << c.in;
}

TEST_F(LayoutTest, UnknownAliasShowsTheBoxAndWritesTheLog) {
  EXPECT_EQ(Expand("a@{nobody}b"), "ab");
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text,
            Sj("「nobody」を検索してください。\r\nAlias変換エラーが発生しています。\r\n\r\n"
               "スクリプタ、プログラマへの連絡が必要です。"));
  EXPECT_EQ(boxes_.boxes[0].caption, app_->Caption().Data());
  EXPECT_EQ(boxes_.boxes[0].flags, plat::kMbIconWarning);
  EXPECT_EQ(link_.logs, 1);
}

TEST_F(LayoutTest, WithoutTheScenarioNoAliasResolves) {
  SetScenarioLink(nullptr);
  EXPECT_EQ(Expand("@{hero}"), "");
  EXPECT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(Expand("@{f012}"), "-5");  // a name that is itself a flag
}

TEST_F(LayoutTest, TheCodeTableAsWritten) {
  struct Row {
    const char* letters;
    int digits;
  } rows[] = {{"ms", 4}, {"m", 0}, {"n", 0},  {"h", 0},  {"p", 0},  {"l", 2},
              {"b", 0},  {"i", 0}, {"cc", 6}, {"cs", 6}, {"c", 0},  {"wh", 2},
              {"kw", 0}, {"r", 0}, {"di", 2}, {"s", 3},  {"f", 3},  {"g", 3}};
  ASSERT_EQ(kTextCodeCount, std::size(rows));
  for (size_t i = 0; i < kTextCodeCount; ++i) {
    EXPECT_STREQ(kTextCodes[i].letters, rows[i].letters);
    EXPECT_EQ(kTextCodes[i].digits, rows[i].digits) << rows[i].letters;
  }
  EXPECT_EQ(FindTextCode("cx")->code, TextCode::kCloseRun);
  EXPECT_EQ(FindTextCode("msx")->code, TextCode::kWait);
  EXPECT_EQ(FindTextCode("kx"), nullptr);
  EXPECT_EQ(FindTextCode("N"), nullptr);
  EXPECT_EQ(HexDigitValue('f'), 15);
  EXPECT_EQ(HexDigitValue('G'), 0);
}

// Box font 20: every character is a solid cell of 10 pixels per byte.
TEST_F(LayoutTest, PositionsOfTheLayout) {
  const std::string a = Sj("あ");
  std::string line46;
  for (int i = 0; i < 46; ++i) line46 += a;
  struct Case {
    const char* what;
    std::string text;
    bool name;
    int index;  // of the character looked at (with a name: after its two)
    int x, y;
  } cases[] = {
      {"first", a, false, 0, 0, 34},
      {"47th wraps", line46 + a, false, 46, 0, 56},
      {"47th after a speaker", line46 + a, true, 48, 20, 56},
      {"kinsoku hangs", line46 + Sj("、"), false, 46, 920, 34},
      {"only one hangs", line46 + Sj("、。"), false, 47, 0, 56},
      {"@n", a + "@n" + a, false, 1, 0, 55},
      {"@n after a speaker indents", a + "@n" + a, true, 3, 20, 55},
      {"@m", a + "@m" + a, false, 1, 0, 54},
      {"@h", a + "@h" + a, false, 1, 0, 44},
      {"@p", a + "@p" + a, false, 1, 0, 40},
      {"@wh30 sits 7 higher", a + "@wh30" + a, false, 1, 20, 27},
      {"@di moves the pen", "@di05" + a, false, 1, 26, 34},
      {"@ms and text", "@ms0050" + a, false, 0, 0, 34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Show(Sj("太郎"), c.text, c.name);
    std::vector<GlyphRecord> g = Glyphs();
    ASSERT_GT(int(g.size()), c.index);
    EXPECT_EQ(g[c.index].x, c.x);
    EXPECT_EQ(g[c.index].y, c.y);
  }
}

TEST_F(LayoutTest, RecordsCarryTheirCodes) {
  Show("", "@kw" + Sj("あい@kw") + "@ms0100@di07" + Sj("う@kw"), false);
  std::vector<GlyphRecord> g = Glyphs();
  ASSERT_EQ(g.size(), 4u);  // あ, い, the icon, う
  EXPECT_EQ(g[0].glyph_code, 13);
  EXPECT_EQ(g[1].glyph_code, 15);
  EXPECT_STREQ(g[2].icon_name, "p_gi07");
  EXPECT_EQ(g[2].width, 26);
  EXPECT_EQ(g[2].wait, 100);
  EXPECT_STREQ(g[3].icon_name, "");  // the character after the icon stays one
  EXPECT_EQ(g[3].glyph_code, 13);    // marked by the @kw before the icon
  EXPECT_EQ(g[3].source_x, 40);      // the icon takes no room in the text surface
  // "@m@h" close two empty runs; the colour code closes the run of あ.
  Show("", Sj("あ@cc00FF00い"), false);
  std::vector<GlyphLineRecord> runs;
  for (GlyphLineRecord* r = Window().FirstLine(); r && r->valid; r = r->next) runs.push_back(*r);
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(std::string(runs[2].text), Sj("あ"));
  EXPECT_EQ(runs[2].text_colour, 0xFFFFFFu);
  EXPECT_EQ(std::string(runs[3].text), Sj("い"));
  EXPECT_EQ(runs[3].text_colour, 0x00FF00u);
  EXPECT_EQ(runs[3].x, 20);
  EXPECT_EQ(runs[3].y, 40);
}

TEST_F(LayoutTest, SingleByteWordsWrapWhole) {
  // 91 bytes of "a" then a word of eight: 910 + 80 > 920.
  std::string text(90, 'a');
  text += " bbbbbbbb";
  Show("", text, false);
  std::vector<GlyphRecord> g = Glyphs();
  ASSERT_EQ(g.size(), 99u);
  EXPECT_EQ(g[90].x, 900);  // the space ends its line
  EXPECT_EQ(g[91].x, 0);
  EXPECT_EQ(g[91].y, 34 + 20);
  // A word wider than a line breaks at the margin instead of moving for ever.
  Show("", std::string(200, 'w'), false);
  g = Glyphs();
  ASSERT_EQ(g.size(), 200u);
  EXPECT_EQ(g[91].x, 910);
  EXPECT_EQ(g[92].x, 0);
  EXPECT_EQ(g[92].y, 34 + 22);
}

TEST_F(LayoutTest, ARunThatFillsItsRecordGoesOnInTheNext) {
  // At size 10 a line holds 184 single bytes, more than a run record.
  Show("", "@wh10" + std::string(150, 'a'), false);
  std::string joined;
  size_t longest = 0;
  for (GlyphLineRecord* r = Window().FirstLine(); r && r->valid; r = r->next) {
    joined += r->text;
    longest = std::max(longest, std::strlen(r->text));
  }
  EXPECT_EQ(joined, std::string(150, 'a'));
  EXPECT_EQ(longest, 119u);
  EXPECT_EQ(Glyphs().size(), 150u);
  EXPECT_EQ(Glyphs().back().source_x, 149 * 5);
}

TEST_F(LayoutTest, VariableCodesInsertIntoTheLayoutsOwnCopy) {
  GameState& live = parts_->saves->live;
  std::strcpy(live.stringVariables[1], "@s001x");  // names itself
  const std::string text = Sj("あ") + "@s001" + Sj("い");
  std::string copy = text;
  Window().LayoutText(copy.c_str(), Window().FirstLine(), Window().FirstGlyph(), -1);
  EXPECT_EQ(copy, text);
  // Finite, with the inserted x's laid out.
  std::vector<GlyphRecord> g = Glyphs();
  EXPECT_GT(g.size(), 3u);
  EXPECT_LT(g.size(), 1000u);
}

TEST_F(LayoutTest, FuzzedTextsStayInside) {
  const char alphabet[] = "@sfg{}nmhplbicrwkdx0123456789ABCF \x82\xa0\x81\x41\x81\x76";
  std::mt19937 rng(16);
  GameState& live = parts_->saves->live;
  std::strcpy(live.stringVariables[5], "@n@s005@wh99");
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int len = int(rng() % 300);
    for (int i = 0; i < len; ++i) text += alphabet[rng() % (sizeof alphabet - 1)];
    if (!text.empty() && rng() % 4 == 0) text[rng() % text.size()] = 0;
    const std::string before = text;
    String out;
    Window().ExpandTextVariables(&out, text.c_str());
    EXPECT_EQ(text, before);
    ASSERT_LT(out.Length(), 1000);
    Window().AddMessage("v", round % 2 ? "n" : nullptr, text.c_str(), nullptr);
    ASSERT_EQ(Window().ShowBacklogEntry(0), 1);
    Window().SetTextRect(nullptr);
    int calls = 0;
    while (Window().DrawText(Target(), 0, 0) == 1) ASSERT_LT(++calls, 2000);
  }
}

}  // namespace
