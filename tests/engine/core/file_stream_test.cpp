/*
 * Checks file access against real files in a temporary directory: status codes for wrong use, what
 * the open modes do to contents, and how the position and end flag move. FileStream must be opened
 * before it can transfer data. SharedReadFile can be used through a FileStream reference but
 * refuses to create or write files, and NamedFile keeps a path and opens and closes the file
 * around a single read or write at an offset. Results on disk are checked through stat or TempDir,
 * independently of the classes under test.
 */
#include "engine/core/file_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

// Asks the system directly; a stat that fails for any reason counts as a missing file.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST(FileStreamTest, OpenReadOfMissingFileFails) {
  TempDir dir;
  FileStream f;
  EXPECT_EQ(f.OpenRead(dir.File("missing.bin").c_str()), kErrOpen);
  EXPECT_FALSE(f.IsOpen());
  // Without an open file the size is still nonzero, so it cannot tell a caller whether the open
  // worked; IsOpen or the status has to be checked.
  EXPECT_EQ(f.GetSize(), 12u);
  EXPECT_FALSE(Exists(dir.File("missing.bin")));
}

TEST(FileStreamTest, OperationsOnAClosedStream) {
  FileStream f;
  char b[4] = {};
  EXPECT_EQ(f.Read(b, 4), kErrNotOpen);
  EXPECT_EQ(f.Write(b, 4), kErrNotOpen);
  EXPECT_EQ(f.Seek(0), kErrNotOpen);
  EXPECT_EQ(f.SeekEnd(), kErrNotOpen);
  // Closing a stream that was not opened succeeds, so cleanup code can call it unconditionally.
  EXPECT_EQ(f.Close(), kOk);
  // A null path is reported as a failed open, not as kErrNull.
  EXPECT_EQ(f.OpenRead(nullptr), kErrOpen);
}

TEST(FileStreamTest, ArgumentChecks) {
  TempDir dir;
  dir.Write("a.bin", "abc");
  FileStream f;
  // Opened for both directions, so a refusal below can come from the arguments alone and not from
  // the mode.
  ASSERT_EQ(f.OpenReadWrite(dir.File("a.bin").c_str()), kOk);
  char b[4];
  EXPECT_EQ(f.Read(nullptr, 4), kErrNull);
  EXPECT_EQ(f.Read(b, 0), kErrArgument);
  EXPECT_EQ(f.Write(nullptr, 4), kErrNull);
  EXPECT_EQ(f.Write(b, 0), kErrArgument);
}

// What each open mode does to an existing file and to a missing one.
struct ModeCase {
  const char* name;
  // A member pointer lets one test body run with each open function.
  EngineStatus (FileStream::*open)(const char*);
  // When false, opening a missing path must give kErrOpen and leave no file behind.
  bool creates_missing;
  // When false, a successful open cuts an existing file to zero bytes.
  bool keeps_contents;
  bool can_read;
  bool can_write;
};

class OpenModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(OpenModeTest, ExistingFile) {
  const ModeCase& c = GetParam();
  TempDir dir;
  dir.Write("f.bin", "hello");
  FileStream f;
  ASSERT_EQ((f.*c.open)(dir.File("f.bin").c_str()), kOk);
  EXPECT_EQ(f.Position(), 0u);
  EXPECT_EQ(f.GetSize(), c.keeps_contents ? 5u : 0u);
  char b[5];
  if (c.can_read && c.keeps_contents) {
    EXPECT_EQ(f.Read(b, 5), kOk);
    EXPECT_EQ(std::string(b, 5), "hello");
  }
  if (!c.can_read) {
    // The stream is open but in the wrong direction, which gives kErrIo and not kErrNotOpen.
    EXPECT_EQ(f.Read(b, 1), kErrIo);
  }
  // For OpenReadWrite this write directly follows a read with no seek between them, so the stream
  // must cope with the change of direction.
  EXPECT_EQ(f.Write("XY", 2), c.can_write ? kOk : kErrIo);
}

TEST_P(OpenModeTest, MissingFile) {
  const ModeCase& c = GetParam();
  TempDir dir;
  FileStream f;
  EXPECT_EQ((f.*c.open)(dir.File("new.bin").c_str()), c.creates_missing ? kOk : kErrOpen);
  EXPECT_EQ(Exists(dir.File("new.bin")), c.creates_missing);
}

