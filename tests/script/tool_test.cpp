// The compiler tool: outputs, messages with their lines, exit codes, listing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/encoding.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs the compiler as a separate process through the shell and checks its exit status, its
// printed text and the files it leaves. RunTool starts the process and collects both output
// streams; the fixture's Compile first writes the source, encoded as CP932, into a temporary
// folder that is also the data folder, and sends results to its out folder. Tests can therefore
// place a define source or a compiled define file beside the scenario and have it picked up.
struct ToolRun {
  int status = -1;
  std::string output;  // stdout and stderr
};

ToolRun RunTool(const std::string& args) {
  ToolRun run;
  // The arguments reach the shell unquoted, so a path with a space in it would be split.
  const std::string command = std::string(COMPILE_SCENARIO_PATH) + " " + args + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return run;
  char buf[4096];
  // Reads to the end of the output before pclose; closing earlier could stop the tool on a broken
  // pipe and lose its exit status.
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.output.append(buf, n);
  const int status = pclose(p);
  // The status stays -1 when the tool was ended by a signal, which keeps a crash apart from the
  // exit codes 1 and 2.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class Tool : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_.File("cg"));
    std::filesystem::create_directory(dir_.File("out"));
  }
  ToolRun Compile(const std::string& utf8_source, const std::string& extra = "") {
    dir_.Write("nx_sce.txt", plat::ToCp932(utf8_source));
    return RunTool(dir_.File("nx_sce.txt") + " --data " + dir_.Path() + " --out " + dir_.File("out") +
                   " " + extra);
  }
  TempDir dir_;
};

TEST_F(Tool, CompilesIntoTheOutputFolder) {
  const ToolRun run = Compile("SkipStop\r\nSS はい\r\n");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(std::filesystem::exists(dir_.File("out/nx_sce.dat")));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("out/modebug.bin")));
  EXPECT_EQ(run.output, "");
}

TEST_F(Tool, PrintsErrorsWithTheirLinesAndFails) {
  const ToolRun run = Compile("SkipStop\r\nFlagSet f900 1\r\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("フラグ番号「900」が指定されています。 --- フラグ番号は「0-799」が有効です。 ---(Line:2)"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("エラー記録"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("out/nx_sce.dat")));
}

TEST_F(Tool, MissingLabelFailsWithFilesWritten) {
  const ToolRun run = Compile("Goto nowhere\r\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("飛び先ラベル「nowhere」が発見できませんでした。"), std::string::npos);
  // Unlike the flag error above, a missing label still leaves the compiled file, so a status of 1
  // does not tell whether there is output.
  EXPECT_TRUE(std::filesystem::exists(dir_.File("out/nx_sce.dat")));
}

TEST_F(Tool, ProgramEndingErrorFailsAndWritesNothing) {
  const ToolRun run = Compile("BriselScript\r\nFlag\r\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("「Flag」命令は実装していません。"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("out/nx_sce.dat")));
}

TEST_F(Tool, ListsTheCompiledFile) {
  ToolRun run = Compile("$ top\r\nSS はい\r\nGoto top\r\n", "--list");
  EXPECT_EQ(run.status, 0);
  // The offsets follow from the sizes: code starts at 0C, and SaveStatus and Goto each take an
  // opcode byte and four operand bytes, giving 11 and 16.
  EXPECT_EQ(run.output, "top:\n00000C  SaveStatus \"はい\"\n000011  Goto ->00000C\n000016  End\n"
                        "1 labels, 1 texts\n");
  // A compiled file is listed as it is.
  const ToolRun again = RunTool(dir_.File("out/nx_sce.dat") + " --list");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.output, run.output);
}

TEST_F(Tool, UsageAndUnreadableSource) {
  // Status 2 stands for a wrong command line, none or two file names here, and 1 for a source that
  // can't be read.
  EXPECT_EQ(RunTool("").status, 2);
  EXPECT_EQ(RunTool("a b").status, 2);
  EXPECT_EQ(RunTool(dir_.File("none.txt")).status, 1);
}

TEST_F(Tool, CompilesTheDataFoldersDefineSourceFirst) {
  dir_.Write("nx_define.txt", "Alias money f12\r\nMacroEntry Walk ( f1 )\r\nSKG 20 A\r\n");
  // Walk 5 becomes a FlagSet of its parameter f1 and a Gosub to the macro's body. Each FlagSet
  // takes 8 bytes and the Gosub 5, so the body starts at 21.
  const ToolRun run = Compile("FlagSet money 1\r\nWalk 5\r\nMacro Walk\r\nReturn\r\n", "--list");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("00000C  FlagSet f12 1\n000014  FlagSet f1 5\n00001C  Gosub ->000021\n"),
            std::string::npos)
      << run.output;
  // The define compiler's messages are printed too.
  EXPECT_NE(run.output.find("「SKG 20」は範囲外なので、登録しませんでした。 --- 有効な範囲は0-19です。 ---(Line:3)"),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(std::filesystem::exists(dir_.File("out/nx_define.dat")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("nx_define.dat")));

  // Without the source the installed file is read: its aliases (macros live
  // only in the source).
  std::filesystem::rename(dir_.File("out/nx_define.dat"), dir_.File("nx_define.dat"));
  std::filesystem::remove(dir_.File("nx_define.txt"));
  const ToolRun again = Compile("FlagSet money 1\r\n", "--list");
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.output.find("00000C  FlagSet f12 1\n"), std::string::npos) << again.output;
}

TEST_F(Tool, ADefineFileThatCannotBeWrittenFails) {
  dir_.Write("nx_define.txt", "DCL\r\n");
  dir_.Write("nx_sce.txt", "SkipStop\r\n");
  // Calls RunTool directly because Compile always names the out folder, which exists.
  const ToolRun run = RunTool(dir_.File("nx_sce.txt") + " --data " + dir_.Path() + " --out " +
                              dir_.File("missing"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("the define file did not compile"), std::string::npos) << run.output;
}

}  // namespace
