// Shared set-up of the text tests: a headless display device of either
// format and the box font (or the real fonts) installed for the test.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/graphics/display_device.h"
#include "platform/display.h"
#include "platform/fake/fake_display.h"
#include "platform/fake/font_box.h"
#include "platform/font.h"
#include "tests/support/scoped_install.h"

namespace text_test {

inline std::unique_ptr<DisplayDevice> MakeDevice(bool rgb555, int w = 64, int h = 64) {
  std::unique_ptr<DisplayDevice> dev;
  if (rgb555) dev = std::make_unique<DisplayDevice16>();
  else dev = std::make_unique<DisplayDevice32>();
  DisplayDescriptor d;
  d.size = kDisplayDescriptorSize;
  d.width = w;
  d.height = h;
  d.bits_per_pixel = rgb555 ? 16 : 24;
  EXPECT_EQ(dev->Init(&d), kOk);
  return dev;
}

// A display device on the recording display backend (no window system).
struct Rig {
  plat::fake::FakeDisplay display;
  ScopedInstall<plat::DisplayBackend*> display_scope{&plat::SetDisplay, &display};
  std::unique_ptr<DisplayDevice> device;
  explicit Rig(bool rgb555 = false) : device(MakeDevice(rgb555)) {}
  // A drawable surface with a drawing context, filled with fill.
  Canvas* Dib(int w, int h, uint32_t fill) {
    Canvas* c = device->CreateCanvas(kSurfaceDibSection);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(c->Create(w, h), kOk);
    EXPECT_EQ(c->FillRect(fill, nullptr), kOk);
    return c;
  }
};

// A pixel of a surface read as 0x00RRGGBB whatever its format (RGB555
// channels widened by << 3 only, so exact colours like 0xF80000 survive).
inline uint32_t PixelAt(Surface* s, int x, int y) {
  void* bits = s->GetBits();
  uint32_t v;
  if (s->GetPixelType() == kPixelRgb555) {
    uint16_t p = static_cast<uint16_t*>(bits)[size_t(y) * s->Pitch() + x];
    v = uint32_t((p >> 10) & 31) << 19 | uint32_t((p >> 5) & 31) << 11 | uint32_t(p & 31) << 3;
  } else {
    v = static_cast<uint32_t*>(bits)[size_t(y) * s->Pitch() + x] & 0xFFFFFF;
  }
  s->ReleaseBits();
  return v;
}

// COLORREF to the 0x00RRGGBB that PixelAt answers for the surface's format.
inline uint32_t Expected(Surface* s, uint32_t colorref) {
  uint32_t r = colorref & 0xFF, g = (colorref >> 8) & 0xFF, b = (colorref >> 16) & 0xFF;
  if (s->GetPixelType() == kPixelRgb555) {
    r &= 0xF8;
    g &= 0xF8;
    b &= 0xF8;
  }
  return r << 16 | g << 8 | b;
}

// Installs the box font for the life of the object.
struct BoxFontScope {
  plat::fake::BoxFonts fonts;
  ScopedInstall<plat::FontService*> scope{&plat::SetFonts, &fonts};
};

}  // namespace text_test