// The flags are, in order, creates_missing, keeps_contents, can_read and can_write. The name
// becomes part of the test name, so it must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Modes, OpenModeTest,
    ::testing::Values(
        ModeCase{"CreateReadWrite", &FileStream::CreateReadWrite, true, false, true, true},
        ModeCase{"OpenReadWrite", &FileStream::OpenReadWrite, true, true, true, true},
        ModeCase{"OpenRead", &FileStream::OpenRead, false, true, true, false},
        ModeCase{"CreateWrite", &FileStream::CreateWrite, true, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileStreamTest, ReadAtTheEndSetsTheEndFlagAndSeekClearsIt) {
  TempDir dir;
  dir.Write("f.bin", "abcd");
  FileStream f;
  ASSERT_EQ(f.OpenRead(dir.File("f.bin").c_str()), kOk);
  char b[4];
  ASSERT_EQ(f.Read(b, 4), kOk);
  EXPECT_EQ(f.Position(), 4u);
  // Reading exactly up to the end does not set the flag; it takes a further read that finds
  // nothing.
  EXPECT_EQ(f.IsEof(), 0);
  // With no bytes left the read still returns kOk, so a caller must look at IsEof to know that the
  // buffer was not filled.
  EXPECT_EQ(f.Read(b, 4), kOk);
  EXPECT_EQ(f.IsEof(), 1);
  EXPECT_EQ(f.Position(), 4u);
  EXPECT_EQ(f.Seek(1), kOk);
  EXPECT_EQ(f.IsEof(), 0);
  EXPECT_EQ(f.Position(), 1u);
  ASSERT_EQ(f.Read(b, 2), kOk);
  EXPECT_EQ(std::string(b, 2), "bc");
}

// Fewer bytes than asked is a failure, not a success with a half-filled buffer.
TEST(FileStreamTest, ShortReadIsAFailure) {
  TempDir dir;
  dir.Write("f.bin", "abcde");
  FileStream f;
  ASSERT_EQ(f.OpenRead(dir.File("f.bin").c_str()), kOk);
  char b[10];
  // Five of ten bytes arrive. They are consumed, so the position is 5, but the end flag stays 0,
  // unlike a read that gets nothing.
  EXPECT_EQ(f.Read(b, 10), kErrIo);
  EXPECT_EQ(f.Position(), 5u);
  EXPECT_EQ(f.IsEof(), 0);
}

TEST(FileStreamTest, SeekEndAndSize) {
  TempDir dir;
  dir.Write("f.bin", "0123456789");
  FileStream f;
  ASSERT_EQ(f.OpenReadWrite(dir.File("f.bin").c_str()), kOk);
  EXPECT_EQ(f.GetSize(), 10u);
  // The end is one past the last byte, 10 here, so the following write appends.
  EXPECT_EQ(f.SeekEnd(), kOk);
  EXPECT_EQ(f.Position(), 10u);
  ASSERT_EQ(f.Write("ab", 2), kOk);
  EXPECT_EQ(f.Position(), 12u);
  EXPECT_EQ(f.Close(), kOk);
  EXPECT_EQ(f.Position(), 0u);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(dir.Read("f.bin"), "0123456789ab");
}

TEST(FileStreamTest, OpeningAgainClosesTheOldFile) {
  TempDir dir;
  dir.Write("a.bin", "aaaa");
  dir.Write("b.bin", "bb");
  FileStream f;
  ASSERT_EQ(f.OpenRead(dir.File("a.bin").c_str()), kOk);
  char b[2];
  ASSERT_EQ(f.Read(b, 2), kOk);
  ASSERT_EQ(f.OpenRead(dir.File("b.bin").c_str()), kOk);
  EXPECT_EQ(f.Position(), 0u);
  EXPECT_EQ(f.GetSize(), 2u);
  // A failed open also gives up the file that was open before; the stream does not fall back to
  // b.bin.
  EXPECT_EQ(f.OpenRead(dir.File("none.bin").c_str()), kErrOpen);
  EXPECT_FALSE(f.IsOpen());
}

// Stored paths use '\' and the letter case of the Windows data.
TEST(FileStreamTest, StoredPathsReachHostFiles) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("cg").c_str(), 0755), 0);
  dir.Write("cg/p_menu.xim", "pic");
  FileStream f;
  // The open has to map both the backslash and the upper case to cg/p_menu.xim. Path() is joined
  // without a separator, so it must already end in one.
  std::string stored = dir.Path() + "CG\\P_MENU.XIM";
  ASSERT_EQ(f.OpenRead(stored.c_str()), kOk);
  EXPECT_EQ(f.GetSize(), 3u);
}

TEST(SharedReadFileTest, MissingFileIsNotCreated) {
  TempDir dir;
  SharedReadFile f;
  EXPECT_EQ(f.Open(dir.File("voice.pck").c_str()), kErrOpen);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_FALSE(Exists(dir.File("voice.pck")));
  // The same through the read-write open's place.
  FileStream& base = f;
  // On a plain FileStream this call would create the file. Through a base reference it must still
  // reach the version that does not.
  EXPECT_EQ(base.OpenReadWrite(dir.File("voice.pck").c_str()), kErrOpen);
  EXPECT_FALSE(Exists(dir.File("voice.pck")));
}

