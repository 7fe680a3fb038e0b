/*
 * Brings the game up, runs it and takes it down. WinMain prepares the application and its window,
 * then the display, the saved data, the define file and scenario, and then the message parts, in
 * that order. RunMainLoop alternates between messages and frames, while WindowProc turns window
 * messages into input state, repaints and screen changes on the shared g_app and g_input. The loop
 * ends once the current screen is kScreenQuit, which WindowProc selects when the window is
 * destroyed.
 */
#include "program/entry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/graphics/display_device.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/mmtimer.h"
#include "platform/random.h"
#include "platform/sound.h"
#include "platform/texts.h"
#include "program/app_objects.h"
#include "runtime/screen.h"

namespace {

// The face the player chose, as stored (the field need not end in a NUL).
std::string MessageFontFace(const SystemBlock& block) {
  // strnlen stops at the end of the array, so a face that fills the whole field is read without
  // running past it.
  return std::string(block.messageFontFace,
                     strnlen(block.messageFontFace, sizeof block.messageFontFace));
}

}  // namespace

int WinMain(void* instance, void* previous_instance, const char* command_line, int show_command) {
  plat::Srand(plat::TimeMs());
  SetScenarioLink(&g_scenario);
  if (!g_app.Init(instance, previous_instance, command_line, show_command)) return 0;
  g_save_slots.BindPlayTimeStamp(g_app.PlayTimeStampField());
  g_app.BindRecords(&g_system_data.block, &g_save_slots.live);
  const char* caption = g_app.Caption().Data();
  if (!caption) caption = "";
  // Another start of the game already has its window.
  if (!plat::ClaimSingleInstance(caption)) return 0;
  // Taken before EnterFullScreen can change the mode, so there is a desktop mode to go back to.
  RememberDesktopMode();
  if (!previous_instance && !plat::RegisterWindowClass(caption, &WindowProc)) return 0;
  plat::Window* window = plat::CreateMainWindow(caption, caption, kClientWidth, kClientHeight);
  if (!window) return 0;

  // From here on every end goes through EndAfterWindow.
  plat::DisableInputMethod(window);
  plat::ShowWindow(window, show_command);
  plat::UpdateWindow(window);
  plat::SetFocus(window);
  if (!g_app.InitDisplay(window, kClientWidth, kClientHeight)) {
    plat::ShowMessageBox(plat::SystemText(plat::TextId::kDisplayFailed), caption,
                         plat::kMbIconError);
    EndAfterWindow();
    return 0;
  }
  g_app.OpenVoicePack();
  g_save_slots.ReadFile();
  g_system_data.Load();
  if (g_system_data.block.fullScreen == 1) EnterFullScreen(kClientWidth, kClientHeight);
  if (Screen* game = g_app.GetScreen(kScreenGame)) game->LoadSubmenuImage();
  g_app.CentreWindow();
  // atoi gives 0 for an empty or non-numeric command line, and run mode 0 opens no debug window.
  const int run_mode = std::atoi(g_app.CommandLine() ? g_app.CommandLine() : "");
  // A compile run, or a define file or scenario that cannot be played, ends
  // here.
  if (g_define.Load("nx_define", run_mode) != 1 || g_scenario.Load("nx_sce", run_mode) != 1) {
    EndAfterWindow();
    return 0;
  }
  g_app.BindMessageParts(&g_message_window, &g_choice_window, &g_anime_overlay);
  // The table must be bound before Init, which takes the blink timing pointer from it; without
  // that pointer SetMepachiTime does nothing.
  g_anime_overlay.BindAnimations(&g_define);
  g_define.BindOverlay(&g_anime_overlay);
  g_anime_overlay.Init();
  g_env_effect.Init();
  g_message_window.Init();
  g_transition.Init();
  g_message_window.SetFont(MessageFontFace(g_system_data.block).c_str());
  g_message_window.SetColorIndex(g_system_data.block.colourSetIndex);
  OpenDebugWindows(run_mode);
  g_app.CentreWindow();
  CopyCgCategories(g_system_data.block.cgCategories, g_define.CgCategories(), g_define.CgCount());
  // The loop waits in GetMessage, so this 10 ms tick keeps frames coming when the player does
  // nothing.
  plat::SetTimer(window, 0, 10);
  g_input.CreateMask();

  RunMainLoop();

  plat::KillTimer(window, 0);
  g_input.ReleaseMask();
  g_system_data.Save();
  // Goes before ReleaseResources, so the overlay gives its surfaces back while the device is still
  // there.
  g_anime_overlay.Release();
  g_env_effect.Release();
  g_choice_window.Close();
  g_message_window.Release();
  g_scenario.ReleaseData();
  CloseDebugWindows();
  g_app.ReleaseResources();
  g_flag_window.Release();
  LeaveFullScreen();
  EndAfterWindow();
  return 0;
}

