/*
 * Drives the 16-bit and 32-bit display devices from creation to visible pixels. Init builds a
 * primary canvas from a descriptor, the tests write to it, Present copies a rectangle to the
 * window, and the window's picture is read back. The fixture's fake display supplies the desktop
 * depth and records the presented rectangles; the last test uses the real SDL backend. Order
 * matters: the window must be open before Init receives it, and a later change of depth takes
 * effect once OnPaint or CheckDesktopDepth runs.
 */
#include "engine/graphics/display_device.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <SDL.h>

#include "graphics_fixture.h"
#include "platform/display.h"

namespace {

class DisplayDeviceTest : public FakeDisplayTest {
 protected:
  // Clears the recorded presents after opening, so that later counts cover what the test itself
  // presents.
  plat::Window* Open() {
    plat::Window* w = plat::OpenWindow("test", 1024, 768);
    EXPECT_NE(w, nullptr);
    display_.presents.clear();
    return w;
  }
  // Reads one window pixel as 0x00RRGGBB; rows follow each other without padding, hence the width
  // as stride.
  static uint32_t Shown(int x, int y) {
    const plat::PictureView v = plat::WindowPicture();
    return v.pixels[y * v.width + x];
  }
};

TEST_F(DisplayDeviceTest, SerialIdsCountUpAndAreStamped) {
  DisplayDevice32 first;
  DisplayDevice16 second;
  // Both device classes draw from one counter. Earlier tests may have used it already, so the
  // check is on the difference and not on fixed numbers.
  EXPECT_EQ(second.SerialId(), first.SerialId() + 1);
  EXPECT_GE(first.SerialId(), 1);
  Surface* s = second.CreateSurface(kSurfaceMemory);
  EXPECT_EQ(s->DeviceId(), second.SerialId());
  Canvas* c = first.CreateCanvas(kSurfaceDibSection);
  EXPECT_EQ(c->DeviceId(), first.SerialId());
}

TEST_F(DisplayDeviceTest, RegistryGrowsByTenAndReusesFreedEntries) {
  DisplayDevice32 device;
  EXPECT_EQ(device.RegistryCapacity(), 0);
  Surface* made[31];
  // The registry starts with no entries, takes 30 at the first surface and grows by 10 when full,
  // so the 31st surface raises it to 40.
  for (int i = 0; i < 30; ++i) made[i] = device.CreateSurface(kSurfaceMemory);
  EXPECT_EQ(device.RegistryCapacity(), 30);
  EXPECT_EQ(device.RegisteredCount(), 30);
  made[30] = device.CreateSurface(kSurfaceMemory);
  EXPECT_EQ(device.RegistryCapacity(), 40);
  EXPECT_EQ(device.RegisteredCount(), 31);
  EXPECT_EQ(device.DestroySurface(made[5]), kOk);
  EXPECT_EQ(device.RegisteredCount(), 30);
  // The canvas takes an entry from the same registry as the surfaces, bringing the count back to
  // 31.
  device.CreateCanvas(kSurfaceMemory);
  EXPECT_EQ(device.RegisteredCount(), 31);
  EXPECT_EQ(device.RegistryCapacity(), 40);
}

TEST_F(DisplayDeviceTest, DestroySurfaceChecksOwnership) {
  DisplayDevice32 a;
  DisplayDevice32 b;
  EXPECT_EQ(a.DestroySurface(nullptr), kErrNoStorage);  // no registry yet
  Surface* mine = a.CreateSurface(kSurfaceMemory);
  Surface* theirs = b.CreateSurface(kSurfaceMemory);
  ASSERT_EQ(theirs->Create(4, 4), kOk);
  // Once a registry exists, null gets a different error than before. A surface of another device
  // is refused and must keep its pixels.
  EXPECT_EQ(a.DestroySurface(nullptr), kErrMemory);
  EXPECT_EQ(a.DestroySurface(theirs), kErrNoStorage);
  EXPECT_NE(theirs->GetBits(), nullptr);
  EXPECT_EQ(a.DestroySurface(mine), kOk);
  // Destroying the last surface leaves an empty registry, so this call succeeds. It also drops the
  // registry itself: the repeat finds no storage, and the next surface starts again at 30 entries.
  EXPECT_EQ(a.DestroyAllSurfaces(), kOk);
  EXPECT_EQ(a.DestroyAllSurfaces(), kErrNoStorage);
  EXPECT_EQ(a.RegistryCapacity(), 0);
  a.CreateSurface(kSurfaceMemory);
  EXPECT_EQ(a.RegistryCapacity(), 30);
}

TEST_F(DisplayDeviceTest, UnknownKindsMakeNothing) {
  DisplayDevice16 d16;
  DisplayDevice32 d32;
  // An unknown kind returns null and takes up no registry entry, as the count at the end confirms.
  for (int kind : {3, -1, 100}) {
    EXPECT_EQ(d16.CreateSurface(kind), nullptr);
    EXPECT_EQ(d16.CreateCanvas(kind), nullptr);
    EXPECT_EQ(d32.CreateSurface(kind), nullptr);
    EXPECT_EQ(d32.CreateCanvas(kind), nullptr);
    EXPECT_EQ(d16.CreateCanvas32(kind), nullptr);
  }
  EXPECT_EQ(d16.RegisteredCount(), 0);
}

TEST_F(DisplayDeviceTest, FactoriesMakeTheFormatOfTheDevice) {
  DisplayDevice16 d16;
  DisplayDevice32 d32;
  ASSERT_EQ(d16.CreateCanvas(kSurfaceMemory)->Create(2, 2), kOk);
  // The cast tests the concrete class, and a factory that returned null would fail it too.
  EXPECT_NE(dynamic_cast<MemoryCanvas16*>(d16.CreateCanvas(kSurfaceMemory)), nullptr);
  EXPECT_NE(dynamic_cast<DibCanvas16*>(d16.CreateCanvas(kSurfaceDibSection)), nullptr);
  EXPECT_NE(dynamic_cast<MemorySurface16*>(d16.CreateSurface(kSurfaceMemory)), nullptr);
  EXPECT_NE(dynamic_cast<DibSurface16*>(d16.CreateSurface(kSurfaceDibSection2)), nullptr);
  EXPECT_NE(dynamic_cast<MemoryCanvas32*>(d32.CreateCanvas(kSurfaceMemory)), nullptr);
  EXPECT_NE(dynamic_cast<DibCanvas32*>(d32.CreateCanvas(kSurfaceDibSection)), nullptr);
  EXPECT_NE(dynamic_cast<MemorySurface32*>(d32.CreateSurface(kSurfaceMemory)), nullptr);
  EXPECT_NE(dynamic_cast<DibSurface32*>(d32.CreateSurface(kSurfaceDibSection)), nullptr);
}

TEST_F(DisplayDeviceTest, RgbDeviceCanMake32BitCanvases) {
  DisplayDevice16 device;
  Canvas* c = device.CreateCanvas32(kSurfaceMemory);
  ASSERT_NE(dynamic_cast<MemoryCanvas32*>(c), nullptr);
  // The canvas differs in format from its device but still carries the id of the device that made
  // it.
  EXPECT_EQ(c->DeviceId(), device.SerialId());
  ASSERT_EQ(c->Create(4, 4), kOk);
  EXPECT_EQ(c->GetPixelType(), kPixel32);
  EXPECT_EQ(c->ByteSize(), 4 * 4 * 4);
  // Green ids of an input mask come back as stored.
  static_cast<uint32_t*>(c->GetBits())[5] = 0x00003400;
  // The shift binds tighter than the mask: 0x3400 >> 8 is 0x34.
  EXPECT_EQ(static_cast<uint32_t*>(c->GetBits())[5] >> 8 & 0xFF, 0x34u);
  EXPECT_NE(dynamic_cast<DibCanvas32*>(device.CreateCanvas32(kSurfaceDibSection)), nullptr);
}

TEST_F(DisplayDeviceTest, RgbDeviceReportsRgb555Always) {
  // The depth in the descriptor must not influence the pixel type of the canvas.
  for (int bits : {16, 24, 32}) {
    DisplayDevice16 device;
    const DisplayDescriptor d = Descriptor(64, 48, bits, nullptr);
    ASSERT_EQ(device.Init(&d), kOk);
    EXPECT_EQ(device.GetPixelType(), kPixelRgb555);
  }
  DisplayDevice32 device32;
  EXPECT_EQ(device32.GetPixelType(), kPixel32);
}

TEST_F(DisplayDeviceTest, InitChecksTheDescriptor) {
  DisplayDevice32 device;
  EXPECT_EQ(device.Init(nullptr), kErrNull);
  DisplayDescriptor d = Descriptor(64, 48, 24, nullptr);
  // Any size but the expected one is refused, before a primary canvas exists. The same device can
  // then be initialised with a corrected descriptor.
  d.size = 27;
  EXPECT_EQ(device.Init(&d), kErrNotDeviceSurface);
  EXPECT_EQ(device.GetPrimarySurface(), nullptr);
  DisplayDevice16 device16;
  EXPECT_EQ(device16.Init(&d), kErrNotDeviceSurface);
  d.size = kDisplayDescriptorSize;
  ASSERT_EQ(device.Init(&d), kOk);
  Canvas* primary = device.GetPrimarySurface();
  ASSERT_NE(dynamic_cast<DibCanvas32*>(primary), nullptr);
  EXPECT_EQ(primary->Width(), 64);
  EXPECT_EQ(primary->Height(), 48);
  EXPECT_NE(primary->GetDrawDC(), nullptr);
  EXPECT_EQ(device.GetDescriptor()->width, 64);
}

TEST_F(DisplayDeviceTest, Device32PresentsTheRectangle) {
  plat::Window* w = Open();
  DisplayDevice32 device;
  const DisplayDescriptor d = Descriptor(1024, 768, 24, w);
  ASSERT_EQ(device.Init(&d), kOk);
  Canvas* primary = device.GetPrimarySurface();
  const Rect r{10, 20, 30, 40};
  // FillRect takes red in the low byte, the window shows it in bits 16 to 23, so 0x00336699
  // appears as 0x00996633.
  ASSERT_EQ(primary->FillRect(0x00336699, &r), kOk);
  ASSERT_EQ(device.Present(&r), kOk);
  ASSERT_EQ(display_.presents.size(), 1u);
  EXPECT_EQ(display_.presents[0].left, 10);
  EXPECT_EQ(display_.presents[0].top, 20);
  EXPECT_EQ(display_.presents[0].right, 30);
  EXPECT_EQ(display_.presents[0].bottom, 40);
  EXPECT_EQ(Shown(10, 20), 0x00996633u);
  EXPECT_EQ(Shown(29, 39), 0x00996633u);
  EXPECT_EQ(Shown(30, 39), 0u);
  // Nothing outside the rectangle was copied.
  ASSERT_EQ(primary->FillRect(0x00FFFFFF, nullptr), kOk);
  ASSERT_EQ(device.Present(&r), kOk);
  EXPECT_EQ(Shown(9, 20), 0u);
  ASSERT_EQ(device.PresentAll(), kOk);
  EXPECT_EQ(Shown(1023, 767), 0x00FFFFFFu);
  EXPECT_EQ(display_.presents.back().right, 1024);
}

// Five bits are widened to eight so that full stays full: 1 becomes 8, but 31 becomes 255 and not
// 248.
struct ConversionCase {
  uint16_t pixel;
  uint32_t shown;
};
const ConversionCase kConversions[] = {
    {0x7FFF, 0x00FFFFFF}, {0x0421, 0x00080808}, {0x0000, 0x00000000},
    {0x7C00, 0x00FF0000}, {0x03E0, 0x0000FF00}, {0x001F, 0x000000FF},
    {0xFFFF, 0x00FFFFFF},  // a stray bit 15 is ignored
};

// Writes the seven cases side by side in the first row, so the pitch plays no part.
void FillWithCases(Canvas* primary) {
  auto* bits = static_cast<uint16_t*>(primary->GetBits());
  for (size_t i = 0; i < std::size(kConversions); ++i) bits[i] = kConversions[i].pixel;
}

TEST_F(DisplayDeviceTest, Device16ConvertsThroughTheTableOnAFullColourDesktop) {
  // Set before Init, which picks the present mode from the desktop depth.
  display_.desktop_bits = 32;
  plat::Window* w = Open();
  DisplayDevice16 device;
  const DisplayDescriptor d = Descriptor(1024, 768, 16, w);
  ASSERT_EQ(device.Init(&d), kOk);
  EXPECT_EQ(device.PresentMode(), 32);
  // The table is indexed by the 16-bit pixel and yields the window colour directly.
  ASSERT_NE(device.ConversionTable(), nullptr);
  EXPECT_EQ(device.ConversionTable()[0x7FFF], 0x00FFFFFFu);
  EXPECT_EQ(device.ConversionTable()[0x0421], 0x00080808u);
  FillWithCases(device.GetPrimarySurface());
  ASSERT_EQ(device.PresentAll(), kOk);
  for (size_t i = 0; i < std::size(kConversions); ++i) {
    EXPECT_EQ(Shown(int(i), 0), kConversions[i].shown) << i;
  }
}

TEST_F(DisplayDeviceTest, Device16RunsStraightWhenForcedTo16Bits) {
  // Overrides the depth that the display reports. The device then builds no table, yet the colours
  // shown must equal those of the converted path.
  setenv(plat::kForce16BitVariable, "1", 1);
  EXPECT_EQ(plat::DesktopBitsPerPixel(), 16);
  plat::Window* w = Open();
  DisplayDevice16 device;
  const DisplayDescriptor d = Descriptor(1024, 768, 16, w);
  ASSERT_EQ(device.Init(&d), kOk);
  EXPECT_EQ(device.PresentMode(), 16);
  EXPECT_EQ(device.ConversionTable(), nullptr);
  FillWithCases(device.GetPrimarySurface());
  ASSERT_EQ(device.PresentAll(), kOk);
  for (size_t i = 0; i < std::size(kConversions); ++i) {
    EXPECT_EQ(Shown(int(i), 0), kConversions[i].shown) << i;
  }
}

TEST_F(DisplayDeviceTest, Device16FollowsTheDesktopDepthOnPaint) {
  display_.desktop_bits = 16;
  plat::Window* w = Open();
  DisplayDevice16 device;
  const DisplayDescriptor d = Descriptor(1024, 768, 16, w);
  ASSERT_EQ(device.Init(&d), kOk);
  EXPECT_EQ(device.PresentMode(), 16);
  // A changed depth goes unnoticed until the next paint. Depths 15 and 16 both select mode 16.
  display_.desktop_bits = 32;
  ASSERT_EQ(device.OnPaint(), kOk);
  EXPECT_EQ(device.PresentMode(), 32);
  display_.desktop_bits = 15;
  ASSERT_EQ(device.OnPaint(), kOk);
  EXPECT_EQ(device.PresentMode(), 16);
  display_.desktop_bits = 8;  // below 15 keeps mode 16
  device.CheckDesktopDepth();
  EXPECT_EQ(device.PresentMode(), 16);
}

TEST_F(DisplayDeviceTest, PresentPastTheClientAreaConvertsOnlyInside) {
  plat::Window* w = Open();
  DisplayDevice16 device;
  const DisplayDescriptor d = Descriptor(1024, 768, 16, w);
  ASSERT_EQ(device.Init(&d), kOk);
  ASSERT_EQ(device.PresentMode(), 32);
  ASSERT_EQ(device.GetPrimarySurface()->FillRect(0x00FFFFFF, nullptr), kOk);
  // Runs 76 columns and 132 rows past the 1024 x 768 area; the recorded rectangle must end at the
  // area's edge.
  const Rect r{1000, 700, 1100, 900};
  ASSERT_EQ(device.Present(&r), kOk);
  EXPECT_EQ(Shown(1023, 767), 0x00FFFFFFu);
  EXPECT_EQ(Shown(999, 767), 0u);
  ASSERT_EQ(display_.presents.size(), 1u);
  EXPECT_EQ(display_.presents[0].right, 1024);
  EXPECT_EQ(display_.presents[0].bottom, 768);
  // Columns and rows 0 to 9 remain after the cut, and these must still be shown.
  const Rect negative{-50, -50, 10, 10};
  EXPECT_EQ(device.Present(&negative), kOk);
  EXPECT_EQ(Shown(0, 0), 0x00FFFFFFu);
}

TEST_F(DisplayDeviceTest, PresentWithoutPixelsReportsIt) {
  plat::Window* w = Open();
  DisplayDevice32 device32;
  DisplayDevice16 device16;
  // No Init: no window context.
  EXPECT_EQ(device32.Present(nullptr), kErrNoDc);
  EXPECT_EQ(device16.Present(nullptr), kErrNoDc);
  const DisplayDescriptor d = Descriptor(1024, 768, 16, w);
  ASSERT_EQ(device16.Init(&d), kOk);
  ASSERT_EQ(device16.PresentMode(), 32);
  // Releasing the pixels after Init separates the cases: the 16-bit device in table mode reports
  // missing pixels, the 32-bit one a missing context.
  device16.GetPrimarySurface()->Release();
  EXPECT_EQ(device16.Present(nullptr), kErrNoPixels);
  ASSERT_EQ(device32.Init(&d), kOk);
  device32.GetPrimarySurface()->Release();
  EXPECT_EQ(device32.Present(nullptr), kErrNoDc);
}

TEST_F(DisplayDeviceTest, ShutdownDestroysEverything) {
  plat::Window* w = Open();
  for (int format : {16, 32}) {
    std::unique_ptr<DisplayDevice> device;
    if (format == 16) {
      device = std::make_unique<DisplayDevice16>();
    } else {
      device = std::make_unique<DisplayDevice32>();
    }
    const DisplayDescriptor d = Descriptor(1024, 768, format, w);
    ASSERT_EQ(device->Init(&d), kOk);
    // An extra canvas beside the primary one, so that Shutdown has more than its own canvas to
    // destroy.
    device->CreateCanvas(kSurfaceMemory)->Create(10, 10);
    EXPECT_EQ(device->Shutdown(), kOk);
    EXPECT_EQ(device->GetPrimarySurface(), nullptr);
    EXPECT_EQ(device->RegisteredCount(), 0);
    EXPECT_EQ(device->WindowDc(), nullptr);
    // Presenting after Shutdown has to return an error, because the window context is gone. The
    // window stays open and serves the second device.
    EXPECT_EQ(device->Present(nullptr), kErrNoDc);
  }
}

TEST_F(DisplayDeviceTest, UnregisteredCanvasAnswers20) {
  DisplayDevice16 device;
  // Built directly instead of through the device's factory, so the device has not registered it
  // and Create refuses.
  DibCanvas16 loose(&device);
  EXPECT_EQ(loose.Create(4, 4), kErrNotDeviceSurface);
}

// Both devices on the real backend, headless (SDL's offscreen driver): the
// RGB555 one converted through its table and, when forced, straight.
TEST(DisplayDeviceSdl, BothDevicesPresentHeadless) {
  // Clears a setting left over from the environment or another test, which would change the
  // present mode of the first 16-bit run.
  unsetenv(plat::kForce16BitVariable);
  plat::SetDisplay(nullptr);
  plat::Window* w = plat::OpenWindow("devices", 1024, 768);
  if (!w) GTEST_SKIP() << "no SDL video driver";
  auto shown = [](int x, int y) {
    const plat::PictureView v = plat::WindowPicture();
    return v.pixels[y * v.width + x];
  };
  DisplayDescriptor d;
  d.size = kDisplayDescriptorSize;
  d.width = 1024;
  d.height = 768;
  d.window = w;
  {
    // The block ends the 32-bit device's life before the 16-bit devices use the same window.
    d.bits_per_pixel = 24;
    DisplayDevice32 device;
    ASSERT_EQ(device.Init(&d), kOk);
    const Rect r{100, 100, 200, 150};
    ASSERT_EQ(device.GetPrimarySurface()->FillRect(0x00336699, &r), kOk);
    ASSERT_EQ(device.Present(&r), kOk);
    EXPECT_EQ(shown(100, 100), 0x00996633u);
    EXPECT_EQ(shown(199, 149), 0x00996633u);
    EXPECT_EQ(shown(200, 149), 0u);
  }
  for (bool forced : {false, true}) {
    SCOPED_TRACE(forced ? "forced to 16 bits" : "desktop depth");
    // Has to come before Init, where the mode is chosen.
    if (forced) setenv(plat::kForce16BitVariable, "1", 1);
    d.bits_per_pixel = 16;
    DisplayDevice16 device;
    ASSERT_EQ(device.Init(&d), kOk);
    // Without forcing, the mode depends on the desktop of the machine running the test, so it is
    // not checked.
    if (forced) {
      EXPECT_EQ(device.PresentMode(), 16);
    }
    auto* bits = static_cast<uint16_t*>(device.GetPrimarySurface()->GetBits());
    const int pitch = device.GetPrimarySurface()->Pitch();
    bits[0] = 0x7FFF;
    bits[1] = 0x0421;
    bits[2] = 0;
    // Pitch counts pixels here, since it indexes a 16-bit pointer; this is the last pixel of the
    // last row.
    bits[pitch * 767 + 1023] = 0x7FFF;
    ASSERT_EQ(device.PresentAll(), kOk);
    EXPECT_EQ(shown(0, 0), 0x00FFFFFFu);
    EXPECT_EQ(shown(1, 0), 0x00080808u);
    EXPECT_EQ(shown(2, 0), 0u);
    EXPECT_EQ(shown(1023, 767), 0x00FFFFFFu);
    // Keeps the forced mode from leaking into tests that run later.
    unsetenv(plat::kForce16BitVariable);
  }
  plat::CloseWindow();
  SDL_Quit();
}

}  // namespace
