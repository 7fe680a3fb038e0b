// Dialog windows on SDL: one window, renderer and streaming texture each.
#include "platform/sdl/dialog_sdl.h"

#include <map>

#include "platform/dialog.h"
#include "platform/sdl/display_sdl.h"

namespace plat {
namespace {

// Owns nothing by itself: it has no destructor, so a copy shares the handles and Destroy must run
// on just one of them.
struct SdlDialog {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int texture_width = 0;
  int texture_height = 0;
};

// Keeps the open dialogs under their SDL window ids. The same number is the id given to callers,
// so an event's windowID leads straight to its dialog.
class SdlDialogBackend : public DialogBackend {
 public:
  int Open(const std::string& utf8_caption, int x, int y, int width, int height) override;
  void Present(int id, const uint32_t* pixels, int pitch, int width, int height) override;
  void Close(int id) override;

  SdlDialog* Find(uint32_t id) {
    auto it = dialogs_.find(int(id));
    return it == dialogs_.end() ? nullptr : &it->second;
  }
  // Shows the texture's content again. Because the texture keeps the last picture, an expose needs
  // no new pixels from the caller; before the first Present there is no texture and nothing
  // happens.
  static void Redraw(SdlDialog& d) {
    if (!d.renderer || !d.texture) return;
    SDL_RenderClear(d.renderer);
    SDL_RenderCopy(d.renderer, d.texture, nullptr, nullptr);
    SDL_RenderPresent(d.renderer);
  }

 private:
  // Goes from the texture to the renderer to the window, because destroying a renderer also frees
  // its textures. The reset leaves no stale handles; partly built dialogs are accepted.
  static void Destroy(SdlDialog& d) {
    if (d.texture) SDL_DestroyTexture(d.texture);
    if (d.renderer) SDL_DestroyRenderer(d.renderer);
    if (d.window) SDL_DestroyWindow(d.window);
    d = SdlDialog{};
  }
  std::map<int, SdlDialog> dialogs_;
};

SdlDialogBackend g_sdl_dialogs;

int SdlDialogBackend::Open(const std::string& utf8_caption, int x, int y, int width,
                           int height) {
  // Beside the game's window only: without it there is no window system.
  if (!sdl::MainSdlWindow()) return 0;
  SdlDialog d;
  d.window = SDL_CreateWindow(utf8_caption.c_str(), x, y, width, height, SDL_WINDOW_SHOWN);
  if (!d.window) return 0;
  d.renderer = SDL_CreateRenderer(d.window, -1, 0);
  // Falls back to software drawing when no default renderer can be made.
  if (!d.renderer) d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_SOFTWARE);
  if (!d.renderer) {
    Destroy(d);
    return 0;
  }
  // SDL never gives a window id twice in a run.
  const int id = int(SDL_GetWindowID(d.window));
  // SDL reports failure as id 0, which is also this function's own failure result.
  if (id <= 0) {
    Destroy(d);
    return 0;
  }
  // From here the map's copy owns the handles; the local one is simply dropped.
  dialogs_[id] = d;
  return id;
}

void SdlDialogBackend::Present(int id, const uint32_t* pixels, int pitch, int width, int height) {
  SdlDialog* d = Find(uint32_t(id));
  if (!d) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(d->window, &w, &h);
  // The window follows the picture's size, so the full-window copy in Redraw does not stretch it.
  if (w != width || h != height) SDL_SetWindowSize(d->window, width, height);
  // A texture's size is fixed, so another picture size needs a new one. If creation fails, the
  // null texture and zero sizes make the next Present try again.
  if (!d->texture || d->texture_width != width || d->texture_height != height) {
    if (d->texture) SDL_DestroyTexture(d->texture);
    d->texture = SDL_CreateTexture(d->renderer, SDL_PIXELFORMAT_RGB888,
                                   SDL_TEXTUREACCESS_STREAMING, width, height);
    d->texture_width = d->texture ? width : 0;
    d->texture_height = d->texture ? height : 0;
    if (!d->texture) return;
  }
  // The pitch arrives in pixels and SDL wants bytes, four to a pixel.
  SDL_UpdateTexture(d->texture, nullptr, pixels, pitch * 4);
  Redraw(*d);
}

void SdlDialogBackend::Close(int id) {
  auto it = dialogs_.find(id);
  if (it == dialogs_.end()) return;
  Destroy(it->second);
  dialogs_.erase(it);
}

// The keys an edit field and the dialog itself answer.
int DialogKeyOf(SDL_Keycode key) {
  // Other keys give 0 and make no key message; printable characters come separately as text input.
  switch (key) {
    case SDLK_BACKSPACE: return kVkBack;
    case SDLK_ESCAPE: return kVkEscape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return kVkReturn;
    default: return 0;
  }
}

}  // namespace

DialogBackend& SdlDialogSystem() { return g_sdl_dialogs; }

namespace sdl {

// Works in two passes: the first finds the window id, which sits in a different union member for
// each event type, the second builds the message. For a dialog's event, out is overwritten even
// when the result is false.
bool TranslateDialogEvent(const SDL_Event& e, Message* out) {
  uint32_t window_id = 0;
  switch (e.type) {
    case SDL_WINDOWEVENT: window_id = e.window.windowID; break;
    case SDL_KEYDOWN: window_id = e.key.windowID; break;
    case SDL_TEXTINPUT: window_id = e.text.windowID; break;
    case SDL_MOUSEBUTTONDOWN: window_id = e.button.windowID; break;
    default: return false;
  }
  // The game window's events stop here, since its id is not in the map.
  SdlDialog* d = g_sdl_dialogs.Find(window_id);
  if (!d) return false;
  *out = Message{nullptr, 0, 0, 0, int(window_id)};
  switch (e.type) {
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          out->message = kWmClose;
          return true;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
          // Answered on the spot from the stored texture; false tells the caller there is no
          // message to deliver.
          SdlDialogBackend::Redraw(*d);
          return false;
        // The game keeps its input method off; an edit field needs text.
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          SDL_StartTextInput();
          return false;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          SDL_StopTextInput();
          return false;
        default:
          return false;
      }
    case SDL_KEYDOWN: {
      const int vk = DialogKeyOf(e.key.keysym.sym);
      if (!vk) return false;
      out->message = kWmKeyDown;
      out->wparam = uintptr_t(vk);
      return true;
    }
    case SDL_TEXTINPUT: {
      // The fields take numbers: single-byte characters only.
      const unsigned char c = static_cast<unsigned char>(e.text.text[0]);
      // SDL sends UTF-8, so a first byte above 0x7E is DEL or part of a longer character. Just the
      // first byte of the text is looked at.
      if (c < 0x20 || c > 0x7E) return false;
      out->message = kWmChar;
      out->wparam = c;
      return true;
    }
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button != SDL_BUTTON_LEFT) return false;
      out->message = kWmLButtonDown;
      out->wparam = kMkLButton;
      out->lparam = MakeLParam(e.button.x, e.button.y);
      return true;
    default:
      return false;
  }
}

}  // namespace sdl
}  // namespace plat
