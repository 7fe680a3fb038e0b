// The define file: its records byte by byte, the tables read back, the run
// modes of its loader, what it refuses and what it survives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/runtime/message_fixture.h"
#include "tests/script/compile_fixture.h"

namespace {

// Works on the define file in two ways. CompileDefine only compiles, so a test can compare the
// records written, while Define goes through Load and fills the tables from those records.
// WriteScrambled skips the compiler and puts chosen bytes in front of the loader.
class DefineTest : public CompileTest {
 protected:
  // Writes nx_define.txt (UTF-8, "\n" becoming CRLF).
  void WriteSource(const std::string& utf8) {
    std::string crlf;
    for (char c : utf8) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    dir_.Write("nx_define.txt", Sjis(crlf));
  }
  // Returns the compiler's result, 1 or 0, for the test to judge. A fatal assertion cannot be used
  // in a function that returns a value, so a source that does not open is noted and the compile
  // still runs.
  int CompileDefine(const std::string& utf8) {
    WriteSource(utf8);
    EXPECT_EQ(define_.SourceReader().Open(dir_.File("nx_define.txt").c_str()), kOk);
    return define_.Compile();
  }
  // Compiles and reads back, as run mode 2 does.
  void Define(const std::string& utf8) {
    WriteSource(utf8);
    // A fatal failure here leaves only this helper. The test that called it goes on with whatever
    // the tables hold.
    ASSERT_EQ(define_.Load("nx_define", 2), 1);
  }
  // The records of nx_define.dat, unscrambled.
  std::string Records() const {
    const std::string blob = dir_.Read("nx_define.dat");
    Scrambler s;
    // Needs a file of at least the header's 20 bytes, since the subtraction is unsigned. Even a
    // define file without records has that many.
    std::string out(blob.size() - Scrambler::kHeaderSize, '\0');
    uint32_t n = 0;
    EXPECT_EQ(s.Decode(blob.data(), static_cast<uint32_t>(blob.size()), out.data(),
                       static_cast<uint32_t>(out.size()), &n),
              kOk);
    return out;
  }
  void WriteScrambled(const std::string& records) {
    Scrambler s;
    std::string blob(records.size() + Scrambler::kHeaderSize, '\0');
    uint32_t n = 0;
    ASSERT_EQ(s.Encode(records.data(), static_cast<uint32_t>(records.size()), blob.data(),
                       static_cast<uint32_t>(blob.size()), &n),
              kOk);
    dir_.Write("nx_define.dat", blob);
  }
  // Takes the 512 bytes of an animation block. The position given must be the one after the
  // record's 4-byte tag.
  static std::string Block(const std::string& records, size_t at) { return records.substr(at, 512); }
};

// The number after the tag is the entry's place, counted from 0 across both spellings of the
// command. The 3 and 5 from the source come after the name, as the category.
TEST_F(DefineTest, CgRecordsCountTheLinesWhateverTheirNumbers) {
  ASSERT_EQ(CompileDefine("FCGNS bgA 3\nFlagCGNameSet bgB 5"), 1);
  EXPECT_EQ(Records(), Hex("02000000 00000000") + "bgA" + Hex("00 03000000") +
                           Hex("02000000 01000000") + "bgB" + Hex("00 05000000"));
  EXPECT_EQ(Read("nx_define.dat").size(), Records().size() + 20);
}

TEST_F(DefineTest, FullAnimationBlockHoldsItsValuesInTheirPlaces) {
  ASSERT_EQ(CompileDefine("SFG 0 B\nSFA 1 2 3 4 5 6 7 8 9 10\nSFAA 1 2 3 4 5 6 7 8 9 10 11 12"),
            1);
  const std::string r = Records();
  // The group record is tag, number and "B" with its terminator, 10 bytes. Each animation adds a
  // 4-byte tag and its block, so the first block starts at 14 and the second at 14 + 512 + 4 =
  // 530.
  ASSERT_EQ(r.size(), 4u + 4 + 2 + 2 * (4 + 512));
  EXPECT_EQ(r.substr(0, 10), Hex("08000000 00000000") + "B" + std::string(1, '\0'));
  const std::string sfa = Block(r, 14);
  EXPECT_EQ(r.substr(10, 4), Hex("09000000"));
  EXPECT_EQ(sfa.substr(0, 2), "B" + std::string(1, '\0'));
  EXPECT_EQ(sfa.substr(2, 458), std::string(458, '\0'));  // the group name stays empty
  // The values follow the name (260 bytes) and the group name (200), 13 numbers in all. They are
  // not in source order: 5 and 6 come after two empty places, and the tenth number stands before
  // the seventh.
  EXPECT_EQ(sfa.substr(460), Hex("01000000 02000000 03000000 04000000 00000000 00000000"
                                 "05000000 06000000 0A000000 07000000 08000000 09000000"
                                 "00000000"));
  // The alpha form's last two numbers are the mask position.
  const std::string sfaa = Block(r, 14 + 512 + 4);
  EXPECT_EQ(sfaa.substr(476, 8), Hex("0B000000 0C000000"));
  EXPECT_EQ(sfaa.substr(492, 4), Hex("0A000000"));
}

// SKA takes over the name of the group opened by the SKG before it, at offset 260. SMPC uses the
// same block layout but leaves that field empty, even though the group is still open.
TEST_F(DefineTest, MouthBlockCarriesItsGroupsName) {
  ASSERT_EQ(CompileDefine("SKG 3 A\nSKA P1 1 2 3 4 5 6\nSMPC E 7 8 9 10 11 12"), 1);
  const std::string r = Records();
  EXPECT_EQ(r.substr(0, 10), Hex("07000000 03000000") + "A" + std::string(1, '\0'));
  EXPECT_EQ(r.substr(10, 4), Hex("06000000"));
  const std::string mouth = Block(r, 14);
  EXPECT_EQ(mouth.substr(0, 3), "P1" + std::string(1, '\0'));
  EXPECT_EQ(mouth.substr(260, 2), "A" + std::string(1, '\0'));
  EXPECT_EQ(r.substr(14 + 512, 4), Hex("03000000"));
  // The first four numbers start at 460 and the last two at 484, with 476 and 480 left out between
  // them.
  const std::string blink = Block(r, 14 + 512 + 4);
  EXPECT_EQ(blink.substr(260, 1), std::string(1, '\0'));
  EXPECT_EQ(blink.substr(460, 16), Hex("07000000 08000000 09000000 0A000000"));
  EXPECT_EQ(blink.substr(484, 8), Hex("0B000000 0C000000"));
}

TEST_F(DefineTest, EveryOtherRecordByteForByte) {
  struct Case {
    const char* source;
    // Numbers take four bytes, lowest byte first, so 501 is F5010000. SceneTest writes its label
    // as a number, 0 for the first record and 1 for the second. The alias is the one record here
    // with fixed fields, 40 bytes and 10, which makes 54 with its tag.
    std::string records;
  } cases[] = {
      {"SMTIME 100 200 300", Hex("04000000 64000000 C8000000 2C010000")},
      {"DCL", Hex("05000000")},
      {"SetLanguage 2", Hex("0A000000 02000000")},
      {"FlowXYSet 1 501 30 40", Hex("0B000000 01000000 F5010000 1E000000 28000000")},
      {"FlowTextSet 512 a b", Hex("0C000000 00020000") + "a" + Hex("00") + "b" + Hex("00")},
      {"MemoryText 4 a b", Hex("0E000000 04000000") + "a" + Hex("00") + "b" + Hex("00")},
      {"SceneTest 9 1 2 3 label 7 SceneTest 9 1 2 4 x 8",
       Hex("10000000 09000000 01000000 02000000 03000000 00000000 07000000"
           "10000000 09000000 01000000 02000000 04000000 01000000 08000000")},
      {"SystemMessage 2 \"one@gtwo\"", Hex("12000000 02000000") + "one@gtwo" + Hex("00")},
      {"Alias money f12",
       Hex("0D000000") + "money" + std::string(35, '\0') + "f12" + std::string(7, '\0')},
      // Numbers are read unsigned; keywords without a record write nothing.
      {"SetLanguage -5 SystemPartsFile p MacroEntry M ( ) Unknown 3", Hex("0A000000 00000000")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    MakeProgram();
    // The define file is written to the program's output folder, so a new program must be given
    // the folder that Records() reads.
    program_->SetOutputFolder(dir_.Path().c_str());
    ASSERT_EQ(CompileDefine(c.source), 1);
    EXPECT_EQ(Records(), c.records);
  }
}

// A macro is entered in the table while compiling and has no record, so it is found although the
// file holds nothing but the 20-byte header.
TEST_F(DefineTest, NoRecordsStillWritesAnEmptyFile) {
  ASSERT_EQ(CompileDefine("// nothing but macros\nMacroEntry Walk ( f1 )"), 1);
  EXPECT_EQ(Read("nx_define.dat").size(), 20u);
  EXPECT_NE(define_.FindMacro("walk"), nullptr);
}

TEST_F(DefineTest, MacroParametersByLetter) {
  Define("MacroEntry M ( f10 g20 s3 T4 7 )");
  const MacroDefinition* m = define_.FindMacro("m");
  ASSERT_NE(m, nullptr);
  // The letter decides the type, and a bare number has a type of its own, 65. The entry after the
  // last parameter must hold kParamEnd, as that is what marks the length of the list.
  const std::vector<std::pair<int32_t, int>> want = {{62, 10}, {63, 20}, {68, 3}, {69, 4}, {65, 7}};
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(m->params[i].type, want[i].first) << i;
    EXPECT_EQ(m->params[i].number, want[i].second) << i;
  }
  EXPECT_EQ(m->params[5].type, kParamEnd);
}

// Of f0 to f16 the first 15 are kept, and entry 15 holds the end mark. The two dropped ones must
// still be read up to the bracket. Otherwise they would be taken for commands and the FCGNS after
// them might be lost.
TEST_F(DefineTest, MacroWithoutBracketsHasNoParametersAndPast15AreDropped) {
  std::string many = "MacroEntry Long (";
  for (int i = 0; i < 17; ++i) many += " f" + std::to_string(i);
  Define("MacroEntry Bare x\n" + many + " )\nFCGNS after 1");
  const MacroDefinition* bare = define_.FindMacro("Bare");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->params[0].type, kParamEnd);
  const MacroDefinition* l = define_.FindMacro("Long");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->params[14].number, 14);
  EXPECT_EQ(l->params[15].type, kParamEnd);
  EXPECT_EQ(define_.FindCgIndex("after"), 0);  // the ")" ended the list
  EXPECT_NE(LogText().find("「Long」のパラメータが多すぎます。"), std::string::npos) << LogText();
}

