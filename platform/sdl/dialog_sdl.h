// The dialog windows' side of SDL event translation, for the window service.
#pragma once
#include <SDL.h>

#include "platform/window.h"

namespace plat::sdl {

// An event of a dialog window as its message (Message::dialog set, no game
// window). False for other windows' events and for the ones a dialog window
// answers itself (expose, focus).
bool TranslateDialogEvent(const SDL_Event& e, Message* out);

}  // namespace plat::sdl
