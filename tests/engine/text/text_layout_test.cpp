/*
 * Checks TextLayout, which breaks Shift_JIS text into lines and obeys codes that begin with "@".
 * ClearAndDrawAll starts from the state given to SetState, expands slot references such as "@z05",
 * then walks the text and hands each stretch of one line and one style to the font as a run.
 * BeginTyping, AppendText and TypeNextChar go through a text step by step instead. The fixture
 * draws with the box font, so tests compare lists of runs. Slots keep their strings from one text
 * to the next, while margins, colours and sizes set by codes last until the next drawing.
 */
#include "engine/text/text_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/canvas.h"
#include "tests/engine/text/text_fixture.h"

namespace {

using text_test::BoxFontScope;
using text_test::Expected;
using text_test::PixelAt;
using text_test::Rig;

// Shift_JIS: "あ", "。".
const std::string kA = "\x82\xa0";
// Its second byte, 0x42, is also the letter "B", so code that looked at single bytes would misread
// it.
const std::string kMaru = "\x81\x42";

// One recorded draw: the position, the bytes drawn and the COLORREF.
struct Drew {
  int x, y;
  std::string text;
  uint32_t colour;
  bool operator==(const Drew& o) const {
    return x == o.x && y == o.y && text == o.text && colour == o.colour;
  }
};

// Lets a failed comparison print the runs, with the colour in hexadecimal.
std::ostream& operator<<(std::ostream& os, const Drew& r) {
  return os << "(" << r.x << "," << r.y << ",\"" << r.text << "\"," << std::hex << r.colour
            << std::dec << ")";
}

constexpr uint32_t kWhite = 0xFFFFFF;

class Layout : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(layout.Attach(rig.device.get(), 200, 100), kOk); }

  // The default state with thickening off, so each run is drawn once.
  TextLayoutState State(int right_margin = 200) {
    TextLayoutState s;
    layout.GetDefaultState(&s);
    s.font.thicken = 0;
    s.right_margin = uint16_t(right_margin);
    return s;
  }

  // Draws text from state s; answers the runs drawn, empty ones left out.
  std::vector<Drew> Draw(const std::string& text, const TextLayoutState& s) {
    EXPECT_EQ(layout.SetState(&s), kOk);
    return Draw(text);
  }
  // Draws from whatever state was set last. The recorder is emptied first, so the answer and
  // box.fonts.draws hold this drawing alone.
  std::vector<Drew> Draw(const std::string& text) {
    box.fonts.draws.clear();
    EXPECT_EQ(layout.ClearAndDrawAll(text.c_str()), kOk);
    std::vector<Drew> runs;
    for (const auto& d : box.fonts.draws)
      if (!d.text.empty()) runs.push_back({d.x, d.y, d.text, d.colour});
    return runs;
  }
  // Joins the runs into one string, for tests that care about what is drawn and not where.
  std::string Drawn(const std::string& text, const TextLayoutState& s) {
    std::string all;
    for (const Drew& r : Draw(text, s)) all += r.text;
    return all;
  }

  // The order matters: members are destroyed in reverse, so the layout goes before the device it
  // is attached to, and both go before the box font is taken out.
  BoxFontScope box;
  Rig rig;
  TextLayout layout;
};

TEST_F(Layout, ConstructionAndDefaults) {
  TextLayout fresh;
  // 257 is 0x101, two bits: word wrap and hanging marks are both on from the start.
  EXPECT_EQ(fresh.Flags(), 257);
  EXPECT_EQ(fresh.Kinsoku(), "\x81\x41\x81\x42\x81\x49\x81\x48\x81\x6a\x81\x76");
  for (int i = 0; i < TextLayout::kSlotCount; ++i) EXPECT_EQ(fresh.Slot(i), nullptr);
  EXPECT_EQ(fresh.GetSurface(), nullptr);
  TextLayoutState s;
  ASSERT_EQ(fresh.GetDefaultState(&s), kOk);
  EXPECT_EQ(s.size, 96);
  EXPECT_EQ(s.right_margin, 0);  // no surface yet
  EXPECT_EQ(fresh.GetDefaultState(nullptr), kErrNull);

  ASSERT_EQ(layout.GetDefaultState(&s), kOk);
  EXPECT_EQ(s.font.size, 76);
  EXPECT_EQ(s.font.font.height, 16);
  EXPECT_EQ(s.font.font.width, 8);
  EXPECT_EQ(s.font.text_colour, kWhite);
  EXPECT_EQ(s.font.shadow, 0);
  EXPECT_EQ(s.font.thicken, 1);
  EXPECT_EQ(s.key_colour, 0xFF00FFu);
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.y, 0);
  EXPECT_EQ(s.left_margin, 0);
  EXPECT_EQ(s.right_margin, 200);
  EXPECT_EQ(s.line_height, 20);
  EXPECT_EQ(s.line_gap, 4);
  // Compares the structures byte for byte, so GetDefaultState must fill the same bytes as Attach
  // did, not merely equal fields.
  EXPECT_EQ(std::memcmp(&s, &layout.InitialState(), sizeof s), 0);
}