TEST_F(DefineTest, TablesReadBack) {
  Define(
      "FCGNS bgA 3\nFCGNS bgB 5\n"
      "SMPC eye 1 2 3 4 5 6\nSMTIME 10 20 30\nDCL\nSetLanguage 1\n"
      "SKG 3 A\nSKA P1 1 1 1 1 1 1\nSKA P2 2 2 2 2 2 2\n"
      "SFG 0 B\nSFA 1 1 1 1 1 1 1 1 1 1\nSFA 2 2 2 2 2 2 2 2 2 2\nSFA 3 3 3 3 3 3 3 3 3 3\n"
      "FlowXYSet 2 512 30 40\nFlowTextSet 512 \"text A\" \"text B\"\n"
      "MemoryText 7 first second\nSceneTest 9 1 2 3 label 4\n"
      "SystemMessage 2 \"one@gtwo\"\nSystemMessage 3 \"ァgx\"\nSystemPartsFile p_menu");
  EXPECT_EQ(define_.CgCount(), 2);
  // Lookups ignore case and return the place in order of entry, or -1 when the name is unknown.
  EXPECT_EQ(define_.FindCgIndex("BGB"), 1);
  EXPECT_EQ(define_.FindCgIndex("bgC"), -1);
  EXPECT_EQ(define_.CgCategories()[0], 3);
  EXPECT_EQ(define_.CgCategories()[1], 5);

  ASSERT_NE(define_.FindMepachi("EYE"), nullptr);
  EXPECT_EQ(define_.FindMepachi("EYE")->value2, 2);
  EXPECT_EQ(define_.MepachiTime()[2], 30);
  EXPECT_EQ(define_.DebugCgList(), 1);
  EXPECT_EQ(define_.Language(), 1);

  EXPECT_STREQ(define_.KutiGroupName(3), "A");
  ASSERT_EQ(define_.KutiMemberCount(3), 2);
  EXPECT_STREQ(define_.KutiMember(3, 0), "P1");
  EXPECT_STREQ(define_.KutiMember(3, 1), "P2");
  // Both the group and the member must match. P2 exists, but not in a group B of this kind, so the
  // second lookup gives null.
  ASSERT_NE(define_.FindKutiInGroup("a", "p2"), nullptr);
  EXPECT_EQ(define_.FindKutiInGroup("a", "p2")->value1, 2);
  EXPECT_EQ(define_.FindKutiInGroup("B", "P2"), nullptr);

  ASSERT_EQ(define_.FullCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(define_.Full(i).name, "B");
    // The index counts within the group. FindFullAnime takes it with the group's name, so
    // animations sharing the name "B" can be fetched one after another until null.
    EXPECT_EQ(define_.Full(i).group_index, i);
    ASSERT_NE(define_.FindFullAnime(i, "b"), nullptr);
    EXPECT_EQ(define_.FindFullAnime(i, "b")->value1, i + 1);
  }
  EXPECT_EQ(define_.FindFullAnime(3, "B"), nullptr);
  EXPECT_EQ(define_.FullMemberCount(0), 3);

  ASSERT_EQ(define_.FlowNodeCount(), 1);
  // Flow nodes are reached by order of entry, but their texts by the node's id, here 512.
  EXPECT_EQ(define_.Flow(0).id, 512);
  EXPECT_EQ(define_.Flow(0).used, 1);
  const FlowText* flow = define_.FlowTextOf(512);
  ASSERT_NE(flow, nullptr);
  EXPECT_EQ(flow->used, 1);
  EXPECT_STREQ(flow->text_a, "text A");
  EXPECT_STREQ(flow->text_b, "text B");
  EXPECT_EQ(define_.RecollectionCount(), 1);
  EXPECT_STREQ(define_.Recollection(7).text_b, "second");
  // The second and third numbers of the command choose the line, the fourth the cell and the last
  // the cell's d. The first, 9, is the value, kept a second time less one. Cells that were not set
  // hold -1.
  const SceneTestLine& line = define_.SceneTest(1, 2);
  EXPECT_EQ(line.used, 1);
  EXPECT_EQ(line.cells[3].value, 9);
  EXPECT_EQ(line.cells[3].value_minus_one, 8);
  EXPECT_EQ(line.cells[3].d, 4);
  EXPECT_EQ(line.cells[4].value, -1);

  // The record keeps "@g" as written, and the line break is put in when the table is read. In
  // Shift-JIS the character in message 3 is 83 40, and 40 is the code of '@', so the search has to
  // step by character.
  EXPECT_STREQ(define_.SystemMessage(2), "one\r\ntwo");
  // A trail byte '@' followed by g is part of its character.
  EXPECT_EQ(std::string(define_.SystemMessage(3)), Sjis("ァgx"));
  EXPECT_STREQ(program_->SystemText(2), "one\r\ntwo");
  EXPECT_EQ(define_.IsSystemPartsFile("P_MENU"), 1);
}

