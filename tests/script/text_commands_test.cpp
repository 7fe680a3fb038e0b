// The text-side commands and the queries: which modes each acts in, the
// free text on the window picture, the places TextDrawFlag shows, the save
// queries and the memory list.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/graphics/canvas.h"
#include "platform/clock.h"
#include "platform/fake/font_box.h"
#include "platform/font.h"
#include "tests/script/scene_fixture.h"

namespace {

// Runs text, font and query commands through the scenario machine and checks what they leave in
// the flags, the string variables, the recording host and the display's list of shown rectangles.
// Tests feed the machine either source text or hand-made bytes through LoadCode, which can hold
// operands the compiler refuses. Presents empties the display's list as it reads it, so a call
// sees only what came after the previous one. Many tests end with a FlagSet: it runs properly only
// if the command before it consumed exactly its own operands.
class TextCommands : public Scene {
 protected:
  // What the window was shown since the last call.
  std::vector<std::vector<int>> Presents() {
    std::vector<std::vector<int>> out;
    for (const plat::PixelRect& r : display_.presents) out.push_back({r.left, r.top, r.right, r.bottom});
    display_.presents.clear();
    return out;
  }
  // Hand-made code with these texts, on the machine's first instruction.
  void LoadCode(const std::string& code, const std::vector<std::string>& texts) {
    // The code starts at 12, after three 4-byte header fields, and is followed by the end opcode
    // 01, so the label table lies one byte past it. That table is a single zero byte, which puts
    // the texts at labels_at + 1. With 8 bytes of code the labels are at 21 and the texts at 22.
    const int32_t labels_at = static_cast<int32_t>(12 + code.size() + 1);
    std::string content = Le32(labels_at) + Le32(labels_at + 1) + Le32(0) + code + '\x01' + '\0';
    for (const std::string& t : texts) content += t + '\0';
    content += '\0';
    BinaryStream& stream = program_->CodeStream();
    stream.Allocate(static_cast<uint32_t>(content.size()));
    std::memcpy(stream.Data(), content.data(), content.size());
    ASSERT_EQ(program_->LoadTables(), 1);
    program_->Seek(12);
  }
  // Play, showing only what the scenario shows: the compile's progress
  // window is not counted.
  void Show(const std::string& source) {
    LoadSource(source);
    display_.presents.clear();
    // The limit of 1000 steps keeps a scenario that never reaches its end from hanging the test.
    for (int i = 0; i < 1000 && program_->Step(kVmRun) != kStepEnd; ++i) {
    }
  }
  // Copies with no length check, so the text and its terminator must fit the variable.
  void SetVariable(int n, const char* text) { std::strcpy(Live().stringVariables[n], text); }
};

TEST_F(TextCommands, EachCommandActsInItsModes) {
  (void)app_->SetScreen(kScreenGame);
  struct Case {
    const char* line;
    bool run, skip, scan;
    std::function<bool()> acted;
  };
  // Each check reads the state when it is called, after the step, and must be false for the
  // starting values set in the loop. Otherwise a command that did nothing would look as if it had
  // acted.
  const std::vector<Case> cases = {
      {"AnimeFullOff", true, true, true, [&] { return Live().fullAnimeEnabled == 0; }},
      {"AnimeFullOn", true, true, true, [&] { return Live().fullAnimeEnabled == 1; }},
      {"AnimeMepachiOff", true, true, true, [&] { return system_.block.mepachiSwitch == 0; }},
      {"AnimeKutiOn", true, true, true, [&] { return system_.block.kutiSwitch == 1; }},
      {"FontSize 28", true, false, false, [&] { return scene_host_.calls.size() == 1; }},
      {"FontChange gothic", true, true, true, [&] { return scene_host_.calls.size() == 1; }},
      {"FontSetName mincho", true, true, true, [&] { return scene_host_.calls.size() == 1; }},
      {"FontReset", true, true, true, [&] { return scene_host_.calls.size() == 1; }},
      {"AntiAliasSet 0", true, false, false, [&] { return app_->FullColour() == 0; }},
      {"MessageWindowSet 2", true, false, false, [&] { return system_.block.colourSetIndex == 2; }},
      {"SetMepachiTime 1 2 3", true, false, false, [&] { return scene_host_.calls.size() == 1; }},
      {"TextDraw 1 2 3 4", true, false, false, [&] { return !Presents().empty(); }},
      {"TextDrawFlag 1 2 3 4", true, true, false, [&] { return !Presents().empty(); }},
      {"TimeGet f5", true, true, false, [&] { return Live().localFlags[5] != -7; }},
      {"ConfigGetEffect f5", true, true, false, [&] { return Live().localFlags[5] == 2; }},
      {"SaveGetTitle s1 3", true, true, false, [&] { return std::string(Live().stringVariables[1]) == "third"; }},
      {"MemoryLoad", true, true, true, [&] { return Live().localFlags[289] == 0; }},
  };
  const int modes[] = {kVmRun, kVmSkipToChoice, kVmScan};
  for (const Case& c : cases) {
    for (int m = 0; m < 3; ++m) {
      SCOPED_TRACE(std::string(c.line) + " in mode " + std::to_string(modes[m]));
      // The second line is the probe: a command that does nothing in a mode must still step over
      // its operands, or the FlagSet after it would be read from the wrong byte.
      LoadSource(std::string(c.line) + "\nFlagSet f6 1\n");
      (void)Presents();
      // AnimeFullOn starts from 0 and the other commands from 1, so that both AnimeFullOff and
      // AnimeFullOn have a change to make.
      const bool anime_on = std::string(c.line) != "AnimeFullOn";
      Live().fullAnimeEnabled = anime_on ? 1 : 0;
      system_.block.mepachiSwitch = 1;
      system_.block.kutiSwitch = 0;
      system_.block.colourSetIndex = 0;
      system_.block.effectLevel = 2;
      app_->SetFullColour(1);
      // TimeGet has no fixed result to compare with, so -7 stands in f5 as a mark that shows
      // whether anything was written.
      Live().localFlags[5] = -7;
      Live().localFlags[289] = 5;
      Live().stringVariables[1][0] = 0;
      std::strcpy(saves_->slots[3].saveTitle, "third");
      scene_host_.calls.clear();
      program_->Step(modes[m]);
      const bool expected = m == 0 ? c.run : m == 1 ? c.skip : c.scan;
      EXPECT_EQ(c.acted(), expected);
      // Whatever it did, the next instruction is the flag command.
      program_->Step(kVmRun);
      EXPECT_EQ(Live().localFlags[6], 1);
      Live().localFlags[6] = 0;
    }
  }
}

TEST_F(TextCommands, FontCommandsReachTheMessageWindow) {
  // The host records the calls in order, so this also fixes how operands are passed on: the 0 of
  // FontSize arrives unchanged, while FontReset, which has no operand, arrives as size 20.
  Play("FontSize 0\nFontChange gothic\nFontSetName mincho\nFontReset\nMessageWindowSet 3\n"
       "SetMepachiTime 3000 2500 0\n");
  EXPECT_EQ(scene_host_.calls,
            (std::vector<std::string>{"size 0", "face gothic", "add mincho", "size 20",
                                      "blink 3000 2500 0"}));
  EXPECT_EQ(scene_host_.colour_sets, std::vector<int>{3});
  EXPECT_EQ(system_.block.colourSetIndex, 3);
}

TEST_F(TextCommands, AntiAliasingNeedsTheFullColourDisplay) {
  ASSERT_EQ(app_->ColourDepth(), 24);
  Play("AntiAliasSet 1\n");
  EXPECT_EQ(app_->FullColour(), 1);
  // The setting is 1 from the step before, so the 0 shows that an operand of 2 switches it off;
  // the operand is not a plain test for nonzero.
  Play("AntiAliasSet 2\n");
  EXPECT_EQ(app_->FullColour(), 0);
}

TEST_F(TextCommands, TextDrawFlagShowsTheFlagsPlaceOrTheNumbersWritten) {
  system_.block.globalFlags[10] = 100;
  system_.block.globalFlags[11] = 200;
  // The operands are a place and a size, while the display records edges: 100 + 50 gives the right
  // edge 150, and 200 + 20 the bottom edge 220.
  const std::vector<int> expected{100, 200, 150, 220};
  Show("TextDrawFlag g10 g11 50 20\nFlagSet f1 1\n");
  EXPECT_EQ(Presents(), std::vector<std::vector<int>>{expected});
  EXPECT_EQ(Live().localFlags[1], 1);

  // Cleared so that the check below can't pass on the value left by the first scenario.
  Live().localFlags[1] = 0;
  Show("TextDrawFlag 100 200 50 20\nFlagSet f1 1\n");
  EXPECT_EQ(Presents(), std::vector<std::vector<int>>{expected});
  EXPECT_EQ(Live().localFlags[1], 1);

  // A flag past the table (hand-made: the compiler refuses it) shows
  // nothing and is logged; the next instruction still runs.
  LoadCode(Hex("92 3E8403 3F0B00 32000000 14000000") + Hex("1E 3E0200 01000000"), {});
  // The bytes are low byte first: 8403 is 0x0384, flag 900, and 0B00 is g11. The second
  // instruction sets f2 to 1.
  program_->Run(kVmRun);
  EXPECT_TRUE(Presents().empty());
  EXPECT_EQ(Live().localFlags[2], 1);
  EXPECT_NE(LogText().find("フラグ番号「900」"), std::string::npos);
}

TEST_F(TextCommands, FreeTextIsTypesetOntoTheWindowPictureAndShown) {
  plat::fake::BoxFonts fonts;
  ScopedInstall<plat::FontService*> fonts_scope{&plat::SetFonts, &fonts};
  Canvas* picture = app_->ScreenSurface();
  ASSERT_NE(picture, nullptr);
  // Copies a block of 120 by 40 pixels, the size of the text areas used below, so that drawings at
  // different places can be compared whole.
  auto area = [&](int x, int y) {
    std::vector<uint32_t> v;
    for (int j = 0; j < 40; ++j)
      for (int i = 0; i < 120; ++i) v.push_back(Pixel(picture, x + i, y + j));
    return v;
  };
  (void)picture->FillRect(0x000000, nullptr);
  const std::vector<uint32_t> blank = area(10, 20);

  SetVariable(1, "AB");
  // The variable is named through @s1 here. Only TextDrawDefault shows anything, which is why a
  // single rectangle is expected, from 10, 20 to 10 + 120, 20 + 40.
  Show("TextInit 200 100\nTextOutSet 10 20 120 40\nTextOutDefault @s1\nTextDrawDefault\n");
  const std::vector<uint32_t> typed = area(10, 20);
  EXPECT_NE(typed, blank);
  // The key colour lets the picture show through around the glyphs.
  EXPECT_EQ(Pixel(picture, 10 + 119, 20 + 39), 0x000000u);
  EXPECT_EQ(Presents(), (std::vector<std::vector<int>>{{10, 20, 130, 60}}));

  // The same text from the variable operand, and the literal, elsewhere.
  (void)picture->FillRect(0x000000, nullptr);
  // The one TextDraw covers both texts: it runs from 300 to 620, and the second text area spans
  // 500 to 620.
  Show("TextInit 200 100\nTextOut 300 400 120 40 s1\nTextOut 500 400 120 40 AB\n"
       "TextDraw 300 400 320 40\n");
  EXPECT_EQ(area(300, 400), typed);
  EXPECT_EQ(area(500, 400), typed);
  EXPECT_EQ(Presents(), (std::vector<std::vector<int>>{{300, 400, 620, 440}}));

  // A skip sets the layout but draws nothing.
  (void)picture->FillRect(0x000000, nullptr);
  // Loaded by hand because Show steps in run mode. The three steps match the three commands, and
  // the width of 300 differs from the earlier 200, so it can only come from the skipped TextInit.
  LoadSource("TextInit 300 50\nTextOutDefault AB\nTextDrawDefault\n");
  display_.presents.clear();
  for (int i = 0; i < 3; ++i) program_->Step(kVmSkipToChoice);
  EXPECT_EQ(area(10, 20), blank);
  EXPECT_TRUE(Presents().empty());
  EXPECT_EQ(program_->FreeText().GetSurface()->Width(), 300);
}

TEST_F(TextCommands, RunTimeAliasesResolveLaterReferences) {
  // 64 "who" "s4", then "@{who}" names string variable 4.
  SetVariable(4, "Mika");
  // The two operands are indexes into the text list, 0 for the name and 1 for what it stands for.
  LoadCode(Hex("40 00000000 01000000"), {"who", "s4"});
  program_->Run(kVmRun);
  EXPECT_STREQ(program_->ResolveStringRef("@{who}"), "Mika");
  // In a scan it is not added.
  const int before = program_->AliasCount();
  LoadCode(Hex("40 00000000 01000000"), {"other", "s5"});
  program_->Step(kVmScan);
  EXPECT_EQ(program_->AliasCount(), before);
}

}  // namespace

