// The compiler's outputs byte by byte: the file layout, messages, blocks,
// macro calls, aliases, the log, and the faults it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/script/compile_fixture.h"

namespace {

using Compiler = CompileTest;

TEST_F(Compiler, HeaderKeywordAloneGivesTheEmptyScenario) {
  ASSERT_EQ(CompileBytes("BriselScript"), kCompileDone);
  // The content opens with 12 header bytes, so the closing 01 stands at 12 and the code ends at 13
  // (0D), the first header word. The second word, 14 (0E), is one byte further on, because a label
  // list without entries is just its closing 00.
  EXPECT_EQ(Content(), Hex("0D000000 0E000000 00000000 01 00 00"));
  const std::string blob = Read("nx_sce.dat");
  // The 15 content bytes are stored behind the scrambler's 20-byte header, which makes 35.
  EXPECT_EQ(blob.size(), 35u);
  EXPECT_EQ(blob.substr(0, 4), Hex("00000001"));
  EXPECT_EQ(Read("modebug.bin"), Hex("0D000000 FFFFFFFF"));
  EXPECT_FALSE(Exists("compile.log"));
  EXPECT_EQ(program_->NewSyntax(), 1);
}

// The condition is written as the jump taken when it fails. For == that is opcode 26, then tag 3E
// with number 1 for f1, the constant 3 and the target. The target 18 hex is 24: 12 header bytes
// plus the 12 bytes of the compare, which is where the closing 01 stands.
TEST_F(Compiler, IfWritesTheNegatedCompareAndItsLabel) {
  ASSERT_EQ(Compile("if f1 == 3\nendif"), kCompileDone);
  const std::string c = Content();
  EXPECT_EQ(Code(), Hex("26 3E 0100 03000000 18000000 01"));
  // The code ends at 25, so the label list starts there: the name with its terminator (16 bytes),
  // a 4-byte address, then the 00 that ends the list. With the last 00 that gives 25 + 16 + 4 + 1
  // + 1 = 47.
  EXPECT_EQ(c.substr(24 + 1), "_SYSLABEL_00001" + std::string(1, '\0') + Hex("18000000 00") +
                                  std::string(1, '\0'));
  EXPECT_EQ(c.size(), 47u);
}

// The jump over the else part is written even though that part is empty. The compare takes 11
// bytes from 12 and the jump 5 more, so both targets come to 28 (1C).
TEST_F(Compiler, IfElseOfTwoFlagsJumpsToElseAndElseToEndif) {
  ASSERT_EQ(Compile("if f1 < g2\nelse\nendif"), kCompileDone);
  // 61 f1 g2 ->else; 11 ->endif: both labels are at 28.
  EXPECT_EQ(Code(), Hex("3D 3E0100 3F0200 1C000000 0B 1C000000 01"));
}

TEST_F(Compiler, NestedIfJumpsPastTheInnerEndif) {
  // An endif closes the innermost open if. Pairing them in opening order instead would swap the
  // two targets, 38 and 37.
  ASSERT_EQ(Compile("if f1 == 1\nif f2 == 2\nSkipStop\nendif\nAutoSave\nendif"), kCompileDone);
  // outer 38 f1 1 ->38; inner 38 f2 2 ->37; 14 at 36; 21 at 37; end at 38.
  EXPECT_EQ(Code(), Hex("26 3E0100 01000000 26000000 26 3E0200 02000000 25000000 0E 15 01"));
  LoadWritten();
  EXPECT_EQ(program_->LabelCount(), 2);  // the two endif labels; no else was defined
}

// E6 carries the numbers of the voice, speaker and text, and E9 carries a text alone. The last
// word of each is a running count of message lines, here 0, 1 and 2. The leading "@!" of the third
// line is not stored with its text.
TEST_F(Compiler, MessageLinesSplitVoiceSpeakerAndText) {
  ASSERT_EQ(Compile("w0010001先生「あ」\n「い」\n@!（う）"), kCompileDone);
  EXPECT_EQ(Code(), Hex("E6 00000000 01000000 02000000 00000000"
                        "E9 03000000 01000000"
                        "E9 04000000 02000000 01"));
  LoadWritten();
  const std::vector<std::string> texts = {"w0010001", Sjis("先生"), Sjis("「あ」"), Sjis("「い」"),
                                          Sjis("（う）")};
  ASSERT_EQ(program_->TextCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(program_->TextAt(i), texts[i]) << i;
}

TEST_F(Compiler, MessageLineForms) {
  struct Case {
    const char* line;
    std::string code;  // texts are numbered in order of first use
  } cases[] = {
      {"先生「あ」", Hex("E7 00000000 01000000 00000000")},
      {"w0010001「あ」", Hex("E8 00000000 01000000 00000000")},
      // A voice name needs 8 bytes; a shorter w-token is plain text.
      {"wow", Hex("E9 00000000 00000000")},
      {"「い」先生", Hex("E9 00000000 00000000")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A new program for each case lets the expected text and line numbers start from 0. Its output
    // folder has to be set before the compile, since the written code is read back from there.
    MakeProgram();
    program_->SetOutputFolder(dir_.Path().c_str());
    ASSERT_EQ(Compile(c.line), kCompileDone);
    EXPECT_EQ(Body(), c.code);
  }
}

TEST_F(Compiler, SpeakerScanStepsByCharacter) {
  // 0x82 0x81 is one character; a byte scan would find 0x81 0x75 across it.
  const std::string line = Hex("82 81 75") + Sjis("「あ」");
  // Read correctly, the speaker is the three bytes in front of the real bracket. A byte scan would
  // end the speaker after the single byte 82 and start the text at 81 75, so both stored texts
  // would differ.
  ASSERT_EQ(CompileBytes(line), kCompileDone);
  LoadWritten();
  ASSERT_EQ(program_->TextCount(), 2);
  EXPECT_EQ(program_->TextAt(0), Hex("82 81 75"));
  EXPECT_EQ(program_->TextAt(1), Sjis("「あ」"));
}

TEST_F(Compiler, EqualTextsAreStoredOnce) {
  ASSERT_EQ(Compile("「あ」\n「あ」"), kCompileDone);
  // Both lines refer to text 0, while the line count still goes from 0 to 1.
  EXPECT_EQ(Body(), Hex("E9 00000000 00000000 E9 00000000 01000000"));
}

// C8 holds the number of choices and their texts, and C9 opens a case, counted from 1. A break is
// a plain jump behind the endselect: C8 takes 10 bytes from 12 and each case with its break 7, so
// the target is 12 + 10 + 7 + 7 = 36 (24). The last break writes its jump too, although it leads
// to the next byte.
TEST_F(Compiler, SelectWritesItsChoicesCasesAndBreaks) {
  ASSERT_EQ(Compile("Select\ncase はい\nbreak\ncase いいえ\nbreak\nendselect"), kCompileDone);
  EXPECT_EQ(Code(), Hex("C8 02 00000000 01000000 C9 01 0B 24000000 C9 02 0B 24000000 01"));
}

// SkipStop fills offset 12, so C8 stands at 13 (0D). Continue must go back to C8 itself, so that
// the choice is offered again. The SkipStop in front keeps that target apart from the start of the
// code.
TEST_F(Compiler, ContinueJumpsBackBeforeTheChoice) {
  ASSERT_EQ(Compile("SkipStop\nSelect\ncase a\ncontinue\nendselect"), kCompileDone);
  EXPECT_EQ(Code(), Hex("0E C8 01 00000000 C9 01 0B 0D000000 01"));
}

// The short forms write the same opcodes as Select and case. The word "end" closes the list and is
// not stored as a text, so the count is 3.
TEST_F(Compiler, SelectPrintTakesTextsUpToEnd) {
  ASSERT_EQ(Compile("SP a b c end\nSD 2"), kCompileDone);
  EXPECT_EQ(Body(), Hex("C8 03 00000000 01000000 02000000 C9 02"));
}

// Each argument is matched to the parameter at its place: 5 is a constant set into f10 (1E), g1 is
// copied into g20 (36), and s2 is copied into s3 (20). The T4 and 7 parameters write nothing. The
// call 0C then leads to 37 (25): 12 + 8 + 7 + 5 + 5, where the macro's Return stands.
TEST_F(Compiler, MacroCallSetsItsParametersThenCalls) {
  const char* const params[] = {"f10", "g20", "s3", "T4", "7"};
  ASSERT_EQ(define_.AddMacro("M", params), 1);
  ASSERT_EQ(Compile("M 5 g1 s2 x y\nMacro M\nReturn"), kCompileDone);
  EXPECT_EQ(Code(), Hex("1E 3E0A00 05000000 36 3F1400 3F0100 20 0300 0200 0C 25000000 0D 01"));
}

TEST_F(Compiler, MacroStringParameterTakesText) {
  const char* const params[] = {"s4"};
  ASSERT_EQ(define_.AddMacro("Say", params), 1);
  ASSERT_EQ(Compile("say hello\nMacro Say"), kCompileDone);
  // The text argument is stored as text 0 and set into s4 by 1F. The macro has no code of its own,
  // so the call's target 24 (18) is where the closing 01 stands.
  EXPECT_EQ(Body(), Hex("1F 0400 00000000 0C 18000000"));
}

TEST_F(Compiler, AliasResolvesWithoutRegardToCase) {
  // The name f7 is no alias and passes through unchanged, which shows that a failed lookup leaves
  // ordinary operands alone.
  ASSERT_EQ(Compile("Alias money f12\nFlagSet MONEY 1\nFlagSet Money 2\nFlagSet f7 3"),
            kCompileDone);
  EXPECT_EQ(Body(), Hex("1E 3E0C00 01000000 1E 3E0C00 02000000 1E 3E0700 03000000"));
}

TEST_F(Compiler, AliasRepetitionsAreLoggedWithTheirLines) {
  ASSERT_EQ(Compile("Alias a f1\nAlias b f1\nAlias a f2\nFlagSet a 1"), kCompileDone);
  const std::string log = LogText();
  EXPECT_NE(log.find("WARNING : 別名で同一のフラグ「f1」が、Alias命令で登録されています。"
                     "通常に動作しますが、特殊な場合を除き、混乱を招くおそれがありますので、"
                     "やらないほうが無難です。(Line:2)"),
            std::string::npos);
  EXPECT_NE(log.find("WARNING : 同一のAlias名「a」が登録されています。通常に動作しますが、"
                     "先に登録した方が優先されます。同一名の２回目以降は検索されることがないので、"
                     "やる意味がありません。(Line:3)"),
            std::string::npos);
  EXPECT_EQ(Body(), Hex("1E 3E0100 01000000"));  // a still means f1
}

TEST_F(Compiler, AliasesTooLongAreRefusedAndTheTableHolds200) {
  // A name may have 39 bytes and a target 9. One byte more in either refuses the whole alias, so
  // the count stays 0 until the pair that just fits is added.
  ASSERT_EQ(program_->AddAlias(std::string(40, 'n').c_str(), "f1"), kAliasTooLong);
  ASSERT_EQ(program_->AddAlias("name", "f123456789"), kAliasTooLong);
  EXPECT_EQ(program_->AliasCount(), 0);
  ASSERT_EQ(program_->AddAlias(std::string(39, 'n').c_str(), "f12345678"), kAliasAdded);
  // Starts at 1 because the longest pair already holds the first entry: 1 + 199 fills the table of
  // 200.
  for (int i = 1; i < 200; ++i) {
    ASSERT_EQ(program_->AddAlias((std::string("a") + std::to_string(i)).c_str(), "f1"), kAliasAdded);
  }
  EXPECT_EQ(program_->AddAlias("more", "f2"), kAliasTableFull);
  EXPECT_EQ(program_->AliasCount(), 200);
  // An unknown name comes back as it was given, so the refused alias is visible here as "more"
  // itself and not as "f2".
  EXPECT_STREQ(program_->ResolveAlias("more"), "more");
  EXPECT_STREQ(program_->ResolveAlias("A5"), "f1");
  EXPECT_NE(LogText().find("はAlias名か置き換え先が長すぎるので、登録しませんでした。"),
            std::string::npos);
}

TEST_F(Compiler, AliasLogAppendsABlockEachTime) {
  program_->AddAlias("money", "f12");
  program_->AddAlias("name", "s1");
  // Called twice without a compile between, to show that the log is appended to and not replaced,
  // and that writing it leaves the alias table as it was.
  program_->WriteAliasLog();
  program_->WriteAliasLog();
  const std::string block = "\r\n" + Sjis("*** alias できる文字列リスト ***") + "\r\n\r\n\r\nmoney\r\nname\r\n";
  EXPECT_EQ(Read("alias_name.log"), block + block);
}

// A label that is not found is noticed once the code has been generated. Unlike the faults in
// BrokenCodeFailsTheCompile, it therefore still writes both files and closes the log with its end
// line, although the result is a failure.
TEST_F(Compiler, MissingJumpLabelIsLoggedAndBothFilesWritten) {
  ASSERT_EQ(Compile("Goto nowhere"), kCompileFailed);
  EXPECT_EQ(Read("compile.log"),
            Sjis("\r\n*** スクリプトコンパイル　エラー記録 開始 ***\r\n\r\n\r\n"
                 "飛び先ラベル「nowhere」が発見できませんでした。\r\n"
                 "\r\n\r\n*** スクリプトコンパイル　エラー記録 終了 ***\r\n"));
  EXPECT_TRUE(Exists("nx_sce.dat"));
  EXPECT_TRUE(Exists("modebug.bin"));
}

// Goto takes 5 bytes from 12 and SkipStop one, so the label is at 18 (12). The label itself writes
// no bytes. Goto comes before the definition and Gosub after it, and both must end up with the
// same address.
TEST_F(Compiler, JumpToALaterLabelIsPatched) {
  ASSERT_EQ(Compile("Goto here\nSkipStop\n$ here\nGosub here"), kCompileDone);
  EXPECT_EQ(Code(), Hex("0B 12000000 0E 0C 12000000 01"));
}

TEST_F(Compiler, OldLogIsRemovedByTheNextCompile) {
  // Puts a log in place beforehand, because a compile without messages writes none: if the old
  // file were left, it would pass for the result of this one.
  dir_.Write("compile.log", "old");
  ASSERT_EQ(Compile("SkipStop"), kCompileDone);
  EXPECT_FALSE(Exists("compile.log"));
}

TEST_F(Compiler, NumbersThatAreNotPlainDecimalAreLoggedAndWrittenAsRead) {
  ASSERT_EQ(Compile("\nFontSize 0x10\nFontSize -3\nFontSize \"\""), kCompileDone);
  EXPECT_EQ(Body(), Hex("70 10 70 FD 70 00"));
  EXPECT_NE(LogText().find("「0x10」を検索してください。　--- 数値を指定する所に、"
                           "それ以外の文字が使用されている可能性があります。 ---(Line:2)"),
            std::string::npos);
  EXPECT_EQ(LogText().find("「-3」"), std::string::npos);
}

TEST_F(Compiler, LineMapHasARecordPerOpcodeAndTag) {
  ASSERT_EQ(Compile("CgDraw 5\nSleep f3"), kCompileDone);
  // A record is a code offset just past the byte it belongs to, then a line. CgDraw's opcode is at
  // 12 (13), its operand adds no record, Sleep's opcode is at 14 (15), its flag tag at 15 (16),
  // and the closing 01 at 18 (19).
  EXPECT_EQ(Read("modebug.bin"), Le32(13) + Le32(-1) + Le32(15) + Le32(0) + Le32(16) + Le32(0) +
                                     Le32(19) + Le32(0));
}

TEST_F(Compiler, CommentAfterTheLastLineAddsNothing) {
  ASSERT_EQ(Compile("SkipStop\n// done\n/* and */\n"), kCompileDone);
  EXPECT_EQ(Code(), Hex("0E 01"));
}

// The pictures differ in why they stay out of the unused report: bg01 is used under another case,
// part is registered as a system parts file, sub is a folder, and sc_title is left out without
// being registered. A picture that does not exist is logged but does not fail the compile.
TEST_F(Compiler, PicturesAreCheckedAtLevelTwoAndReportedAtThree) {
  dir_.Write("cg/bg01.bmp", "x");
  dir_.Write("cg/bg02.bmp", "x");
  dir_.Write("cg/sc_title.bmp", "x");
  dir_.Write("cg/part.bmp", "x");
  std::filesystem::create_directory(dir_.File("cg/sub"));
  define_.AddSystemPartsFile("PART");
  ASSERT_EQ(Compile("CF BG01\nCF nothere\nCF nothere"), kCompileDone);
  const std::string log = LogText();
  EXPECT_NE(log.find("画像ファイル「nothere」は存在しません。(Line:2)"), std::string::npos);
  EXPECT_EQ(log.find("(Line:3)"), std::string::npos);  // once per distinct name
  EXPECT_NE(log.find("画像ファイル「bg02」は、スクリプト内で使用されていません。\r\n"),
            std::string::npos);
  for (const char* quiet : {"「bg01」は、", "「sc_title」", "「part」", "「sub」", "「.」"}) {
    EXPECT_EQ(log.find(quiet), std::string::npos) << quiet;
  }
}

TEST_F(Compiler, CompileLevelOneTestsNoPicture) {
  ASSERT_EQ(Compile("CompileLevel 1\nCF nothere"), kCompileDone);
  EXPECT_FALSE(Exists("compile.log"));
}

TEST_F(Compiler, MissingCgFolderShowsTheBoxAndSkipsTheReport) {
  // This remove deletes a folder only when it is empty, so no picture may be put into cg before
  // it.
  std::filesystem::remove(dir_.File("cg"));
  ASSERT_EQ(Compile("CompileLevel 3\nSkipStop"), kCompileDone);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, Sjis("CGフォルダが存在しない"));
}

TEST_F(Compiler, TextTableLimitEndsTheProgram) {
  std::string source;
  // The texts must all differ, since equal ones share one entry and would never fill the table.
  for (int i = 0; i < 50000; ++i) source += "SS t" + std::to_string(i) + "\n";
  ASSERT_EQ(Compile(source), kCompileEndsProgram);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].caption, Sjis("スクリプトメッセージ"));
  EXPECT_FALSE(Exists("nx_sce.dat"));
}

