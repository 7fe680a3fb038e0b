/*
 * Sets up the application and drives its screens. Init takes the names from the program's path and
 * fills the screen table, InitDisplay adds the device and canvases, and FrameUpdate then runs the
 * current screen until it has no more to do. The factories are process-wide and have to be
 * installed before the two set-up calls that use them. The display mode functions at the end share
 * a remembered desktop mode, so RememberDesktopMode comes before EnterFullScreen.
 */
#include "runtime/game_app.h"

#include <unistd.h>

#include <cstring>
#include <new>
#include <string>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/encoding.h"
#include "platform/fatal.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/sjis.h"
#include "platform/texts.h"
#include "runtime/screen.h"

namespace {

ScreenFactory g_screen_factory = nullptr;
DisplayDeviceFactory g_device_factory = nullptr;

DisplayDevice* MakeDevice(bool low_colour) {
  if (g_device_factory) return g_device_factory(low_colour);
  if (low_colour) return new (std::nothrow) DisplayDevice16();
  return new (std::nothrow) DisplayDevice32();
}

// The running program's path: its folder (which tests may point elsewhere)
// and its file name. Empty when it cannot be read.
std::string ModulePath() {
  const std::string& folder = plat::ProgramFolder();
  if (folder.empty()) return {};
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  const std::string exe(buf, size_t(n));
  // Joined without adding a separator, so the folder has to end in one. If the path has no '/',
  // rfind gives npos and npos + 1 is 0, which keeps the whole name.
  return folder + plat::ToCp932(exe.substr(exe.rfind('/') + 1));
}

void CopyName(char (&dst)[16], const char* name) {
  std::strncpy(dst, name, sizeof dst - 1);
  dst[sizeof dst - 1] = '\0';
}

}  // namespace

void SplitProgramPath(const char* path, String* folder, String* file) {
  if (!path) path = "";
  const char* after_separator = path;
  for (const char* p = path; *p; p = plat::NextChar(p)) {
    // A trail byte may be 0x5C: only single-byte characters separate.
    if (plat::CharLength(p) == 1 && (*p == '/' || *p == '\\')) after_separator = p + 1;
  }
  if (folder) {
    const std::string head(path, size_t(after_separator - path));
    folder->Assign(head.c_str());
  }
  if (file) file->Assign(after_separator);
}

GameApp::GameApp() = default;

GameApp::~GameApp() { ReleaseResources(); }

void GameApp::SetScreenFactory(ScreenFactory factory) { g_screen_factory = factory; }

void GameApp::SetDisplayDeviceFactory(DisplayDeviceFactory factory) {
  g_device_factory = factory;
}

void GameApp::SetNamesFromModule() {
  const std::string path = ModulePath();
  if (path.empty()) return;  // the names stay empty
  SplitProgramPath(path.c_str(), &program_folder_, &program_file_);
  disc_label_.Assign("SORVE5");
  CopyName(data_file_names_[0], "nx_wave.pck");
  CopyName(data_file_names_[1], "nx_gra.pck");
  CopyName(data_file_names_[2], "nx_save.sav");
  caption_.Assign(plat::SystemText(plat::TextId::kCaption));
  plat::SetAppCaption(caption_.Data());
}

int GameApp::Init(void* instance, void* previous_instance, const char* command_line,
                  int show_command) {
  instance_ = instance;
  previous_instance_ = previous_instance;
  show_command_ = show_command;
  const char* text = command_line ? command_line : "";
  const size_t n = std::strlen(text);
  char* copy = new (std::nothrow) char[n + 1];
  if (!copy) plat::FatalOutOfMemory();
  std::memcpy(copy, text, n + 1);
  // Freed only after the new copy is complete, so the argument may be the old copy itself.
  delete[] command_line_;
  command_line_ = copy;

  SetNamesFromModule();

  for (int id = 0; id < kScreenCount; ++id) {
    screens_[id].reset();
    if (g_screen_factory) screens_[id] = g_screen_factory(id);
    if (screens_[id]) screens_[id]->Reset();
  }
  current_screen_ = kScreenLogo;
  // The play time counts from now, not from the clock's zero.
  play_time_stamp_ = plat::TimeMs();
  OpenGraphicsPack();
  return 1;
}

int GameApp::InitDisplay(plat::Window* window, int width, int height) {
  if (!window || width <= 0 || height <= 0) return 0;
  window_ = window;

  const bool low_colour = plat::DesktopBitsPerPixel() <= 16;
  DisplayDescriptor descriptor;
  descriptor.size = kDisplayDescriptorSize;
  descriptor.width = width;
  descriptor.height = height;
  descriptor.window = window;
  // A deeper desktop is recorded as 24 bits even when it has 32.
  colour_depth_ = low_colour ? 16 : 24;
  descriptor.bits_per_pixel = colour_depth_;
  DisplayDevice* device = MakeDevice(low_colour);
  if (!device) plat::FatalOutOfMemory();
  // A device without its picture would leave every screen drawing on null.
  if (device->Init(&descriptor) != kOk || !device->GetPrimarySurface()) {
    delete device;
    return 0;
  }
  Canvas* snapshot = snapshot_surface_;
  if (!snapshot) {
    snapshot = device->CreateCanvas(kSurfaceMemory);
    if (!snapshot || snapshot->Create(kClientWidth, kClientHeight) != kOk) {
      // An unregistered canvas is not the device's to destroy.
      if (snapshot && device->DestroySurface(snapshot) != kOk) delete snapshot;
      delete device;
      return 0;
    }
  }
  // The device and surfaces are stored only once everything has succeeded, so the failure paths
  // above can delete the new device without leaving a member pointing at it.
  display_device_ = device;
  full_colour_ = low_colour ? 0 : 1;
  if (low_colour) {
    plat::ShowMessageBox(plat::SystemText(plat::TextId::kFullColourExpected), caption_.Data(),
                         plat::kMbIconWarning);
  }
  screen_surface_ = device->GetPrimarySurface();
  client_x_ = 0;
  client_y_ = 0;
  client_width_ = width;
  client_height_ = height;
  snapshot_surface_ = snapshot;
  return 1;
}

