// The scenario machine on compiled and hand-assembled code, with a host that
// records what the machine asks of the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/random.h"
#include "script/code_listing.h"
#include "script/command_table.h"
#include "script/debug_windows.h"
#include "tests/script/compile_fixture.h"

namespace {

// Drives the scenario machine over compiled and hand-assembled code and checks flags, strings,
// calls, messages, read marks, saved-game checks and the size of each instruction. The machine
// reports to a RecordingHost, which notes the calls it gets as text in the order they come, with
// "-" for a missing voice or name. The Machine fixture loads code, places the machine at offset 12
// and gives short access to flags and position. Tests then move on by Run, which continues to a
// stopping point, by Step, which takes one instruction, or by SeekCase, which scans for a case.
class RecordingHost : public VmHost {
 public:
  void StopKuti() override { calls.push_back("StopKuti"); }
  void AddMessage(const char* voice, const char* name, const char* text,
                  String* name_out) override {
    messages.push_back(text ? text : "");
    // The window hands back the speaking name (these tests have no thoughts).
    if (name_out) name_out->Assign(name ? name : "");
    calls.push_back(std::string("AddMessage ") + (voice ? voice : "-") + " " +
                    (name ? name : "-"));
  }
  void ShowBacklogEntry(int index) override { calls.push_back("ShowBacklogEntry"); }
  void DrawFrame(Canvas*) override { calls.push_back("DrawFrame"); }
  int DrawText(Canvas*, int, int) override {
    calls.push_back("DrawText");
    return 0;
  }
  void DrawSubmenu(Canvas*) override { calls.push_back("DrawSubmenu"); }
  void OpenChoice(Canvas*, const Rect*, int count) override {
    calls.push_back("OpenChoice " + std::to_string(count));
  }
  void SetChoiceLine(int i, const char* text) override { lines.push_back(text); }
  void PlayVoice(const char* name) override { calls.push_back(std::string("PlayVoice ") + name); }
  void StopVoice() override { calls.push_back("StopVoice"); }
  void StartSpeakerAnime(const char* name) override {
    calls.push_back(std::string("StartSpeakerAnime ") + name);
  }
  void OnFlagChanged(uint8_t tag, int n) override { changed.push_back(tag << 16 | n); }

  std::vector<std::string> calls;
  std::vector<std::string> messages;
  std::vector<std::string> lines;
  std::vector<int> changed;
};

// A compiled content around hand-assembled code: no labels, these texts.
std::string Assemble(const std::string& code, const std::vector<std::string>& texts) {
  // Three 4-byte fields come first, so the code starts at 12. The label table follows it directly
  // as one zero byte and the texts come after that. No end opcode is added: a caller that wants
  // one puts 01 at the end of its code.
  const int32_t labels_at = static_cast<int32_t>(12 + code.size());
  std::string content = Le32(labels_at) + Le32(labels_at + 1) + Le32(0) + code + '\0';
  for (const std::string& t : texts) content += t + '\0';
  return content + '\0';
}

class Machine : public CompileTest {
 protected:
  void SetUp() override {
    // The base sets up first, since the next line dereferences app_ and saves_.
    CompileTest::SetUp();
    program_.emplace(*app_, define_, system_, *saves_, input_, host_);
    program_->SetOutputFolder(dir_.Path().c_str());
    saves_->ClearLive();
  }
  // Compiles the source and places the machine on its first instruction.
  void Load(const std::string& utf8_source) {
    // A failed ASSERT here leaves only Load; the calling test goes on with whatever code was
    // loaded before.
    ASSERT_EQ(Compile(utf8_source), kCompileDone) << LogText();
    LoadWritten();
    program_->Seek(12);
  }
  void LoadContent(const std::string& content) {
    BinaryStream& code = program_->CodeStream();
    code.Allocate(static_cast<uint32_t>(content.size()));
    // Allocate must come first, as it sizes the buffer copied into. LoadTables then reads the
    // header just copied, and the seek skips its 12 bytes.
    std::memcpy(code.Data(), content.data(), content.size());
    ASSERT_EQ(program_->LoadTables(), 1);
    program_->Seek(12);
  }
  // A reference into the live state without a range check; n must be a valid index. Tests use it
  // both to set and to read flags.
  int32_t& F(int n) { return saves_->live.localFlags[n]; }
  int32_t& G(int n) { return system_.block.globalFlags[n]; }
  uint32_t Position() { return program_->CodeStream().Tell(); }