TEST_F(Compiler, TextTableLimitInsideAMessageLineStopsStoring) {
  std::string source;
  for (int i = 0; i < 49998; ++i) source += "SS t" + std::to_string(i) + "\n";
  source += "w0010001先生「あ」\n";  // three new texts: the limit falls inside the line
  ASSERT_EQ(Compile(source), kCompileEndsProgram);
  // A single box means the line gave up at the first text that did not fit. Trying the next one
  // would have shown a second.
  EXPECT_EQ(boxes_.boxes.size(), 1u);
}

TEST_F(Compiler, LookupsFoldOnlySingleByteLetters) {
  // The letter after each \x41 or \x61 must not be a hexadecimal digit, or the compiler would read
  // it into the escape. As trail bytes 41 and 61 look like A and a, but they belong to different
  // characters and must not be folded.
  ASSERT_EQ(program_->AddAlias("\x83\x41x", "f1"), kAliasAdded);  // アx
  EXPECT_STREQ(program_->ResolveAlias("\x83\x41X"), "f1");
  EXPECT_STREQ(program_->ResolveAlias("\x83\x61x"), "\x83\x61x");  // trail bytes differ
  const char* const none[] = {"7"};
  ASSERT_EQ(define_.AddMacro("\x83\x41Go", none), 1);
  EXPECT_NE(define_.FindMacro("\x83\x41gO"), nullptr);
  EXPECT_EQ(define_.FindMacro("\x83\x61go"), nullptr);
  EXPECT_EQ(define_.FindMacro("Go"), nullptr);
}