// With run mode 3 the aliases are added while compiling, and the records written by the same start
// must not add them again: the count is 2, not 4.
TEST_F(DefineTest, AliasOfACompilingStartIsHeldOnce) {
  WriteSource("Alias money f12\nAlias cash f12");
  ASSERT_EQ(define_.Load("nx_define", 3), 1);
  ASSERT_EQ(program_->AliasCount(), 2);
  EXPECT_STREQ(program_->ResolveAlias("MONEY"), "f12");
  // Define aliases are warned about with the scenario reader's line.
  EXPECT_NE(LogText().find("WARNING : 別名で同一のフラグ「f12」が、Alias命令で登録されています。"
                           "通常に動作しますが、特殊な場合を除き、混乱を招くおそれがありますので、"
                           "やらないほうが無難です。(Line:1)"),
            std::string::npos)
      << LogText();

  // A start that only reads the file adds them from the records.
  MakeProgram();
  std::optional<DefineFile> reading;
  // Built only after MakeProgram, so that it is bound to the new program, whose alias table is
  // still empty. Run mode 0 leaves the records as the one source for the aliases.
  reading.emplace(*program_);
  ASSERT_EQ(reading->Load("nx_define", 0), 1);
  EXPECT_EQ(program_->AliasCount(), 2);
  String target;
  program_->ResolveAlias("cash", &target);
  EXPECT_STREQ(target.Data(), "f12");
}