  RecordingHost host_;
};

// ---- Slices and the choice seek -------------------------------------------------------

TEST_F(Machine, SlicesStopAtWaitsMessagesAndChoicesAndTheSeekRunsTheCase) {
  Load("FlagSet f1 1\nSleep 100\n「a」\nFlagSet f2 1\n「b」\n"
       "Select\ncase はい\nFlagSet f3 1\nbreak\ncase いいえ\nFlagSet f3 2\nbreak\nendselect\n"
       "FlagSet f4 1");
  // The first slice runs through the Sleep, opcode 105, and stops before the message. The second
  // stops after the message, opcode 233, so f2 is still 0.
  program_->Run(kVmRun);
  EXPECT_EQ(program_->LastOpcode(), 105);
  EXPECT_EQ(F(1), 1);
  EXPECT_TRUE(host_.messages.empty());
  program_->Run(kVmRun);
  EXPECT_EQ(program_->LastOpcode(), 233);
  EXPECT_EQ(F(2), 0);
  EXPECT_EQ(host_.messages, std::vector<std::string>{Sjis("「a」")});

  // From the start again, skipping: on past the wait and both messages.
  host_.messages.clear();
  program_->Seek(12);
  program_->Run(kVmSkipToChoice);
  // The skip ends on the choice, opcode 200. The choice itself adds the third message, a backlog
  // line with its numbered options.
  EXPECT_EQ(program_->LastOpcode(), 200);
  EXPECT_EQ(F(2), 1);
  EXPECT_EQ(F(3), 0);
  ASSERT_EQ(host_.messages.size(), 3u);
  EXPECT_EQ(host_.messages[0], Sjis("「a」"));
  EXPECT_EQ(host_.messages[1], Sjis("「b」"));
  EXPECT_EQ(host_.messages[2], Sjis("選択肢@n1. はい@n2. いいえ@n"));
  EXPECT_EQ(host_.lines, (std::vector<std::string>{Sjis("はい"), Sjis("いいえ")}));

  // SeekCase only moves the machine to the marker of the second case; the Run after it executes
  // that case, and its break leads past endselect to f4.
  EXPECT_EQ(program_->SeekCase(2), 1);
  program_->Run(kVmRun);
  EXPECT_EQ(F(3), 2);
  EXPECT_EQ(F(4), 1);
}

TEST_F(Machine, TheEndOfTheScenarioStopsSlicesAndSeeksWherePositionStays) {
  Load("Select\ncase a\nbreak\nendselect\nFlagAdd f1 1");
  program_->Run(kVmRun);
  ASSERT_EQ(program_->LastOpcode(), 200);
  // No third case: the scan stops at the end.
  EXPECT_EQ(program_->SeekCase(3), 0);
  const uint32_t end = Position();
  // The end opcode is the last byte of the code, so standing on it means CodeEnd() - 1. Steps and
  // slices from there do not move on, which keeps repeated calls harmless.
  EXPECT_EQ(end, program_->CodeEnd() - 1);
  EXPECT_EQ(program_->Step(kVmRun), kStepEnd);
  program_->Run(kVmRun);
  program_->Run(kVmSkipToChoice);
  EXPECT_EQ(Position(), end);
  EXPECT_EQ(F(1), 0);

  // A jump outside the code ends there too.
  LoadContent(Assemble(Hex("0B FFFFFF00") + Hex("1E 3E 0100 01000000") + Hex("01"), {}));
  // The jump's target is 0x00FFFFFF, far past the code. The machine stays on the jump at 12, and
  // the FlagSet behind it is not reached.
  program_->Run(kVmRun);
  EXPECT_EQ(Position(), 12u);
  EXPECT_EQ(F(1), 0);
}

TEST_F(Machine, ChoiceShowsSixLinesAndConsumesEveryText) {
  // Opcode C8 is the choice, with a count of 8 and then eight text indexes: 0 and 1 in turn, and
  // 99 as the last.
  std::string code = Hex("C8 08");
  for (int i = 0; i < 8; ++i) code += Le32(i == 7 ? 99 : i % 2);  // 99: no such text
  code += Hex("1E 3E 0100 07000000");
  LoadContent(Assemble(code, {"x", "@s4"}));
  std::strcpy(saves_->live.stringVariables[4], "four");
  program_->Run(kVmSkipToChoice);
  EXPECT_EQ(host_.lines, (std::vector<std::string>{"x", "four", "x", "four", "x", "four"}));
  EXPECT_NE(std::find(host_.calls.begin(), host_.calls.end(), "OpenChoice 6"), host_.calls.end());
  // This is the pair of offsets a save made at a choice holds: the choice's own start in
  // vmTextOffset and 0 in vmInstruction. AcceptsSavedGame is tested below with the same pair.
  EXPECT_EQ(saves_->live.vmTextOffset, 12);
  EXPECT_EQ(saves_->live.vmInstruction, 0);
  program_->Run(kVmRun);
  EXPECT_EQ(F(1), 7);  // the step after the choice began at the next instruction
}

// ---- Flags, strings, compares and calls -----------------------------------------------

TEST_F(Machine, FlagStringCompareAndCallCommands) {
  struct Case {
    const char* source;
    int flag;  // local flag checked
    int32_t expected;
  };
  // The arithmetic rows fix the edges. Division cuts toward zero, so -7 / 2 is -3 and the
  // remainder of -7 by 3 is -1; a zero divisor leaves the flag as it was; overflow wraps in 32
  // bits, so 65536 * 65536 gives 0. In the call rows the body adds 1 and the line after the call
  // adds 10: 11 means called and returned, 10 means not called. Goto e keeps the body from being
  // entered a second time.
  const Case cases[] = {
      {"FlagSet f1 5\nFlagAdd f1 3", 1, 8},
      {"FlagSet f1 5\nFlagSub f1 7", 1, -2},
      {"FlagSet f1 5\nFlagMul f1 3", 1, 15},
      {"FlagSet f1 -7\nFlagDiv f1 2", 1, -3},
      {"FlagSet f1 -7\nFlagExc f1 3", 1, -1},
      {"FlagSet f1 5\nFlagDiv f1 0", 1, 5},
      {"FlagSet f1 5\nFlagExc f1 0", 1, 5},
      {"FlagSet f1 2147483647\nFlagAdd f1 1", 1, INT_MIN},
      {"FlagSet f1 -2147483647\nFlagSub f1 1\nFlagDiv f1 -1", 1, INT_MIN},
      {"FlagSet f1 65536\nFlagMul f1 65536", 1, 0},
      {"FlagRand f1 5 5", 1, 5},
      {"FlagRand f1 9 3", 1, 9},
      {"FlagSet f1 7\nFlagSet f2 2\nF2FAdd f1 f2", 1, 9},
      {"FlagSet f1 7\nFlagSet f2 2\nF2FSub f1 f2", 1, 5},
      {"FlagSet f1 7\nFlagSet f2 2\nF2FMul f1 f2", 1, 14},
      {"FlagSet f1 7\nFlagSet f2 2\nF2FDiv f1 f2", 1, 3},
      {"FlagSet f1 7\nFlagSet f2 2\nF2FExc f1 f2", 1, 1},
      {"FlagSet f1 7\nF2FDiv f1 f2", 1, 7},
      {"FlagSet g5 4\nF2FSet f1 g5", 1, 4},
      {"FlagSet f2 8\nF2FRand f1 8 f2", 1, 8},  // an empty range counts as one
      // Each compare both ways: f2 stays 0 when the jump is taken.
      {"FlagSet f1 3\nFlagCheck f1 == 3 x\nFlagSet f2 1\n$ x", 2, 0},
      {"FlagSet f1 3\nFlagCheck f1 == 4 x\nFlagSet f2 1\n$ x", 2, 1},
      {"FlagSet f1 3\nFlagCheck f1 != 4 x\nFlagSet f2 1\n$ x", 2, 0},
      {"FlagSet f1 3\nFlagCheck f1 != 3 x\nFlagSet f2 1\n$ x", 2, 1},
      {"FlagSet f1 3\nFlagCheck f1 < 4 x\nFlagSet f2 1\n$ x", 2, 0},
      {"FlagSet f1 3\nFlagCheck f1 < 3 x\nFlagSet f2 1\n$ x", 2, 1},
      {"FlagSet f1 3\nFlagCheck f1 > 2 x\nFlagSet f2 1\n$ x", 2, 0},
      {"FlagSet f1 3\nFlagCheck f1 > 3 x\nFlagSet f2 1\n$ x", 2, 1},
      {"FlagSet f1 3\nFlagCheck f1 <= 3 x\nFlagSet f2 1\n$ x", 2, 0},
      {"FlagSet f1 3\nFlagCheck f1 <= 2 x\nFlagSet f2 1\n$ x", 2, 1},
      {"FlagSet f1 3\nFlagCheck f1 >= 3 x\nFlagSet f2 1\n$ x", 2, 0},
      {"FlagSet f1 3\nFlagCheck f1 >= 4 x\nFlagSet f2 1\n$ x", 2, 1},
      {"FlagSet g1 -1\nFlagCheck g1 < 0 x\nFlagSet f2 1\n$ x", 2, 0},
      {"FlagSet f1 3\nFlagSet f3 3\nF2FCheck f1 == f3 x\nFlagSet f2 1\n$ x", 2, 0},
      {"FlagSet f1 3\nFlagSet f3 4\nF2FCheck f1 == f3 x\nFlagSet f2 1\n$ x", 2, 1},
      {"FlagSet f1 3\nFlagSet f3 4\nF2FCheck f1 < f3 x\nFlagSet f2 1\n$ x", 2, 0},
      {"FlagSet f1 3\nFlagSet f3 4\nF2FCheck f1 >= f3 x\nFlagSet f2 1\n$ x", 2, 1},
      // Calls: f2 counts the visits of the body, f4 what follows the call.
      {"FlagSet f1 3\nFlagCheckGosub f1 == 3 b\nFlagAdd f2 10\nGoto e\n"
       "$ b\nFlagAdd f2 1\nReturn\n$ e", 2, 11},
      {"FlagSet f1 3\nFlagCheckGosub f1 != 3 b\nFlagAdd f2 10\nGoto e\n"
       "$ b\nFlagAdd f2 1\nReturn\n$ e", 2, 10},
      {"Gosub b\nFlagAdd f2 10\nGoto e\n$ b\nFlagAdd f2 1\nReturn\n$ e", 2, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // Clears the local flags, which the compare rows rely on: f2 must start at 0. Global flags are
    // not part of the live state, so the rows that use one set it themselves.
    saves_->ClearLive();
    Load(c.source);
    program_->Run(kVmSkipToChoice);
    EXPECT_EQ(F(c.flag), c.expected);
    EXPECT_EQ(saves_->live.gosubDepth, 0);
  }
  // Checked after the loop, so it covers the whole table: neither the zero divisors nor the calls
  // may raise a message box.
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(Machine, SeenFlagsAreComparedAndFlagCgMarksOnce) {
  system_.block.cgSeen[5] = 1;
  system_.block.recollectionSeen[7] = 2;
  Load("FlagCheck c5 == 1 x\nFlagSet f2 1\n$ x\nFlagCheck v7 == 2 y\nFlagSet f3 1\n$ y\n"
       "FlagCg 6\nFlagCg 600\nFlagCg -1");
  // Both compares hold, so both jumps skip their FlagSet and f2 and f3 stay 0. FlagCg 600 and -1
  // have no check of their own; the run only has to get past them.
  program_->Run(kVmSkipToChoice);
  EXPECT_EQ(F(2), 0);
  EXPECT_EQ(F(3), 0);
  EXPECT_EQ(system_.block.cgSeen[6], 1);
  EXPECT_TRUE(Exists("nx_system.dat"));

  // In replay the mark is not set.
  std::filesystem::remove(dir_.File("nx_system.dat"));
  program_->SetReplayMode(2);
  Load("FlagCg 7");
  program_->Run(kVmSkipToChoice);
  EXPECT_EQ(system_.block.cgSeen[7], 0);
  EXPECT_FALSE(Exists("nx_system.dat"));
}

TEST_F(Machine, SettingFlagsOf500UpLogsTheSceneAndOnlyGlobalFlagsRewriteTheFile) {
  // Setting a local flag from 500 up also sets the global flag of the same number and adds the
  // number to the log, but does not write the system file.
  Load("FlagSet f600 5");
  program_->Run(kVmSkipToChoice);
  EXPECT_EQ(F(600), 5);
  EXPECT_EQ(G(600), 5);
  EXPECT_EQ(saves_->live.flowFlagLogCount, 1);
  EXPECT_EQ(saves_->live.flowFlagLog[0], 600);
  EXPECT_FALSE(Exists("nx_system.dat"));

  // Reset so that the 5 below comes from the second command. Its log entry is added although 600
  // is already there, so the log keeps duplicates.
  G(600) = 0;
  Load("FlagSet g600 5");
  program_->Run(kVmSkipToChoice);
  EXPECT_EQ(G(600), 5);
  EXPECT_EQ(saves_->live.flowFlagLogCount, 2);
  EXPECT_EQ(saves_->live.flowFlagLog[1], 600);
  ASSERT_TRUE(Exists("nx_system.dat"));
  SystemData reread;
  reread.Load();
  EXPECT_EQ(reread.block.globalFlags[600], 5);

  // A full log drops its oldest entry.
  for (int i = 0; i < 800; ++i) saves_->live.flowFlagLog[i] = 1000 + i;
  saves_->live.flowFlagLogCount = 800;
  Load("FlagSet f501 1");
  program_->Run(kVmSkipToChoice);
  EXPECT_EQ(saves_->live.flowFlagLogCount, 800);
  EXPECT_EQ(saves_->live.flowFlagLog[0], 1001);
  EXPECT_EQ(saves_->live.flowFlagLog[799], 501);
}

TEST_F(Machine, StringsStayInTheirVariables) {
  std::string long_text = "a";
  for (int i = 0; i < 75; ++i) long_text += "あ";  // 151 bytes
  // Appending s2 to itself turns xy into xyxy and must not chase its own growing end; S2TC then
  // adds the z. The last command appends s2 to s1, which is nearly full by then.
  Load("StringSet s1 " + long_text + "\nStringSet s2 xy\nS2SConnect s2 s2\nS2TC s2 z\n"
       "StringSet s200 abc\nS2SSet s3 s200\nS2SConnect s1 s2");
  std::strcpy(saves_->live.stringVariables[3], "old");
  program_->Run(kVmSkipToChoice);
  // 99 bytes, as the next character would not fit whole; then one more.
  EXPECT_EQ(std::string(saves_->live.stringVariables[1]), Sjis(long_text).substr(0, 99) + "x");
  EXPECT_EQ(std::string(saves_->live.stringVariables[2]), "xyxyz");
  EXPECT_EQ(std::string(saves_->live.stringVariables[3]), "");  // s200 reads empty
  EXPECT_EQ(program_->ResolveStringRef("@s200"), std::string());
  EXPECT_EQ(program_->ResolveStringRef("@s2"), std::string("xyxyz"));
  EXPECT_EQ(program_->ResolveStringRef("plain"), std::string("plain"));
  ASSERT_EQ(program_->AddAlias("name", "s2"), kAliasAdded);
  EXPECT_EQ(program_->ResolveStringRef("@{name}"), std::string("xyxyz"));
  // A name longer than an alias can be is cut, not overrun.
  EXPECT_EQ(program_->ResolveStringRef(("@{" + std::string(300, 'n') + "}").c_str()),
            std::string(saves_->live.stringVariables[0]));
}

TEST_F(Machine, ElevenNestedCallsShowOneBoxAndMakeTen) {
  std::string source;
  // Each label directly follows its Gosub, so the flow is the same whether the call is made or
  // refused. That is why f9 is still reached after the eleventh.
  for (int i = 1; i <= 11; ++i) source += "Gosub l" + std::to_string(i) + "\n$ l" +
                                          std::to_string(i) + "\n";
  Load(source + "FlagAdd f9 1\nSleep 1");
  program_->Run(kVmRun);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, Sjis("GOSUBで飛べる限界を超えました"));
  EXPECT_EQ(boxes_.boxes[0].caption, app_->Caption().Data());
  // Ten calls stacked, each returning after its own call; the eleventh was
  // not made.
  EXPECT_EQ(saves_->live.gosubDepth, 10);
  // A Gosub takes 5 bytes and stores the offset behind itself: the first stores 17 and the tenth
  // 62.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(saves_->live.gosubReturns[i], 12 + 5 * (i + 1));
  EXPECT_EQ(F(9), 1);

  // A Return with nothing stacked: the box, and on.
  boxes_.boxes.clear();
  // Empties the call stack left by the first part, so that the Return really finds nothing on it.
  saves_->ClearLive();
  Load("Return\nFlagAdd f7 1");
  program_->Run(kVmSkipToChoice);
  EXPECT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(F(7), 1);
}

TEST_F(Machine, FlagsOutsideTheirArraysAndNumbersInFlagPlacesWriteNothing) {
  const std::string code = Hex("1E 41 05000000 07000000")  // FlagSet with a number for its flag
                           + Hex("1E 3E 8403 07000000")     // FlagSet f900: logged
                           + Hex("31 3E 0100 41 03000000")  // F2FAdd f1 with a number
                           + Hex("36 3E 0200 3E 8403")      // F2FSet f2 from f900
                           + Hex("25 3E 8403 01000000 0C000000")  // FlagCheck f900 == 1
                           + Hex("01");
  // The last compare jumps to 0C, the start of the code, if it holds. Since f900 reads as 0 it
  // doesn't, and the machine reaches the end; a wrong read would show in the position.
  LoadContent(Assemble(code, {"t"}));
  F(1) = 1;
  F(2) = 4;
  program_->Run(kVmSkipToChoice);
  EXPECT_EQ(F(5), 0);
  EXPECT_EQ(F(1), 1);
  EXPECT_EQ(F(2), 0);  // f900 reads 0
  EXPECT_EQ(Position(), program_->CodeEnd() - 1);
  EXPECT_NE(LogText().find("900"), std::string::npos);
}

// ---- Messages ---------------------------------------------------------------------------

TEST_F(Machine, MessagesAreMarkedReadAndHandedToTheHost) {
  Load("w0010001先生「あ」\n先生「い」\n「う」");
  program_->Run(kVmRun);
  EXPECT_EQ(host_.calls,
            (std::vector<std::string>{"StopKuti", "AddMessage w0010001 " + Sjis("先生"),
                                      "ShowBacklogEntry", "DrawFrame", "PlayVoice w0010001",
                                      "StartSpeakerAnime " + Sjis("先生")}));
  EXPECT_EQ(program_->UnreadMessageFlag(), 1);
  EXPECT_EQ(system_.block.readMarks[0], 1);
  host_.calls.clear();
  program_->Run(kVmRun);
  EXPECT_EQ(host_.calls.back(), "StartSpeakerAnime " + Sjis("先生"));
  // The second message has no voice of its own, so the machine stops the running one where it
  // would otherwise start a new one.
  EXPECT_EQ(host_.calls[host_.calls.size() - 2], "StopVoice");
  EXPECT_EQ(host_.calls[1], "AddMessage - " + Sjis("先生"));
  // Read before: no longer unread.
  program_->Seek(12);
  program_->Run(kVmRun);
  EXPECT_EQ(program_->UnreadMessageFlag(), 0);
  // Skipping unread messages counts nothing as unread.
  system_.block.skipUnread = 1;
  // These two slices take the second and the third message. The third has not been read before,
  // yet the unread flag stays 0 while its read mark is still set.
  program_->Run(kVmRun);
  program_->Run(kVmRun);
  EXPECT_EQ(program_->UnreadMessageFlag(), 0);
  EXPECT_EQ(system_.block.readMarks[2], 1);

  // Skipping to a choice hands the message over without showing it.
  host_.calls.clear();
  program_->Seek(12);
  program_->Step(kVmSkipToChoice);
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"StopKuti", "AddMessage w0010001 " + Sjis("先生")}));
}

