/*
 * Checks a memory buffer of fixed size that can also be filled from a file or saved to one.
 * Allocate or a load must come first, and reads, writes and seeks are then limited to the buffer
 * instead of growing it. The class also keeps the disk operations of FileStream, so an object has
 * two separate positions: Tell for the memory and Position for the open file.
 */
#include "engine/core/memory_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST(MemoryFileTest, WithoutBuffer) {
  MemoryFile m;
  uint8_t b[4] = {};
  EXPECT_EQ(m.Data(), nullptr);
  EXPECT_EQ(m.Size(), 0u);
  EXPECT_EQ(m.Seek(0), kErrNoBuffer);
  EXPECT_EQ(m.SeekEnd(), kErrNoBuffer);
  EXPECT_EQ(m.SeekRelative(1), kErrNoBuffer);
  EXPECT_EQ(m.Fill(0), kErrNoBuffer);
  EXPECT_EQ(m.Write(b, 4), kErrNoBuffer);
  EXPECT_EQ(m.Read(b, 4), kErrNoBuffer);
  EXPECT_EQ(m.SaveToFile("x", 0), kErrNoBuffer);
  EXPECT_EQ(m.Free(), kOk);
}

TEST(MemoryFileTest, ArgumentChecks) {
  MemoryFile m;
  m.Allocate(8);
  uint8_t b[4] = {};
  EXPECT_EQ(m.Write(nullptr, 4), kErrNull);
  EXPECT_EQ(m.Read(nullptr, 4), kErrNull);
  EXPECT_EQ(m.Write(b, 0), kErrArgument);
  EXPECT_EQ(m.Read(b, 0), kErrArgument);
}

TEST(MemoryFileTest, SeekClampsAtTheSize) {
  MemoryFile m;
  m.Allocate(100);
  // Valid targets are 0 to 99. A seek to 100 is reported as clamped, although 100 is also where
  // the position stands after a full write.
  EXPECT_EQ(m.Seek(100), kErrClamped);
  EXPECT_EQ(m.Tell(), 100u);
  EXPECT_EQ(m.Seek(99), kOk);
  EXPECT_EQ(m.Tell(), 99u);
  EXPECT_EQ(m.Seek(0xFFFFFFFFu), kErrClamped);
  EXPECT_EQ(m.Tell(), 100u);
  // The end here is the last byte, 99, not one past it as in FileStream::SeekEnd.
  EXPECT_EQ(m.SeekEnd(), kOk);
  EXPECT_EQ(m.Tell(), 99u);
}

TEST(MemoryFileTest, SeekRelative) {
  struct Case {
    uint32_t from;
    int32_t delta;
    EngineStatus status;
    uint32_t to;
  };
  // From 10, a delta of 89 reaches 99, the last valid byte, and 90 is reported as clamped at 100.
  // Going back, -10 reaches 0 exactly and -11 is clamped. The INT32 limits would overflow a plain
  // 32-bit signed sum.
  const Case cases[] = {
      {10, 0, kOk, 10},           {10, 5, kOk, 15},           {10, 89, kOk, 99},
      {10, 90, kErrClamped, 100}, {10, INT32_MAX, kErrClamped, 100},
      {10, -10, kOk, 0},          {10, -11, kErrClamped, 0},  {10, INT32_MIN, kErrClamped, 0},
  };
  MemoryFile m;
  m.Allocate(100);
  for (const Case& c : cases) {
    m.Seek(c.from);
    EXPECT_EQ(m.SeekRelative(c.delta), c.status) << c.from << " " << c.delta;
    EXPECT_EQ(m.Tell(), c.to) << c.from << " " << c.delta;
  }
}

