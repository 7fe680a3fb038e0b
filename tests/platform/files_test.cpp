/*
 * Checks how the plat file calls find host files from stored paths, which may be in CP932, use
 * backslashes or differ in letter case, and what opening, reading, replacing, deleting and listing
 * do with them. Most tests build a TempDir, prepare its contents through dir.Write or
 * std::filesystem, act through plat, and then look at the result from the other side. OpenFile
 * returns a negative number on failure; a descriptor it does return belongs to the test, which
 * closes it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/encoding.h"
#include "platform/files.h"
#include "tests/support/temp_dir.h"

namespace {

// Reads from the current offset to the end of the file. ReadFull returns true on a short read too,
// so got decides how much of the buffer is kept. Files above 1024 bytes would be cut at that size.
std::string ReadAll(int fd) {
  std::string s(1024, '\0');
  size_t got = 0;
  EXPECT_TRUE(plat::ReadFull(fd, s.data(), s.size(), &got));
  s.resize(got);
  return s;
}

}  // namespace

TEST(Files, StoredPathFindsFileInOtherLetterCase) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("cg"));
  dir.Write("cg/p_menu.xim", "picture");
  // dir.Path() already ends in '/', so the stored part is appended directly. Folder, file name and
  // separator all differ from what is on disk.
  std::string stored = plat::ToCp932(dir.Path()) + "CG\\P_MENU.XIM";
  int fd = plat::OpenFile(stored.c_str(), plat::OpenMode::kRead);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(ReadAll(fd), "picture");
  plat::CloseFile(fd);

  std::string host;
  ASSERT_TRUE(plat::ResolvePath(stored.c_str(), host));
  // The resolved path carries the spelling found on disk, not the one that was asked for.
  EXPECT_EQ(host, dir.File("cg/p_menu.xim"));
}

// The two names differ only in case, so the host file system must be case-sensitive; on another
// kind the second Write would land in the first file.
TEST(Files, ExactMatchWinsOverCaseFolding) {
  TempDir dir;
  dir.Write("Data.bin", "upper");
  dir.Write("data.bin", "lower");
  std::string host;
  ASSERT_TRUE(plat::ResolvePath((dir.Path() + "Data.bin").c_str(), host));
  EXPECT_EQ(host, dir.File("Data.bin"));
  ASSERT_TRUE(plat::ResolvePath((dir.Path() + "data.bin").c_str(), host));
  EXPECT_EQ(host, dir.File("data.bin"));
}

TEST(Files, DoubledSeparatorsCollapse) {
  TempDir dir;
  dir.Write("nx_system.dat", "x");
  std::string stored = dir.Path() + "\\nx_system.dat";  // folder ends in '/', then '\'
  EXPECT_TRUE(plat::FileExists(stored.c_str()));
  std::string host;
  ASSERT_TRUE(plat::ResolvePath(stored.c_str(), host));
  EXPECT_EQ(host, dir.File("nx_system.dat"));
}

TEST(Files, Cp932NamesAndTrailBytesThatLookLikeBackslashes) {
  TempDir dir;
  // "表.txt": the trail byte 0x5C of "表" must not split the name.
  std::string stored = plat::ToCp932(dir.Path()) + "\x95\x5C.txt";
  int fd = plat::OpenFile(stored.c_str(), plat::OpenMode::kWriteTruncate);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(plat::WriteFull(fd, "abc", 3));
  plat::CloseFile(fd);
  // Reading back under the UTF-8 name shows that the file was created with a converted name, and
  // directly in the folder.
  EXPECT_EQ(dir.Read("表.txt"), "abc");
}

TEST(Files, OpenModes) {
  TempDir dir;
  std::string path = dir.File("f.bin");
  EXPECT_LT(plat::OpenFile(path.c_str(), plat::OpenMode::kRead), 0);
  EXPECT_FALSE(std::filesystem::exists(path));  // a read open creates nothing

  int fd = plat::OpenFile(path.c_str(), plat::OpenMode::kReadWriteCreate);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(plat::WriteFull(fd, "hello", 5));
  plat::CloseFile(fd);

  fd = plat::OpenFile(path.c_str(), plat::OpenMode::kReadWriteCreate);  // keeps content
  ASSERT_GE(fd, 0);
  EXPECT_EQ(plat::FileSize(fd), 5);
  EXPECT_EQ(plat::SeekFileEnd(fd), 5);
  // SeekFileEnd left the offset at 5, where a read would give nothing; from offset 1 the remaining
  // four bytes come back.
  EXPECT_EQ(plat::SeekFile(fd, 1), 1);
  EXPECT_EQ(ReadAll(fd), "ello");
  plat::CloseFile(fd);

  fd = plat::OpenFile(path.c_str(), plat::OpenMode::kReadWriteTruncate);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(plat::FileSize(fd), 0);
  plat::CloseFile(fd);

  // Folders are not files.
  EXPECT_LT(plat::OpenFile(dir.Path().c_str(), plat::OpenMode::kRead), 0);
  EXPECT_LT(plat::OpenFile("", plat::OpenMode::kRead), 0);
  EXPECT_LT(plat::OpenFile(nullptr, plat::OpenMode::kRead), 0);
}

TEST(Files, ReadFullReportsShortReadAtTheEnd) {
  TempDir dir;
  dir.Write("f", "12345");
  int fd = plat::OpenFile(dir.File("f").c_str(), plat::OpenMode::kRead);
  ASSERT_GE(fd, 0);
  char buf[10];
  // A start value that no read here can produce, so a call that forgot to set got would show.
  size_t got = 99;
  EXPECT_TRUE(plat::ReadFull(fd, buf, sizeof buf, &got));
  EXPECT_EQ(got, 5u);
  // At the end of the file ReadFull still succeeds, with got at 0. A caller has to look at got to
  // notice the end.
  EXPECT_TRUE(plat::ReadFull(fd, buf, sizeof buf, &got));
  EXPECT_EQ(got, 0u);
  plat::CloseFile(fd);
}

TEST(Files, AtomicReplaceWritesWholeFile) {
  TempDir dir;
  dir.Write("nx_save.sav", "old contents");
  // Far longer than the old contents, so a partial write or a mix of old and new would not compare
  // equal.
  std::string data(100000, 'n');
  ASSERT_TRUE(plat::WriteFileAtomic(dir.File("nx_save.sav").c_str(), data.data(), data.size()));
  EXPECT_EQ(dir.Read("nx_save.sav"), data);
  // No temporary file stays behind.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.Path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST(Files, FailedAtomicReplaceLeavesTheOldFileWhole) {
  if (geteuid() == 0) {
    // Root ignores folder permissions: make the write fail another way, by
    // naming a folder that does not exist beside a file that does.
    TempDir dir;
    dir.Write("nx_system.dat", "settings");
    EXPECT_FALSE(plat::WriteFileAtomic(dir.File("missing/nx_system.dat").c_str(), "x", 1));
    EXPECT_EQ(dir.Read("nx_system.dat"), "settings");
    // A folder standing where the file should be cannot be replaced either.
    std::filesystem::create_directory(dir.File("taken"));
    // The entry makes the folder non-empty, and reading it afterwards shows that the failed call
    // left the folder alone.
    dir.Write("taken/keep", "k");
    EXPECT_FALSE(plat::WriteFileAtomic(dir.File("taken").c_str(), "x", 1));
    EXPECT_EQ(dir.Read("taken/keep"), "k");
    return;
  }
  TempDir dir;
  dir.Write("nx_system.dat", "settings");
  // Only the folder loses write permission. The file itself could still be overwritten in place,
  // so the old contents survive only if the new data goes to a separate file first.
  chmod(dir.Path().c_str(), 0555);
  EXPECT_FALSE(plat::WriteFileAtomic(dir.File("nx_system.dat").c_str(), "x", 1));
  // Entries can be removed from the folder again only once it is writable.
  chmod(dir.Path().c_str(), 0755);
  EXPECT_EQ(dir.Read("nx_system.dat"), "settings");
}

TEST(Files, DeleteAndExists) {
  TempDir dir;
  dir.Write("compile.log", "x");
  EXPECT_TRUE(plat::FileExists(dir.File("COMPILE.LOG").c_str()));
  EXPECT_TRUE(plat::DeleteFile(dir.File("COMPILE.LOG").c_str()));
  EXPECT_FALSE(plat::FileExists(dir.File("compile.log").c_str()));
  EXPECT_FALSE(plat::DeleteFile(dir.File("compile.log").c_str()));
}

TEST(Files, ProgramFolderEndsInSeparator) {
  const std::string& folder = plat::ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  // A file of this name has to lie in the program folder for the test to pass.
  EXPECT_TRUE(plat::FileExists((folder + "test_platform").c_str()));
}

TEST(Files, FolderListingGivesSortedEntriesWithTheirKind) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("cg"));
  std::filesystem::create_directory(dir.File("cg/sub"));
  dir.Write("cg/b.bmp", "x");
  dir.Write("cg/a.xim", "x");
  dir.Write(std::string("cg/") + "\xE7\x94\xBB.bmp", "x");  // 画, 0x89 0xE6 in CP932
  std::vector<plat::FolderEntry> entries;
  ASSERT_TRUE(plat::ListFolder((plat::ToCp932(dir.Path()) + "CG").c_str(), entries));
  std::vector<std::pair<std::string, bool>> got;
  for (const auto& e : entries) got.emplace_back(e.name, e.is_directory);
  // The files were created in another order than listed here. Names are in CP932 and sort by
  // unsigned byte: 0x89 comes after the ASCII letters, while as a signed char it would come before
  // '.'.
  const std::vector<std::pair<std::string, bool>> want = {
      {".", true}, {"..", true}, {"a.xim", false}, {"b.bmp", false}, {"sub", true},
      {"\x89\xE6.bmp", false}};
  EXPECT_EQ(got, want);
  // entries still holds the six results from above, so the failed call has to clear it.
  EXPECT_FALSE(plat::ListFolder((plat::ToCp932(dir.Path()) + "missing").c_str(), entries));
  EXPECT_TRUE(entries.empty());
}