TEST_F(Layout, SetUpErrors) {
  TextLayout other;
  EXPECT_EQ(other.Attach(nullptr, 10, 10), kErrNull);
  EXPECT_EQ(other.Attach(rig.device.get(), 0, 10), kErrArgument);
  EXPECT_EQ(other.Attach(rig.device.get(), 10, -1), kErrArgument);
  EXPECT_EQ(other.Clear(), kErrNoSurface);
  EXPECT_EQ(other.ClearAndDrawAll("a"), kErrNoSurface);
  // State() turns thickening off, so the 1 found further down shows that the refused state was not
  // taken over.
  TextLayoutState s = State();
  s.size = 95;
  EXPECT_EQ(layout.SetState(&s), kErrRecordSize);
  EXPECT_EQ(layout.SetState(nullptr), kErrNull);
  EXPECT_EQ(layout.InitialState().font.thicken, 1);  // kept
  EXPECT_EQ(layout.DrawAll(nullptr), kErrNull);
  EXPECT_EQ(layout.DrawText(nullptr), kErrNull);
  EXPECT_EQ(layout.ClearAndDrawAll(nullptr), kErrNull);
  EXPECT_EQ(layout.BeginTyping(nullptr), kErrNull);
  EXPECT_EQ(layout.AppendText(nullptr), kErrNull);
}

TEST_F(Layout, KinsokuList) {
  EXPECT_EQ(layout.SetKinsoku(nullptr), kErrNull);
  // A list must be a non-empty run of whole two-byte characters. These are empty, cut in the
  // middle of a character, made of single bytes, and mixed.
  for (const char* bad : {"", "\x81\x41\x81", "ab", "\x81\x41" "ab"})
    EXPECT_EQ(layout.SetKinsoku(bad), kErrArgument) << bad;
  EXPECT_EQ(layout.Kinsoku().size(), 12u);  // the old list stays
  EXPECT_EQ(layout.SetKinsoku(kA.c_str()), kOk);
  EXPECT_EQ(layout.Kinsoku(), kA);
  layout.SetDefaultKinsoku();
  EXPECT_EQ(layout.Kinsoku().size(), 12u);
}

TEST_F(Layout, WrapsAtTheLimit) {
  // w = 8, right margin 100, hanging on: the limit is 84.
  auto runs = Draw("abcdefghijk", State(100));
  // The limit is 100 - 2 x 8 = 84. Ten characters end at 80, and the eleventh would end at 88, so
  // it moves down by the line height of 20 plus the gap of 4.
  std::vector<Drew> want = {{0, 0, "abcdefghij", kWhite}, {0, 24, "k", kWhite}};
  EXPECT_EQ(runs, want);
  // Without hanging the limit is the margin itself.
  layout.SetFlags(0);
  runs = Draw("abcdefghijkl" "mn", State(100));
  // Twelve characters end at 96, within 100; the thirteenth would end at 104.
  want = {{0, 0, "abcdefghijkl", kWhite}, {0, 24, "mn", kWhite}};
  EXPECT_EQ(runs, want);
}

TEST_F(Layout, ClosingMarkHangsWhereOtherCharactersWrap) {
  const std::string ten(10, 'a');
  auto runs = Draw(ten + kMaru + "b", State(100));
  // The two cells kept free by the limit are for such marks: at x = 80 the mark ends at 96, past
  // 84 but inside the margin of 100. An ordinary two-byte character of the same width wraps.
  std::vector<Drew> want = {{0, 0, ten + kMaru, kWhite}, {0, 24, "b", kWhite}};
  EXPECT_EQ(runs, want);
  runs = Draw(ten + kA, State(100));
  want = {{0, 0, ten, kWhite}, {0, 24, kA, kWhite}};
  EXPECT_EQ(runs, want);
  // A list without it: the mark wraps like any other character.
  ASSERT_EQ(layout.SetKinsoku(kA.c_str()), kOk);
  runs = Draw(ten + kMaru, State(100));
  want = {{0, 0, ten, kWhite}, {0, 24, kMaru, kWhite}};
  EXPECT_EQ(runs, want);
}