// The result tells whether the program goes on. Run mode 4 returns 0 after a successful compile,
// with the file written, while a missing define file is no fault in run mode 0 and just leaves the
// tables empty.
TEST_F(DefineTest, RunModes) {
  WriteSource("FCGNS fromSource 1");
  // Run mode 0 reads only what is installed: nothing yet.
  ASSERT_EQ(define_.Load("nx_define", 0), 1);
  EXPECT_FALSE(Exists("nx_define.dat"));
  EXPECT_EQ(define_.CgCount(), 0);
  // Run mode 4 compiles and ends the program.
  EXPECT_EQ(define_.Load("nx_define", 4), 0);
  EXPECT_TRUE(Exists("nx_define.dat"));
  // Without the source run mode 4 plays what is installed.
  std::filesystem::remove(dir_.File("nx_define.txt"));
  // Removing the source leaves the file from the compile above, so the entry found below was read
  // from its records.
  ASSERT_EQ(define_.Load("nx_define", 4), 1);
  EXPECT_EQ(define_.FindCgIndex("fromSource"), 0);
  EXPECT_EQ(define_.Load(nullptr, 0), 0);
}

TEST_F(DefineTest, AFailedWriteEndsACompilingStart) {
  WriteSource("DCL");
  // The source compiles, but its output folder does not exist. A start that compiles must then
  // stop with 0 rather than go on.
  program_->SetOutputFolder((dir_.Path() + "missing/").c_str());
  EXPECT_EQ(define_.Load("nx_define", 3), 0);
}

