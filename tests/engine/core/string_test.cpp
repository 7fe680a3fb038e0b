/*
 * Checks a growable byte string that also holds double-byte characters: how its capacity is
 * rounded, edits whose source lies in the string itself, cuts that must not leave half a
 * character, and searches. The capacity includes the terminator and the length does not. The
 * rounding settings are shared between objects, so the expected capacities hold only after the
 * fixture's reset, and the parameterised classes derive from it for that reason. A string made
 * from null text has no buffer, a state distinct from being empty.
 */
#include "engine/core/string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The sizing settings are process-wide; every test starts from 16/16.
class StringTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  // Resetting afterwards as well keeps changed settings from reaching other tests in the same
  // process.
  void TearDown() override { Reset(); }
  static void Reset() {
    // The setters are called on an object but change the shared settings, so a temporary is
    // enough.
    String s;
    s.SetDefaultBlock(16);
    s.SetGrowthStep(16);
  }
};

// Shows a missing buffer as "<null>" to tell it from empty text, and goes by Length rather than by
// the terminator.
std::string Text(const String& s) {
  return s.Data() ? std::string(s.Data(), static_cast<size_t>(s.Length())) : "<null>";
}

TEST_F(StringTest, DefaultIsEmptyWithDefaultBlock) {
  String s;
  EXPECT_EQ(s.Length(), 0);
  EXPECT_EQ(s.Capacity(), 16);
  ASSERT_NE(s.Data(), nullptr);
  EXPECT_STREQ(s.Data(), "");
}

TEST_F(StringTest, AssignAndAppendGrowByBlocks) {
  String s;
  s.Assign("01234567890123456789");
  EXPECT_EQ(s.Length(), 20);
  EXPECT_EQ(s.Capacity(), 32);
  // 20 + 12 gives 32 characters, which need 33 bytes with the terminator, so a capacity of 32 is
  // too small and the next step is 48.
  s.Append("abcdefghijkl");
  EXPECT_EQ(s.Length(), 32);
  EXPECT_EQ(s.Capacity(), 48);
  EXPECT_STREQ(s.Data(), "01234567890123456789abcdefghijkl");
}

TEST_F(StringTest, AssignNullChangesNothing) {
  String s;
  s.Assign("abc");
  // Null is ignored; it does not clear the text.
  s.Assign(nullptr);
  EXPECT_STREQ(s.Data(), "abc");
}

TEST_F(StringTest, AssignStringAndAppendString) {
  String a = String::StringFromText("left");
  String b = String::StringFromText("right");
  String c;
  c.AssignString(a).AppendString(b);
  EXPECT_STREQ(c.Data(), "leftright");
  EXPECT_EQ(c.Length(), 9);
  String none = String::StringFromText(nullptr);
  c.AssignString(none).AppendString(none);
  EXPECT_STREQ(c.Data(), "leftright");
}

// Growing frees the old buffer: the source must be copied first.
TEST_F(StringTest, AppendToItselfAcrossAReallocation) {
  // 15 characters and the terminator fill the 16 bytes exactly, so the append must reallocate
  // while its source still points into the old buffer.
  String s = String::StringFromText("abcdefghijklmno", 15);
  ASSERT_EQ(s.Capacity(), 16);
  s.Append(s.Data());
  EXPECT_EQ(s.Length(), 30);
  EXPECT_STREQ(s.Data(), "abcdefghijklmnoabcdefghijklmno");
  s.AppendString(s);
  EXPECT_EQ(s.Length(), 60);
  EXPECT_EQ(Text(s), "abcdefghijklmnoabcdefghijklmnoabcdefghijklmnoabcdefghijklmno");
}

TEST_F(StringTest, AssignFromInsideItself) {
  String s = String::StringFromText("abcdef");
  // Source and target overlap two bytes apart, so the copy must allow overlap and measure the
  // source before overwriting it.
  s.Assign(s.Data() + 2);
  EXPECT_STREQ(s.Data(), "cdef");
  EXPECT_EQ(s.Length(), 4);
}

