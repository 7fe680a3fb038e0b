// The program's entry: start-up, the main loop, shutdown, and the window
// procedure that feeds the input state.
#pragma once
#include <cstdint>

#include "platform/window.h"

// Start-up, main loop and shutdown; 0 in every case.
int WinMain(void* instance, void* previous_instance, const char* command_line, int show_command);

intptr_t WindowProc(plat::Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Until the current screen is the quit screen: wait for a message, dispatch
// it, run a frame, dispatch everything else pending. A quit message is
// dispatched like any other.
void RunMainLoop();

// The one way out once the window exists: back to the desktop's display
// mode, the sound device and the window closed, the window system ended.
void EndAfterWindow();
// Its platform half alone, for the fatal path, where nothing else is to be
// trusted any more.
void ReleasePlatform();

// The CG categories copied from the define file at start-up: count values,
// at most the 600 the system data keep.
constexpr int kCgCategoryCount = 600;
void CopyCgCategories(int32_t (&categories)[kCgCategoryCount], const int32_t* source, int count);