// A refused entry costs only itself: the compile still returns 1, but the entry leaves a message
// and no record. The text limits are one byte below the field size, which keeps room for the
// terminator, so 259 bytes pass and 260 do not.
TEST_F(DefineTest, TooLongTokensAndOutOfTableIndicesAreRefusedWithALine) {
  const std::string long259(259, 'n'), long260(260, 'n'), long120(120, 'g'), text400(400, 't');
  struct Case {
    std::string source;
    std::string logged;  // empty: accepted without a message
  } cases[] = {
      {"SMPC " + long259 + " 1 2 3 4 5 6", ""},
      {"SMPC " + long260 + " 1 2 3 4 5 6", "」は長すぎるので、登録しませんでした。 --- 259バイトまでです。 ---(Line:1)"},
      {"SKG 1 " + long120, "119バイトまでです。"},
      {"\nSFG 0 " + long260, "259バイトまでです。 ---(Line:2)"},
      {"FlowTextSet 600 a " + text400, "399バイトまでです。"},
      {"SystemMessage 1 " + std::string(270, 's'), "269バイトまでです。"},
      {"MacroEntry " + std::string(200, 'm') + " ( )", "199バイトまでです。"},
      {"SystemPartsFile " + long260, "259バイトまでです。"},
      {"SKG 20 A", "「SKG 20」は範囲外なので、登録しませんでした。 --- 有効な範囲は0-19です。 ---"},
      {"SFG 500 A", "有効な範囲は0-499です。"},
      {"FlowTextSet 499 a b", "「FlowTextSet 499」は範囲外"},
      {"FlowTextSet 1000 a b", "有効な範囲は500-999です。"},
      {"SystemMessage 10 a", "有効な範囲は0-9です。"},
      {"MemoryText 100 a b", "有効な範囲は0-99です。"},
      {"SceneTest 1 20 0 0 l 0", "「SceneTest 20」は範囲外"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.substr(0, 40));
    MakeProgram();
    program_->SetOutputFolder(dir_.Path().c_str());
    // Without this, a message left by an earlier case could satisfy the search or spoil the case
    // that expects no log.
    std::filesystem::remove(dir_.File("compile.log"));
    ASSERT_EQ(CompileDefine(c.source), 1);
    if (c.logged.empty()) {
      EXPECT_FALSE(Exists("compile.log"));
      EXPECT_GT(Records().size(), 0u);
    } else {
      EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
      EXPECT_EQ(Records(), "");
    }
  }
}