// A full label table only fails the compile, where a full text table ends the program.
TEST_F(Compiler, LabelTableLimitFailsTheCompile) {
  std::string source;
  for (int i = 0; i < 3000; ++i) source += "$ l" + std::to_string(i) + "\n";
  ASSERT_EQ(Compile(source), kCompileFailed);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_NE(boxes_.boxes[0].text.find(Sjis("登録できるラベル数に限界")), std::string::npos);
  EXPECT_FALSE(Exists("nx_sce.dat"));
}

TEST_F(Compiler, LongestTokensAndTooLongOnes) {
  // 999 bytes compile; 1000 end the program, as a command and as a text operand.
  ASSERT_EQ(Compile(std::string(999, 'a')), kCompileDone);
  for (const std::string& source :
       {std::string(1000, 'a'), "SS \"" + std::string(1000, 'b') + "\"",
        "FontSize " + std::string(1200, '1'), "Goto " + std::string(5000, 'x')}) {
    SCOPED_TRACE(source.substr(0, 12));
    // The 999-byte compile has just written this file. Removing it makes the check below speak for
    // the current source.
    std::filesystem::remove(dir_.File("nx_sce.dat"));
    ASSERT_EQ(Compile(source), kCompileEndsProgram);
    EXPECT_FALSE(Exists("nx_sce.dat"));
    const std::string log = LogText();
    EXPECT_NE(log.find("を囲み忘れている可能性があります。バッファオーバーフローのため強制終了します。 ---"),
              std::string::npos);
    // The log's end line is missing because the program is ended before the log is closed.
    EXPECT_EQ(log.find("終了 ***"), std::string::npos);
  }
}

