// The real program, headless (SDL's offscreen video and dummy audio), run from
// a copy in a folder of its own: it opens its 1024 x 768 window with the
// caption, a second start ends at once, and SIGTERM or SIGINT closes it
// cleanly, writing the system file on the way out. Without any display it
// ends at once with a line on stderr.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/graphics/display_device.h"
#include "engine/image/image_codec.h"
#include "platform/files.h"
#include "platform/window.h"
#include "program/app_objects.h"
#include "tests/program/installed_scenario.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

extern "C" char** environ;

// Exit status, or -1 when it did not end in time (it is then killed).
int WaitForExit(pid_t pid) {
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < give_up) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(10ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program folder is the folder of the program file: a copy keeps
    // what it writes out of the build tree.
    fs::create_directory(game_);
    fs::copy_file(SEIRANTAN_PATH, program_);
    fs::permissions(program_, fs::perms::owner_all);
    // The pictures the program loads at start-up, as an installed game has
    // them.
    fs::create_directory(game_ + "/cg");
    InstallEmptyScenario(game_);
    DisplayDevice32 device;
    for (const char* name : {"p_backlog", "anime_cursor", "p_volume", "p_submenu", "ef_snow",
                             "p_rosel", "p_roses", "plogo", "pwarn"}) {
      Canvas* c = device.CreateCanvas(kSurfaceMemory);
      ASSERT_EQ(c->Create(1168 + 16, 806), kOk);
      ASSERT_EQ(c->FillRect(0x404040, nullptr), kOk);
      ImageCodec codec;
      ASSERT_EQ(codec.BmpCodec::SaveFile((game_ + "/cg/" + name + ".bmp").c_str(), c), kOk);
      device.DestroySurface(c);
    }
  }
  void TearDown() override {
    if (HasFailure()) {
      for (const std::string& name : FilesIn(dir_.Path())) {
        if (name.rfind("stderr", 0) == 0) std::cerr << name << ":\n" << dir_.Read(name);
      }
    }
  }

  enum class Video { kOffscreen, kNoDisplay };

  // Starts the program with its own runtime folder; its window report goes
  // to report_name and its error output to "stderr-<report_name>" in the
  // temporary folder. kNoDisplay leaves it no window system at all.
  pid_t Start(const std::string& report_name, Video video = Video::kOffscreen,
              const char* command_line = nullptr) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (name.rfind("SDL_", 0) == 0 || name == "XDG_RUNTIME_DIR" ||
          name == plat::kWindowReportVariable || name == "DISPLAY" ||
          name == "WAYLAND_DISPLAY") {
        continue;
      }
      env.push_back(entry);
    }
    if (video == Video::kOffscreen) env.push_back("SDL_VIDEODRIVER=offscreen");
    env.push_back("SDL_AUDIODRIVER=dummy");
    // Headless, a GL renderer would be loaded and unloaded again, which the
    // leak checker cannot follow.
    env.push_back("SDL_RENDER_DRIVER=software");
    env.push_back("SDL_FRAMEBUFFER_ACCELERATION=0");
    env.push_back("XDG_RUNTIME_DIR=" + dir_.Path());
    env.push_back(std::string(plat::kWindowReportVariable) + "=" + dir_.File(report_name));
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // A report left by an earlier start would be read as this one's.
    fs::remove(dir_.File(report_name));
    const std::string err = dir_.File("stderr-" + report_name);
    std::string argument = command_line ? command_line : "";
    char* argv[] = {program_.data(), command_line ? argument.data() : nullptr, nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
      if (!freopen(err.c_str(), "w", stderr)) _exit(126);
      // Away from the game folder: what it writes goes beside the program.
      if (chdir(dir_.Path().c_str()) != 0) _exit(126);
      execve(program_.c_str(), argv, envp.data());
      _exit(127);
    }
    return pid;
  }

  // The report's line once it is there; empty when the program ended first.
  std::string WaitForReport(const std::string& report_name, pid_t pid) {
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < give_up) {
      std::ifstream in(dir_.File(report_name));
      std::string line;
      if (in && std::getline(in, line)) return line;
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) return "";
      std::this_thread::sleep_for(10ms);
    }
    return "";
  }

  TempDir dir_;
  const std::string game_ = dir_.File("game");
  std::string program_ = game_ + "/seirantan";
};

