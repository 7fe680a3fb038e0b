/*
 * Runs short texts through Tokenizer and ScriptTokenizer and compares the tokens, status codes and
 * line counts that come back. In nearly every test Load puts the bytes into the tokenizer and
 * rewinds it, then AllTokens drains it or single reads check one status at a time. The text, the
 * read position and the line count live in the tokenizer, so each read continues where the
 * previous one stopped. The later tests cover the number readers, which return a plain value and
 * leave their status to NumberStatus, and end with pseudo-random bytes.
 */
#include "engine/core/tokenizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

// The text as the whole buffer, without a terminator, so that ASan sees any
// read past its end.
void Load(Tokenizer& t, const std::string& text) {
  t.Allocate(static_cast<uint32_t>(text.size()));
  // Skipped for an empty text, because memcpy needs valid pointers even when the count is zero.
  if (!text.empty()) std::memcpy(t.Data(), text.data(), text.size());
  // Position and line count are both set back, so one tokenizer can be loaded again within a test.
  t.Seek(0);
  t.SetLine(0);
}

// Stops at the first status other than kOk. A token too long for the buffer would therefore end
// the list just as the end of the text does.
std::vector<std::string> AllTokens(Tokenizer& t) {
  std::vector<std::string> out;
  char buf[256];
  while (t.ReadToken(buf, sizeof buf) == kOk) out.emplace_back(buf);
  return out;
}

using Tokens = std::vector<std::string>;

TEST(TokenizerTest, DefaultDelimitersAndLines) {
  Tokenizer t;
  Load(t, "a, b\r\n\r\nc");
  EXPECT_EQ(AllTokens(t), (Tokens{"a", "b", "c"}));
  EXPECT_EQ(t.GetLine(), 2);
}

TEST(TokenizerTest, BaseKnowsNoCommentsOrQuotes) {
  Tokenizer t;
  // To the base class slashes and quotes are ordinary token bytes, so the space between the quotes
  // still splits.
  Load(t, "a//b \"c d\"");
  EXPECT_EQ(AllTokens(t), (Tokens{"a//b", "\"c", "d\""}));
}

TEST(TokenizerTest, Checks) {
  Tokenizer t;
  char buf[8] = "keep";
  // Nothing has been loaded yet, which has its own status, distinct from reaching the end of a
  // text.
  EXPECT_EQ(t.ReadToken(buf, sizeof buf), kErrNothing);
  Load(t, "abc");
  // The refused calls must neither write to buf nor consume text: "abc" is still there for the
  // good read below.
  EXPECT_EQ(t.ReadToken(nullptr, 8), kErrNull);
  EXPECT_EQ(t.ReadToken(buf, 0), kErrArgument);
  EXPECT_EQ(t.SetDelimiters(nullptr), kErrNull);
  EXPECT_STREQ(buf, "keep");
  EXPECT_EQ(t.ReadToken(buf, sizeof buf), kOk);
  EXPECT_STREQ(buf, "abc");
}

TEST(TokenizerTest, PastTheLastTokenLeavesTheBufferAlone) {
  Tokenizer t;
  Load(t, "a \r\n ");
  char buf[8];
  ASSERT_EQ(t.ReadToken(buf, sizeof buf), kOk);
  std::strcpy(buf, "keep");
  // Only delimiters remain. They are skipped, and the \n among them is counted, before the end is
  // reported; asking again gives the same answer.
  EXPECT_EQ(t.ReadToken(buf, sizeof buf), kErrClamped);
  EXPECT_STREQ(buf, "keep");
  EXPECT_EQ(t.ReadToken(buf, sizeof buf), kErrClamped);
  EXPECT_EQ(t.GetLine(), 1);
}

TEST(TokenizerTest, NulEndsTheText) {
  Tokenizer t;
  // The explicit length keeps the bytes behind the NUL; a plain literal would stop at "a" and test
  // nothing.
  Load(t, std::string("a\0b", 3));
  EXPECT_EQ(AllTokens(t), (Tokens{"a"}));
}