TEST_F(Layout, WordWrap) {
  // Room for eight characters: 8 x 8 + 2w + 1.
  auto runs = Draw("hello world", State(81));
  // The limit is 81 - 16 = 65. "world" starts at 48 and does not fit, so the whole word moves down
  // while the space stays behind on the first line.
  std::vector<Drew> want = {{0, 0, "hello ", kWhite}, {0, 24, "world", kWhite}};
  EXPECT_EQ(runs, want);
  layout.SetFlags(TextLayout::kKinsokuHanging);
  runs = Draw("hello world", State(81));
  // Without word wrap the line fills up to eight cells, 64 pixels, and the word is split.
  want = {{0, 0, "hello wo", kWhite}, {0, 24, "rld", kWhite}};
  EXPECT_EQ(runs, want);
  // A word longer than a whole line is broken at the margin.
  layout.SetFlags(257);
  const std::string word30 = "abcdefghijklmnopqrstuvwxyz0123";
  runs = Draw(word30, State(20 * 8 + 17));
  // The margin is 177 and the limit 161, which holds 20 cells of 8 pixels.
  want = {{0, 0, word30.substr(0, 20), kWhite}, {0, 24, word30.substr(20), kWhite}};
  EXPECT_EQ(runs, want);
  // Each letter counts one pixel wider than w: "ab cdefg" fits eight cells
  // by width, but 8 x 9 does not.
  runs = Draw("ab cdefg", State(8 * 8 + 17));
  want = {{0, 0, "ab ", kWhite}, {0, 24, "cdefg", kWhite}};
  EXPECT_EQ(runs, want);
}

TEST_F(Layout, ColourCodeStartsANewRunOnTheSameLine) {
  auto runs = Draw("AB@CFF0000CD", State());
  // The code spells RR GG BB, so FF0000 is red, which a COLORREF holds as 0x0000FF. The second run
  // starts after two cells, at 16.
  std::vector<Drew> want = {{0, 0, "AB", kWhite}, {16, 0, "CD", 0x0000FF}};
  EXPECT_EQ(runs, want);
  // And on the surface: white cells, then red cells, key colour elsewhere.
  Canvas* s = layout.GetSurface();
  for (int y = 0; y < 100; y += 3)
    for (int x = 0; x < 200; x += 3) {
      uint32_t c = y < 16 && x < 16 ? kWhite : y < 16 && x < 32 ? 0x0000FF : 0xFF00FF;
      ASSERT_EQ(PixelAt(s, x, y), Expected(s, c)) << x << "," << y;
    }
}

