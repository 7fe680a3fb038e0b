// The game window's picture, present, the desktop depth and software drawing
// contexts (memory contexts with top-down DIB sections, the window context,
// BitBlt). The window picture is 0x00RRGGBB words; present uploads only the
// rectangle it is given and never waits for the display's refresh.
#pragma once
#include <cstdint>
#include <string>

namespace plat {

// Pixel rectangle, right and bottom exclusive.
struct PixelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The backend that shows the window picture: SDL in the program, a recorder
// in tests. The picture itself lives outside the backend.
class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  // Makes the window (client width x height, not resizable). False when no
  // window can be made.
  virtual bool OpenWindow(const std::string& utf8_caption, int width, int height) = 0;
  virtual void CloseWindow() = 0;
  // Shows the rectangle r (already clipped, not empty) of picture, whose rows
  // are width words long.
  virtual void Present(const uint32_t* picture, int width, int height, const PixelRect& r) = 0;
  // Bits per pixel of the desktop.
  virtual int DesktopBitsPerPixel() = 0;
  // Keeps the window up, answering the window system, for ms milliseconds or
  // until the user closes it. False once it was closed.
  virtual bool ShowFor(uint32_t ms) = 0;
};

// True when a window system can be reached: DISPLAY or WAYLAND_DISPLAY names
// one, or SDL_VIDEODRIVER asks for a driver (offscreen runs headless).
bool DisplayReachable();

// SDL unless a test installed another backend.
DisplayBackend& Display();
void SetDisplay(DisplayBackend* backend);  // nullptr restores SDL

// The one game window. Opening while a window is open closes the old one.
class Window;
Window* OpenWindow(const char* sjis_caption, int width = 1024, int height = 768);
void CloseWindow();
Window* MainWindow();  // null when no window is open

// The window picture (read-only view; width words per row).
struct PictureView {
  const uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
};
PictureView WindowPicture();

// Desktop bits per pixel; SEIRAN_FORCE_16BIT=1 in the environment makes it 16
// so the RGB555 display path runs on any desktop.
int DesktopBitsPerPixel();
constexpr const char* kForce16BitVariable = "SEIRAN_FORCE_16BIT";

// Keeps the window on screen (see DisplayBackend::ShowFor).
bool ShowWindowFor(uint32_t ms);

// Runs at every present, before the backend shows r of the window picture:
// returns the picture to show instead (same size; its own copy with an
// overlay drawn in r) or the picture itself. Installed by the movie service,
// which this service does not depend on. nullptr removes it.
using PresentOverlay = const uint32_t* (*)(const uint32_t* picture, int width, int height,
                                           const PixelRect& r);
void SetPresentOverlay(PresentOverlay overlay);

// ---- Drawing contexts ----------------------------------------------------

class Dc;      // drawing context
class Bitmap;  // DIB section

// The pixels a context draws on; bits is null when it has none. Rows run
// top-down, stride in bytes; 16 bits per pixel means RGB555.
struct DcPixels {
  uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  int bits_per_pixel = 0;
};

// GetDC: the window's context (drawing on it changes the window picture), or
// for a null window the screen context, which has no pixels. Null when the
// window is not the open one.
Dc* GetDc(Window* window);
void ReleaseDc(Window* window, Dc* dc);

// CreateCompatibleDC: a memory context holding a 1 x 1 placeholder bitmap
// until a DIB section is selected. Null on failure.
Dc* CreateCompatibleDc(Dc* reference);
bool DeleteDc(Dc* dc);

// CreateDIBSection of a top-down picture; bits per pixel 8, 16 (RGB555), 24
// or 32 (0x00RRGGBB), rows padded to 4 bytes. The pixels are not cleared.
// Null for a size that is not positive, a picture over 256 MiB or another
// depth; *bits receives the pixel pointer (or null).
Bitmap* CreateDibSection(Dc* reference, int width, int height, int bits_per_pixel, void** bits);
// SelectObject for bitmaps: returns the bitmap selected before, null when
// the context or bitmap is null or the bitmap is selected elsewhere.
Bitmap* SelectBitmap(Dc* dc, Bitmap* bitmap);
// DeleteObject: false for a bitmap still selected into a context.
bool DeleteBitmap(Bitmap* bitmap);

DcPixels PixelsOf(Dc* dc);

// BitBlt as a source copy: (x, y, w, h) of dst from (sx, sy) of src, clipped
// to both. RGB555 and 32-bit pixels convert into each other (5-bit channels
// widen as c << 3 | c >> 2). A copy into the window context presents the
// rectangle it changed. False for a null context or a pair of depths it
// cannot convert.
bool BitBlt(Dc* dst, int x, int y, int w, int h, Dc* src, int sx, int sy);

// For drawing done on a context's pixels by other services (text): presents
// r when dc is the window's context.
void NotifyDrawn(Dc* dc, const PixelRect& r);

}  // namespace plat
