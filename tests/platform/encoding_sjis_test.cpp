#include <gtest/gtest.h>

#include <string>

#include "platform/encoding.h"
#include "platform/sjis.h"
#include "platform/texts.h"

TEST(Encoding, Cp932KeepsBackslashAndConvertsKana) {
  // 0x5C is a backslash in code page 932, not a yen sign.
  EXPECT_EQ(plat::ToUtf8("a\\b"), "a\\b");
  // "表" is 0x95 0x5C: a trail byte that looks like a backslash.
  EXPECT_EQ(plat::ToUtf8("\x95\x5C"), "表");
  EXPECT_EQ(plat::ToCp932("表"), "\x95\x5C");
  EXPECT_EQ(plat::ToCp932("ＭＳ ゴシック"), "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e");
  // "～" (U+FF5E) belongs to code page 932's own mapping.
  EXPECT_EQ(plat::ToUtf8(plat::ToCp932("青嵐譚～セイランタン")), "青嵐譚～セイランタン");
}

TEST(Encoding, BrokenInputIsReported) {
  std::string out;
  EXPECT_FALSE(plat::Cp932ToUtf8("ab\x82", out));  // lead byte without trail
  EXPECT_EQ(out.substr(0, 2), "ab");
  EXPECT_FALSE(plat::Utf8ToCp932("\xC3", out));
  EXPECT_EQ(plat::ToUtf8("a\x82"), "a?");
}

TEST(SystemTexts, OutOfMemoryTextIsShiftJis) {
  EXPECT_EQ(plat::ToUtf8(plat::SystemText(plat::TextId::kOutOfMemory)), "メモリ確保に失敗しました");
}

TEST(Sjis, LeadByteRule) {
  struct Case {
    unsigned byte;
    bool lead;
  } cases[] = {{0x00, false}, {0x41, false}, {0x80, false}, {0x81, true}, {0x9F, true},
               {0xA0, false}, {0xDF, false}, {0xE0, true},  {0xFF, true}};
  for (const auto& c : cases) EXPECT_EQ(plat::IsLeadByte(uint8_t(c.byte)), c.lead) << c.byte;
}

TEST(Sjis, SteppingNeverPassesTheTerminator) {
  const char text[] = "a\x82\xA0" "b\x82";
  const char* p = text;
  p = plat::NextChar(p);
  EXPECT_EQ(p, text + 1);
  p = plat::NextChar(p);
  EXPECT_EQ(p, text + 3);
  p = plat::NextChar(p);
  EXPECT_EQ(p, text + 4);
  p = plat::NextChar(p);  // lone lead byte before the NUL
  EXPECT_EQ(p, text + 5);
  EXPECT_EQ(*p, 0);
  EXPECT_EQ(plat::NextChar(p), p);
}

TEST(Sjis, CompareNoCaseTable) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"abc", "ABC", 0},
      {"a.WAV", "A.wav", 0},
      {"abc", "abd", -1},
      {"abcd", "abc", 1},
      {"", "", 0},
      {"\x83\x41", "\x83\x61", -1},   // trail bytes compare exactly
      {"\x83\x41x", "\x83\x41X", 0},  // letters after a two-byte character still fold
      {"\x82\x60", "\x82\x81", -1},   // full-width letters are not folded
      {"[", "a", -1},                 // no folding of non-letters
  };
  for (const auto& c : cases) {
    int r = plat::CompareNoCase(c.a, c.b);
    int sign = (r > 0) - (r < 0);
    EXPECT_EQ(sign, c.sign) << c.a << " vs " << c.b;
  }
}