// Each table is given one entry more than it holds: 601 for 600, 51 for 50 and 501 for 500. FCGNS
// reports the overflow as index 600 out of range, because its index is the running count and not
// the number in the source.
TEST_F(DefineTest, FullTablesKeepWhatTheyHoldAndLogTheRest) {
  std::string s;
  for (int i = 0; i < 601; ++i) s += "FCGNS cg" + std::to_string(i) + " 1\n";
  s += "SKG 0 A\n";
  for (int i = 0; i < 51; ++i) s += "SKA p" + std::to_string(i) + " 1 2 3 4 5 6\n";
  for (int i = 0; i < 501; ++i) s += "FlowXYSet 0 " + std::to_string(i) + " 0 0\n";
  Define(s);
  EXPECT_EQ(define_.CgCount(), 600);
  EXPECT_EQ(define_.FindCgIndex("cg599"), 599);
  EXPECT_EQ(define_.FindCgIndex("cg600"), -1);
  EXPECT_EQ(define_.KutiMemberCount(0), 50);
  EXPECT_EQ(define_.FindKuti("p50"), nullptr);
  EXPECT_EQ(define_.FlowNodeCount(), 500);
  const std::string log = LogText();
  EXPECT_NE(log.find("「FCGNS 600」は範囲外なので、登録しませんでした。 --- 有効な範囲は0-599です。 ---(Line:601)"),
            std::string::npos);
  EXPECT_NE(log.find("「SKA」は登録できませんでした。 --- 登録できるのは50個までです。 ---"),
            std::string::npos);
  EXPECT_NE(log.find("「FlowXYSet」は登録できませんでした。 --- 登録できるのは500個までです。 ---"),
            std::string::npos);
}

TEST_F(DefineTest, RecordsPastTheStreamFailTheCompileWritingNothing) {
  // Alias records are 54 bytes each and kept past the full alias table.
  std::string s;
  // 56000 records of 54 bytes make 3,024,000 bytes. The names differ, so none repeats an earlier
  // one.
  for (int i = 0; i < 56000; ++i) s += "Alias a" + std::to_string(i) + " f" + std::to_string(i) + "\n";
  EXPECT_EQ(CompileDefine(s), 0);
  EXPECT_FALSE(Exists("nx_define.dat"));
  EXPECT_NE(LogText().find("定義ファイルのコンパイル結果が大きすぎます。"), std::string::npos);
}

