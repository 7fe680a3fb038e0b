// The SDL objects behind the game window, for the other SDL services (events,
// keys and mouse, full screen) that work on the same window.
#pragma once
#include <SDL.h>

namespace plat::sdl {

SDL_Window* MainSdlWindow();      // null while no window is open
SDL_Renderer* MainSdlRenderer();  // draws the window picture, letterboxed
// Shows the last uploaded picture again (after an expose or a mode change).
void RedrawWindow();

}  // namespace plat::sdl
