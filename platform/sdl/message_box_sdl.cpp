// Real message boxes: a modal SDL box when a window system is present,
// otherwise a line on stderr, answered at once so nothing ever blocks.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/encoding.h"
#include "platform/message_box.h"

namespace plat {
namespace {

// SDL_VIDEODRIVER set to offscreen or dummy wins over any display. DISPLAY and WAYLAND_DISPLAY
// count only when non-empty, so a variable that is set but blank reads as absent.
bool HaveWindowSystem() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")))
    return false;
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

// The low four bits of flags pick the button set. Everything but a yes/no box answers kIdOk,
// kMbOkCancel included.
int DefaultAnswer(unsigned flags) { return (flags & 0xF) == kMbYesNo ? kIdYes : kIdOk; }

class SdlMessageBoxes : public MessageBoxService {
 public:
  int Show(const char* text, const char* caption, unsigned flags) override {
    // Both strings must outlive the SDL call, because data keeps bare pointers into them.
    std::string t = ToUtf8(text), c = ToUtf8(caption);
    if (!HaveWindowSystem()) {
      std::fprintf(stderr, "[%s] %s\n", c.c_str(), t.c_str());
      return DefaultAnswer(flags);
    }
    SDL_MessageBoxButtonData buttons[2];
    int count = 0;
    switch (flags & 0xF) {
      case kMbYesNo:
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kIdYes, "Yes"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kIdNo, "No"};
        count = 2;
        break;
      case kMbOkCancel:
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kIdOk, "OK"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kIdCancel, "Cancel"};
        count = 2;
        break;
      default:
        // A lone button carries both key defaults, so Return and Escape each give kIdOk.
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT |
                          SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                      kIdOk, "OK"};
        count = 1;
    }
    Uint32 kind = SDL_MESSAGEBOX_INFORMATION;
    // The icon sits in bits 4 to 7, apart from the buttons; other values keep the information
    // icon.
    if ((flags & 0xF0) == kMbIconError) kind = SDL_MESSAGEBOX_ERROR;
    if ((flags & 0xF0) == kMbIconWarning) kind = SDL_MESSAGEBOX_WARNING;
    SDL_MessageBoxData data{kind, nullptr, c.c_str(), t.c_str(), count, buttons, nullptr};
    int pressed = 0;
    // A failed call and a button id of zero or less both end as the stderr line with the default
    // answer, so the ids in buttons must be positive to be returned.
    if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed <= 0) {
      std::fprintf(stderr, "[%s] %s\n", c.c_str(), t.c_str());
      return DefaultAnswer(flags);
    }
    return pressed;
  }
};

}  // namespace

MessageBoxService& DefaultMessageBoxes() {
  static SdlMessageBoxes boxes;
  return boxes;
}

}  // namespace plat