void GameApp::ReleaseResources() {
  delete[] command_line_;
  command_line_ = nullptr;
  if (snapshot_surface_ && display_device_) display_device_->DestroySurface(snapshot_surface_);
  snapshot_surface_ = nullptr;
  // Screens go before the device, so destructors that release surfaces through Device() still find
  // it alive.
  for (std::unique_ptr<Screen>& s : screens_) s.reset();
  delete display_device_;
  display_device_ = nullptr;
  // The primary canvas came from the device and is only forgotten here, not deleted.
  screen_surface_ = nullptr;
}

int GameApp::SetScreen(int id) {
  if (id < 0 || id >= kScreenCount) return 0;
  // Only the number is stored, and it may be one without a screen object; FrameUpdate acts on it.
  current_screen_ = id;
  return 1;
}

Screen* GameApp::GetScreen(int id) const {
  return id >= 0 && id < kScreenCount ? screens_[id].get() : nullptr;
}

int GameApp::GetCurrentScreenMode() {
  Screen* s = GetScreen(current_screen_);
  return s ? s->GetMode() : 0;
}

int GameApp::FrameUpdate() {
  for (;;) {
    // Remembers the screen this pass began with. If screen 6 selects 1 and returns 0, the inner
    // loop ends, the ids differ and another pass runs screen 1 in the same call. If it returns
    // nonzero instead, the inner loop goes straight on with screen 1. UpdateMusic runs once per
    // pass, so a switch can make it run more than once.
    const int id = current_screen_;
    if (!GetScreen(id)) return 0;
    // Looked up before every call: a screen may switch and ask to go on. A
    // switch to a number without a screen ends the calls.
    while (Screen* s = GetScreen(current_screen_)) {
      if (!s->Update()) break;
    }
    UpdateMusic();
    if (current_screen_ == id) return 1;
  }
}

void GameApp::CentreWindow() {
  const int frame_x = plat::GetSystemMetrics(plat::kSmCxDlgFrame);
  const int frame_y = plat::GetSystemMetrics(plat::kSmCyDlgFrame);
  const int caption = plat::GetSystemMetrics(plat::kSmCyCaption);
  const int width = kClientWidth + 2 * frame_x;
  const int height = kClientHeight + 2 * frame_y;
  const int x = (plat::GetSystemMetrics(plat::kSmCxScreen) - width) / 2;
  // Raising the window by the caption centres the client area, not the frame. With a 1920 x 1080
  // screen, frames of 3 and a caption of 20, y is 153 - 20 = 133 and the client area starts at
  // 156, which is (1080 - 768) / 2.
  const int y = (plat::GetSystemMetrics(plat::kSmCyScreen) - height) / 2 - caption;
  plat::SetWindowPos(window_, x, y, width, height + caption);
}

// The mask makes longer waits wrap: 70000 becomes 4464 ms.
void GameApp::SetWaitDeadline(uint32_t ms) { wait_deadline_ = plat::TimeMs() + (ms & 0xFFFF); }

int GameApp::IsWaitPending() {
  // 0 is "no wait"; otherwise the clock may have wrapped past the deadline.
  if (wait_deadline_ != 0 && plat::TimeUntil(wait_deadline_, plat::TimeMs()) >= 0) return 1;
  // An expired deadline is forgotten, so a later wrap of the clock can't make it look pending
  // again.
  wait_deadline_ = 0;
  return 0;
}

// ---- Display mode ----------------------------------------------------------

namespace {
bool g_full_screen_on = false;
plat::DisplayMode g_desktop_mode;
}  // namespace

void RememberDesktopMode() {
  g_desktop_mode = plat::GetDesktopMode();
  g_full_screen_on = false;
}

int EnterFullScreen(int width, int height) {
  plat::DisplayMode mode = g_desktop_mode;  // depth and refresh stay
  mode.width = width;
  mode.height = height;
  // A failed change leaves the flag alone: if an earlier switch is still in force, LeaveFullScreen
  // will still restore the desktop.
  if (!plat::ChangeToFullScreen(mode)) return 0;
  g_full_screen_on = true;
  return 1;
}

void LeaveFullScreen() {
  // Makes the call harmless on exit paths where the mode was never switched or is already
  // restored.
  if (!g_full_screen_on) return;
  plat::RestoreDisplayMode();
  g_full_screen_on = false;
}

bool IsFullScreenOn() { return g_full_screen_on; }