TEST_F(Machine, ReadMarksCoverMessagesBelow50000) {
  for (int32_t number : {49999, 50000, -1}) {
    SCOPED_TRACE(number);
    std::memset(system_.block.readMarks, 0, sizeof system_.block.readMarks);
    // E9 is a message with the index of its text and then its number. The scan mode is enough
    // here, since it sets read marks too.
    LoadContent(Assemble(Hex("E9 00000000") + Le32(number) + Hex("01"), {"m"}));
    program_->Step(kVmScan);
    int marked = 0;
    for (uint8_t m : system_.block.readMarks) marked += m;
    // The sum over the array also catches a mark in the wrong place: only 49999 may set one, while
    // 50000 and -1 set none.
    EXPECT_EQ(marked, number == 49999 ? 1 : 0);
    if (number == 49999) {
      EXPECT_EQ(system_.block.readMarks[49999], 1);
    }
  }
}

TEST_F(Machine, TheScanMarksTheMessagesOfSkippedCases) {
  Load("Select\ncase a\n「x」\nbreak\ncase b\n「y」\nbreak\nendselect");
  program_->Run(kVmRun);
  // The scan passes the first case's message on its way and marks it, then stops at the marker of
  // case b, before that case's own message.
  ASSERT_EQ(program_->SeekCase(2), 1);
  EXPECT_EQ(system_.block.readMarks[0], 1);
  EXPECT_EQ(system_.block.readMarks[1], 0);
  EXPECT_TRUE(host_.messages.size() == 1);  // only the choice's backlog line
}

