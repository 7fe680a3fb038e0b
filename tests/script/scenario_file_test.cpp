// The compiled file read back: tables, empty texts, damaged contents, and
// the listing of its instructions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "script/code_listing.h"
#include "tests/script/compile_fixture.h"

namespace {

// Two routes lead to the loaded tables. Compile followed by LoadWritten reads back what the
// compiler produced, while LoadContent takes bytes built by hand, which lets a test feed in
// contents the compiler would not write.
class ScenarioFile : public CompileTest {
 protected:
  // Puts raw content bytes into the code stream and loads the tables.
  void LoadContent(const std::string& content) {
    BinaryStream& code = program_->CodeStream();
    // The stream is emptied first, and nothing is allocated for an empty content, so the loader
    // then meets a stream without data.
    code.Free();
    if (!content.empty()) {
      code.Allocate(static_cast<uint32_t>(content.size()));
      std::memcpy(code.Data(), content.data(), content.size());
    }
    // Loading has to report success even for damaged contents. Damage shows in the label and text
    // counts, not in the result.
    ASSERT_EQ(program_->LoadTables(), 1);
  }
};

TEST_F(ScenarioFile, LabelAndTextTablesReadBack) {
  ASSERT_EQ(Compile("$ start\nSS あ\nCF p_menu"), kCompileDone);
  const std::string c = Content();
  // The first four bytes of the content hold the label table's offset, so this compares from there
  // to the end: the name, its zero, its code offset 12, and a zero that closes the labels. The
  // texts follow, each with its own zero, and one more zero closes them.
  EXPECT_EQ(c.substr(static_cast<size_t>(At(c, 0))),
            "start" + std::string(1, '\0') + Hex("0C000000 00 82A0 00") + "p_menu" +
                std::string(2, '\0'));
  LoadWritten();
  ASSERT_EQ(program_->LabelCount(), 1);
  EXPECT_EQ(program_->LabelName(0), "start");
  // Three 4-byte numbers come before the code, so a label ahead of the first instruction has
  // offset 12.
  EXPECT_EQ(program_->LabelOffset(0), 12);
  ASSERT_EQ(program_->TextCount(), 2);
  EXPECT_EQ(program_->TextAt(0), Sjis("あ"));
  EXPECT_EQ(program_->TextAt(1), "p_menu");
}

TEST_F(ScenarioFile, EmptyTextsKeepTheTextsAfterThem) {
  ASSERT_EQ(Compile("SS \"\"\nSS later"), kCompileDone);
  // The operand of SS is a text number. Dropping the empty text would make "later" number 0 and
  // leave the second SS pointing past the table.
  EXPECT_EQ(Body(), Hex("14 00000000 14 01000000"));
  LoadWritten();
  ASSERT_EQ(program_->TextCount(), 2);
  EXPECT_EQ(program_->TextAt(0), "");
  EXPECT_EQ(program_->TextAt(1), "later");
}

TEST_F(ScenarioFile, DamagedContentsStayInBounds) {
  // The label table is at 13, just after the single code byte at 12, and the text table is at 14.
  const std::string header = Hex("0D000000 0E000000 00000000 01");
  struct Case {
    std::string content;
    int labels, texts;
  } cases[] = {
      {"", 0, 0},
      {Hex("0D00"), 0, 0},
      {header + Hex("00 00"), 0, 0},
      // Offsets past the end, negative, or into the middle of nothing.
      {Hex("FFFFFF7F FFFFFF7F 00000000 01 00 00"), 0, 0},
      {Hex("F0FFFFFF F0FFFFFF 00000000 01 00 00"), 0, 0},
      // A label name without its offset, a text without its terminator.
      {Hex("0D000000 12000000 00000000 01") + "abc" + Hex("00 0C00"), 0, 0},
      {Hex("0D000000 0E000000 00000000 01 00") + "tail", 0, 0},
      {Hex("0D000000 0E000000 00000000 01 00") + "a" + Hex("00") + "b", 0, 1},
  };
  // In the "abc" case the name's zero is at 16, so its offset would need bytes 17 to 20, but the
  // content ends at 18 and the label is dropped. In the last case "a" is ended by a zero and
  // counts, while "b" runs into the end and does not.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.size());
    LoadContent(c.content);
    EXPECT_EQ(program_->LabelCount(), c.labels);
    EXPECT_EQ(program_->TextCount(), c.texts);
  }
  // Labels stop at the table's 3000 entries.
  std::string many = Hex("00000000 00000000 00000000 01");
  for (int i = 0; i < 3100; ++i) {
    many += 'L';
    many += std::to_string(i);
    many += '\0';
    many += Hex("0C000000");
  }
  many += std::string(1, '\0');
  // The text table's offset is known once the labels and their closing zero are in place, so it is
  // taken here, before the text table's own zero is added. Both offsets are then written over the
  // zeros at the front.
  const std::string texts_at = Le32(static_cast<int32_t>(many.size()));
  many.replace(0, 4, Le32(13));
  many.replace(4, 4, texts_at);
  many += std::string(1, '\0');
  LoadContent(many);
  EXPECT_EQ(program_->LabelCount(), 3000);
}

TEST_F(ScenarioFile, ListingShowsInstructionsWithTextsAndLabels) {
  // The source names one label, but the select block brings two _SYSLABEL entries of its own,
  // hence 3 labels. The texts are "hi" and "a". Offsets in the listing are hexadecimal, so the
  // check's target 00000C is byte 12, where "top" stands.
  ASSERT_EQ(Compile("$ top\nFlagCheck f5 >= 10 top\nTextOut 0 0 1 1 hi\nSelect\ncase a\nendselect"),
            kCompileDone);
  const std::string content = Content();
  const std::string listing =
      ListScenario(reinterpret_cast<const uint8_t*>(content.data()), static_cast<uint32_t>(content.size()));
  EXPECT_EQ(listing,
            "top:\n"
            "00000C  FlagCheck>= f5 10 ->00000C\n"
            "000018  TextOut 0 0 1 1 \"hi\"\n"
            "_SYSLABEL_00000:\n"
            "00002E  Select [\"a\"]\n"
            "000034  Case 1\n"
            "_SYSLABEL_00001:\n"
            "000036  End\n"
            "3 labels, 2 texts\n");
}

TEST_F(ScenarioFile, ListingOfACutContentSaysWhereItStopped) {
  // Both table offsets say 18 but the content has 16 bytes. The instruction at 12 is therefore
  // left with three bytes after its opcode, too few for its operands.
  const std::string cut = Hex("12000000 12000000 00000000 2A 3E0500");
  const std::string listing =
      ListScenario(reinterpret_cast<const uint8_t*>(cut.data()), static_cast<uint32_t>(cut.size()));
  EXPECT_NE(listing.find("00000C  (operands run past the code)"), std::string::npos);
  EXPECT_EQ(ListScenario(nullptr, 0), "not a compiled scenario: shorter than its header\n");
}

}  // namespace
