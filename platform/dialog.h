// Modeless dialog windows (CreateDialogParamA's window, DestroyWindow):
// top-level windows beside the game's whose client area the caller draws as
// a picture. Their mouse, key and close events reach the game's one message
// queue as messages addressed to the dialog (Message::dialog) and go to the
// dialog's procedure through DispatchMessage; nothing a dialog gets ever
// reaches the game window's procedure, so closing one ends only that
// dialog. Headless nothing is opened. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "platform/window.h"

namespace plat {

class DialogWindow;

// WM_CHAR: wParam is the character typed (one byte).
constexpr uint32_t kWmChar = 0x0102;

using DialogProc = intptr_t (*)(DialogWindow* dialog, void* user, uint32_t message,
                                uintptr_t wparam, intptr_t lparam);

// Opens a window with a client area of width x height at desktop (x, y)
// whose messages go to proc with user. Null headless, for a null procedure
// or a size that is not positive.
DialogWindow* OpenDialogWindow(const char* sjis_caption, int x, int y, int width, int height,
                               DialogProc proc, void* user);
// Shows width x height pixels (0x00RRGGBB, rows pitch words apart) as the
// client area; the window takes that size.
void PresentDialogWindow(DialogWindow* dialog, const uint32_t* pixels, int pitch, int width,
                         int height);
// DestroyWindow: the window goes; messages still queued for it are dropped
// when they come up.
void CloseDialogWindow(DialogWindow* dialog);
void CloseAllDialogWindows();

// For DispatchMessage: hands a message with a dialog id to its procedure; 0
// for a dialog that is gone.
intptr_t DispatchDialogMessage(const Message& message);

// What the window system provides: SDL in the program, a recorder in tests.
class DialogBackend {
 public:
  virtual ~DialogBackend() = default;
  // A window of client width x height at desktop (x, y): its id, above 0 and
  // never given twice; 0 when none can be made (headless).
  virtual int Open(const std::string& utf8_caption, int x, int y, int width, int height) = 0;
  virtual void Present(int id, const uint32_t* pixels, int pitch, int width, int height) = 0;
  virtual void Close(int id) = 0;
};

// SDL unless a test installed another backend. Installing (or restoring)
// forgets every dialog of the old one.
DialogBackend& DialogSystem();
void SetDialogBackend(DialogBackend* backend);  // nullptr restores SDL

}  // namespace plat