TEST(TokenizerTest, OwnDelimiters) {
  Tokenizer t;
  ASSERT_EQ(t.SetDelimiters(";"), kOk);
  // The new set replaces the default one, so space and \n become token bytes. Two delimiters in a
  // row give no empty token, and the \n inside "c\nd" still counts as a line.
  Load(t, "a b;;c\nd;");
  EXPECT_EQ(AllTokens(t), (Tokens{"a b", "c\nd"}));
  EXPECT_EQ(t.GetLine(), 1);
  ASSERT_EQ(t.SetDefaultDelimiters(), kOk);
  Load(t, "x;y z");
  EXPECT_EQ(AllTokens(t), (Tokens{"x;y", "z"}));
}

TEST(TokenizerTest, OpenLoadsAFile) {
  TempDir dir;
  dir.Write("fonttype.txt", "one two\nthree");
  Tokenizer t;
  t.SetLine(7);
  ASSERT_EQ(t.Open(dir.File("fonttype.txt").c_str()), kOk);
  EXPECT_EQ(t.GetLine(), 0);
  EXPECT_EQ(AllTokens(t), (Tokens{"one", "two", "three"}));
  EXPECT_EQ(t.Open(dir.File("none.txt").c_str()), kErrOpen);
}

TEST(TokenizerTest, LongTokenIsCutToTheBufferAndReported) {
  Tokenizer t;
  Load(t, "abcdefgh ij");
  // Exactly four bytes on the heap, so that ASan sees a write past them. "abcdefgh" is cut to
  // three bytes and a terminator, and its remainder is dropped: the next read gives "ij", not
  // "defgh".
  auto buf = std::make_unique<char[]>(4);
  EXPECT_EQ(t.ReadToken(buf.get(), 4), kErrOutputSmall);
  EXPECT_STREQ(buf.get(), "abc");
  EXPECT_EQ(t.ReadToken(buf.get(), 4), kOk);
  EXPECT_STREQ(buf.get(), "ij");
  auto one = std::make_unique<char[]>(1);
  Load(t, "x");
  // One byte has room for the terminator alone, so the result is an empty string and the cut is
  // still reported.
  EXPECT_EQ(t.ReadToken(one.get(), 1), kErrOutputSmall);
  EXPECT_STREQ(one.get(), "");
}

TEST(ScriptTokenizerTest, CommentsAndLines) {
  ScriptTokenizer t;
  // One \n ends the line comment and the other lies inside the block comment; both count.
  Load(t, "a // note\r\nb /* one\nline */ c");
  EXPECT_EQ(AllTokens(t), (Tokens{"a", "b", "c"}));
  EXPECT_EQ(t.GetLine(), 2);
}

// A comment straight after token bytes disappears and joins the two parts.
TEST(ScriptTokenizerTest, CommentInsideATokenJoinsIt) {
  ScriptTokenizer t;
  // The line comment takes its \n with it, so no delimiter is left between "ab" and "cd".
  Load(t, "ab//x\ncd ef/*z*/gh");
  EXPECT_EQ(AllTokens(t), (Tokens{"abcd", "efgh"}));
  EXPECT_EQ(t.GetLine(), 1);
}

TEST(ScriptTokenizerTest, QuotedStrings) {
  struct Case {
    const char* name;
    std::string text;
    Tokens tokens;
  };
  // A quote ends a token in progress, and a closing quote ends its own, so neither needs a
  // delimiter beside it. An empty pair is a real, empty token. A backslash has no special meaning:
  // in NoEscapes the quote after it closes the string.
  const Case cases[] = {
      {"SpaceAndComma", "\"a b,c\" d", {"a b,c", "d"}},
      {"QuoteAfterBytes", "ab\"cd\"", {"ab", "cd"}},
      {"Empty", "\"\" x", {"", "x"}},
      {"CutOffByTheEnd", "x \"abc", {"x", "abc"}},
      {"NoEscapes", "\"a\\\"b", {"a\\", "b"}},
      {"CommentInsideIsText", "\"a//b\" c", {"a//b", "c"}},
      {"ClosingQuoteEndsToken", "\"ab\"cd", {"ab", "cd"}},
  };
  for (const Case& c : cases) {
    ScriptTokenizer t;
    Load(t, c.text);
    EXPECT_EQ(AllTokens(t), c.tokens) << c.name;
  }
}