// Damage does not stop the start: Load returns 1 in each case, and what was complete before the
// damage stays in the tables.
TEST_F(DefineTest, DamagedFilesGiveEmptyTables) {
  const std::string good = Hex("02000000 00000000") + "bgA" + Hex("00 03000000") +
                           Hex("12000000 01000000") + "msg" + Hex("00");
  struct Case {
    const char* what;
    std::string records;
    bool scramble;
    // The unknown-tag case expects 1, so the tag takes up only its own four bytes and the bgA
    // record behind it is still read. In the case of outside indices each number is just past its
    // table: 600, 20, 499 (the ids begin at 500) and 10.
    int cgs;
  } cases[] = {
      {"whole", good, true, 1},
      {"not scrambled", good, false, 0},
      {"shorter than a header", std::string(10, '\x01'), false, 0},
      {"cut in the first record", good.substr(0, 10), true, 0},
      {"cut in the second record", good.substr(0, good.size() - 2), true, 1},
      {"an unknown tag reads nothing more", Hex("63000000") + good, true, 1},
      {"indices outside", Hex("02000000 58020000") + "x" + Hex("00 01000000") +
                              Hex("07000000 14000000") + "g" + Hex("00") +
                              Hex("0C000000 F3010000 00 00") + Hex("12000000 0A000000 00"),
       true, 0},
      {"unterminated text", Hex("02000000 00000000") + "abc", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeProgram();
    std::optional<DefineFile> fresh;
    // Constructed for each case so that its tables start empty and the counts below come from this
    // file alone.
    fresh.emplace(*program_);
    if (c.scramble) {
      WriteScrambled(c.records);
    } else {
      dir_.Write("nx_define.dat", c.records);
    }
    ASSERT_EQ(fresh->Load("nx_define", 0), 1);
    EXPECT_EQ(fresh->CgCount(), c.cgs);
    EXPECT_EQ(fresh->KutiGroup(), 0);
    EXPECT_STREQ(fresh->FlowTextOf(499 + 1)->text_a, "");
  }
}

TEST_F(DefineTest, FieldsReadFromTheFileAreBoundedAndTerminated) {
  // Neither block contains a terminator, so the fields run into each other in the file. Each one
  // is cut to its size less one: 259 and 199 in the animation block, 39 and 9 in the alias.
  std::string block(512, 'x');
  std::string alias(50, 'y');
  const std::string records = Hex("03000000") + block + Hex("0D000000") + alias +
                              Hex("07000000 01000000") + std::string(300, 'g') + Hex("00") +
                              Hex("0C000000 F4010000") + std::string(500, 'a') + Hex("00") + "b" +
                              Hex("00");
  WriteScrambled(records);
  ASSERT_EQ(define_.Load("nx_define", 0), 1);
  ASSERT_EQ(define_.MepachiCount(), 1);
  EXPECT_EQ(std::strlen(define_.Mepachi(0).name), 259u);
  EXPECT_EQ(std::strlen(define_.Mepachi(0).group_name), 199u);
  ASSERT_EQ(program_->AliasCount(), 1);
  EXPECT_EQ(std::strlen(program_->Alias(0).name), 39u);
  EXPECT_EQ(std::strlen(program_->Alias(0).target), 9u);
  EXPECT_EQ(std::strlen(define_.KutiGroupName(1)), 119u);
  EXPECT_EQ(std::strlen(define_.FlowTextOf(500)->text_a), 399u);
  // The text before it is longer than its field. The loader must still skip to that text's
  // terminator, or "b" would be read from the middle of the first one.
  EXPECT_STREQ(define_.FlowTextOf(500)->text_b, "b");
}

}  // namespace

namespace {

// The define file starting the overlay's mouths and full animations.
class DefineAnimeTest : public DefineTest {
 protected:
  // The base part comes first because the message parts are built from its app_. The two objects
  // are then bound both ways: the define file starts animations on the overlay, and the overlay
  // looks them up in the define file.
  void SetUp() override {
    DefineTest::SetUp();
    parts_ = std::make_unique<MessageParts>(*app_);
    app_->BindRecords(&parts_->system.block, &parts_->saves->live);
    define_.BindOverlay(&parts_->overlay);
    parts_->overlay.BindAnimations(&define_);
  }
  void TearDown() override {
    // The overlay belongs to parts_, so the define file has to let go of it before the parts are
    // destroyed. The base part goes last, as app_ must outlive them.
    define_.BindOverlay(nullptr);
    parts_.reset();
    DefineTest::TearDown();
  }
  AnimeOverlay& Overlay() { return parts_->overlay; }
  void Show(int slot, const char* picture, int x) {
    // Copies without a length check, so the name must fit the slot's picture field.
    std::strcpy(program_->Slot(slot).picture, picture);
    program_->Slot(slot).x = x;
  }