TEST(MemoryFileTest, WritePastTheEndIsClamped) {
  MemoryFile m;
  m.Allocate(100);
  m.Fill(0);
  m.Seek(95);
  const uint8_t src[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  uint32_t count = 0;
  // Only five bytes fit from 95 to 99. The status is still kOk, so the count is the one sign that
  // the write was cut.
  EXPECT_EQ(m.Write(src, 10, &count), kOk);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(m.Tell(), 100u);
  EXPECT_EQ(m.Data()[99], 5);
  EXPECT_EQ(m.Size(), 100u);
  // At the end nothing moves, and a huge n does not wrap the clamp.
  EXPECT_EQ(m.Write(src, 0xFFFFFFFFu, &count), kOk);
  EXPECT_EQ(count, 0u);
}

TEST(MemoryFileTest, ReadPastTheEndIsClamped) {
  MemoryFile m;
  m.Allocate(100);
  for (uint32_t i = 0; i < 100; ++i) m.Data()[i] = static_cast<uint8_t>(i);
  m.Seek(95);
  uint8_t out[10] = {};
  uint32_t count = 0;
  EXPECT_EQ(m.Read(out, 10, &count), kOk);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(out[0], 95);
  EXPECT_EQ(out[4], 99);
  // Bytes beyond the returned count stay as they were.
  EXPECT_EQ(out[5], 0);
  EXPECT_EQ(m.Tell(), 100u);
  m.Seek(98);
  // In 32 bits 98 + 0xFFFFFFF0 wraps to 82, which would seem to fit. The limit has to come from
  // the 2 bytes that remain, or the 10-byte target would be overrun.
  EXPECT_EQ(m.Read(out, 0xFFFFFFF0u, &count), kOk);
  EXPECT_EQ(count, 2u);
}

TEST(MemoryFileTest, AllocateWithTheCurrentSizeKeepsEverything) {
  MemoryFile m;
  m.Allocate(16);
  m.Fill(0xAB);
  m.Seek(7);
  // Asking for the current size changes nothing, neither contents nor position; a different size
  // resets the position to 0.
  m.Allocate(16);
  EXPECT_EQ(m.Tell(), 7u);
  EXPECT_EQ(m.Data()[15], 0xAB);
  m.Allocate(32);
  EXPECT_EQ(m.Size(), 32u);
  EXPECT_EQ(m.Tell(), 0u);
  // Size zero releases the buffer.
  m.Allocate(0);
  EXPECT_EQ(m.Data(), nullptr);
  EXPECT_EQ(m.Size(), 0u);
}

TEST(MemoryFileTest, SaveToFileWithZeroWritesWhatWasWritten) {
  TempDir dir;
  MemoryFile m;
  m.Allocate(100);
  std::string text(37, 'q');
  ASSERT_EQ(m.Write(text.data(), 37), kOk);
  // A count of 0 means everything up to the position: 37 bytes, not the 100 allocated. Saving
  // leaves the position alone.
  ASSERT_EQ(m.SaveToFile(dir.File("out.bin").c_str(), 0), kOk);
  EXPECT_EQ(dir.Read("out.bin"), text);
  EXPECT_FALSE(m.IsOpen());
  EXPECT_EQ(m.Tell(), 37u);
}

TEST(MemoryFileTest, SaveToFileReplacesTheFile) {
  TempDir dir;
  dir.Write("out.bin", "a much longer old content");
  MemoryFile m;
  m.Allocate(3);
  std::memcpy(m.Data(), "new", 3);
  // The data was put in through Data(), which does not move the position, so the count must be
  // given explicitly.
  ASSERT_EQ(m.SaveToFile(dir.File("out.bin").c_str(), 3), kOk);
  EXPECT_EQ(dir.Read("out.bin"), "new");
}

TEST(MemoryFileTest, SaveToFileNeverReadsPastTheBuffer) {
  TempDir dir;
  MemoryFile m;
  m.Allocate(4);
  EXPECT_EQ(m.SaveToFile(dir.File("out.bin").c_str(), 5), kErrArgument);
  // The count is checked before the file is created, so a refused save leaves nothing on disk.
  EXPECT_FALSE(Exists(dir.File("out.bin")));
}

TEST(MemoryFileTest, SaveToFileOfNothingWritten) {
  TempDir dir;
  MemoryFile m;
  m.Allocate(4);
  // Count 0 with the position at 0 leaves nothing to save, which is an error and not an empty
  // file.
  EXPECT_EQ(m.SaveToFile(dir.File("out.bin").c_str(), 0), kErrArgument);
}

TEST(MemoryFileTest, SaveToUnwritablePath) {
  TempDir dir;
  MemoryFile m;
  m.Allocate(4);
  EXPECT_EQ(m.SaveToFile(dir.File("no/such/folder.bin").c_str(), 4), kErrOpen);
}

TEST(MemoryFileTest, LoadWholeFile) {
  TempDir dir;
  dir.Write("in.bin", std::string("ab\0cd", 5));
  MemoryFile m;
  // A count of 0 loads the whole file and sizes the buffer to it.
  ASSERT_EQ(m.LoadFromFile(dir.File("in.bin").c_str(), 0), kOk);
  ASSERT_EQ(m.Size(), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.Data()), 5), std::string("ab\0cd", 5));
  EXPECT_EQ(m.Tell(), 0u);
  EXPECT_FALSE(m.IsOpen());
}

