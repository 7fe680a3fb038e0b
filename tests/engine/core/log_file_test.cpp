/*
 * Checks a text log that appends lines ending in CR LF to the file named by SetPath. The path has
 * to be set before anything can be written. The file is closed again after a write, so its
 * contents can be read from disk at once while the log object still exists.
 */
#include "engine/core/log_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST(LogFileTest, LineEndsFollowTheCount) {
  struct Case {
    int32_t n;
    const char* expected;
  };
  // The count is the number of line ends, with a minimum of one: 0 and -5 both give one, while 3
  // gives two blank lines after the text.
  const Case cases[] = {{0, "abc\r\n"}, {1, "abc\r\n"}, {3, "abc\r\n\r\n\r\n"}, {-5, "abc\r\n"}};
  for (const Case& c : cases) {
    // A new directory for each case, because a shared file would collect the lines of earlier
    // cases.
    TempDir dir;
    LogFile log;
    ASSERT_EQ(log.SetPath(dir.File("compile.log").c_str()), kOk);
    EXPECT_EQ(log.WriteLine("abc", c.n), kOk) << c.n;
    EXPECT_EQ(dir.Read("compile.log"), c.expected) << c.n;
    EXPECT_FALSE(log.IsOpen());
  }
}

TEST(LogFileTest, LinesAppendToAnExistingFile) {
  TempDir dir;
  dir.Write("compile.log", "old\r\n");
  LogFile log;
  ASSERT_EQ(log.SetPath(dir.File("compile.log").c_str()), kOk);
  ASSERT_EQ(log.WriteLine("one", 0), kOk);
  // Text outside ASCII must reach the file byte for byte.
  ASSERT_EQ(log.WriteLine("\x83\x65\x83\x58\x83\x67", 0), kOk);
  EXPECT_EQ(dir.Read("compile.log"), "old\r\none\r\n\x83\x65\x83\x58\x83\x67\r\n");
}

TEST(LogFileTest, EmptyTextWritesNothing) {
  TempDir dir;
  dir.Write("compile.log", "keep\r\n");
  LogFile log;
  ASSERT_EQ(log.SetPath(dir.File("compile.log").c_str()), kOk);
  // Empty text is refused as a whole, so the two requested line ends are not written either; blank
  // lines go through WriteNewlines.
  EXPECT_EQ(log.WriteLine("", 2), kErrArgument);
  EXPECT_EQ(dir.Read("compile.log"), "keep\r\n");
  EXPECT_FALSE(log.IsOpen());
}

TEST(LogFileTest, WithoutPathNothingIsWritten) {
  LogFile log;
  EXPECT_EQ(log.WriteLine("abc", 0), kErrOpen);
  EXPECT_EQ(log.WriteNewlines(1), kErrOpen);
}

TEST(LogFileTest, UnopenablePath) {
  TempDir dir;
  LogFile log;
  // SetPath accepts a path that cannot be opened. The error shows at the first write, which does
  // not create folders.
  ASSERT_EQ(log.SetPath(dir.File("no/folder/x.log").c_str()), kOk);
  EXPECT_EQ(log.WriteLine("abc", 0), kErrOpen);
  EXPECT_FALSE(Exists(dir.File("no")));
}

TEST(LogFileTest, Newlines) {
  TempDir dir;
  LogFile log;
  ASSERT_EQ(log.SetPath(dir.File("a.log").c_str()), kOk);
  // Zero still writes one line end, so 1 + 2 of them come before "x".
  ASSERT_EQ(log.WriteNewlines(0), kOk);
  ASSERT_EQ(log.WriteNewlines(2), kOk);
  ASSERT_EQ(log.WriteLine("x", 0), kOk);
  EXPECT_EQ(dir.Read("a.log"), "\r\n\r\n\r\nx\r\n");
}

TEST(LogFileTest, EnabledFlagDoesNotStopTheWriters) {
  TempDir dir;
  LogFile log;
  EXPECT_FALSE(log.IsEnabled());
  log.Enable();
  EXPECT_TRUE(log.IsEnabled());
  log.Disable();
  EXPECT_FALSE(log.IsEnabled());
  ASSERT_EQ(log.SetPath(dir.File("a.log").c_str()), kOk);
  // The log is disabled here and still writes; callers must test IsEnabled themselves.
  EXPECT_EQ(log.WriteLine("still", 0), kOk);
  EXPECT_EQ(dir.Read("a.log"), "still\r\n");
}

TEST(LogFileTest, SetPathAgainMovesTheLog) {
  TempDir dir;
  LogFile log;
  ASSERT_EQ(log.SetPath(dir.File("a.log").c_str()), kOk);
  ASSERT_EQ(log.SetPath(dir.File("b.log").c_str()), kOk);
  ASSERT_EQ(log.WriteLine("b", 0), kOk);
  EXPECT_FALSE(Exists(dir.File("a.log")));
  EXPECT_EQ(dir.Read("b.log"), "b\r\n");
}

}  // namespace