void RunMainLoop() {
  plat::Message m;
  while (g_app.CurrentScreen() != kScreenQuit) {
    // A return of -1 dispatches nothing, yet a frame still runs as long as the window lives.
    const int got = plat::GetMessage(&m);
    // Closing selects the quit screen; should a frame select another after
    // that, nothing could ever wake the loop again: it would spin unseen.
    if (got == -1 && !plat::LiveWindow()) break;
    if (got != -1) plat::DispatchMessage(m);
    g_app.FrameUpdate();
    while (plat::PeekMessage(&m)) plat::DispatchMessage(m);
    RefreshDebugWindows();
  }
}

// On a normal exit WinMain has already made the first three calls, so they must bear being
// repeated; after a failed start they may run for the first time.
void EndAfterWindow() {
  CloseDebugWindows();
  g_input.ReleaseMask();
  g_app.ReleaseResources();
  // Movies and sound run on the window system: they stop before it ends.
  g_app.Movies().Shutdown(1);
  g_app.Sound().Shutdown();
  ReleasePlatform();
}

void ReleasePlatform() {
  LeaveFullScreen();
  // Audio goes before the window system it runs on.
  plat::ShutdownSound();
  plat::ShutdownWindowSystem();
}

intptr_t WindowProc(plat::Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  switch (message) {
    case plat::kWmKeyDown:
      g_input.SetCurrent(static_cast<int>(wparam));
      return 0;
    case plat::kWmLButtonDown:
      g_input.SetCurrent(kInputLeftButton);
      return 0;
    case plat::kWmRButtonDown:
      g_input.SetCurrent(kInputRightButton);
      return 0;
    case plat::kWmMButtonDown:
      g_input.SetCurrent(kInputMiddleButton);
      return 0;
    case plat::kWmMouseWheel:
      // A wheel step of 120 gives up and -120 gives down; 0 also counts as down.
      g_input.SetCurrent(plat::HighWordSigned(wparam) > 0 ? kInputWheelUp : kInputWheelDown);
      return 0;
    case plat::kWmMouseMove:
      if (wparam & plat::kMkLButton) {
        g_input.SetCurrent(kInputDrag);
      } else {
        g_input.ClearKey();
      }
      return 0;
    case plat::kWmKeyUp:
    case plat::kWmLButtonUp:
    case plat::kWmRButtonUp:
    case plat::kWmMButtonUp:
      g_input.ReleaseKey(wparam);
      return 0;
    case plat::kWmPaint: {
      plat::PaintRect paint;
      plat::BeginPaint(window, &paint);
      // UpdateWindow in WinMain can bring a paint before InitDisplay has run, when there may be no
      // device yet. BeginPaint and EndPaint still run then.
      if (DisplayDevice* device = g_app.Device()) {
        Rect r{paint.left, paint.top, paint.right, paint.bottom};
        device->Present(&r);
      }
      plat::EndPaint(window);
      return 0;
    }
    case plat::kWmDestroy:
      // Ends RunMainLoop at its next check, so the cleanup in WinMain still runs.
      g_app.SetScreen(kScreenQuit);
      g_app.StopMusic(1);
      LeaveFullScreen();
      return 0;
    case plat::kWmTimer:
    case plat::kMmMciNotify:
      return 0;  // a tick only wakes the loop for another frame
    case plat::kWmApp + 1:
      g_app.ServiceMusic();
      return 0;
    default:
      return plat::DefWindowProc(window, message, wparam, lparam);
  }
}

// A count of 700 copies the first 600 values; a count of 10 replaces ten and leaves the rest as
// they were. With no source, or a count of 0 or less, the whole array stays untouched.
void CopyCgCategories(int32_t (&categories)[kCgCategoryCount], const int32_t* source, int count) {
  if (!source || count <= 0) return;
  const int n = std::min(count, kCgCategoryCount);
  std::memcpy(categories, source, sizeof(int32_t) * size_t(n));
}