TEST(ScriptTokenizerTest, LineEndsInsideQuotesAreCopiedAndCounted) {
  ScriptTokenizer t;
  Load(t, "\"a\r\nb\" c");
  EXPECT_EQ(AllTokens(t), (Tokens{"a\r\nb", "c"}));
  EXPECT_EQ(t.GetLine(), 1);
}

TEST(ScriptTokenizerTest, LimitedReadOfAQuotedString) {
  ScriptTokenizer t;
  Load(t, "\"abcdefg\" x");
  char buf[16];
  // A limit reached inside quotes is not an error. The first call returns four bytes with kOk, and
  // the next one returns the rest up to the closing quote.
  ASSERT_EQ(t.ReadTokenLimited(buf, sizeof buf, 4), kOk);
  EXPECT_STREQ(buf, "abcd");
  ASSERT_EQ(t.ReadTokenLimited(buf, sizeof buf, 4), kOk);
  EXPECT_STREQ(buf, "efg");
}

TEST(ScriptTokenizerTest, LimitedReadOfExactlyMaxBytes) {
  ScriptTokenizer t;
  Load(t, "\"abcd\" x");
  char buf[16];
  // The closing quote must be consumed together with the fourth byte. Left behind, it would be
  // taken for an opening quote by the next read, which would then not give "x".
  ASSERT_EQ(t.ReadTokenLimited(buf, sizeof buf, 4), kOk);
  EXPECT_STREQ(buf, "abcd");
  ASSERT_EQ(t.ReadTokenLimited(buf, sizeof buf, 4), kOk);
  EXPECT_STREQ(buf, "x");
}

TEST(ScriptTokenizerTest, LimitDoesNotApplyToUnquotedTokens) {
  ScriptTokenizer t;
  Load(t, "abcdefgh");
  char buf[16];
  ASSERT_EQ(t.ReadTokenLimited(buf, sizeof buf, 2), kOk);
  EXPECT_STREQ(buf, "abcdefgh");
}

// The buffer bounds the write even when the limit is larger.
TEST(ScriptTokenizerTest, QuotedStringLongerThanTheBuffer) {
  ScriptTokenizer t;
  Load(t, "\"abcdefgh\" next");
  auto buf = std::make_unique<char[]>(5);
  // Five bytes hold "abcd" and the terminator. The rest of the string, closing quote included, is
  // skipped, so the next read starts at "next".
  EXPECT_EQ(t.ReadTokenLimited(buf.get(), 5, 1000), kErrOutputSmall);
  EXPECT_STREQ(buf.get(), "abcd");
  EXPECT_EQ(t.ReadTokenLimited(buf.get(), 5, 1000), kOk);
  EXPECT_STREQ(buf.get(), "next");
  Load(t, "\"abcdefgh\"");
  EXPECT_EQ(t.ReadToken(buf.get(), 5), kErrOutputSmall);
  EXPECT_STREQ(buf.get(), "abcd");
}

TEST(ScriptTokenizerTest, LineDelimiterReadsWholeLines) {
  ScriptTokenizer t;
  ASSERT_EQ(t.SetDelimiters("\n"), kOk);
  // With \n as the sole delimiter the \r stays in the token. Quotes and comments keep their
  // meaning: "q" is split off, and the comment swallows its \n and joins "ab" to "cd". That \n is
  // counted too, which makes four.
  Load(t, "say hello, world\r\n\"q\"uoted\r\nab//x\ncd\r\n");
  EXPECT_EQ(AllTokens(t), (Tokens{"say hello, world\r", "q", "uoted\r", "abcd\r"}));
  EXPECT_EQ(t.GetLine(), 4);
}

// Both bytes of a comment opener must lie inside the buffer; the buffer has
// no terminator here, so ASan catches any look past its end.
TEST(ScriptTokenizerTest, SlashAtTheVeryEnd) {
  struct Case {
    std::string text;
    Tokens tokens;
  };
  // A slash without a second opener byte is a token byte. A comment still open at the end of the
  // text simply ends it, even when its last byte is a star.
  const Case cases[] = {
      {"a /", {"a", "/"}},     {"a/", {"a/"}},        {"a /*", {"a"}},
      {"a //", {"a"}},         {"a /* x *", {"a"}},   {"/", {"/"}},
      {"a / b", {"a", "/", "b"}},
  };
  for (const Case& c : cases) {
    ScriptTokenizer t;
    Load(t, c.text);
    EXPECT_EQ(AllTokens(t), c.tokens) << c.text;
  }
}

