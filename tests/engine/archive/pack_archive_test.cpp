/*
 * Builds pack files in a temporary folder, then checks them byte by byte, reads them back and
 * damages them. A pack is a little-endian count, one 12-byte record (key, offset, size) per entry,
 * the NUL-terminated names, then the data. A build goes from BeginBuild through the add calls to
 * writing, either in one WriteAll or stepwise with BeginWrite and WriteNextEntry; Open then loads
 * the directory for lookups and reads. The three-entry pack from BuildThree and its hand-made twin
 * ExpectedThree are the base of the layout, lookup and damage tests, so their numbers must change
 * together.
 */
#include "engine/archive/pack_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/memory_file.h"
#include "platform/random.h"
#include "tests/support/temp_dir.h"

namespace {

// Temporary paths are ASCII; the pack names an entry after the last '\'.
std::string EnginePath(std::string host) {
  std::replace(host.begin(), host.end(), '/', '\\');
  return host;
}

// Consecutive byte values make a read from a wrong offset show up as wrong content. Bytes(30, 'c')
// runs from 0x63 to 0x80, so the data is not all ASCII.
std::string Bytes(size_t n, char first) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(first + i);
  return s;
}

// Low byte first whatever the host's byte order: 58 becomes 3A 00 00 00.
std::string Le32(uint32_t v) {
  std::string s(4, 0);
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

// Frees first so that a file can be filled again and again in one test. With no bytes the copy is
// skipped, because there may be no buffer to copy into.
void Fill(MemoryFile& m, const std::string& bytes) {
  m.Free();
  m.Allocate(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(m.Data(), bytes.data(), bytes.size());
}

// A file without a buffer counts as empty, since a std::string may not be built from a null
// pointer.
std::string Contents(const MemoryFile& m) {
  return m.Data() ? std::string(reinterpret_cast<const char*>(m.Data()), m.Size()) : std::string();
}

class PackTest : public ::testing::Test {
 protected:
  // a.wav, B.WAV and c.wav of 10, 20 and 30 bytes with keys 0x11, 0x22, 0x33.
  std::string BuildThree() {
    dir_.Write("a.wav", Bytes(10, 'a'));
    dir_.Write("B.WAV", Bytes(20, 'B'));
    dir_.Write("c.wav", Bytes(30, 'c'));
    PackArchive pack;
    // EXPECT rather than ASSERT: the ASSERT macros return without a value, which does not compile
    // in a function that returns a string. A failed step is therefore recorded and the build goes
    // on.
    EXPECT_EQ(pack.BeginBuild(3), kOk);
    EXPECT_EQ(pack.AddEntryFromFile(EnginePath(dir_.File("a.wav")).c_str(), 0x11), kOk);
    EXPECT_EQ(pack.AddEntryFromFile(EnginePath(dir_.File("B.WAV")).c_str(), 0x22), kOk);
    EXPECT_EQ(pack.AddEntryFromFile(EnginePath(dir_.File("c.wav")).c_str(), 0x33), kOk);
    std::string path = dir_.File("three.pck");
    EXPECT_EQ(pack.WriteAll(path.c_str()), kOk);
    return path;
  }

  // Data starts at 4 + 3 * 12 + 3 * 6 = 58: the count, three records and three names of five
  // characters plus a NUL. The offsets follow by adding sizes: 58, 58 + 10 = 68, 68 + 20 = 88.
  static std::string ExpectedThree() {
    std::string b = Le32(3);
    b += Le32(0x11) + Le32(58) + Le32(10);
    b += Le32(0x22) + Le32(68) + Le32(20);
    b += Le32(0x33) + Le32(88) + Le32(30);
    // The explicit length 18 keeps the embedded NULs; without it the string would stop after the
    // first name.
    b += std::string("a.wav\0B.WAV\0c.wav\0", 18);
    b += Bytes(10, 'a') + Bytes(20, 'B') + Bytes(30, 'c');
    return b;
  }

  // GoogleTest makes a new fixture object for each test, so each one starts with its own folder
  // and can reuse file names.
  TempDir dir_;
};

TEST_F(PackTest, ThreeFilePackHasTheExactBytes) {
  BuildThree();
  std::string bytes = dir_.Read("three.pck");
  // 58 bytes of header and names plus 60 bytes of data. Checking the size first gives a short
  // message when the length is off.
  EXPECT_EQ(bytes.size(), 118u);
  EXPECT_EQ(bytes, ExpectedThree());
}

TEST_F(PackTest, OpenFindsEntriesIgnoringCase) {
  std::string path = BuildThree();
  PackArchive pack;
  ASSERT_EQ(pack.Open(path.c_str()), kOk);
  EXPECT_EQ(pack.State(), PackArchive::kLoaded);
  ASSERT_EQ(pack.Count(), 3u);
  // The stored spelling is kept; only the comparison ignores case.
  EXPECT_STREQ(pack.EntryName(1), "B.WAV");

  // Lookups return the zero-based position in the order of adding, or -1 when nothing matches.
  EXPECT_EQ(pack.FindByName("b.wav"), 1);
  EXPECT_EQ(pack.FindByName("A.WAV"), 0);
  EXPECT_EQ(pack.FindByName("d.wav"), -1);
  EXPECT_EQ(pack.FindByKey(0x33), 2);
  EXPECT_EQ(pack.FindByKey(0x44), -1);

  PackEntry info{};
  ASSERT_EQ(pack.GetEntryInfoByName("b.wav", &info), kOk);
  EXPECT_EQ(info.key, 0x22u);
  EXPECT_EQ(info.offset, 68u);
  EXPECT_EQ(info.size, 20u);
  EXPECT_EQ(pack.GetEntryInfoByName("d.wav", &info), kErrOpen);
  // The key exists, so the null output pointer alone causes the refusal.
  EXPECT_EQ(pack.GetEntryInfoByKey(0x11, nullptr), kErrNull);
  ASSERT_EQ(pack.GetEntryInfoByKey(0x33, &info), kOk);
  EXPECT_EQ(info.offset, 88u);

  MemoryFile m;
  ASSERT_EQ(pack.ReadByName("b.wav", &m), kOk);
  EXPECT_EQ(Contents(m), Bytes(20, 'B'));
  EXPECT_EQ(pack.ReadByName("d.wav", &m), kErrOpen);
  // The same MemoryFile is read into again, so a read has to replace the old 20 bytes with the new
  // 30 and not append or keep the old size.
  ASSERT_EQ(pack.ReadByKey(0x33, &m), kOk);
  EXPECT_EQ(Contents(m), Bytes(30, 'c'));
  EXPECT_EQ(pack.ReadByKey(0x44, &m), kErrOpen);
  EXPECT_EQ(pack.ReadByKey(0x11, nullptr), kErrNull);
}

// The capacity is compared with the entry's size of 20: 19 is refused and exactly 20 is enough.
// The lookup by name and the one by key report a short buffer with different codes, so a caller
// can't test for just one of them.
TEST_F(PackTest, ReadIntoChecksTheCapacity) {
  std::string path = BuildThree();
  PackArchive pack;
  ASSERT_EQ(pack.Open(path.c_str()), kOk);
  char buf[30];
  EXPECT_EQ(pack.ReadByNameInto("b.wav", buf, 19), kErrSeek);
  EXPECT_EQ(pack.ReadByKeyInto(0x22, buf, 19), kErrTooLargeByKey);
  ASSERT_EQ(pack.ReadByNameInto("b.wav", buf, 20), kOk);
  EXPECT_EQ(std::string(buf, 20), Bytes(20, 'B'));
  ASSERT_EQ(pack.ReadByKeyInto(0x33, buf, 30), kOk);
  EXPECT_EQ(std::string(buf, 30), Bytes(30, 'c'));
  EXPECT_EQ(pack.ReadByNameInto("d.wav", buf, 30), kErrOpen);
  EXPECT_EQ(pack.ReadByKeyInto(0x22, nullptr, 30), kErrNull);
}

// Neither names nor keys have to be unique in a pack. Both searches return the lowest index, so
// the second entry can be reached only by its position.
TEST_F(PackTest, EqualNamesFindTheFirst) {
  PackArchive pack;
  ASSERT_EQ(pack.BeginBuild(4), kOk);
  MemoryFile one, two;
  Fill(one, "first");
  Fill(two, "second");
  ASSERT_EQ(pack.AddEntryFromMemory("same.bin", &one, 5), kOk);
  ASSERT_EQ(pack.AddEntryFromMemory("SAME.BIN", &two, 5), kOk);
  std::string path = dir_.File("dup.pck");
  ASSERT_EQ(pack.WriteAll(path.c_str()), kOk);
  // The object that wrote the pack opens it straight away, so WriteAll must leave the file
  // complete and the object ready for Open.
  ASSERT_EQ(pack.Open(path.c_str()), kOk);
  EXPECT_EQ(pack.FindByName("same.bin"), 0);
  EXPECT_EQ(pack.FindByKey(5), 0);
  MemoryFile m;
  ASSERT_EQ(pack.ReadByName("Same.Bin", &m), kOk);
  EXPECT_EQ(Contents(m), "first");
}

// The room given to BeginBuild is a starting size, not a limit. Entries 0 to 99 fit in the 100
// places; adding entry 100 raises the capacity to 200 in one step.
TEST_F(PackTest, GrowsByHundredPastItsRoom) {
  PackArchive pack;
  ASSERT_EQ(pack.BeginBuild(100), kOk);
  MemoryFile m;
  for (int i = 0; i < 101; ++i) {
    Fill(m, "entry " + std::to_string(i));
    ASSERT_EQ(pack.AddMemory((std::string("e") + std::to_string(i)).c_str(), &m), kOk) << i;
    EXPECT_EQ(pack.Capacity(), i < 100 ? 100u : 200u);
  }
  EXPECT_EQ(pack.Count(), 101u);
  std::string path = dir_.File("big.pck");
  ASSERT_EQ(pack.WriteAll(path.c_str()), kOk);
  PackArchive back;
  ASSERT_EQ(back.Open(path.c_str()), kOk);
  EXPECT_EQ(back.Count(), 101u);
  // Entry 100 was added after the growth and entry 0 before it, so together they show that growing
  // kept the old entries and their data.
  ASSERT_EQ(back.ReadByName("E100", &m), kOk);
  EXPECT_EQ(Contents(m), "entry 100");
  ASSERT_EQ(back.ReadByName("e0", &m), kOk);
  EXPECT_EQ(Contents(m), "entry 0");
}

TEST_F(PackTest, WriteNextEntryReportsProgressThenAllWritten) {
  PackArchive pack;
  ASSERT_EQ(pack.BeginBuild(3), kOk);
  MemoryFile m;
  for (const char* name : {"x", "y", "z"}) {
    Fill(m, name);
    ASSERT_EQ(pack.AddMemory(name, &m), kOk);
  }
  uint32_t index = 0, percent = 0;
  // Entries are ready, but no output file has been opened by BeginWrite yet.
  EXPECT_EQ(pack.WriteNextEntry(&index, &percent), kErrState);
  ASSERT_EQ(pack.BeginWrite(dir_.File("p.pck").c_str()), kOk);
  EXPECT_EQ(pack.State(), PackArchive::kWriting);
  // Pairs of entries written so far and percent done. The percentage is rounded down, so 2 of 3
  // gives 66. The entries are one byte each, which makes the share by count and by bytes the same.
  const uint32_t expect[3][2] = {{1, 33}, {2, 66}, {3, 100}};
  for (const auto& e : expect) {
    ASSERT_EQ(pack.WriteNextEntry(&index, &percent), kOk);
    EXPECT_EQ(index, e[0]);
    EXPECT_EQ(percent, e[1]);
  }
  // The end is reported by a call of its own after the last entry, not together with it; a loop
  // over WriteNextEntry must treat this code as the normal finish.
  EXPECT_EQ(pack.WriteNextEntry(&index, &percent), kErrAllWritten);
  // Adding is over once writing has begun.
  EXPECT_EQ(pack.AddMemory("w", &m), kErrState);
  // Closing drops the entries as well as the file, so the state is kLoaded with a count of 0.
  EXPECT_EQ(pack.Close(), kOk);
  EXPECT_EQ(pack.State(), PackArchive::kLoaded);
  EXPECT_EQ(pack.Count(), 0u);
}

// Turning relative offsets into file offsets adds the 58 bytes of directory, and that must happen
// once however often writing is tried. A second addition would put the first entry at 116 instead
// of 58.
TEST_F(PackTest, RetriedDirectoryWriteKeepsTheOffsets) {
  dir_.Write("a.wav", Bytes(10, 'a'));
  dir_.Write("B.WAV", Bytes(20, 'B'));
  dir_.Write("c.wav", Bytes(30, 'c'));
  PackArchive pack;
  ASSERT_EQ(pack.BeginBuild(3), kOk);
  ASSERT_EQ(pack.AddEntryFromFile(EnginePath(dir_.File("a.wav")).c_str(), 0x11), kOk);
  ASSERT_EQ(pack.AddEntryFromFile(EnginePath(dir_.File("B.WAV")).c_str(), 0x22), kOk);
  ASSERT_EQ(pack.AddEntryFromFile(EnginePath(dir_.File("c.wav")).c_str(), 0x33), kOk);
  // Offsets stay relative to the data area until the directory is written.
  EXPECT_EQ(pack.Entry(1)->offset, 10u);
  EXPECT_EQ(pack.Entry(2)->offset, 30u);

  // A folder that does not exist: the first attempt fails and is retried.
  EXPECT_EQ(pack.BeginWrite(dir_.File("missing/three.pck").c_str()), kErrOpen);
  // A failed BeginWrite falls back to kBuilding, which is what permits the second call below.
  EXPECT_EQ(pack.State(), PackArchive::kBuilding);
  std::string path = dir_.File("three.pck");
  ASSERT_EQ(pack.BeginWrite(path.c_str()), kOk);
  ASSERT_EQ(pack.WriteDirectory(), kOk);
  EXPECT_EQ(pack.Entry(0)->offset, 58u);
  EXPECT_EQ(pack.Entry(1)->offset, 68u);
  EXPECT_EQ(pack.Entry(2)->offset, 88u);
  uint32_t index = 0, percent = 0;
  // The calls do all the work, so the body is empty. The loop ends on the first status other than
  // kOk, and that last call must leave percent at 100.
  while (pack.WriteNextEntry(&index, &percent) == kOk) {
  }
  EXPECT_EQ(percent, 100u);
  EXPECT_EQ(dir_.Read("three.pck"), ExpectedThree());
}

// Engine paths are Shift-JIS, where the second byte of a character can equal a backslash. The
// search for the last separator has to step over whole characters; a plain byte search would cut
// this name down to ".bin".
TEST_F(PackTest, EntryNameIsThePartAfterTheLastBackslash) {
  dir_.Write("plain.bin", "1234");
  // "表" is 0x95 0x5C: its trail byte is no separator.
  dir_.Write("\xE8\xA1\xA8.bin", "56");
  PackArchive pack;
  ASSERT_EQ(pack.BeginBuild(3), kOk);
  const std::string slashes = dir_.File("plain.bin");  // no backslash at all
  // Without a backslash there is nothing to cut off, so the whole path, slashes included, becomes
  // the entry name.
  ASSERT_EQ(pack.AddFile(slashes.c_str()), kOk);
  // Only the folder goes through EnginePath, and nothing is put between it and the name, so Path()
  // has to end in a separator. The size of 2 checked below shows that the Shift-JIS path reached
  // the file created under its UTF-8 name.
  ASSERT_EQ(pack.AddFile((EnginePath(dir_.Path()) + "\x95\x5C.bin").c_str()), kOk);
  EXPECT_STREQ(pack.EntryName(0), slashes.c_str());
  EXPECT_STREQ(pack.EntryName(1), "\x95\x5C.bin");
  EXPECT_EQ(pack.Entry(1)->size, 2u);
  EXPECT_EQ(pack.AddFile(EnginePath(dir_.File("none.bin")).c_str()), kErrOpen);
  // The failed add left no half-made entry behind.
  EXPECT_EQ(pack.Count(), 2u);
}

// The limit counts bytes without the terminator: 255 is accepted, 256 is refused before anything
// is added. The longest name must also survive writing, loading and a search in the other case.
TEST_F(PackTest, NamesOver255BytesAreRefused) {
  PackArchive pack;
  ASSERT_EQ(pack.BeginBuild(2), kOk);
  MemoryFile m;
  Fill(m, "data");
  EXPECT_EQ(pack.AddMemory(std::string(256, 'n').c_str(), &m), kErrArgument);
  EXPECT_EQ(pack.Count(), 0u);
  ASSERT_EQ(pack.AddMemory(std::string(255, 'n').c_str(), &m), kOk);
  std::string path = dir_.File("long.pck");
  ASSERT_EQ(pack.WriteAll(path.c_str()), kOk);
  ASSERT_EQ(pack.Open(path.c_str()), kOk);
  EXPECT_EQ(pack.FindByName(std::string(255, 'N').c_str()), 0);
}

// A MemoryFile without a buffer and a file of no bytes are both valid entries. The directory takes
// 40 bytes and the names 5 + 10 + 5, so all three entries have offset 60 and only their sizes tell
// them apart.
TEST_F(PackTest, EmptyEntriesWriteAndReadNothing) {
  dir_.Write("empty.bin", "");
  PackArchive pack;
  ASSERT_EQ(pack.BeginBuild(3), kOk);
  MemoryFile none, some;
  Fill(some, "after");
  ASSERT_EQ(pack.AddMemory("none", &none), kOk);
  ASSERT_EQ(pack.AddFile(EnginePath(dir_.File("empty.bin")).c_str()), kOk);
  ASSERT_EQ(pack.AddMemory("some", &some), kOk);
  std::string path = dir_.File("e.pck");
  ASSERT_EQ(pack.WriteAll(path.c_str()), kOk);
  ASSERT_EQ(pack.Open(path.c_str()), kOk);
  MemoryFile m;
  // Old content is put in first, so a read that merely did nothing would leave a size of 3 and
  // fail the check.
  Fill(m, "old");
  EXPECT_EQ(pack.ReadByName("empty.bin", &m), kOk);
  EXPECT_EQ(m.Size(), 0u);
  EXPECT_EQ(pack.ReadByName("none", &m), kOk);
  ASSERT_EQ(pack.ReadByName("some", &m), kOk);
  EXPECT_EQ(Contents(m), "after");
}

// The size is fixed at 4 when the file is added, and the offsets are worked out from it. Six bytes
// at writing time would no longer fit the directory, so the write fails.
TEST_F(PackTest, SourceFileChangedBeforeWritingIsAFailure) {
  dir_.Write("grow.bin", "1234");
  PackArchive pack;
  ASSERT_EQ(pack.BeginBuild(1), kOk);
  ASSERT_EQ(pack.AddFile(EnginePath(dir_.File("grow.bin")).c_str()), kOk);
  dir_.Write("grow.bin", "123456");
  EXPECT_EQ(pack.WriteAll(dir_.File("g.pck").c_str()), kErrIo);
}

TEST_F(PackTest, OperationsOutsideTheirState) {
  PackArchive pack;
  MemoryFile m;
  Fill(m, "x");
  EXPECT_EQ(pack.AddMemory("x", &m), kErrState);
  EXPECT_EQ(pack.AddFile("x"), kErrState);
  EXPECT_EQ(pack.BeginWrite(dir_.File("x.pck").c_str()), kErrState);
  EXPECT_EQ(pack.EnsureRoom(), kErrState);
  EXPECT_EQ(pack.BeginBuild(0), kErrArgument);
  // The argument is checked before the tables: 0 is a bad argument even when there is nothing to
  // grow.
  EXPECT_EQ(pack.Grow(0), kErrArgument);
  EXPECT_EQ(pack.Grow(5), kErrNothing);
  EXPECT_EQ(pack.AddEntry("x", 0, 1), kErrNothing);  // no tables

  PackEntry info{};
  char buf[4];
  // With no directory loaded, the info calls and the read calls answer with different codes.
  EXPECT_EQ(pack.GetEntryInfoByName("x", &info), kErrNoDirectory);
  EXPECT_EQ(pack.GetEntryInfoByKey(0, &info), kErrNoDirectory);
  EXPECT_EQ(pack.ReadByName("x", &m), kErrNothing);
  EXPECT_EQ(pack.ReadByKey(0, &m), kErrNothing);
  EXPECT_EQ(pack.ReadByNameInto("x", buf, 4), kErrNothing);
  EXPECT_EQ(pack.ReadByKeyInto(0, buf, 4), kErrNothing);

  ASSERT_EQ(pack.BeginBuild(1), kOk);
  // Room is reserved but no entry was added, and a pack of no entries can't be written.
  EXPECT_EQ(pack.BeginWrite(dir_.File("x.pck").c_str()), kErrNothing);
  EXPECT_EQ(pack.AddMemory(nullptr, &m), kErrNull);
  EXPECT_EQ(pack.AddMemory("x", nullptr), kErrNull);
  EXPECT_EQ(pack.AddFile(nullptr), kErrNull);
  EXPECT_EQ(pack.Open(dir_.File("nothing.pck").c_str()), kErrOpen);
  // Even a failed Open ends the build that was begun above.
  EXPECT_EQ(pack.State(), PackArchive::kLoaded);
}

// The offsets here count from the start of the pack file, not from the data area. Position 58 is
// the first byte of a.wav, so its content turns from "abcdefghij" into "AAAAefghij" while the file
// keeps its 118 bytes.
TEST_F(PackTest, ReadAndWriteAtThePacksPath) {
  std::string path = BuildThree();
  PackArchive pack;
  ASSERT_EQ(pack.Open(path.c_str()), kOk);
  char head[4];
  ASSERT_EQ(pack.ReadAtPath(head, 0, 4), kOk);
  EXPECT_EQ(std::string(head, 4), Le32(3));
  ASSERT_EQ(pack.WriteAtPath("AAAA", 58, 4), kOk);
  EXPECT_EQ(pack.Count(), 3u);  // the directory stays
  MemoryFile m;
  ASSERT_EQ(pack.ReadByName("a.wav", &m), kOk);
  EXPECT_EQ(Contents(m), "AAAA" + Bytes(10, 'a').substr(4));
  EXPECT_EQ(dir_.Read("three.pck").size(), 118u);
}

TEST_F(PackTest, OpeningAnotherPackReplacesTheDirectory) {
  std::string three = BuildThree();
  PackArchive other;
  MemoryFile m;
  Fill(m, "solo");
  ASSERT_EQ(other.BeginBuild(1), kOk);
  ASSERT_EQ(other.AddMemory("solo", &m), kOk);
  std::string one = dir_.File("one.pck");
  ASSERT_EQ(other.WriteAll(one.c_str()), kOk);

  PackArchive pack;
  ASSERT_EQ(pack.Open(three.c_str()), kOk);
  ASSERT_EQ(pack.Open(one.c_str()), kOk);
  EXPECT_EQ(pack.Count(), 1u);
  EXPECT_EQ(pack.FindByName("a.wav"), -1);
  EXPECT_EQ(pack.FindByName("SOLO"), 0);
}

// A damaged directory never loads: the archive then holds no entries.
TEST_F(PackTest, DamagedPacksAreRefused) {
  const std::string good = ExpectedThree();
  // Overwrites bytes of the good pack in place, so its length stays 118 and only the chosen field
  // is wrong.
  auto with = [&](size_t at, const std::string& bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
    EngineStatus status;
  };
  // One record ends at byte 16, where the name begins. The empty entry at offset 16 is itself in
  // range, so only the lack of a NUL can cause the refusal.
  std::string unterminated = Le32(1) + Le32(0) + Le32(16) + Le32(0) + "abc";
  std::string long_name = Le32(1) + Le32(0) + Le32(0) + Le32(0) + std::string(256, 'n') +
                          std::string(1, '\0');
  // The third record begins at 4 + 24 = 28, with its offset at 32 and its size at 36. Size 31
  // gives 88 + 31 = 119, one past the end. Offset 0xFFFFFFF0 plus 30 would wrap to 14 in 32 bits
  // and look valid, so the check must not wrap. Ten records would need 124 bytes. A count of 0 has
  // a status of its own, unlike the other cases.
  const Case cases[] = {
      {"count 0xFFFFFFFF", with(0, Le32(0xFFFFFFFFu)), kErrIo},
      {"count past the file", with(0, Le32(10)), kErrIo},
      {"count 0", Le32(0) + std::string(20, 'x'), kErrArgument},
      {"entry past the end", with(4 + 24 + 8, Le32(31)), kErrIo},
      {"offset past the end", with(4 + 24 + 4, Le32(0xFFFFFFF0u)), kErrIo},
      {"name without terminator", unterminated, kErrIo},
      {"names run past the file", good.substr(0, 50), kErrIo},
      {"name of 256 bytes", long_name, kErrIo},
      {"empty file", "", kErrIo},
      {"three bytes", std::string("\x01\x00\x00", 3), kErrIo},
      {"count only", Le32(1), kErrIo},
      {"truncated records", good.substr(0, 30), kErrIo},
      {"truncated data", good.substr(0, 117), kErrIo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Write("bad.pck", c.bytes);
    PackArchive pack;
    EXPECT_EQ(pack.Open(dir_.File("bad.pck").c_str()), c.status);
    EXPECT_EQ(pack.Count(), 0u);
    EXPECT_EQ(pack.FindByName("a.wav"), -1);
    MemoryFile m;
    EXPECT_EQ(pack.ReadByName("a.wav", &m), kErrNothing);
  }

  // A failed open also drops the directory that was there before.
  dir_.Write("good.pck", good);
  // The cut takes away byte 57, the NUL after the last name, and all the data.
  dir_.Write("bad.pck", good.substr(0, 57));
  PackArchive pack;
  ASSERT_EQ(pack.Open(dir_.File("good.pck").c_str()), kOk);
  EXPECT_NE(pack.Open(dir_.File("bad.pck").c_str()), kOk);
  EXPECT_EQ(pack.Count(), 0u);
}

// The last entry ends exactly at the end of the file, 88 + 30 = 118, so each shorter length from 0
// to 117 loses something the directory needs.
TEST_F(PackTest, EveryTruncationIsRefused) {
  const std::string good = ExpectedThree();
  for (size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    dir_.Write("cut.pck", good.substr(0, n));
    PackArchive pack;
    EXPECT_NE(pack.Open(dir_.File("cut.pck").c_str()), kOk);
    EXPECT_EQ(pack.Count(), 0u);
  }
}

// Random damage never reads outside the file: whatever opens, every entry
// lies inside it and reads back.
TEST_F(PackTest, RandomDamageIsHandled) {
  const std::string good = ExpectedThree();
  // A fixed seed repeats the same damage on each run, so a failing round can be reproduced.
  plat::Srand(2024);
  for (int round = 0; round < 300; ++round) {
    std::string s = good;
    int flips = 1 + plat::Rand() % 4;
    for (int f = 0; f < flips; ++f) {
      // Only the count, records and names are hit. A position can be drawn twice or get its old
      // value back, so a round may leave the pack valid, and both outcomes of Open are accepted.
      size_t at = static_cast<size_t>(plat::Rand()) % 58;  // the header region
      s[at] = static_cast<char>(plat::Rand() & 0xFF);
    }
    dir_.Write("fuzz.pck", s);
    PackArchive pack;
    if (pack.Open(dir_.File("fuzz.pck").c_str()) != kOk) {
      EXPECT_EQ(pack.Count(), 0u);
      continue;
    }
    for (uint32_t i = 0; i < pack.Count(); ++i) {
      const PackEntry* e = pack.Entry(i);
      // The sum is taken in 64 bits because two 32-bit values could wrap and pass. It comes before
      // the buffer below, which is sized from the same damaged field.
      ASSERT_LE(uint64_t(e->offset) + e->size, s.size());
      ASSERT_LE(std::strlen(pack.EntryName(i)), 255u);
      // The extra byte gives an entry of size 0 a real pointer too; data() of an empty vector may
      // be null.
      std::vector<char> buf(e->size + 1);
      EXPECT_EQ(pack.ReadEntryData(i, buf.data()), kOk);
    }
  }
}

}  // namespace