TEST_F(StringTest, Constructors) {
  // A positive capacity is taken as given, without rounding; 0 selects the default block.
  String exact = String::StringWithCapacity(5);
  EXPECT_EQ(exact.Capacity(), 5);
  EXPECT_EQ(exact.Length(), 0);
  EXPECT_STREQ(exact.Data(), "");

  String block = String::StringWithCapacity(0);
  EXPECT_EQ(block.Capacity(), 16);

  String reserved = String::StringFromText("abc");
  EXPECT_EQ(reserved.Capacity(), 32);  // reserve of 4
  EXPECT_EQ(reserved.Length(), 3);

  // The minimum counts characters, so one byte is added: 10 gives 11. A minimum below the text
  // length is raised to it, 6 + 1 = 7.
  String minimum = String::StringFromText("abc", 10);
  EXPECT_EQ(minimum.Capacity(), 11);
  String shorter = String::StringFromText("abcdef", 2);
  EXPECT_EQ(shorter.Capacity(), 7);
  EXPECT_STREQ(shorter.Data(), "abcdef");
}

TEST_F(StringTest, NullTextLeavesNoBufferAndEverythingIsHarmless) {
  String s = String::StringFromText(nullptr);
  EXPECT_EQ(s.Data(), nullptr);
  EXPECT_EQ(s.Length(), 0);
  EXPECT_EQ(s.Capacity(), 0);
  EXPECT_EQ(s.CharAt(0), 0);
  EXPECT_EQ(s.FindChar('a', 0), -1);
  EXPECT_EQ(s.Find("a", 0), -1);
  EXPECT_EQ(s.IsSplitDoubleByte(1), 0);
  // The editing calls must neither fail on the missing buffer nor create one.
  s.Truncate(0);
  s.KeepRight(0);
  s.Mid(0, 1);
  s.Fill('x');
  EXPECT_EQ(s.Data(), nullptr);
}

struct CutCase {
  const char* name;
  const char* text;
  // Counts bytes, not characters: those kept from the front for Truncate, from the end for
  // KeepRight.
  int32_t arg;
  const char* expected;
};

class TruncateTest : public StringTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(TruncateTest, CutsWithoutSplittingCharacters) {
  const CutCase& c = GetParam();
  String s = String::StringFromText(c.text);
  s.Truncate(c.arg);
  EXPECT_EQ(Text(s), c.expected);
}

// The literals are split before B because a hex escape would take it as another digit. A cut at 2
// falls between 0x82 and 0xA0, so the whole pair goes and "A" is left; a cut at 3 falls behind the
// pair and keeps it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TruncateTest,
    ::testing::Values(CutCase{"InsideCharacter", "A\x82\xA0" "B", 2, "A"},
                      CutCase{"AfterCharacter", "A\x82\xA0" "B", 3, "A\x82\xA0"},
                      CutCase{"AtZero", "ABC", 0, ""},
                      CutCase{"AtLength", "ABC", 3, "ABC"},
                      CutCase{"Negative", "ABC", -1, "ABC"}),
    [](const auto& info) { return std::string(info.param.name); });

class KeepRightTest : public StringTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(KeepRightTest, KeepsTheTail) {
  const CutCase& c = GetParam();
  String s = String::StringFromText(c.text);
  s.KeepRight(c.arg);
  EXPECT_EQ(Text(s), c.expected);
  EXPECT_EQ(s.Length(), static_cast<int32_t>(std::strlen(c.expected)));
}