TEST(SharedReadFileTest, ReadsWhileAnotherHandleWrites) {
  TempDir dir;
  dir.Write("music.ogg", "abcdef");
  SharedReadFile reader;
  FileStream& base = reader;
  ASSERT_EQ(base.OpenReadWrite(dir.File("music.ogg").c_str()), kOk);
  FileStream writer;
  ASSERT_EQ(writer.OpenReadWrite(dir.File("music.ogg").c_str()), kOk);
  // The writer is not closed before the reader looks, so these bytes must not wait in a private
  // buffer until Close.
  ASSERT_EQ(writer.Write("XY", 2), kOk);
  char b[6];
  ASSERT_EQ(reader.Read(b, 6), kOk);
  EXPECT_EQ(std::string(b, 6), "XYcdef");
  // Writing is refused even though the file was opened through OpenReadWrite.
  EXPECT_EQ(reader.Write("z", 1), kErrIo);
}

TEST(NamedFileTest, WithoutPath) {
  NamedFile f;
  char b[2] = {};
  EXPECT_EQ(f.ReadAt(b, 0, 2), kErrOpen);
  EXPECT_EQ(f.WriteAt(b, 0, 2), kErrOpen);
  EXPECT_EQ(f.GetPath(), nullptr);
}

TEST(NamedFileTest, NullBuffer) {
  TempDir dir;
  NamedFile f;
  ASSERT_EQ(f.SetPath(dir.File("n.bin").c_str()), kOk);
  // The file n.bin does not exist, yet the result is kErrNull: the buffer is checked before the
  // file is opened.
  EXPECT_EQ(f.ReadAt(nullptr, 0, 2), kErrNull);
  EXPECT_EQ(f.WriteAt(nullptr, 0, 2), kErrNull);
}

TEST(NamedFileTest, ReadAtOffset) {
  TempDir dir;
  dir.Write("n.bin", "0123456789");
  NamedFile f;
  ASSERT_EQ(f.SetPath(dir.File("n.bin").c_str()), kOk);
  EXPECT_STREQ(f.GetPath(), dir.File("n.bin").c_str());
  char b[3];
  // The arguments are buffer, offset, count: bytes 4 to 6 are read, and the file is closed again
  // afterwards.
  ASSERT_EQ(f.ReadAt(b, 4, 3), kOk);
  EXPECT_EQ(std::string(b, 3), "456");
  EXPECT_FALSE(f.IsOpen());
}

TEST(NamedFileTest, ReadPastTheEndIsAFailure) {
  TempDir dir;
  dir.Write("n.bin", "0123456789");
  NamedFile f;
  ASSERT_EQ(f.SetPath(dir.File("n.bin").c_str()), kOk);
  char b[4];
  // FileStream::Read returns kOk when it finds no bytes at all; ReadAt must report that case as a
  // failure too.
  EXPECT_EQ(f.ReadAt(b, 8, 4), kErrIo);   // two of four bytes
  EXPECT_EQ(f.ReadAt(b, 20, 4), kErrIo);  // none at all
  EXPECT_FALSE(f.IsOpen());
}

TEST(NamedFileTest, ReadAtMissingFile) {
  TempDir dir;
  NamedFile f;
  ASSERT_EQ(f.SetPath(dir.File("none.bin").c_str()), kOk);
  char b[1];
  EXPECT_EQ(f.ReadAt(b, 0, 1), kErrOpen);
}

// Writing one piece keeps the rest of the file.
TEST(NamedFileTest, WriteAtKeepsTheRestOfTheFile) {
  TempDir dir;
  dir.Write("n.bin", "hello world");
  NamedFile f;
  ASSERT_EQ(f.SetPath(dir.File("n.bin").c_str()), kOk);
  // Replaces bytes 6 and 7, turning "wo" into "XY", so the open must not truncate the file.
  ASSERT_EQ(f.WriteAt("XY", 6, 2), kOk);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(dir.Read("n.bin"), "hello XYrld");
  // The file is 11 bytes long, so offset 11 extends it.
  ASSERT_EQ(f.WriteAt("!!", 11, 2), kOk);
  EXPECT_EQ(dir.Read("n.bin"), "hello XYrld!!");
}

TEST(NamedFileTest, WriteAtCreatesAMissingFile) {
  TempDir dir;
  NamedFile f;
  ASSERT_EQ(f.SetPath(dir.File("new.bin").c_str()), kOk);
  // Unlike ReadAt, which gives kErrOpen, writing creates the missing file.
  ASSERT_EQ(f.WriteAt("abc", 0, 3), kOk);
  EXPECT_EQ(dir.Read("new.bin"), "abc");
}

TEST(NamedFileTest, SetPathReplacesThePath) {
  TempDir dir;
  dir.Write("a.bin", "A");
  dir.Write("b.bin", "B");
  NamedFile f;
  ASSERT_EQ(f.SetPath(dir.File("a.bin").c_str()), kOk);
  ASSERT_EQ(f.SetPath(dir.File("b.bin").c_str()), kOk);
  char c;
  ASSERT_EQ(f.ReadAt(&c, 0, 1), kOk);
  EXPECT_EQ(c, 'B');
}

}  // namespace
