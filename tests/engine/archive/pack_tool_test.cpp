// Drives the pack tool's own code on temporary folders.
#define PACK_TOOL_NO_MAIN
#include "tools/pack.cpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

// What one run of the tool leaves behind: its exit code and the text it sent to each of the two
// streams.
struct Result {
  int code;
  std::string out;
  std::string err;
};

// Runs the tool in this process with string streams in place of the console. The arguments are
// taken by value because argv needs writable characters. The pointers are collected only after
// "pack" is inserted, since inserting moves the strings and would leave earlier pointers stale.
// The closing null follows the convention of main and is not counted in argc.
Result RunTool(std::vector<std::string> args) {
  args.insert(args.begin(), "pack");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::ostringstream out, err;
  int code = pack_tool::Run(static_cast<int>(args.size()), argv.data(), out, err);
  return {code, out.str(), err.str()};
}

// Holds each byte value once, so a text-mode conversion or a stop at NUL would show.
std::string AllBytes() {
  std::string s(256, 0);
  for (int i = 0; i < 256; ++i) s[i] = static_cast<char>(i);
  return s;
}

// Packs a folder, lists it and extracts each file again. The contents cover every byte value, an
// empty file, an embedded NUL and a name outside ASCII.
TEST(PackToolTest, RoundTripsAFolderByteForByte) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("in"));
  std::filesystem::create_directory(dir.File("out"));
  std::filesystem::create_directory(dir.File("in/sub"));  // folders are not packed
  const std::vector<std::pair<std::string, std::string>> files = {
      {"voice01.ogg", AllBytes() + AllBytes()},
      {"bgm.wav", std::string(5000, '\x7F') + "tail"},
      {"empty.dat", ""},
      {"\xE9\x9F\xB3\xE5\xA3\xB0.wav", "Japanese name"},  // 音声.wav
      {"Mixed.Case", std::string("nul\0inside", 10)},
  };
  for (const auto& [name, bytes] : files) dir.Write("in/" + name, bytes);

  const std::string pack = dir.File("all.pck");
  Result r = RunTool({"create", pack, dir.File("in")});
  ASSERT_EQ(r.code, 0) << r.err;

  r = RunTool({"list", pack});
  ASSERT_EQ(r.code, 0) << r.err;
  std::istringstream lines(r.out);
  std::vector<std::string> names;
  // The name is the first tab-separated field of a line. It is compared with the UTF-8 host name,
  // so the tool has to convert stored names back.
  for (std::string line; std::getline(lines, line);) names.push_back(line.substr(0, line.find('\t')));
  // Sorted by host name.
  const std::vector<std::string> expect_names = {"Mixed.Case", "bgm.wav", "empty.dat",
                                                 "voice01.ogg", "\xE9\x9F\xB3\xE5\xA3\xB0.wav"};
  // The order is by byte value, so the capital M comes before the small letters and the UTF-8 name
  // comes last. The files were created in another order.
  EXPECT_EQ(names, expect_names);

  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    r = RunTool({"extract", pack, name, dir.File("out/" + name)});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(dir.Read("out/" + name), bytes);
  }
}

// Files named one by one keep the order of the arguments; sorted as in a folder, B.WAV would come
// first. The tool stores key 0 for each, and the offsets follow from 4 + 36 + 18 = 58 bytes before
// the data.
TEST(PackToolTest, ListsNameKeyOffsetAndSize) {
  TempDir dir;
  dir.Write("a.wav", std::string(10, 'a'));
  dir.Write("B.WAV", std::string(20, 'b'));
  dir.Write("c.wav", std::string(30, 'c'));
  const std::string pack = dir.File("three.pck");
  Result r = RunTool({"create", pack, dir.File("a.wav"), dir.File("B.WAV"), dir.File("c.wav")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(dir.Read("three.pck").size(), 118u);
  r = RunTool({"list", pack});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "a.wav\t0\t58\t10\nB.WAV\t0\t68\t20\nc.wav\t0\t88\t30\n");
}

TEST(PackToolTest, ExtractFindsNamesIgnoringCaseAndDefaultsToTheStoredName) {
  TempDir dir;
  dir.Write("Voice.WAV", "voice bytes");
  const std::string pack = dir.File("v.pck");
  ASSERT_EQ(RunTool({"create", pack, dir.File("Voice.WAV")}).code, 0);
  std::filesystem::create_directory(dir.File("x"));
  const auto old = std::filesystem::current_path();
  // With no output path the tool writes to the current folder, which belongs to the whole process.
  // It is put back before the ASSERT, since a failing ASSERT leaves the test at once. The pack
  // path must be absolute to stay valid after the change.
  std::filesystem::current_path(dir.File("x"));
  Result r = RunTool({"extract", pack, "voice.wav"});
  std::filesystem::current_path(old);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(dir.Read("x/Voice.WAV"), "voice bytes");
}

TEST(PackToolTest, ReportsErrorsClearly) {
  TempDir dir;
  dir.Write("a.bin", "a");
  std::filesystem::create_directory(dir.File("sub"));
  dir.Write("sub/A.BIN", "A");
  // Read as a count this is 0xFFFFFFFF, with no records behind it.
  dir.Write("bad.pck", std::string("\xFF\xFF\xFF\xFF", 4));

  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  // Code 2 means the command line was wrong, code 1 that a valid command failed. The last case has
  // two different files whose names differ only in case; lookups ignore case, so the tool refuses
  // them as duplicates.
  const Case cases[] = {
      {{}, 2, "usage"},
      {{"list"}, 2, "usage"},
      {{"frobnicate", "x"}, 2, "usage"},
      {{"list", dir.File("missing.pck")}, 1, "cannot read pack"},
      {{"list", dir.File("bad.pck")}, 1, "cannot read pack"},
      {{"extract", dir.File("bad.pck"), "a.bin"}, 1, "cannot read pack"},
      {{"create", dir.File("o.pck"), dir.File("nothing")}, 1, "not a file or folder"},
      {{"create", dir.File("o.pck"), dir.File("a.bin"), dir.File("sub/A.BIN")}, 1, "duplicate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Result r = RunTool(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }

  std::filesystem::create_directory(dir.File("empty"));
  // An empty folder yields no entries, and a pack needs at least one.
  EXPECT_EQ(RunTool({"create", dir.File("o.pck"), dir.File("empty")}).code, 1);
  ASSERT_EQ(RunTool({"create", dir.File("o.pck"), dir.File("a.bin")}).code, 0);
  // The pack itself is valid here, so the message has to name the entry that was not found.
  Result r = RunTool({"extract", dir.File("o.pck"), "b.bin", dir.File("b.bin")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("no entry named b.bin"), std::string::npos);
}

}  // namespace
