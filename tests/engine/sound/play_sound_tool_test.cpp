// The listening tool, started as its own process on SDL's dummy audio
// driver: every mode plays and ends by itself, bad files are refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "tests/engine/sound/fixtures.h"
#include "tests/support/temp_dir.h"

#ifdef PLAY_SOUND_PATH

namespace {

using namespace sound_fixtures;

struct Outcome {
  int code = -1;
  std::string out;
};

// The tool under a time limit: a hang shows as exit code 124.
Outcome RunTool(const std::string& args) {
  const std::string command =
      "SDL_AUDIODRIVER=dummy timeout 60 '" PLAY_SOUND_PATH "' " + args + " 2>&1";
  Outcome o;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return o;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) o.out += buf;
  const int status = pclose(p);
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

TEST(PlaySoundTool, EveryModePlaysAndEnds) {
  TempDir dir;
  dir.Write("tone.wav", Wav16(Ramp(22050)));  // half a second
  const std::string ogg = EncodeOgg(2, 44100, Tones(2, 44100, 22050));
  dir.Write("tone.eog", Zwq(ogg, 22050 * 4));
  dir.Write("bare.ogg", ogg);
  struct Case {
    std::string args;
    std::string line;
  } cases[] = {
      {"--once " + dir.File("tone.wav"), "500 ms, in memory\n"},
      {"--loop --seconds 1 " + dir.File("tone.wav"), "500 ms, in memory, looping\n"},
      {"--once " + dir.File("tone.eog"), "500 ms, in memory\n"},
      {"--stream " + dir.File("tone.eog"), "500 ms, streamed\n"},
      {"--stream-loop --seconds 1 --fade 1 " + dir.File("bare.ogg"), "0 ms, streamed, looping\n"},
      // In memory a bare stream is only its length: the tool says so.
      {"--once " + dir.File("bare.ogg"), "note: a bare Ogg stream"},
  };
  for (const Case& c : cases) {
    const Outcome o = RunTool(c.args);
    EXPECT_EQ(o.code, 0) << c.args << "\n" << o.out;
    EXPECT_NE(o.out.find(c.line), std::string::npos) << c.args << "\n" << o.out;
  }
}

TEST(PlaySoundTool, BadInputIsRefused) {
  TempDir dir;
  dir.Write("junk.ogg", "OggS and nothing of a stream");
  EXPECT_EQ(RunTool("").code, 2);
  EXPECT_EQ(RunTool("--seconds").code, 2);
  for (const std::string mode : {"--once", "--stream"}) {
    const Outcome o = RunTool(mode + " " + dir.File("junk.ogg"));
    EXPECT_EQ(o.code, 1) << mode;
    EXPECT_NE(o.out.find("no playable"), std::string::npos) << o.out;
    EXPECT_EQ(RunTool(mode + " " + dir.File("missing.wav")).code, 1) << mode;
  }
}

}  // namespace

#endif
