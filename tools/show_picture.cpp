// show_picture: opens the game window and shows a picture through the display
// device, for a look at what the raster operations and the present produce.
//
//   show_picture [--16] [--ms N] [PICTURE]
//
// PICTURE is a BMP or an XIMG container; without one a test pattern is drawn
// (colour bars, grey ramps, a checker, a keyed sprite, a blend and a frame).
// The device is chosen as the program chooses it: RGB555 below 17 bits per
// pixel, else 32-bit; --16 forces 16 bits. The window stays up N ms (default
// 3000) or until it is closed. The shown picture is compared with the device's
// own pixels; a difference ends with status 1. Without a display nothing is
// shown and the status is 0. Host names are UTF-8.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "engine/image/image_codec.h"
#include "platform/display.h"
#include "platform/encoding.h"
#include "platform/rgb555.h"
#include "platform/window.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

int Usage() {
  std::fprintf(stderr, "usage: show_picture [--16] [--ms N] [PICTURE]\n");
  return 2;
}

// Colours are COLORREF values (0x00BBGGRR).
void DrawTestPattern(DisplayDevice& device, Canvas* screen) {
  screen->FillRect(0x202020, nullptr);
  // Colour bars across the top.
  const uint32_t bars[] = {0xFFFFFF, 0x00FFFF, 0xFFFF00, 0x00FF00,
                           0xFF00FF, 0x0000FF, 0xFF0000, 0x000000};
  for (int i = 0; i < 8; ++i) {
    const Rect r{i * 128, 0, (i + 1) * 128, 256};
    screen->FillRect(bars[i], &r);
  }
  // Grey, red, green and blue ramps of 32 steps.
  for (int step = 0; step < 32; ++step) {
    const uint32_t v = uint32_t(step * 255 / 31);
    const uint32_t ramps[] = {v * 0x010101u, v, v << 8, v << 16};
    for (int k = 0; k < 4; ++k) {
      const Rect r{step * 32, 272 + k * 40, (step + 1) * 32, 272 + (k + 1) * 40};
      screen->FillRect(ramps[k], &r);
    }
  }
  // A sprite on the magenta key, copied keyed, then half blended beside it.
  Canvas* sprite = device.CreateCanvas(kSurfaceMemory);
  Canvas* checker = device.CreateCanvas(kSurfaceMemory);
  if (sprite && sprite->Create(192, 192) == kOk && checker && checker->Create(192, 192) == kOk) {
    sprite->FillRect(0xFF00FF, nullptr);
    const Rect body{32, 32, 160, 160};
    sprite->FillRect(0x3080F0, &body);
    sprite->FrameRect(0xFFFFFF, &body);
    checker->FillRect(0xFFFFFF, nullptr);
    screen->BltChecker(32, 448, checker, nullptr);
    screen->BltKeyed(32, 448, sprite, nullptr, 0xFF00FF);
    screen->BltAlphaLevel(256, 448, sprite, nullptr, 128);
    screen->BltPatternRange(480, 448, sprite, nullptr, 0, 8);
    const Rect tinted{704, 448, 992, 736};
    screen->FillRect(0x808080, &tinted);
    screen->AddColour(0x000040, &tinted);
    screen->Mosaic(16, &tinted, 1, 0, 0);
  }
  if (sprite) device.DestroySurface(sprite);
  if (checker) device.DestroySurface(checker);
  const Rect border{0, 0, kWidth, kHeight};
  screen->FrameRect(0x00C0FF, &border);
}

bool LoadPicture(DisplayDevice& device, Canvas* screen, const std::string& host_path) {
  std::string path;
  if (!plat::Utf8ToCp932(host_path, path)) {
    std::fprintf(stderr, "show_picture: %s: name not in code page 932\n", host_path.c_str());
    return false;
  }
  Canvas* picture = device.CreateCanvas(kSurfaceMemory);
  if (!picture) return false;
  ImageCodec codec;
  const EngineStatus status = codec.LoadSurfaceFile(picture, path.c_str());
  if (status != kOk) {
    std::fprintf(stderr, "show_picture: %s: not loaded (status %d)\n", host_path.c_str(),
                 int(status));
    device.DestroySurface(picture);
    return false;
  }
  std::printf("picture %d x %d\n", picture->Width(), picture->Height());
  screen->FillRect(0, nullptr);
  // Centred; a larger picture shows its middle.
  screen->Blt((kWidth - picture->Width()) / 2, (kHeight - picture->Height()) / 2, picture,
              nullptr);
  device.DestroySurface(picture);
  return true;
}