TEST_F(ProgramTest, OpensItsWindowAndClosesCleanlyOnSigterm) {
  const pid_t pid = Start("first");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitForReport("first", pid), "1024x768 青嵐譚～セイランタン");
  // A second start finds the first and ends before opening a window or
  // touching a file.
  const pid_t second = Start("second");
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitForExit(second), 0);
  EXPECT_FALSE(fs::exists(dir_.File("second")));
  EXPECT_EQ(FilesIn(game_), (std::vector<std::string>{"cg", "nx_sce.dat", "seirantan"}));

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(WaitForExit(pid), 0);  // also: no sanitizer report, no leak
  // The orderly end wrote the system file beside the program.
  EXPECT_EQ(FilesIn(game_), (std::vector<std::string>{"cg", "nx_sce.dat", "nx_system.dat", "seirantan"}));
  // The lock went with the program.
  plat::InstanceLock lock;
  EXPECT_TRUE(lock.Claim(dir_.Path() + "青嵐譚～セイランタン.lock"));
  EXPECT_TRUE(lock.Held());
  EXPECT_EQ(dir_.Read("stderr-first"), "");
}

TEST_F(ProgramTest, SigintClosesItTheSameWay) {
  const pid_t pid = Start("report");
  ASSERT_GT(pid, 0);
  ASSERT_EQ(WaitForReport("report", pid), "1024x768 青嵐譚～セイランタン");
  ASSERT_EQ(kill(pid, SIGINT), 0);
  EXPECT_EQ(WaitForExit(pid), 0);
  EXPECT_TRUE(fs::exists(game_ + "/nx_system.dat"));
}

TEST_F(ProgramTest, StartsFullScreenWhenTheSystemFileSaysSoAndStillClosesCleanly) {
  // The system file as this system writes it, with full screen asked for.
  const std::string old_folder = plat::ProgramFolder();
  plat::SetProgramFolder(game_ + "/");
  g_system_data.block.fullScreen = 1;
  const bool saved = g_system_data.Save();
  g_system_data.block.fullScreen = 0;
  plat::SetProgramFolder(old_folder);
  ASSERT_TRUE(saved);

  const pid_t pid = Start("report");
  ASSERT_GT(pid, 0);
  ASSERT_EQ(WaitForReport("report", pid), "1024x768 青嵐譚～セイランタン");
  std::this_thread::sleep_for(200ms);  // well into the main loop
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(WaitForExit(pid), 0);
  EXPECT_EQ(dir_.Read("stderr-report"), "");
}

TEST_F(ProgramTest, WithoutAnyDisplayItEndsAtOnceSayingWhy) {
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = Start("report", Video::kNoDisplay);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitForExit(pid), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  const std::string err = dir_.Read("stderr-report");
  EXPECT_NE(err.find("no display"), std::string::npos) << err;
  EXPECT_NE(err.find("DISPLAY"), std::string::npos) << err;
  // Nothing was opened or written beside the program's own pictures.
  EXPECT_FALSE(fs::exists(dir_.File("report")));
  EXPECT_EQ(FilesIn(game_), (std::vector<std::string>{"cg", "nx_sce.dat", "seirantan"}));
}

// ---- Run modes ---------------------------------------------------------------------

class RunModeTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    fs::remove(game_ + "/nx_sce.dat");
  }
  void WriteGameFile(const std::string& name, const std::string& text) {
    std::ofstream(game_ + "/" + name, std::ios::binary) << text;
  }
  // Starts with the command line and waits for the end: the exit status.
  int RunToEnd(const char* command_line) {
    const pid_t pid = Start("report", Video::kOffscreen, command_line);
    return pid > 0 ? WaitForExit(pid) : -1;
  }
  // Starts, sees it reach the main loop, closes it: the exit status.
  int PlayAndClose(const char* command_line) {
    const pid_t pid = Start("report", Video::kOffscreen, command_line);
    if (pid <= 0) return -1;
    EXPECT_EQ(WaitForReport("report", pid), "1024x768 青嵐譚～セイランタン");
    std::this_thread::sleep_for(300ms);
    int status = 0;
    // Still running: it is in the main loop.
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0);
    kill(pid, SIGTERM);
    return WaitForExit(pid);
  }
  bool InGame(const std::string& name) const { return fs::exists(game_ + "/" + name); }
  // The shutdown writes the system file; an end before the main loop does not.
  bool ReachedShutdown() const { return InGame("nx_system.dat"); }
};