TEST_F(Layout, Codes) {
  TextLayoutState shadowed = State();
  shadowed.font.shadow = 1;
  // Arguments are three decimal digits. "@LC003" moves three cells, 24 pixels; "@PR", "@PL", "@PD"
  // and "@PU" move by pixels. A new left margin applies from the next line, so b follows a at 8
  // and d starts at 10. "@LD010@LH030" makes a line step of 30 + 10 = 40. Two "@N" in a row move
  // down once, though a break at the start of a text counts. "@S024" keeps the bottom edge, so y
  // becomes 16 - 24 = -8, and the next line is 24 lower, at 16.
  struct Case {
    std::string text;
    std::vector<Drew> runs;
  } cases[] = {
      {"@LC003x", {{24, 0, "x", kWhite}}},
      {"@lc003x", {{24, 0, "x", kWhite}}},
      {"@PR005x", {{5, 0, "x", kWhite}}},
      {"@PR010@PL004x", {{6, 0, "x", kWhite}}},
      {"@PD010x", {{0, 10, "x", kWhite}}},
      {"@PU004x", {{0, -4, "x", kWhite}}},
      {"a@ML010b@Nd", {{0, 0, "a", kWhite}, {8, 0, "b", kWhite}, {10, 24, "d", kWhite}}},
      {"@LD010@LH030a@Nb", {{0, 0, "a", kWhite}, {0, 40, "b", kWhite}}},
      {"a@NA010b", {{0, 0, "a", kWhite}, {0, 34, "b", kWhite}}},
      {"a@NHb", {{0, 0, "a", kWhite}, {0, 32, "b", kWhite}}},
      {"a@N@Nb", {{0, 0, "a", kWhite}, {0, 24, "b", kWhite}}},
      {"@Nxyz", {{0, 24, "xyz", kWhite}}},
      {"@nAB", {}},  // "@NA" with "B" read as its number: a break, no text
      {"a@Nxb", {{0, 0, "a", kWhite}, {0, 24, "xb", kWhite}}},
      {"a@NCb", {{0, 0, "a", kWhite}, {0, 24, "b", kWhite}}},
      {"a@NMb", {{0, 0, "a", kWhite}, {0, 24, "b", kWhite}}},
      {"a@NRb", {{0, 0, "a", kWhite}, {0, 24, "b", kWhite}}},
      {"@S024ab@Nd", {{0, -8, "ab", kWhite}, {0, 16, "d", kWhite}}},
      {"@C0000FFa@Rb", {{0, 0, "a", 0xFF0000}, {8, 0, "b", kWhite}}},
      {"@Xa", {{0, 0, "Xa", kWhite}}},
      {"@AXa", {{0, 0, "AXa", kWhite}}},
      {"@LXa", {{0, 0, "LXa", kWhite}}},
      {"@MXa", {{0, 0, "MXa", kWhite}}},
      {"@Pxa", {{0, 0, "a", kWhite}}},
      {"@P" + kA + "a", {{0, 0, "a", kWhite}}},
      {"@ZExy", {{0, 0, "xy", kWhite}}},
      {"@z07x", {{0, 0, "x", kWhite}}},
      {"@Zqqx", {{0, 0, "x", kWhite}}},
      {"a@", {{0, 0, "a", kWhite}}},
  };
  // Unknown codes differ: "@X", "@A", "@L" and "@M" lose just the "@" and the letters are drawn,
  // while "@P" also swallows the next character, one byte or two. "@Z" followed by no valid number
  // takes two characters. Setting the state for each case keeps one case from affecting the next.
  for (const Case& k : cases) EXPECT_EQ(Draw(k.text, State()), k.runs) << k.text;

  // Shadow colour and the attribute codes.
  auto runs = Draw("@CS00FF00a", shadowed);
  // With thickening off, a shadowed letter gives two runs, the shadow first and one pixel lower
  // right.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0], (Drew{1, 1, "a", 0x00FF00}));
  EXPECT_EQ(runs[1], (Drew{0, 0, "a", kWhite}));
  EXPECT_EQ(Draw("@ABa", State()).size(), 2u);       // thickened
  EXPECT_EQ(Draw("@ABEa", State()).size(), 1u);
  EXPECT_EQ(Draw("@ASa", State()).size(), 2u);       // shadowed
  EXPECT_EQ(Draw("@ASEa", shadowed).size(), 1u);
  Draw("@AIa@AUb@AIEc@AUEd", State());
  ASSERT_EQ(box.fonts.draws.size(), 4u);
  // An attribute stays on until its own ending code, so the second letter has both and the third
  // is only underlined.
  const int italic[] = {1, 1, 0, 0}, underline[] = {0, 1, 1, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(box.fonts.draws[i].desc.italic, italic[i]) << i;
    EXPECT_EQ(box.fonts.draws[i].desc.underline, underline[i]) << i;
  }
  Draw("@S024a@SH030b@SW005c", State());
  ASSERT_EQ(box.fonts.draws.size(), 3u);
  EXPECT_EQ(box.fonts.draws[0].desc.height, 24);
  EXPECT_EQ(box.fonts.draws[0].desc.width, 12);
  EXPECT_EQ(box.fonts.draws[1].desc.height, 30);
  EXPECT_EQ(box.fonts.draws[2].desc.width, 5);
  // "@S024" makes cells 12 wide and "@SH030" changes the height alone, so two cells of 12 come
  // before the third letter.
  EXPECT_EQ(box.fonts.draws[2].x, 12 + 12);
  // "@ME" restores the margins to the surface.
  EXPECT_EQ(Draw("@MEabcdefghijk", State(100)).size(), 1u);
}