  std::unique_ptr<MessageParts> parts_;
};

// Entries match slots by number. Slots 2 and 5 show P1 of the speaker's group, slot 7 a picture of
// another group and slot 9 one without a group. Names are compared without regard to case in the
// speaker, the slots and the background.
TEST_F(DefineAnimeTest, SpeakerStartsTheMouthsOfTheSlotsShowingItsGroup) {
  Define(
      "SKG 3 Ayame\nSKA P1 10 700 8 4 10 0\nSKA face 1 2 3 4 40 500\n"
      "SKG 4 Other\nSKA P2 1 1 1 1 1 1\n");
  Show(2, "P1", 300);
  Show(5, "p1", 0);
  Show(7, "P2", 0);
  Show(9, "P3", 0);
  std::strcpy(program_->BackgroundName(), "FACE");
  // Starts the other group's mouth by hand, so that the test can see it stopped and not merely
  // never started.
  Overlay().StartKuti(7, "P2", nullptr, 0);

  define_.StartSpeakerAnime("ayame");
  // The other speaker's mouth was stopped first.
  EXPECT_EQ(Overlay().KutiEntry(7).active, 0);
  EXPECT_EQ(Overlay().KutiEntry(9).active, 0);
  ASSERT_EQ(Overlay().KutiEntry(2).active, 1);
  // The mouth's own place is its last two numbers, 10 and 0. In a slot the slot's x is added, 300
  // + 10 = 310, and y comes to 68. The background's mouth takes its 40 and 500 unchanged.
  EXPECT_EQ(Overlay().KutiEntry(2).screen_x, 310);
  EXPECT_EQ(Overlay().KutiEntry(2).screen_y, 68);
  ASSERT_EQ(Overlay().KutiEntry(5).active, 1);
  EXPECT_EQ(Overlay().KutiEntry(5).screen_x, 10);
  // The background's mouth takes the first entry, placed as it stands.
  ASSERT_EQ(Overlay().KutiEntry(0).active, 1);
  EXPECT_EQ(Overlay().KutiEntry(0).screen_x, 40);
  EXPECT_EQ(Overlay().KutiEntry(0).screen_y, 500);
  EXPECT_EQ(Overlay().KutiEntry(0).picture, program_->BackgroundSurface());

  // A speaker without a group only stops them.
  define_.StartSpeakerAnime("Nobody");
  for (int i = 0; i < AnimeOverlay::kLayers; ++i) EXPECT_EQ(Overlay().KutiEntry(i).active, 0);
}

TEST_F(DefineAnimeTest, BackgroundStartsItsGroupsAnimationsEntryByEntry) {
  Define(
      "SFG 0 B\nSFA 0 700 10 10 10 100 100 2000 0 4\nSFA 0 700 10 10 20 100 100 2000 0 4\n"
      "SFA 0 700 10 10 30 100 100 2000 0 4\n"
      "SFG 1 C\nSFA 0 700 10 10 90 100 100 2000 0 4\n");
  define_.StartLayerAnime("C", nullptr);
  ASSERT_EQ(Overlay().FullEntry(0).active, 1);
  EXPECT_EQ(Overlay().FullEntry(0).screen_x, 90);

  // The first start left C in entry 0. The new background must replace it there with its own first
  // animation, and the x values 10, 20 and 30, the fifth number of each SFA, show that the entries
  // follow source order.
  define_.StartLayerAnime("b", nullptr);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Overlay().FullEntry(i).active, 1) << i;
    EXPECT_EQ(Overlay().FullEntry(i).screen_x, 10 * (i + 1));
    EXPECT_EQ(Overlay().FullEntry(i).frame_count, 4);
  }
  EXPECT_EQ(Overlay().FullEntry(3).active, 0);

  define_.StartLayerAnime("other", nullptr);
  for (int i = 0; i < AnimeOverlay::kFullEntries; ++i) EXPECT_EQ(Overlay().FullEntry(i).active, 0);
}

// The group has more animations than the overlay has entries. Each has its own number as x, so the
// loop proves that the first ones were started in order and the surplus was dropped.
TEST_F(DefineAnimeTest, GroupOfMoreAnimationsThanEntriesFillsTheEntries) {
  std::string source = "SFG 7 D\n";
  for (int i = 0; i < 12; ++i) source += "SFA 0 700 10 10 " + std::to_string(i) + " 0 100 0 0 2\n";
  Define(source);
  define_.StartLayerAnime("D", nullptr);
  for (int i = 0; i < AnimeOverlay::kFullEntries; ++i) {
    ASSERT_EQ(Overlay().FullEntry(i).active, 1) << i;
    EXPECT_EQ(Overlay().FullEntry(i).screen_x, i);
  }
}

}  // namespace
