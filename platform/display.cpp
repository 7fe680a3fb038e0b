/*
 * Holds the one window picture in memory and the contexts that draw on it or on bitmaps. BitBlt
 * asks PixelsOf for both sides, clips and copies, and a copy that lands in the window goes on
 * through PresentClipped to the overlay, if there is one, and then to the backend. Drawing done
 * straight on a context's pixels shows only after NotifyDrawn. Window contexts do not keep the
 * window alive, so they are checked against the open window before use.
 */
#include "platform/display.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/encoding.h"
#include "platform/pixel_memory.h"
#include "platform/rgb555.h"

namespace plat {

DisplayBackend& SdlDisplay();  // sdl/display_sdl.cpp

namespace {

DisplayBackend* g_backend = nullptr;

// Both limits are needed for bitmaps: 16384 x 16384 at 32 bits passes the side limit but takes 1
// GiB, four times the byte limit.
constexpr int64_t kMaxSide = 16384;
constexpr int64_t kMaxBytes = int64_t{256} << 20;

}  // namespace

bool DisplayReachable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

DisplayBackend& Display() { return g_backend ? *g_backend : SdlDisplay(); }
void SetDisplay(DisplayBackend* backend) { g_backend = backend; }

// ---- Window and its picture ----------------------------------------------

class Window {
 public:
  Window(int w, int h) : width(w), height(h), picture(size_t(w) * size_t(h)) {}
  int width;
  int height;
  PixelBlock<uint32_t> picture;  // starts black
};

namespace {

std::unique_ptr<Window> g_window;
PresentOverlay g_overlay = nullptr;

void PresentClipped(Window& window, PixelRect r) {
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, window.width);
  r.bottom = std::min(r.bottom, window.height);
  if (r.left >= r.right || r.top >= r.bottom) return;
  const uint32_t* shown = window.picture.data();
  // The overlay only swaps the picture handed to the backend for this present; the window keeps
  // its own pointer.
  if (g_overlay) shown = g_overlay(shown, window.width, window.height, r);
  Display().Present(shown, window.width, window.height, r);
}

}  // namespace

Window* OpenWindow(const char* sjis_caption, int width, int height) {
  // The old window goes before anything is checked, so a failed call leaves no window open.
  CloseWindow();
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  auto window = std::make_unique<Window>(width, height);
  if (!window->picture.data()) return nullptr;
  if (!Display().OpenWindow(ToUtf8(sjis_caption ? sjis_caption : ""), width, height)) {
    return nullptr;
  }
  // Ownership moves only once the backend has made its window; on the earlier returns the new
  // picture is freed and MainWindow() stays null.
  g_window = std::move(window);
  // Show the (black) picture at once rather than whatever the window held.
  PresentClipped(*g_window, PixelRect{0, 0, width, height});
  return g_window.get();
}

void CloseWindow() {
  if (!g_window) return;
  Display().CloseWindow();
  g_window.reset();
}

Window* MainWindow() { return g_window.get(); }

PictureView WindowPicture() {
  if (!g_window) return {};
  return PictureView{g_window->picture.data(), g_window->width, g_window->height};
}

int DesktopBitsPerPixel() {
  const char* force = std::getenv(kForce16BitVariable);
  // Unset, empty and exactly "0" leave the desktop's own depth in force; any other value forces
  // 16.
  if (force && *force && std::strcmp(force, "0") != 0) return 16;
  return Display().DesktopBitsPerPixel();
}

bool ShowWindowFor(uint32_t ms) { return g_window && Display().ShowFor(ms); }

void SetPresentOverlay(PresentOverlay overlay) { g_overlay = overlay; }

// ---- Drawing contexts ----------------------------------------------------

class Bitmap {
 public:
  int width = 0;
  int height = 0;
  int bits_per_pixel = 0;
  int stride = 0;
  PixelBlock<uint8_t> pixels;
  // The memory context holding this bitmap, null while it is free. It keeps a bitmap from being
  // selected twice or deleted while in use.
  Dc* selected_in = nullptr;
};

class Dc {
 public:
  enum class Kind { kMemory, kWindow, kScreen };
  explicit Dc(Kind k) : kind(k) {}
  Kind kind;
  Window* window = nullptr;  // kWindow
  Bitmap* bitmap = nullptr;  // kMemory: the selected bitmap
  // Part of the context itself, not a separate allocation. Its depth of 1, which NewBitmap
  // refuses, marks it so that DeleteBitmap and other contexts turn it away.
  Bitmap placeholder;        // what a fresh memory context holds
};