TEST_F(Layout, AttributesOffCode) {
  TextLayoutState s = State();
  s.font.thicken = 1;
  s.font.shadow = 1;
  s.font.font.italic = 1;
  s.font.font.underline = 1;
  auto runs = Draw("@AExy", s);
  std::vector<Drew> want = {{0, 0, "xy", kWhite}};
  EXPECT_EQ(runs, want);
  EXPECT_EQ(box.fonts.draws.back().desc.italic, 0);
  EXPECT_EQ(box.fonts.draws.back().desc.underline, 0);
  // Codes last until the next drawing only.
  runs = Draw("xy");
  // Shadow and thickening together give four draws, so the state from before "@AE" is back.
  EXPECT_EQ(runs.size(), 4u);
}

TEST_F(Layout, StringSlots) {
  // Expansion runs before the drawing, the definition during it.
  EXPECT_TRUE(Draw("@ZS05abc@ZE@z05", State()).empty());
  EXPECT_STREQ(layout.Slot(5), "abc");
  std::vector<Drew> want = {{0, 0, "abc", kWhite}};
  EXPECT_EQ(Draw("@z05"), want);
  want = {{0, 0, "xabcy", kWhite}};
  EXPECT_EQ(Draw("x@Z05y"), want);
  // A definition without its end runs to the end of the text.
  Draw("@zs07tail");
  EXPECT_STREQ(layout.Slot(7), "tail");
  // References inside a definition are expanded before it is read.
  Draw("@ZS08<@z05>@ze");
  // Slot 5 was already set by an earlier text, so slot 8 stores the finished "<abc>" and not a
  // reference.
  want = {{0, 0, "<abc>", kWhite}};
  EXPECT_EQ(Draw("@z08"), want);
  layout.Release();
  for (int i = 0; i < TextLayout::kSlotCount; ++i) EXPECT_EQ(layout.Slot(i), nullptr);
  EXPECT_EQ(layout.GetSurface(), nullptr);
}

TEST_F(Layout, SlotSearchStepsOverTwoByteCharacters) {
  // Both slots are filled so that a wrong expansion would show up as X or Y in the drawn text.
  Draw("@ZS01X@ZE@ZS26Y@ZE");
  ASSERT_STREQ(layout.Slot(1), "X");
  // 0x81 0x40 is one character whose trail byte is "@": neither the slot
  // expansion nor the codes may take it.
  for (std::string text : {"\x81@z01", "\x81@Z01", "\x81@N1", "\x81@z26"}) {
    std::vector<Drew> want = {{0, 0, text, kWhite}};
    EXPECT_EQ(Draw(text, State()), want) << text;
  }
}

TEST_F(Layout, TypingCharacterByCharacter) {
  TextLayout typing;
  EXPECT_EQ(typing.TypeNextChar(), kErrNoDirectory);  // no text
  TextLayoutState s = State(100);
  ASSERT_EQ(layout.SetState(&s), kOk);
  ASSERT_EQ(layout.BeginTyping(("a" + kA + "@Nb").c_str()), kOk);
  box.fonts.draws.clear();
  // The break takes a step of its own: a, the two-byte character, "@N" and b make four steps but
  // three draws.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(layout.TypeNextChar(), kOk);
  EXPECT_EQ(layout.IsFinished(), 0);
  EXPECT_EQ(layout.TypeNextChar(), kOk);
  EXPECT_EQ(layout.IsFinished(), 1);
  std::vector<Drew> runs;
  for (const auto& d : box.fonts.draws) runs.push_back({d.x, d.y, d.text, d.colour});
  std::vector<Drew> want = {{0, 0, "a", kWhite}, {8, 0, kA, kWhite}, {0, 24, "b", kWhite}};
  EXPECT_EQ(runs, want);
  // Appending reopens a finished text and goes on where it stopped: c lands at x = 8, right after
  // b, on the same line.
  ASSERT_EQ(layout.AppendText("cd"), kOk);
  EXPECT_EQ(layout.IsFinished(), 0);
  EXPECT_EQ(layout.TypeNextChar(), kOk);
  EXPECT_EQ(box.fonts.draws.back().text, "c");
  EXPECT_EQ(box.fonts.draws.back().x, 8);
  ASSERT_EQ(layout.BeginTyping(""), kOk);
  // An empty text is accepted, but typing from it answers the same error as having no text.
  EXPECT_EQ(layout.TypeNextChar(), kErrNoDirectory);
}

