// The data build's text converter: UTF-8 with LF in, Shift_JIS with CRLF out;
// text it can't convert leaves the old output alone.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

struct Result {
  int rc;
  std::string messages;
};

Result Convert(const TempDir& dir, const std::string& in, const std::string& out) {
  const std::string command = std::string("'") + SJIS_TEXT_PATH + "' '" + dir.File(in) + "' '" +
                              dir.File(out) + "' 2> '" + dir.File("messages") + "'";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.Read("messages")};
}

TEST(SjisText, ConvertsToShiftJisWithCrlf) {
  struct Case {
    const char* utf8;
    const char* sjis;
  } cases[] = {
      {"葵「あ」\nCF bg_room\n", "\x88\xa8\x81\x75\x82\xa0\x81\x76\r\nCF bg_room\r\n"},
      {"a\r\nb", "a\r\nb"},                          // CRLF stays, a last line without an end too
      {"\xEF\xBB\xBF" "x\n", "x\r\n"},               // the byte-order mark goes
      {"\\\n", "\\\r\n"},                            // a backslash stays one
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    TempDir dir;
    dir.Write("in.txt", c.utf8);
    const Result r = Convert(dir, "in.txt", "out.txt");
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.messages, "");
    EXPECT_EQ(dir.Read("out.txt"), c.sjis);
  }
}

TEST(SjisText, TextItCantHoldNamesTheLineAndKeepsTheOldOutput) {
  TempDir dir;
  dir.Write("in.txt", "一行目\n二行目\xF0\x9F\x98\x80\n");  // an emoji on line 2
  dir.Write("out.txt", "old");
  const Result r = Convert(dir, "in.txt", "out.txt");
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.messages.find("in.txt:2:"), std::string::npos) << r.messages;
  EXPECT_EQ(dir.Read("out.txt"), "old");
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.txt.tmp")));
}

TEST(SjisText, AMissingInputIsAnError) {
  TempDir dir;
  const Result r = Convert(dir, "none.txt", "out.txt");
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.messages.find("cannot read"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.txt")));
}

}  // namespace