// ---- Saved games -------------------------------------------------------------------------

TEST_F(Machine, ASavedGameIsAcceptedOnlyWithOffsetsInsideTheCode) {
  Load("「a」\nFlagSet f1 1");
  const int32_t end = static_cast<int32_t>(program_->CodeEnd());
  struct Case {
    int awaiting;
    int32_t instruction, text;
    int depth;
    int32_t ret;
    bool accepted;
  };
  // With awaitingScreen at 0 the text offset is needed and the instruction may be 0; at 1 it is
  // the other way round. Offsets start at 12 and stay below the end, but a return may equal it, as
  // a call can be the last instruction. The 21 is where the FlagSet starts: the message takes 9
  // bytes, an opcode and two 4-byte operands.
  const Case cases[] = {
      {0, 12, 12, 0, 0, true},      // at a message
      {0, 0, 12, 0, 0, true},       // at a choice
      {1, 21, 0, 0, 0, true},       // a screen command
      {0, 0, 0, 0, 0, false},       // nowhere to resume
      {1, 0, 12, 0, 0, false},      // a screen command without its offset
      {0, end, 12, 0, 0, false},
      {0, 12, 11, 0, 0, false},
      {0, 12, -5, 0, 0, false},
      {0, 12, 12, 1, end, true},    // returns to the end of the code
      {0, 12, 12, 1, end + 1, false},
      {0, 12, 12, 2, 0, false},     // the second return is 0
      {0, 12, 12, 11, 12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.instruction << " " << c.text << " " << c.depth);
    GameState state{};
    state.awaitingScreen = static_cast<uint8_t>(c.awaiting);
    state.vmInstruction = c.instruction;
    state.vmTextOffset = c.text;
    state.gosubDepth = static_cast<uint8_t>(c.depth);
    // Fills the unused returns with a valid offset, so a rejected row fails for the value it
    // names. At depth 2 the second return is then set to 0.
    for (int i = 0; i < 10; ++i) state.gosubReturns[i] = i == 0 ? c.ret : 12;
    if (c.depth == 2) state.gosubReturns[1] = 0;
    EXPECT_EQ(program_->AcceptsSavedGame(state), c.accepted);
  }
}