TEST_F(RunModeTest, TwoCompilesBesideTheProgramAndEndsBeforeTheLoop) {
  WriteGameFile("nx_define.txt", "FCGNS bgA 3\r\n");
  WriteGameFile("nx_sce.txt", "SkipStop\r\n");
  EXPECT_EQ(RunToEnd("2"), 0);
  EXPECT_TRUE(InGame("nx_define.dat"));
  EXPECT_TRUE(InGame("nx_sce.dat"));
  EXPECT_TRUE(InGame("modebug.bin"));
  EXPECT_FALSE(ReachedShutdown());
  // Nothing in the working folder.
  EXPECT_FALSE(fs::exists(dir_.File("nx_sce.dat")));
  EXPECT_FALSE(fs::exists(dir_.File("nx_define.dat")));
  EXPECT_EQ(dir_.Read("stderr-report"), "");

  // Without a scenario source it ends all the same.
  fs::remove(game_ + "/nx_sce.txt");
  fs::remove(game_ + "/nx_sce.dat");
  EXPECT_EQ(RunToEnd("2"), 0);
  EXPECT_FALSE(InGame("nx_sce.dat"));
  EXPECT_FALSE(ReachedShutdown());
}

TEST_F(RunModeTest, ThreeCompilesAndPlaysAndTheCgCategoriesReachTheSystemFile) {
  WriteGameFile("nx_define.txt", "FCGNS bgA 7\r\nFCGNS bgB 9\r\n");
  WriteGameFile("nx_sce.txt", "SkipStop\r\n");
  EXPECT_EQ(PlayAndClose("3"), 0);
  ASSERT_TRUE(ReachedShutdown());
  EXPECT_EQ(dir_.Read("stderr-report"), "");
  const std::string old_folder = plat::ProgramFolder();
  plat::SetProgramFolder(game_ + "/");
  auto written = std::make_unique<SystemData>();
  written->Load();
  plat::SetProgramFolder(old_folder);
  EXPECT_EQ(written->block.cgCategories[0], 7);
  EXPECT_EQ(written->block.cgCategories[1], 9);
}

TEST_F(RunModeTest, ThreeWithACompileErrorEnds) {
  WriteGameFile("nx_sce.txt", "if f1 == 1\r\nSkipStop\r\n");
  EXPECT_EQ(RunToEnd("3"), 0);
  EXPECT_FALSE(InGame("nx_sce.dat"));
  EXPECT_FALSE(ReachedShutdown());
  // The scenario compiler's own log is kept.
  EXPECT_TRUE(InGame("compile.log"));
}

TEST_F(RunModeTest, OtherCommandLinesPlayTheInstalledFiles) {
  InstallEmptyScenario(game_);
  // A scenario source beside it is not compiled by these.
  WriteGameFile("nx_sce.txt", "if\r\n");
  for (const char* line : {"4", "9", "abc", "0"}) {
    SCOPED_TRACE(line);
    fs::remove(game_ + "/nx_system.dat");
    EXPECT_EQ(PlayAndClose(line), 0);
    EXPECT_TRUE(ReachedShutdown());
    EXPECT_EQ(dir_.Read("stderr-report"), "");
  }
  EXPECT_FALSE(InGame("nx_define.dat"));
}

TEST_F(RunModeTest, TheDebugRunModesOpenTheirWindowsAndPlay) {
  InstallEmptyScenario(game_);
  for (const char* line : {"1", "5", "6"}) {
    SCOPED_TRACE(line);
    fs::remove(game_ + "/nx_system.dat");
    EXPECT_EQ(PlayAndClose(line), 0);
    EXPECT_TRUE(ReachedShutdown());
    EXPECT_EQ(dir_.Read("stderr-report"), "");
  }
}

TEST_F(RunModeTest, AScenarioFileThatCannotBePlayedEndsAtStartUp) {
  InstallEmptyScenario(game_);
  std::string blob;
  {
    std::ifstream in(game_ + "/nx_sce.dat", std::ios::binary);
    blob.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_EQ(blob.size(), 35u);
  const std::string content("\x0D\0\0\0\x0E\0\0\0\0\0\0\0\x01\0\0", 15);
  struct Case {
    const char* what;
    std::string bytes;  // empty: no file
  } cases[] = {
      {"missing", ""},
      {"not scrambled", content},
      {"19 bytes", blob.substr(0, 19)},
      {"cut", blob.substr(0, 28)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(game_ + "/nx_sce.dat");
    if (!c.bytes.empty()) WriteGameFile("nx_sce.dat", c.bytes);
    EXPECT_EQ(RunToEnd("0"), 0);
    EXPECT_FALSE(ReachedShutdown());
    EXPECT_EQ(dir_.Read("stderr-report"), "");  // no sanitizer report either
  }
}

}  // namespace
