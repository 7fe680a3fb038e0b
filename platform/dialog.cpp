/*
 * Keeps the open dialogs in a map under the ids their backend gave them, and passes opening,
 * drawing and closing on to that backend. DispatchDialogMessage goes the other way: it looks a
 * message's dialog up by id and calls its procedure. Callers hold pointers into the map, which
 * std::map leaves in place while other dialogs come and go.
 */
#include "platform/dialog.h"

#include <map>

#include "platform/encoding.h"

namespace plat {

DialogBackend& SdlDialogSystem();  // sdl/dialog_sdl.cpp

class DialogWindow {
 public:
  int id = 0;
  DialogProc proc = nullptr;
  void* user = nullptr;
};

namespace {

DialogBackend* g_backend = nullptr;
std::map<int, DialogWindow> g_dialogs;

DialogWindow* Find(int id) {
  auto it = g_dialogs.find(id);
  return it == g_dialogs.end() ? nullptr : &it->second;
}

// Only a dialog still open may be worked on; a closed one is never read.
bool IsOpen(const DialogWindow* dialog) {
  for (const auto& entry : g_dialogs)
    if (&entry.second == dialog) return true;
  return false;
}

}  // namespace

DialogBackend& DialogSystem() { return g_backend ? *g_backend : SdlDialogSystem(); }

void SetDialogBackend(DialogBackend* backend) {
  // Closing comes before the switch, so each window is closed by the backend that opened it.
  CloseAllDialogWindows();
  g_backend = backend;
}

DialogWindow* OpenDialogWindow(const char* sjis_caption, int x, int y, int width, int height,
                               DialogProc proc, void* user) {
  if (!proc || width <= 0 || height <= 0) return nullptr;
  const int id = DialogSystem().Open(ToUtf8(sjis_caption ? sjis_caption : ""), x, y, width, height);
  if (id <= 0) return nullptr;
  DialogWindow& d = g_dialogs[id];
  d = DialogWindow{id, proc, user};
  return &d;
}

void PresentDialogWindow(DialogWindow* dialog, const uint32_t* pixels, int pitch, int width,
                         int height) {
  if (!IsOpen(dialog) || !pixels || width <= 0 || height <= 0 || pitch < width) return;
  DialogSystem().Present(dialog->id, pixels, pitch, width, height);
}

void CloseDialogWindow(DialogWindow* dialog) {
  if (!IsOpen(dialog)) return;
  // The id is copied first because erasing destroys the dialog it is read from. From then on a
  // message queued under this id finds no dialog.
  const int id = dialog->id;
  g_dialogs.erase(id);
  DialogSystem().Close(id);
}

void CloseAllDialogWindows() {
  while (!g_dialogs.empty()) CloseDialogWindow(&g_dialogs.begin()->second);
}

intptr_t DispatchDialogMessage(const Message& message) {
  DialogWindow* d = Find(message.dialog);
  if (!d) return 0;
  // The procedure may close its own dialog: nothing of it is used after.
  return d->proc(d, d->user, message.message, message.wparam, message.lparam);
}

}  // namespace plat