// Texts that once looped for ever or read past their end: every one must
// finish, drawing what it holds.
TEST_F(Layout, HostileTextsFinish) {
  // The margins here leave no room for a character, or the left one lies beyond the right, yet
  // each character must still be drawn. Codes cut off by the end of the text draw nothing,
  // references to empty slots vanish, and a lone lead byte must not pull the terminator in as its
  // second half.
  struct Case {
    std::string text;
    std::string drawn;
  } cases[] = {
      {"@MR010abc", "abc"},
      {"@MR000" + kA + kA, kA + kA},
      {"@ML150@MR100@Nxab", "xab"},
      {"@z01@z02", ""},
      {"@z01@z02@z01@Z03@Z99", ""},
      {"ab@P", "ab"},
      {"ab@LC1", "ab"},
      {"ab@C12", "ab"},
      {"ab@CS1", "ab"},
      {"ab@ZS0", "ab"},
      {"ab@NA1", "ab"},
      {"ab@S1", "ab"},
      {"ab@SH", "ab"},
      {"ab@Z1", "ab"},
      {"ab@AB", "ab"},
      {"ab\x82", "ab\x82"},
      {"\x82", "\x82"},
      {"@", ""},
      {"@P\x82", ""},
      {"@LC0\x82", ""},
      {"@ZS05\x82", ""},
      {"@SW000abc", "abc"},
      {"@PL001abc", "abc"},  // x wraps far to the right; drawn on the next line
  };
  for (const Case& k : cases) {
    EXPECT_EQ(Drawn(k.text, State()), k.drawn) << k.text;
  }
  // A broken definition still stores: slot 5 got the lone lead byte. In "@ZS0" the missing digit
  // counts as 0, so slot 0 is defined as an empty string and is no longer null.
  EXPECT_STREQ(layout.Slot(5), "\x82");
  EXPECT_STREQ(layout.Slot(0), "");
}

TEST_F(Layout, SlotsReferringToEachOtherExpandOnce) {
  Draw("@ZS01[@z02]@ZE@ZS02(@z01)@ZE@ZS03@z03@ZE");
  // While this text was expanded the slots were undefined, so the references stay in the stored
  // strings as written.
  ASSERT_STREQ(layout.Slot(1), "[@z02]");
  ASSERT_STREQ(layout.Slot(2), "(@z01)");
  // Slot 1 opens to "[@z02]" and slot 2 inside it to "(@z01)"; the inner "@z01" is already being
  // expanded and gives nothing, leaving "x[()]y". Slot 3 names itself and vanishes the same way.
  EXPECT_EQ(Drawn("x@z01y", State()), "x[()]y");
  EXPECT_EQ(Drawn("@z03!", State()), "!");
}

TEST_F(Layout, ReattachGivesTheEarlierSurfaceBack) {
  int before = rig.device->RegisteredCount();
  ASSERT_EQ(layout.Attach(rig.device.get(), 50, 20), kOk);
  // The new surface takes the place of the old one, so the count does not grow; Release then
  // lowers it by one.
  EXPECT_EQ(rig.device->RegisteredCount(), before);
  EXPECT_EQ(layout.GetSurface()->Width(), 50);
  EXPECT_EQ(layout.InitialState().right_margin, 50);
  layout.Release();
  EXPECT_EQ(rig.device->RegisteredCount(), before - 1);
}

TEST_F(Layout, ParseControlCodeNeedsAnAt) {
  layout.SetText("x@N");
  // The text is read from its first character, which is "x" and not "@".
  EXPECT_EQ(layout.ParseControlCode(), kErrNotAtCode);
  // From position 1 come "@", "N" and the end of the text, each counting as 0.
  EXPECT_EQ(layout.ReadDecimal(1, 3), 0);
  layout.SetText("1a9");
  // The letter counts as 0 but keeps its place: 100 + 0 + 9.
  EXPECT_EQ(layout.ReadDecimal(0, 3), 109);
  layout.SetText("12aBcZ");
  // The pairs are 12, AB and C0, with "Z" read as 0; red goes to the low byte of the COLORREF,
  // which reverses their order.
  EXPECT_EQ(layout.ReadColour(0), 0xC0AB12u);  // RR GG BB, non-hex counting as 0
}

}  // namespace