// Faults that fail the compile: logged, result 0, nothing written.
TEST_F(Compiler, BrokenCodeFailsTheCompile) {
  const char* const params[] = {"f10", "s2"};
  ASSERT_EQ(define_.AddMacro("M", params), 1);
  const char* const far_params[] = {"f800"};
  // A macro may be defined with a parameter beyond the flags. The fault is reported when a call
  // tries to set it.
  ASSERT_EQ(define_.AddMacro("Far", far_params), 1);
  struct Case {
    std::string source;
    // A part of the expected log. Cases that begin with an empty line check that the number in
    // (Line:n) follows the source.
    std::string logged;
  } cases[] = {
      {"FlagSet f800 1", "フラグ番号「800」が指定されています。 --- フラグ番号は「0-799」が有効です。 ---(Line:1)"},
      {"FlagSet f-1 1", "フラグ番号「-1」"},
      {"Sleep g900", "「g900」を検索してください。　--- フラグの指定に誤りがあります。 ---"},
      {"\nFlagCheck f900 == 1 x\n$ x", "フラグ番号「900」が指定されています。 --- フラグ番号は「0-799」が有効です。 ---(Line:2)"},
      {"F2FCheck f1 == g800 x\n$ x", "フラグ番号「800」"},
      {"if f1 =< 3\nendif", "「=<」を検索してください。"},
      {"FlagCheck f1 <> 3 x\n$ x", "「<>」を検索してください。"},
      {"FlagAdd 5 1", "「5」を検索してください。　--- フラグの指定に誤りがあります。 ---"},
      {"F2FSet f1 7", "「7」を検索してください。"},
      {"F2FRand f1 0 9", "「9」を検索してください。"},
      {"TimeGet 12", "「12」を検索してください。"},
      {"SkipGet 20", "「20」を検索してください。"},
      {"if f1 == c3\nendif", "「c3」を検索してください。"},
      {"if c1 == f3\nendif", "「c1」を検索してください。"},
      {"else", "「if」の無い所に「else」があります。(Line:1)"},
      {"endif", "「if」の無い所に「endif」があります。(Line:1)"},
      {"Select\ncase a\nSelect\ncase b\nendselect\nendselect", "「Select」の中に「Select」があります。"},
      {"StringSet f1 abc", "「f1」を検索してください。　--- 文字列フラグ以外が使用されている可能性があります。 ---"},
      {"StringSet s900 abc", "フラグ番号「900」"},
      {"TextOut 0 0 1 1 s900", "フラグ番号「900」"},
      {"M f900 s1\nMacro M", "フラグ番号「900」"},
      {"M s1 s1\nMacro M", "「M」のマクロ呼出で"},
      {"Far 1\nMacro Far", "フラグ番号「800」"},
      {"\nif f1 == 1\nSkipStop", "「endif」が存在しないため、「if」の終了が判別できません。(Line:2)"},
      {"Select\ncase a", "「endselect」が存在しないため、「select」の終了が判別できません。(Line:1)"},
      {"SP a b c d e f g h end", "「h」が意味のある情報かわかりませんが、できるなら検索してみてください。"},
      {"SP a b", "「end」が存在しないため、「SelectPrint」の終了が判別できません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    MakeProgram();
    program_->SetOutputFolder(dir_.Path().c_str());
    // An earlier case must not leave a file that hides or fakes a result. The log needs no such
    // step, because the compile removes the old one itself.
    std::filesystem::remove(dir_.File("nx_sce.dat"));
    EXPECT_EQ(Compile(c.source), kCompileFailed);
    EXPECT_FALSE(Exists("nx_sce.dat"));
    const std::string log = LogText();
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_EQ(log.find("終了 ***"), std::string::npos);
  }
}

// A flag given to a string parameter is only skipped. The opposite mistake, a string flag given to
// f10, fails the compile. The second argument still finds its own parameter, f3, so skipping does
// not shift the rest, and the call leads to 12 + 8 + 5 = 25 (19).
TEST_F(Compiler, FlagGivenToAStringParameterIsLoggedAndSkipped) {
  const char* const params[] = {"s2", "f3"};
  ASSERT_EQ(define_.AddMacro("M", params), 1);
  ASSERT_EQ(Compile("M f1 4\nMacro M"), kCompileDone);
  EXPECT_NE(LogText().find("「M」のマクロ呼出で、指定されたパラメータと違う型で実行しようとしています。"
                           "　--- マクロの設定と呼出を確認してください。 ---(Line:1)"),
            std::string::npos);
  EXPECT_EQ(Body(), Hex("1E 3E0300 04000000 0C 19000000"));
}

TEST_F(Compiler, NineteenNestedIfsCompileAndTwentyFail) {
  auto nested = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "if f1 == 1\n";
    for (int i = 0; i < n; ++i) s += "endif\n";
    return s;
  };
  ASSERT_EQ(Compile(nested(19)), kCompileDone);
  ASSERT_EQ(Compile(nested(20)), kCompileFailed);
  EXPECT_NE(LogText().find("「if」の入れ子が深すぎます。"), std::string::npos);
}