TEST(MemoryFileTest, LoadPrefix) {
  TempDir dir;
  dir.Write("in.bin", "0123456789");
  MemoryFile m;
  ASSERT_EQ(m.LoadFromFile(dir.File("in.bin").c_str(), 4), kOk);
  ASSERT_EQ(m.Size(), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.Data()), 4), "0123");
}

TEST(MemoryFileTest, LoadOfSameSizeKeepsThePosition) {
  TempDir dir;
  dir.Write("in.bin", "0123456789");
  MemoryFile m;
  ASSERT_EQ(m.LoadFromFile(dir.File("in.bin").c_str(), 0), kOk);
  m.Seek(6);
  ASSERT_EQ(m.LoadFromFile(dir.File("in.bin").c_str(), 0), kOk);
  // The second load needs the same size, so the buffer is reused and the position survives. A
  // caller who wants to read from the start must seek there.
  EXPECT_EQ(m.Tell(), 6u);
}

TEST(MemoryFileTest, LoadOfEmptyFile) {
  TempDir dir;
  dir.Write("empty.bin", "");
  MemoryFile m;
  m.Allocate(8);
  // The size taken from the file is 0, so the old 8-byte buffer is gone even though the load
  // fails.
  EXPECT_EQ(m.LoadFromFile(dir.File("empty.bin").c_str(), 0), kErrNull);
  EXPECT_EQ(m.Data(), nullptr);
  EXPECT_EQ(m.Size(), 0u);
  EXPECT_FALSE(m.IsOpen());
}

// All n bytes must arrive; a half-filled buffer is not a load.
TEST(MemoryFileTest, LoadOfTruncatedFileFails) {
  TempDir dir;
  dir.Write("in.bin", "0123456789");
  MemoryFile m;
  // Twenty bytes are asked of a ten-byte file; after the short read the buffer is released, so no
  // partial data stays reachable.
  EXPECT_EQ(m.LoadFromFile(dir.File("in.bin").c_str(), 20), kErrIo);
  EXPECT_EQ(m.Data(), nullptr);
  EXPECT_EQ(m.Size(), 0u);
  EXPECT_FALSE(m.IsOpen());
}

TEST(MemoryFileTest, LoadOfMissingFile) {
  TempDir dir;
  MemoryFile m;
  EXPECT_EQ(m.LoadFromFile(dir.File("none.bin").c_str(), 0), kErrOpen);
  EXPECT_EQ(m.Data(), nullptr);
}

TEST(MemoryFileTest, FillAndFree) {
  MemoryFile m;
  m.Allocate(3);
  ASSERT_EQ(m.Fill(0x5A), kOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.Data()), 3), "ZZZ");
  // Moves the position off 0 so that the reset by Free can be seen.
  m.Seek(2);
  EXPECT_EQ(m.Free(), kOk);
  EXPECT_EQ(m.Data(), nullptr);
  EXPECT_EQ(m.Size(), 0u);
  EXPECT_EQ(m.Tell(), 0u);
}

TEST(MemoryFileTest, DiskOperationsStayAvailable) {
  TempDir dir;
  MemoryFile m;
  m.Allocate(4);
  ASSERT_EQ(m.CreateWrite(dir.File("raw.bin").c_str()), kOk);
  // MemoryFile has its own Write into memory, so the base class must be named to reach the disk.
  // Only Position moves; Tell stays at 0.
  ASSERT_EQ(m.FileStream::Write("disk", 4), kOk);
  EXPECT_EQ(m.Position(), 4u);
  EXPECT_EQ(m.Tell(), 0u);
  m.Close();
  EXPECT_EQ(dir.Read("raw.bin"), "disk");
}

}  // namespace