TEST(ScriptTokenizerTest, OnlyCommentsLeftIsTheEnd) {
  ScriptTokenizer t;
  Load(t, "a /* b */ // c\n");
  char buf[8];
  ASSERT_EQ(t.ReadToken(buf, sizeof buf), kOk);
  std::strcpy(buf, "keep");
  EXPECT_EQ(t.ReadToken(buf, sizeof buf), kErrClamped);
  EXPECT_STREQ(buf, "keep");
  EXPECT_EQ(t.GetLine(), 1);
}

// The value is 64 bits wide so that one struct can hold expected results for signed and unsigned
// readers; each test narrows it to its own type.
struct IntCase {
  const char* token;
  int64_t value;
};

// GoogleTest finds this by argument-dependent lookup and prints the token instead of the raw bytes
// of the struct.
void PrintTo(const IntCase& c, std::ostream* os) { *os << '[' << c.token << "] -> " << c.value; }

class ReadIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(ReadIntTest, Forms) {
  ScriptTokenizer t;
  Load(t, GetParam().token);
  char buf[64];
  EXPECT_EQ(t.ReadInt(buf, sizeof buf), static_cast<int32_t>(GetParam().value));
  // The status tells whether a token was read, not whether it held digits: "x" gives 0 with kOk.
  EXPECT_EQ(t.NumberStatus(), kOk);
}

// In binary forms * and o stand for 1 and - for 0, so "0B1*0-" is 1100, or 12, and "o-o" is 101,
// or 5. Without the prefix a plain digit ends such a number: "o1" is 1, not 3. A decimal number
// likewise stops at the first foreign byte, as in "12a".
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadIntTest,
    ::testing::Values(IntCase{"0xff", 255}, IntCase{"0XFF", 255}, IntCase{"0b101", 5},
                      IntCase{"0B1*0-", 12}, IntCase{"o-o", 5}, IntCase{"-42", -42},
                      IntCase{"12a", 12}, IntCase{"x", 0}, IntCase{"XoO", 3},
                      IntCase{"o1", 1}, IntCase{"*-*-", 0}, IntCase{"\"\"", 0},
                      // Overflow wraps at 32 bits.
                      IntCase{"4294967297", 1}, IntCase{"-2147483648", INT32_MIN},
                      IntCase{"2147483648", INT32_MIN}, IntCase{"0x1FFFFFFFF", -1},
                      IntCase{"0b111111111111111111111111111111111", -1}));

class ReadUIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(ReadUIntTest, Forms) {
  ScriptTokenizer t;
  Load(t, GetParam().token);
  char buf[64];
  EXPECT_EQ(t.ReadUInt(buf, sizeof buf), static_cast<uint32_t>(GetParam().value));
  EXPECT_EQ(t.NumberStatus(), kOk);
}

// Here a leading * or - starts a binary number: "*-*-" is 1010, or 10, where ReadInt gives 0. A
// minus is thus no sign, and "-42" yields 0. 4294967296 is 2^32 and wraps to 0.
INSTANTIATE_TEST_SUITE_P(Cases, ReadUIntTest,
                         ::testing::Values(IntCase{"*-*-", 10}, IntCase{"\"\"", 0},
                                           IntCase{"-*", 1}, IntCase{"42", 42},
                                           IntCase{"-42", 0}, IntCase{"0x10", 16},
                                           IntCase{"0b11", 3}, IntCase{"4294967295", 0xFFFFFFFF},
                                           IntCase{"4294967296", 0}));

// The prefix is optional and the first non-hex byte ends the number. Of nine digits the last eight
// remain, since the earlier one is shifted out of 32 bits.
TEST(ScriptTokenizerTest, ReadHex) {
  const IntCase cases[] = {{"ff", 255}, {"0x1A", 26}, {"0XbG", 11}, {"g", 0},
                           {"123456789", 0x23456789}};
  for (const IntCase& c : cases) {
    ScriptTokenizer t;
    Load(t, c.token);
    char buf[32];
    EXPECT_EQ(t.ReadHex(buf, sizeof buf), static_cast<uint32_t>(c.value)) << c.token;
  }
}

