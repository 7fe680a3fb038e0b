// Display backend for tests: no window system; records every present. The
// window picture stays readable through plat::WindowPicture().
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"

namespace plat::fake {

class FakeDisplay : public DisplayBackend {
 public:
  bool OpenWindow(const std::string& utf8_caption, int width, int height) override;
  void CloseWindow() override;
  void Present(const uint32_t* picture, int width, int height, const PixelRect& r) override;
  int DesktopBitsPerPixel() override { return desktop_bits; }
  bool ShowFor(uint32_t ms) override;

  // Settings a test may change.
  int desktop_bits = 32;
  bool refuse_window = false;

  // What happened.
  bool open = false;
  std::string caption;  // UTF-8
  int width = 0;
  int height = 0;
  std::vector<PixelRect> presents;
  uint64_t shown_ms = 0;
};

}  // namespace plat::fake