// ---- Every opcode's layout ----------------------------------------------------------------

// One instruction of opcode op with small operands; jumps lead to the
// instruction after it.
std::string Instruction(uint8_t op, int32_t next_offset) {
  // Builds the opcode byte and then one small value per operand of its table entry, ending at the
  // first kNone. A jump to the next instruction makes the position afterwards the same whether it
  // is taken or not.
  std::string s(1, static_cast<char>(op));
  for (OperandKind kind : Opcode(op).operands) {
    switch (kind) {
      case OperandKind::kNone: return s;
      case OperandKind::kByte: s += Hex("01"); break;
      case OperandKind::kShort: s += Hex("0100"); break;
      case OperandKind::kInt:
      case OperandKind::kText: s += Le32(0); break;
      case OperandKind::kValue:
      case OperandKind::kFlag: s += Hex("3E 0100"); break;
      case OperandKind::kVariable: s += Hex("0100"); break;
      case OperandKind::kVarOrText: s += Hex("45") + Le32(0); break;
      case OperandKind::kJump: s += Le32(next_offset); break;
      case OperandKind::kTextList: s += Hex("01") + Le32(0); break;
    }
  }
  return s;
}

// A jump target takes 4 bytes whatever its value, so 0 will do for measuring.
int InstructionSize(uint8_t op) { return static_cast<int>(Instruction(op, 0).size()); }