// The device's pixel as the window must show it.
uint32_t Expected(Canvas* screen, int x, int y) {
  const void* bits = screen->GetBits();
  const int64_t at = int64_t{y} * screen->Pitch() + x;
  uint32_t v;
  if (screen->GetPixelType() == kPixelRgb555) {
    const uint32_t p = static_cast<const uint16_t*>(bits)[at];
    v = plat::Widen555(p);
  } else {
    v = static_cast<const uint32_t*>(bits)[at];
  }
  screen->ReleaseBits();
  return v;
}

int CountDifferences(Canvas* screen) {
  const plat::PictureView view = plat::WindowPicture();
  if (!view.pixels) return -1;
  int differences = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if ((view.pixels[int64_t{y} * view.width + x] & 0x00FFFFFF) !=
          (Expected(screen, x, y) & 0x00FFFFFF)) {
        ++differences;
      }
    }
  }
  return differences;
}

}  // namespace

int main(int argc, char** argv) {
  // Headless runs render in software: a GL driver loaded for an offscreen
  // window only leaves noise in leak reports.
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && std::strcmp(driver, "offscreen") == 0) {
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
  }
  const char* file = nullptr;
  long ms = 3000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--16") == 0) {
      setenv(plat::kForce16BitVariable, "1", 1);
    } else if (std::strcmp(argv[i], "--ms") == 0 && i + 1 < argc) {
      char* end = nullptr;
      ms = std::strtol(argv[++i], &end, 10);
      if (*end || ms < 0) return Usage();
    } else if (argv[i][0] == '-' || file) {
      return Usage();
    } else {
      file = argv[i];
    }
  }

  plat::Window* window = plat::OpenWindow("show_picture", kWidth, kHeight);
  if (!window) {
    std::fprintf(stderr, "show_picture: no display, nothing shown\n");
    plat::ShutdownWindowSystem();
    return 0;
  }

  int result = 0;
  {
    const int depth = plat::DesktopBitsPerPixel();
    std::unique_ptr<DisplayDevice> device;
    if (depth < 17) {
      device = std::make_unique<DisplayDevice16>();
    } else {
      device = std::make_unique<DisplayDevice32>();
    }
    DisplayDescriptor d;
    d.size = kDisplayDescriptorSize;
    d.width = kWidth;
    d.height = kHeight;
    d.bits_per_pixel = depth < 17 ? 16 : 24;
    d.window = window;
    const EngineStatus status = device->Init(&d);
    Canvas* screen = device->GetPrimarySurface();
    if (status != kOk || !screen) {
      std::fprintf(stderr, "show_picture: the display device did not start (status %d)\n",
                   int(status));
      result = 1;
    } else {
      auto* rgb = dynamic_cast<DisplayDevice16*>(device.get());
      std::printf("desktop %d bits: %s device", depth, rgb ? "RGB555" : "32-bit");
      if (rgb) std::printf(", present mode %d", rgb->PresentMode());
      std::printf("\n");
      if (file) {
        if (!LoadPicture(*device, screen, file)) result = 1;
      } else {
        DrawTestPattern(*device, screen);
      }
      if (result == 0) {
        const EngineStatus shown = device->PresentAll();
        const int differences = CountDifferences(screen);
        if (shown != kOk || differences != 0) {
          std::fprintf(stderr, "show_picture: present status %d, %d pixels differ\n", int(shown),
                       differences);
          result = 1;
        } else {
          std::printf("shown: the window picture matches the device\n");
        }
        plat::ShowWindowFor(uint32_t(ms));
      }
    }
    device->Shutdown();
  }
  plat::CloseWindow();
  plat::ShutdownWindowSystem();
  return result;
}