namespace {

// ---- Queries and the save slots -------------------------------------------------------

TEST_F(TextCommands, QueriesFillTheFlagTheyName) {
  (void)app_->SetScreen(kScreenGame);
  system_.block.effectLevel = 1;
  // Filled with 9 so that the zeros expected below must have been written by the queries.
  for (int n : {1, 3, 4}) Live().localFlags[n] = 9;
  Play("SkipGet f1\nConfigGetEffect g2\nCtrlGet f3\nGetSEPPlayNow f4\nTimeGet f5\n");
  EXPECT_EQ(Live().localFlags[1], 0);
  EXPECT_EQ(system_.block.globalFlags[2], 1);
  EXPECT_EQ(Live().localFlags[3], 0);
  EXPECT_EQ(Live().localFlags[4], 0);
  // An exact match needs a clock that stands still between the command and this call.
  EXPECT_EQ(static_cast<uint32_t>(Live().localFlags[5]), plat::TimeMs());
  g_mode = 6;
  Play("SkipGet f1\n");
  EXPECT_EQ(Live().localFlags[1], 1);

  // A number in the flag's place (hand-made) and a flag past the table
  // write nothing; the next instruction runs.
  Live().localFlags[1] = 9;
  // If the number 1 were taken as a flag index, f1 would lose its 9. In the second instruction
  // 2003 is 0x0320, flag 800, the first one past the table.
  LoadCode(Hex("A0 41 01000000") + Hex("A0 3E2003") + Hex("1E 3E0200 01000000"), {});
  program_->Run(kVmRun);
  EXPECT_EQ(Live().localFlags[1], 9);
  EXPECT_EQ(Live().localFlags[2], 1);
  EXPECT_NE(LogText().find("フラグ番号「800」"), std::string::npos);
}

TEST_F(TextCommands, SaveQueriesReadTheSlotsAndAnUnknownSlotGivesNothing) {
  GameState& slot = saves_->slots[7];
  slot.saveYear = 2008;
  slot.saveMonth = 3;
  slot.saveDay = 5;
  slot.saveHour = 9;
  slot.saveMinute = 7;
  // A title that fills its field without an end is cut to the variable.
  std::memset(slot.saveTitle, 'x', sizeof slot.saveTitle);
  // The old text makes the empty results for slots 300 and -1 meaningful: the command clears the
  // variable and does not merely leave it alone.
  for (int n = 1; n <= 5; ++n) SetVariable(n, "old");
  Play("SaveGetDate s1 7\nSaveGetTitle s2 7\nSaveGetMemo s3 7\nSaveGetDate s4 300\n"
       "SaveGetTitle s5 -1\nSaveGetTitle s121 7\n");
  EXPECT_STREQ(Live().stringVariables[1], "2008/03/05 09:07");
  EXPECT_EQ(std::string(Live().stringVariables[2]), std::string(100, 'x'));
  EXPECT_EQ(std::string(Live().stringVariables[3]), std::string(100, 'x'));
  EXPECT_STREQ(Live().stringVariables[4], "");
  EXPECT_STREQ(Live().stringVariables[5], "");
}

TEST_F(TextCommands, MemoryLoadStaysInsideItsList) {
  LoadSource("MemoryLoad\n");
  // Forty rounds pass the end of the list twice: round 14 gives 15, and rounds 15 and 30 give 1
  // again.
  for (int i = 0; i < 40; ++i) {
    Live().localFlags[289] = 5;
    program_->Seek(12);
    program_->Step(kVmRun);
    EXPECT_EQ(Live().localFlags[289], 0);
    // The index runs 1..15 and starts again at the list's first entry.
    EXPECT_EQ(program_->MemoryListIndex(), i % 15 + 1) << i;
  }
}

}  // namespace
