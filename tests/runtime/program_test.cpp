// The real program, headless (SDL's offscreen video and dummy audio): it
// opens its 1024 x 768 window with the caption, a second start ends at once,
// and SIGTERM or SIGINT closes it cleanly.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/window.h"
#include "tests/support/temp_dir.h"

namespace {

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

class ProgramTest : public ::testing::Test {
 protected:
  // Starts the program with its own runtime folder; its window report goes
  // to report_name in the temporary folder.
  pid_t Start(const std::string& report_name) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (name.rfind("SDL_", 0) == 0 || name == "XDG_RUNTIME_DIR" ||
          name == plat::kWindowReportVariable) {
        continue;
      }
      env.push_back(entry);
    }
    env.push_back("SDL_VIDEODRIVER=offscreen");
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
    char* argv[] = {const_cast<char*>(SEIRANTAN_PATH), nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
      execve(SEIRANTAN_PATH, argv, envp.data());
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
      if (kill(pid, 0) != 0) return "";
      std::this_thread::sleep_for(10ms);
    }
    return "";
  }

  TempDir dir_;
};

TEST_F(ProgramTest, OpensItsWindowAndClosesCleanlyOnSigterm) {
  const pid_t pid = Start("first");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitForReport("first", pid), "1024x768 青嵐譚～セイランタン");
  // A second start finds the first and ends before opening a window.
  const pid_t second = Start("second");
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitForExit(second), 0);
  std::ifstream second_report(dir_.File("second"));
  EXPECT_FALSE(second_report.good());

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(WaitForExit(pid), 0);
  // The lock went with the program.
  plat::InstanceLock lock;
  EXPECT_TRUE(lock.Claim(dir_.Path() + "青嵐譚～セイランタン.lock"));
  EXPECT_TRUE(lock.Held());
}

TEST_F(ProgramTest, SigintClosesItTheSameWay) {
  const pid_t pid = Start("report");
  ASSERT_GT(pid, 0);
  ASSERT_EQ(WaitForReport("report", pid), "1024x768 青嵐譚～セイランタン");
  ASSERT_EQ(kill(pid, SIGINT), 0);
  EXPECT_EQ(WaitForExit(pid), 0);
}

}  // namespace