namespace {

Bitmap* NewBitmap(int width, int height, int bpp) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
  // Rounds a row up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, which become 4 words
  // or 16 bytes for 15 bytes of pixels. The 64-bit type keeps the product below from overflowing
  // before it is checked.
  const int64_t stride = ((int64_t{width} * bpp + 31) / 32) * 4;
  const int64_t bytes = stride * height;
  if (bytes > kMaxBytes) return nullptr;
  auto* bitmap = new (std::nothrow) Bitmap;
  if (!bitmap) return nullptr;
  // Zeroed like the fresh pages GDI hands out.
  bitmap->pixels = PixelBlock<uint8_t>(size_t(bytes));
  if (!bitmap->pixels.data()) {
    delete bitmap;
    return nullptr;
  }
  bitmap->width = width;
  bitmap->height = height;
  bitmap->bits_per_pixel = bpp;
  bitmap->stride = int(stride);
  return bitmap;
}

// Compares pointers without reading through the context's one, so it can be asked after the window
// was closed.
bool WindowAlive(const Dc* dc) { return dc->window && dc->window == g_window.get(); }

}  // namespace

Dc* GetDc(Window* window) {
  if (!window) return new (std::nothrow) Dc(Dc::Kind::kScreen);
  if (window != g_window.get()) return nullptr;
  Dc* dc = new (std::nothrow) Dc(Dc::Kind::kWindow);
  if (dc) dc->window = window;
  return dc;
}

void ReleaseDc(Window*, Dc* dc) {
  // Memory contexts are left alone here and belong to DeleteDc, which in turn refuses the other
  // kinds.
  if (dc && dc->kind != Dc::Kind::kMemory) delete dc;
}

Dc* CreateCompatibleDc(Dc*) {
  Dc* dc = new (std::nothrow) Dc(Dc::Kind::kMemory);
  if (!dc) return nullptr;
  dc->placeholder.width = 1;
  dc->placeholder.height = 1;
  dc->placeholder.bits_per_pixel = 1;
  dc->placeholder.selected_in = dc;
  dc->bitmap = &dc->placeholder;
  return dc;
}

bool DeleteDc(Dc* dc) {
  if (!dc || dc->kind != Dc::Kind::kMemory) return false;
  // A bitmap still selected is only deselected; GDI leaves deleting it to the owner.
  if (dc->bitmap && dc->bitmap != &dc->placeholder) dc->bitmap->selected_in = nullptr;
  delete dc;
  return true;
}

Bitmap* CreateDibSection(Dc*, int width, int height, int bits_per_pixel, void** bits) {
  Bitmap* bitmap = NewBitmap(width, height, bits_per_pixel);
  if (bits) *bits = bitmap ? bitmap->pixels.data() : nullptr;
  return bitmap;
}

Bitmap* SelectBitmap(Dc* dc, Bitmap* bitmap) {
  if (!dc || !bitmap || dc->kind != Dc::Kind::kMemory) return nullptr;
  if (bitmap->selected_in && bitmap->selected_in != dc) return nullptr;
  // The placeholder belongs to its own context only.
  if (bitmap->bits_per_pixel == 1 && bitmap != &dc->placeholder) return nullptr;
  Bitmap* previous = dc->bitmap;
  // The old bitmap is released before the new one is marked, so selecting the bitmap already held
  // ends with it still marked as selected.
  if (previous) previous->selected_in = nullptr;
  dc->bitmap = bitmap;
  bitmap->selected_in = dc;
  return previous;
}

bool DeleteBitmap(Bitmap* bitmap) {
  if (!bitmap || bitmap->selected_in || bitmap->bits_per_pixel == 1) return false;
  delete bitmap;
  return true;
}

DcPixels PixelsOf(Dc* dc) {
  DcPixels p;
  if (!dc) return p;
  if (dc->kind == Dc::Kind::kWindow) {
    // A context whose window has closed gets the default result with null bits, like the screen
    // context, and BitBlt then draws nothing.
    if (!WindowAlive(dc)) return p;
    Window& w = *dc->window;
    p.bits = reinterpret_cast<uint8_t*>(w.picture.data());
    p.width = w.width;
    p.height = w.height;
    p.stride = w.width * 4;
    p.bits_per_pixel = 32;
    return p;
  }
  if (dc->kind == Dc::Kind::kMemory && dc->bitmap && dc->bitmap->pixels.data()) {
    Bitmap& b = *dc->bitmap;
    p.bits = b.pixels.data();
    p.width = b.width;
    p.height = b.height;
    p.stride = b.stride;
    p.bits_per_pixel = b.bits_per_pixel;
  }
  return p;
}