TEST_F(Compiler, ChoicesHoldAtMost255Cases) {
  auto select = [](int n) {
    std::string s = "Select\n";
    for (int i = 0; i < n; ++i) s += "case c" + std::to_string(i) + "\n";
    return s + "endselect";
  };
  ASSERT_EQ(Compile(select(255)), kCompileDone);
  // The count follows C8 as one byte, which is why 255 is the limit. Without the cast a signed
  // char would compare as -1.
  EXPECT_EQ(static_cast<uint8_t>(Code().at(1)), 255);
  ASSERT_EQ(Compile(select(256)), kCompileFailed);
  EXPECT_NE(LogText().find("「case」は255個までです。"), std::string::npos);
}

TEST_F(Compiler, BracketFormsReadTheirNumberWithinTheToken) {
  ASSERT_EQ(Compile("FlagCheck f1 == 0 x\nif flag[12] == 1\nendif\nif global[3] == g[4]\nendif\n"
                    "if c[5 == 2\nendif\nif fl == 1\nendif\n$ x"),
            kCompileDone);
  const std::string body = Body();
  // The offsets step over whole compares with their 4-byte targets: 12 for FlagCheck, then 12, 11
  // and 12, giving 12, 24, 35 and 47. In "c[5" the closing bracket may be missing and the number
  // is still read.
  EXPECT_EQ(body.substr(12, 8), Hex("26 3E0C00 01000000"));
  EXPECT_EQ(body.substr(24, 7), Hex("39 3F0300 3F0400"));
  EXPECT_EQ(body.substr(35, 8), Hex("26 420500 02000000"));
  EXPECT_EQ(body.substr(47, 8), Hex("26 3E0000 01000000"));  // "fl" has no number
}

TEST_F(Compiler, OversizedOutputFailsTheCompile) {
  std::string source;
  // At 8 bytes a record, the line map alone comes to 40000 x 10 x 8 = 3,200,000 bytes.
  for (int i = 0; i < 40000; ++i) source += "CMCA\n";  // ten line-map records each
  ASSERT_EQ(Compile(source), kCompileFailed);
  EXPECT_NE(LogText().find("コンパイル結果が大きすぎます。"), std::string::npos);
  EXPECT_FALSE(Exists("nx_sce.dat"));
}

TEST_F(Compiler, OutputsGoToTheCallersFolder) {
  std::filesystem::create_directory(dir_.File("out"));
  program_->SetOutputFolder((dir_.Path() + "out/").c_str());
  // A missing label is the handy source here, since one compile then writes all three files.
  ASSERT_EQ(Compile("Goto nowhere"), kCompileFailed);
  EXPECT_TRUE(Exists("out/nx_sce.dat"));
  EXPECT_TRUE(Exists("out/modebug.bin"));
  EXPECT_TRUE(Exists("out/compile.log"));
  EXPECT_FALSE(Exists("nx_sce.dat"));
}

}  // namespace