TEST_F(Machine, EveryOpcodeConsumesItsLayoutInEveryMode) {
  std::vector<uint8_t> ops;
  // Leaves out 0, the end opcode 1, and 201, the case marker, which the test uses as its own
  // separator.
  for (int op = 2; op < 256; ++op)
    if (Opcode(static_cast<uint8_t>(op)).name && op != 201) ops.push_back(static_cast<uint8_t>(op));
  // The marker's number is one byte and counts from 1, so there must be fewer than 255
  // instructions.
  ASSERT_LT(ops.size(), 255u);
  // Each instruction, then a case marker numbered after it.
  std::string code;
  std::vector<uint32_t> starts, after_marker;
  for (size_t i = 0; i < ops.size(); ++i) {
    const uint32_t at = static_cast<uint32_t>(12 + code.size());
    starts.push_back(at);
    code += Instruction(ops[i], static_cast<int32_t>(at + InstructionSize(ops[i])));
    code += Hex("C9") + std::string(1, static_cast<char>(i + 1));
    after_marker.push_back(static_cast<uint32_t>(12 + code.size()));
  }
  LoadContent(Assemble(code + Hex("01"), {"t"}));
  for (size_t i = 0; i < ops.size(); ++i) {
    SCOPED_TRACE(Opcode(ops[i]).name);
    program_->Seek(12);
    // Finding marker i + 1 from the start means the scan stepped correctly over the instructions
    // before it, including this one.
    ASSERT_EQ(program_->SeekCase(static_cast<int>(i + 1)), 1);
    EXPECT_EQ(Position(), after_marker[i]);
    for (int mode : {kVmRun, kVmSkipToChoice}) {
      // With an empty call stack a Return goes on to the next instruction instead of a stored
      // offset, and the calls don't run into the limit of ten.
      saves_->live.gosubDepth = 0;
      program_->Seek(static_cast<int>(starts[i]));
      program_->Step(mode);
      // The marker takes 2 bytes, so its start, where the instruction must have ended, lies 2
      // before after_marker.
      EXPECT_EQ(Position(), after_marker[i] - 2) << "mode " << mode;
    }
  }
}

TEST_F(Machine, StepsOverDamagedCodeStayInBounds) {
  // A fixed seed gives the same bytes in every run, so a failing round can be repeated.
  std::mt19937 random(18);
  for (int round = 0; round < 40; ++round) {
    std::string code(200 + round * 7, '\0');
    for (char& c : code) c = static_cast<char>(random() & 0xFF);
    // Favour the machine's own opcodes so handlers see odd operands.
    for (size_t i = 0; i < code.size(); i += 9) code[i] = static_cast<char>(25 + random() % 40);
    LoadContent(Assemble(code, {"a", "b"}));
    const int mode = round % 3 == 0 ? kVmScan : round % 3 == 1 ? kVmRun : kVmSkipToChoice;
    // Random jumps may lead back and loop, so the number of steps is limited.
    for (int step = 0; step < 500; ++step) {
      if (program_->Step(mode) == kStepEnd) break;
      ASSERT_GE(Position(), 12u);
      // The position may equal CodeEnd(), one past the last code byte, but not go beyond it.
      ASSERT_LT(Position(), program_->CodeEnd() + 1);
    }
  }
}

}  // namespace