// Unlike ReadHex, this keeps the first eight digits and ignores the ninth. It knows no prefix
// either: "0x12" stops at the x with 0.
TEST(ScriptTokenizerTest, ReadHex8TakesEightDigits) {
  const IntCase cases[] = {{"123456789", 0x12345678}, {"ffffffff", 0xFFFFFFFF},
                           {"0x12", 0}, {"aB", 0xAB}};
  for (const IntCase& c : cases) {
    ScriptTokenizer t;
    Load(t, c.token);
    char buf[32];
    EXPECT_EQ(t.ReadHex8(buf, sizeof buf), static_cast<uint32_t>(c.value)) << c.token;
  }
}

TEST(ScriptTokenizerTest, ReadFloat) {
  struct Case {
    const char* token;
    double value;
  };
  const Case cases[] = {{"1.5", 1.5}, {"-.25", -0.25}, {"12", 12.0}, {"1.2.3", 1.2},
                        {"3.x", 3.0}, {"abc", 0.0},    {"-", 0.0}};
  for (const Case& c : cases) {
    ScriptTokenizer t;
    Load(t, c.token);
    char buf[32];
    // Repeated multiplication by 0.1 may miss the literal in the last bit.
    EXPECT_NEAR(t.ReadFloat(buf, sizeof buf), c.value, 1e-12) << c.token;
  }
}

TEST(ScriptTokenizerTest, NumberReadersAtTheEnd) {
  ScriptTokenizer t;
  Load(t, "7 ");
  char buf[8];
  EXPECT_EQ(t.ReadInt(buf, sizeof buf), 7);
  EXPECT_EQ(t.ReadInt(buf, sizeof buf), 0);
  // The value 0 alone cannot tell a real zero from the end of the text; the status does.
  EXPECT_EQ(t.NumberStatus(), kErrClamped);
  EXPECT_EQ(t.ReadUInt(buf, sizeof buf), 0u);
  EXPECT_EQ(t.ReadHex(buf, sizeof buf), 0u);
  EXPECT_EQ(t.ReadHex8(buf, sizeof buf), 0u);
  EXPECT_EQ(t.ReadFloat(buf, sizeof buf), 0.0);
  EXPECT_EQ(t.NumberStatus(), kErrClamped);
}

TEST(ScriptTokenizerTest, NumberTooLongForTheBuffer) {
  ScriptTokenizer t;
  Load(t, "123456 9");
  char buf[4];
  // A cut number is not converted, so the result is 0 and not 123. The token is consumed all the
  // same, and the next successful read replaces the status.
  EXPECT_EQ(t.ReadInt(buf, sizeof buf), 0);
  EXPECT_EQ(t.NumberStatus(), kErrOutputSmall);
  EXPECT_EQ(t.ReadInt(buf, sizeof buf), 9);
  EXPECT_EQ(t.NumberStatus(), kOk);
}

// Bytes of every value, under the sanitizers: no hang, no read or write
// outside the text or the caller's buffer.
TEST(ScriptTokenizerTest, ArbitraryBytesAreSafe) {
  // A fixed seed makes each run produce the same texts, so a failure can be repeated.
  uint32_t state = 12345;
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int n = 1 + round % 40;
    for (int i = 0; i < n; ++i) {
      state = state * 214013u + 2531011u;
      const char pick[] = {'/', '*', '"', ' ', '\n', 'a', '\0', '\x82'};
      // Odd rounds draw from bytes that matter to the tokenizer, which makes comments and quotes
      // frequent; even rounds use any byte value. The upper bits are taken because the low bits of
      // such a generator repeat quickly.
      text.push_back(round % 2 ? pick[(state >> 16) % 8] : static_cast<char>(state >> 16));
    }
    ScriptTokenizer t;
    Load(t, text);
    auto buf = std::make_unique<char[]>(3);
    int reads = 0;
    // Cut tokens do not end the loop, only the end of the text does. With at most 40 bytes of
    // text, 100 reads mean that the position has stopped moving.
    while (t.ReadTokenLimited(buf.get(), 3, 2) != kErrClamped) {
      ASSERT_LT(++reads, 100) << "no progress";
    }
  }
}

}  // namespace
