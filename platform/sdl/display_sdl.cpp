/*
 * Shows the game's picture in an SDL window through one streaming texture. Opening makes the
 * window, renderer and texture in that order, and Present uploads the changed rectangle and then
 * draws the whole texture. The texture therefore holds the full current picture, which lets an
 * expose be answered without the caller. A single static backend holds the handles, and the
 * accessors at the end lend them to the other SDL services.
 */
#include "platform/sdl/display_sdl.h"

#include <cstdio>

#include "platform/display.h"

namespace plat {

namespace {

// The three handles are public for the accessors below. They are all null or all set once
// OpenWindow has returned.
class SdlDisplayBackend : public DisplayBackend {
 public:
  bool OpenWindow(const std::string& utf8_caption, int width, int height) override;
  void CloseWindow() override;
  void Present(const uint32_t* picture, int width, int height, const PixelRect& r) override;
  int DesktopBitsPerPixel() override;
  bool ShowFor(uint32_t ms) override;

  void Redraw();

  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;

 private:
  bool InitVideo();
};

SdlDisplayBackend g_sdl;

bool SdlDisplayBackend::InitVideo() {
  // The window service may have quit SDL since the last window.
  return SDL_WasInit(SDL_INIT_VIDEO) != 0 || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

bool SdlDisplayBackend::OpenWindow(const std::string& utf8_caption, int width, int height) {
  // Reopening drops the old window first, so its handles are not lost when the new ones are
  // stored.
  CloseWindow();
  if (!InitVideo()) {
    // The game ends quietly without a window; say why on the terminal.
    std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
    return false;
  }
  // SDL reads this hint when it creates a renderer, so it has to come first.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  window = SDL_CreateWindow(utf8_caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            width, height, SDL_WINDOW_SHOWN);
  if (!window) {
    std::fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
    return false;
  }
  // No PRESENTVSYNC: some effects present thousands of times.
  renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer) {
    // Drawing keeps the picture's coordinates when the window has another size, with SDL scaling
    // and letterboxing.
    SDL_RenderSetLogicalSize(renderer, width, height);
    // Despite its name this format takes 32 bits a pixel, 0x00RRGGBB in a native word, so picture
    // rows upload without conversion.
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                width, height);
  }
  if (!renderer || !texture) {
    std::fprintf(stderr, "SDL renderer: %s\n", SDL_GetError());
    // Comes after the message is printed, since SDL calls made while closing could replace the
    // error text.
    CloseWindow();
    return false;
  }
  return true;
}

// Can be called with nothing open or a half-made window; clearing the handles makes a second call
// do nothing.
void SdlDisplayBackend::CloseWindow() {
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  texture = nullptr;
  renderer = nullptr;
  window = nullptr;
}

void SdlDisplayBackend::Redraw() {
  if (!renderer || !texture) return;
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
}

void SdlDisplayBackend::Present(const uint32_t* picture, int width, int, const PixelRect& r) {
  if (!texture) return;
  // Only the presented rectangle goes to the texture.
  SDL_Rect rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
  // Points at the rectangle's first pixel but steps by whole picture rows: left 10, top 2 in a
  // 640-wide picture starts at word 1290, with a pitch of 2560 bytes.
  SDL_UpdateTexture(texture, &rect, picture + size_t(r.top) * size_t(width) + size_t(r.left),
                    width * 4);
  Redraw();
}

int SdlDisplayBackend::DesktopBitsPerPixel() {
  SDL_DisplayMode mode;
  // An unknown desktop mode counts as 32 bits.
  if (!InitVideo() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return 32;
  int bits = SDL_BITSPERPIXEL(mode.format);
  return bits > 0 ? bits : 32;
}

bool SdlDisplayBackend::ShowFor(uint32_t ms) {
  if (!window) return false;
  const uint32_t start = SDL_GetTicks();
  for (;;) {
    // Unsigned subtraction gives the right time spent even when the tick counter wraps during the
    // wait.
    const uint32_t spent = SDL_GetTicks() - start;
    if (spent >= ms) return true;
    SDL_Event e;
    // A timeout goes round again and lets the clock decide. Events taken here are used up: keys
    // and clicks made during the wait are dropped.
    if (!SDL_WaitEventTimeout(&e, int(ms - spent))) continue;
    if (e.type == SDL_QUIT) return false;
    if (e.type == SDL_WINDOWEVENT) {
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) Redraw();
    }
  }
}

}  // namespace

DisplayBackend& SdlDisplay() { return g_sdl; }

namespace sdl {

SDL_Window* MainSdlWindow() { return g_sdl.window; }
SDL_Renderer* MainSdlRenderer() { return g_sdl.renderer; }
void RedrawWindow() { g_sdl.Redraw(); }

}  // namespace sdl

}  // namespace plat
