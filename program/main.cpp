// The program: the command line (every argument, joined by spaces) goes to
// the entry point as the game's one command line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/display.h"
#include "platform/encoding.h"
#include "platform/fatal.h"
#include "program/entry.h"
#include "program/screen_factory.h"
#include "runtime/game_app.h"

namespace {

// Out of memory after the window exists: the display mode, sound and window
// still go back before the process ends.
void EndOnFatal() {
  ReleasePlatform();
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  // Without a window system SDL would fall back to a window nobody sees,
  // which nothing could ever close.
  if (!plat::DisplayReachable()) {
    std::fprintf(stderr,
                 "seirantan: no display to open the game window on: neither DISPLAY nor "
                 "WAYLAND_DISPLAY is set (SDL_VIDEODRIVER=offscreen runs it headless)\n");
    return 1;
  }
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }
  plat::SetFatalHook(&EndOnFatal);
  GameApp::SetScreenFactory(&MakeScreen);
  // The show command of a normal start (SW_SHOWNORMAL).
  return WinMain(nullptr, nullptr, plat::ToCp932(command_line).c_str(), 1);
}