// The last byte alone is the trail byte 0xA0. It means nothing without its lead byte, so it is
// dropped and the result is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeepRightTest,
    ::testing::Values(CutCase{"WholeCharacter", "AB\x82\xA0", 2, "\x82\xA0"},
                      CutCase{"TrailByteDropped", "AB\x82\xA0", 1, ""},
                      CutCase{"Ascii", "ABCDEF", 3, "DEF"},
                      CutCase{"Zero", "ABC", 0, ""},
                      CutCase{"AllIsNoChange", "ABC", 3, "ABC"},
                      CutCase{"NegativeIsNoChange", "ABC", -1, "ABC"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StringTest, IsSplitDoubleByteLooksBackTwoBytesOnly) {
  String s = String::StringFromText("\x82\x82\x82");
  EXPECT_EQ(s.IsSplitDoubleByte(1), 1);
  // Two lead-byte values in a row: 0, although a scan from the start
  // would find that pos 3 splits the second character.
  EXPECT_EQ(s.IsSplitDoubleByte(2), 0);
  EXPECT_EQ(s.IsSplitDoubleByte(3), 0);
  EXPECT_EQ(s.IsSplitDoubleByte(0), 0);
  EXPECT_EQ(s.IsSplitDoubleByte(-1), 0);
  // The capacity is the first position outside the buffer; it gives 0 like a negative one.
  EXPECT_EQ(s.IsSplitDoubleByte(s.Capacity()), 0);
  String t = String::StringFromText("A\x82\xA0");
  // Position 2 lies between 0x82 and 0xA0, position 3 behind the pair.
  EXPECT_EQ(t.IsSplitDoubleByte(2), 1);
  EXPECT_EQ(t.IsSplitDoubleByte(3), 0);
}

struct MidCase {
  const char* name;
  int32_t start;
  int32_t count;
  const char* expected;
};

class MidTest : public StringTest, public ::testing::WithParamInterface<MidCase> {};

TEST_P(MidTest, KeepsTheMiddle) {
  const MidCase& c = GetParam();
  String s = String::StringFromText("ABCDEF");
  s.Mid(c.start, c.count);
  EXPECT_EQ(Text(s), c.expected);
}

// A negative start moves to 0 and is taken off the count: -2 with 4 leaves 2, "AB". With -10 and 5
// the count falls to -5, and a count of zero or less changes nothing. A start at or past the
// length empties the string. In HugeCount, 3 + INT32_MAX would overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, MidTest,
    ::testing::Values(MidCase{"NegativeStart", -2, 4, "AB"}, MidCase{"Inside", 1, 3, "BCD"},
                      MidCase{"ToTheEnd", 4, 100, "EF"}, MidCase{"Whole", 0, 100, "ABCDEF"},
                      MidCase{"StartAtLength", 6, 2, ""}, MidCase{"StartPastLength", 10, 2, ""},
                      MidCase{"ZeroCount", 2, 0, "ABCDEF"},
                      MidCase{"NegativeStartEatsCount", -10, 5, "ABCDEF"},
                      MidCase{"HugeCount", 3, INT32_MAX, "DEF"},
                      MidCase{"HugeNegativeStart", INT32_MIN, INT32_MAX, "ABCDEF"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StringTest, FindAndFindChar) {
  String ab = String::StringFromText("AB");
  // An empty needle counts as not found, not as a match at 0.
  EXPECT_EQ(ab.Find("", 0), -1);
  EXPECT_EQ(ab.Find("B", 5), -1);
  EXPECT_EQ(ab.Find("B", 0), 1);
  EXPECT_EQ(ab.Find("B", -1), -1);
  EXPECT_EQ(ab.Find("ABC", 0), -1);

  String hay = String::StringFromText("xxabxxab");
  EXPECT_EQ(hay.Find("ab", 0), 2);
  EXPECT_EQ(hay.Find("ab", 3), 6);
  String needle = String::StringFromText("xa");
  EXPECT_EQ(hay.FindString(needle, 0), 1);

  // 0x83 0x5C is one character whose trail byte is a backslash.
  String sjis = String::StringFromText("\x83\x5C" "a\\");
  // FindChar compares single bytes, so it reports the trail byte at 1. The real backslash is at 3,
  // and a caller who needs that one must rule out trail bytes.
  EXPECT_EQ(sjis.FindChar('\\', 0), 1);
  EXPECT_EQ(sjis.FindChar('\\', 2), 3);
  EXPECT_EQ(sjis.FindChar('z', 0), -1);
  EXPECT_EQ(sjis.FindChar('a', -1), -1);
  EXPECT_EQ(sjis.FindChar('a', sjis.Capacity()), -1);
}

TEST_F(StringTest, CompareNoCaseFoldsAsciiOnly) {
  String s = String::StringFromText("Hello");
  EXPECT_EQ(s.CompareNoCase("hELLO"), 0);
  EXPECT_LT(s.CompareNoCase("help"), 0);
  String other = String::StringFromText("HELLO");
  EXPECT_EQ(s.CompareNoCaseString(other), 0);
  String kana = String::StringFromText("\x83\x41");
  // The trail bytes 0x41 and 0x61 equal 'A' and 'a'. Folding them would make two different
  // characters compare equal, so folding must skip trail bytes.
  EXPECT_NE(kana.CompareNoCase("\x83\x61"), 0);
}

TEST_F(StringTest, CharAt) {
  String s = String::StringFromText("AB");
  EXPECT_EQ(s.CharAt(0), 'A');
  EXPECT_EQ(s.CharAt(1), 'B');
  EXPECT_EQ(s.CharAt(2), 0);
  EXPECT_EQ(s.CharAt(-1), 0);
}

TEST_F(StringTest, FillKeepsLength) {
  String s;
  s.Assign("ab");
  s.Fill('x');
  EXPECT_EQ(s.Length(), 2);
  // Fill writes 15 of the 16 bytes and keeps the last for the terminator. The length stays 2, so
  // Data() then reads longer than Length().
  EXPECT_EQ(std::string(s.Data()), std::string(15, 'x'));
}

// After Fill the bytes past the length are not text: a smaller buffer must
// not receive them.
TEST_F(StringTest, ReallocateAfterFillStaysInsideTheBuffer) {
  String s;
  s.Fill('x');
  // The length is 0 while 15 filled bytes precede the terminator; a copy measured by the
  // terminator would overrun the 8 bytes.
  s.Reallocate(8);
  EXPECT_EQ(s.Capacity(), 8);
  EXPECT_STREQ(s.Data(), "");
}

TEST_F(StringTest, ReallocateNeverDropsText) {
  String s = String::StringFromText("abcdef");
  // A request below the text is raised to 6 + 1 = 7.
  s.Reallocate(3);
  EXPECT_EQ(s.Capacity(), 7);
  EXPECT_STREQ(s.Data(), "abcdef");
  s.Reallocate(100);
  EXPECT_EQ(s.Capacity(), 100);
  EXPECT_STREQ(s.Data(), "abcdef");
}

TEST_F(StringTest, ReserveRoundsToBlockAndStep) {
  // A nonzero request gets at least one step on top of the block, so 1 gives 32. An exact multiple
  // moves up a step, 32 to 48, which leaves room for the terminator.
  const std::pair<int32_t, int32_t> cases[] = {{0, 16},  {1, 32},  {31, 32},
                                               {32, 48}, {47, 48}, {48, 64}};
  for (auto [n, expected] : cases) {
    // Starting from a capacity of 1 forces each request to grow, even 0.
    String s = String::StringWithCapacity(1);
    s.Reserve(n);
    EXPECT_EQ(s.Capacity(), expected) << "n = " << n;
  }
}

TEST_F(StringTest, NonPositiveSettingsAreIgnored) {
  String s;
  s.SetGrowthStep(0);
  s.SetDefaultBlock(-3);
  // 48 shows that the rejected values left 16 and 16 in force; with a step of 8 the same request
  // gives 40.
  s.Reserve(32);
  EXPECT_EQ(s.Capacity(), 48);
  s.SetGrowthStep(8);
  s.Reserve(32);
  EXPECT_EQ(s.Capacity(), 40);
}

TEST_F(StringTest, MoveLeavesTheSourceEmpty) {
  String a = String::StringFromText("abc");
  String b = std::move(a);
  EXPECT_STREQ(b.Data(), "abc");
  // The source is left without a buffer, like a string from null text, and not with a fresh
  // default block.
  EXPECT_EQ(a.Data(), nullptr);
}

}  // namespace