namespace {

inline uint16_t Narrow555(uint32_t v) {
  // Keeps the top five bits of each channel: 0x00FF8040 gives 31, 16 and 8, packed as 0x7E08.
  return uint16_t(((v >> 19) & 31) << 10 | ((v >> 11) & 31) << 5 | ((v >> 3) & 31));
}

}  // namespace

bool BitBlt(Dc* dst, int x, int y, int w, int h, Dc* src, int sx, int sy) {
  if (!dst || !src) return false;
  DcPixels d = PixelsOf(dst);
  DcPixels s = PixelsOf(src);
  const bool same = d.bits_per_pixel == s.bits_per_pixel;
  const bool convert = (d.bits_per_pixel == 32 && s.bits_per_pixel == 16) ||
                       (d.bits_per_pixel == 16 && s.bits_per_pixel == 32);
  // Tested before the depths, because a side without pixels reports depth 0 and would otherwise
  // fail as a pair that cannot be converted.
  if (!d.bits || !s.bits) return true;  // nothing to draw on or from
  if (!same && !convert) return false;

  // In 64 bits the sums below cannot overflow, whatever int values come in.
  int64_t X = x, Y = y, W = w, H = h, SX = sx, SY = sy;
  // Cutting one side moves the other along: x = -10, w = 50, sx = 5 become X = 0, W = 40, SX = 15.
  // W or H may turn negative here, which the test after the clipping catches.
  if (X < 0) { SX -= X; W += X; X = 0; }
  if (Y < 0) { SY -= Y; H += Y; Y = 0; }
  if (SX < 0) { X -= SX; W += SX; SX = 0; }
  if (SY < 0) { Y -= SY; H += SY; SY = 0; }
  W = std::min({W, int64_t{d.width} - X, int64_t{s.width} - SX});
  H = std::min({H, int64_t{d.height} - Y, int64_t{s.height} - SY});
  if (W <= 0 || H <= 0) return true;

  const int dbpp = d.bits_per_pixel, sbpp = s.bits_per_pixel;
  // Rows are copied in the order that keeps a context copying onto itself right.
  const bool upward = d.bits == s.bits && Y > SY;
  for (int64_t j = 0; j < H; ++j) {
    // When rows 0 to 2 move down by one, row 2 is copied first, then 1, then 0, so no source row
    // is overwritten before it is read.
    const int64_t row = upward ? H - 1 - j : j;
    uint8_t* drow = d.bits + (Y + row) * d.stride + X * dbpp / 8;
    const uint8_t* srow = s.bits + (SY + row) * s.stride + SX * sbpp / 8;
    if (same && d.bits != s.bits) {
      std::memcpy(drow, srow, size_t(W * dbpp / 8));  // two pictures never overlap
    } else if (same) {
      // Within one picture a sideways shift overlaps inside the row itself, which memcpy does not
      // allow.
      std::memmove(drow, srow, size_t(W * dbpp / 8));
    } else if (dbpp == 32) {
      auto* dp = reinterpret_cast<uint32_t*>(drow);
      auto* sp = reinterpret_cast<const uint16_t*>(srow);
      for (int64_t i = 0; i < W; ++i) dp[i] = Widen555(sp[i]);
    } else {
      auto* dp = reinterpret_cast<uint16_t*>(drow);
      auto* sp = reinterpret_cast<const uint32_t*>(srow);
      for (int64_t i = 0; i < W; ++i) dp[i] = Narrow555(sp[i]);
    }
  }
  if (dst->kind == Dc::Kind::kWindow) {
    // The window is still open here, since PixelsOf gave pixels for it, and the clipped values fit
    // an int.
    PresentClipped(*dst->window, PixelRect{int(X), int(Y), int(X + W), int(Y + H)});
  }
  return true;
}

void NotifyDrawn(Dc* dc, const PixelRect& r) {
  if (dc && dc->kind == Dc::Kind::kWindow && WindowAlive(dc)) PresentClipped(*dc->window, r);
}

}  // namespace plat
