/*
 * Checks how surfaces get, describe, lose and replace their pixel storage, for both the plain
 * memory and the DIB section kinds. Most tests make a device on the fake display, ask it for a
 * surface of some kind, give that surface a size with Create, and then read back pitch, flags,
 * pixels and DC. Making the surface and sizing it are separate steps, and Create can be repeated
 * on the same surface. Where the tests read LastError, they first call GetBits and see it return
 * null.
 */
#include "engine/graphics/surface.h"

#include <gtest/gtest.h>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "graphics_fixture.h"
#include "platform/display.h"

namespace {

using SurfaceTest = FakeDisplayTest;

// Pitch counts pixels, not bytes: width 1023 becomes 1024, while 1024 is already a multiple of
// eight and stays. ByteSize is height times pitch times bytes per pixel, so padding is included.
TEST_F(SurfaceTest, DibPitchRoundsUpToEightAndByteSizeUsesIt) {
  DisplayDevice32 device;
  Surface* a = device.CreateSurface(kSurfaceDibSection);
  ASSERT_EQ(a->Create(1023, 10), kOk);
  EXPECT_EQ(a->Width(), 1023);
  EXPECT_EQ(a->Pitch(), 1024);
  EXPECT_EQ(a->ByteSize(), 10 * 1024 * 4);
  EXPECT_EQ(a->Flags(), kSurfaceDib);
  EXPECT_EQ(a->GetPixelType(), kPixel32);
  // The depth code counts colour bits, not storage bits: 24 for 32-bit pixels here, 15 for 16-bit
  // ones below.
  EXPECT_EQ(a->GetDepthCode(), 24);
  Surface* b = device.CreateSurface(kSurfaceDibSection2);
  ASSERT_EQ(b->Create(1024, 3), kOk);
  EXPECT_EQ(b->Pitch(), 1024);

  DisplayDevice16 device16;
  Surface* c = device16.CreateSurface(kSurfaceDibSection);
  ASSERT_EQ(c->Create(9, 2), kOk);
  EXPECT_EQ(c->Pitch(), 16);
  EXPECT_EQ(c->ByteSize(), 2 * 16 * 2);
  EXPECT_EQ(c->GetDepthCode(), 15);
  EXPECT_EQ(c->GetPixelType(), kPixelRgb555);
}

// Without rounding, 1023 stays 1023 and five rows take 10230 bytes. This kind has no DC even after
// a successful Create.
TEST_F(SurfaceTest, MemorySurfacePitchIsWidth) {
  DisplayDevice16 device;
  Surface* s = device.CreateSurface(kSurfaceMemory);
  ASSERT_EQ(s->Create(1023, 5), kOk);
  EXPECT_EQ(s->Pitch(), 1023);
  EXPECT_EQ(s->Flags(), kSurfaceInMemory);
  EXPECT_EQ(s->ByteSize(), 5 * 1023 * 2);
  EXPECT_EQ(s->GetDC(), nullptr);
}

TEST_F(SurfaceTest, DibSurfaceDcIsBoundToItsPixels) {
  DisplayDevice32 device;
  Surface* s = device.CreateSurface(kSurfaceDibSection);
  ASSERT_EQ(s->Create(20, 4), kOk);
  ASSERT_NE(s->GetDC(), nullptr);
  EXPECT_TRUE(s->Flags() & kSurfaceHasDc);
  const plat::DcPixels p = plat::PixelsOf(s->GetDC());
  EXPECT_EQ(p.bits, s->GetBits());
  // The DC sees the padded width: 20 rounds up to 24, giving a stride of 96 bytes. Drawing through
  // the DC can therefore reach columns beyond Width().
  EXPECT_EQ(p.width, 24);
  EXPECT_EQ(p.height, 4);
  EXPECT_EQ(p.bits_per_pixel, 32);
  EXPECT_EQ(p.stride, 24 * 4);
}

TEST_F(SurfaceTest, UnregisteredSurfaceRefusesCreate) {
  MemoryCanvas32 loose(nullptr);
  EXPECT_EQ(loose.Create(10, 10), kErrNotDeviceSurface);
  EXPECT_EQ(loose.GetBits(), nullptr);
  // After GetBits fails, the last error is the missing pixels, not the status Create returned.
  EXPECT_EQ(loose.LastError(), kErrNoPixels);
  DibSurface16 loose_dib(nullptr);
  EXPECT_EQ(loose_dib.Create(10, 10), kErrNotDeviceSurface);
}

TEST_F(SurfaceTest, ReleaseClearsFieldsAndKeepsRegistration) {
  DisplayDevice32 device;
  for (int kind : {kSurfaceMemory, kSurfaceDibSection}) {
    Surface* s = device.CreateSurface(kind);
    ASSERT_EQ(s->Create(8, 8), kOk);
    EXPECT_EQ(s->Release(), kOk);
    EXPECT_EQ(s->Width(), 0);
    EXPECT_EQ(s->Height(), 0);
    EXPECT_EQ(s->Pitch(), 0);
    EXPECT_EQ(s->Flags(), 0u);
    EXPECT_EQ(s->GetPixelType(), 0);
    EXPECT_EQ(s->GetBits(), nullptr);
    EXPECT_EQ(s->LastError(), kErrNoPixels);
    // The device id survives Release, so the same surface can be created again without going back
    // to the device.
    EXPECT_EQ(s->DeviceId(), device.SerialId());
    EXPECT_EQ(s->Create(4, 4), kOk);
    EXPECT_NE(s->GetBits(), nullptr);
  }
}

// Tries the values just outside each end of the range. A refused call leaves the object usable, as
// the later valid calls show.
TEST_F(SurfaceTest, StorageRefusesPixelTypesOutsideOneToSix) {
  MemoryBuffer buffer;
  EXPECT_EQ(buffer.Allocate(0, 4, 4), kErrMemory);
  EXPECT_EQ(buffer.Allocate(7, 4, 4), kErrMemory);
  EXPECT_EQ(buffer.Allocate(4, 4, 4), kOk);
  DibSection dib;
  EXPECT_EQ(dib.Create(nullptr, 0, 4, 4), kErrMemory);
  EXPECT_EQ(dib.Create(nullptr, 7, 4, 4), kErrMemory);
  EXPECT_EQ(dib.GetDC(), nullptr);
  EXPECT_EQ(dib.Create(nullptr, 2, 4, 4), kOk);
  EXPECT_NE(dib.GetDC(), nullptr);
}

// The status is what Create must return for this size, whichever surface kind is used.
struct SizeCase {
  int width, height;
  EngineStatus status;
};

TEST_F(SurfaceTest, FileSizedDimensionsAreChecked) {
  const SizeCase cases[] = {
      {0, 10, kErrArgument},       {10, 0, kErrArgument},       {-1, 10, kErrArgument},
      {10, -5, kErrArgument},      {16385, 1, kErrArgument},    {1, 16385, kErrArgument},
      {16384, 4097, kErrArgument},  // one row over 256 MiB of 32-bit pixels
      {16384, 1, kOk},             {1, 16384, kOk},
  };
  // The 4097-row case needs four bytes per pixel to fail; at two bytes it would take only about
  // half the limit.
  DisplayDevice32 device;
  for (int kind : {kSurfaceMemory, kSurfaceDibSection}) {
    for (const SizeCase& c : cases) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " " << c.width << " x " << c.height);
      Surface* s = device.CreateSurface(kind);
      EXPECT_EQ(s->Create(c.width, c.height), c.status);
      if (c.status != kOk) {
        EXPECT_EQ(s->GetBits(), nullptr);
      }
      device.DestroySurface(s);
    }
  }
  // 256 MiB exactly is the limit, counted with the pitch.
  EXPECT_EQ(CheckSurfaceSize(16384, 4096, 16384, 4), kOk);
  EXPECT_EQ(CheckSurfaceSize(16384, 8192, 16384, 2), kOk);
  EXPECT_EQ(CheckSurfaceSize(16384, 8193, 16384, 2), kErrArgument);
  // The width alone would fit, but a pitch of 16392 adds 8 * 4096 * 4 = 131072 bytes over the
  // limit.
  EXPECT_EQ(CheckSurfaceSize(16383, 4096, 16384 + 8, 4), kErrArgument);
}

// A failed Create drops the old pixels yet keeps the old width, so a nonzero size does not prove
// that pixels exist. Check GetBits instead.
TEST_F(SurfaceTest, FailedCreateLeavesSizesButNoPixels) {
  DisplayDevice32 device;
  for (int kind : {kSurfaceMemory, kSurfaceDibSection}) {
    Surface* s = device.CreateSurface(kind);
    ASSERT_EQ(s->Create(16, 16), kOk);
    EXPECT_EQ(s->Create(0, 16), kErrArgument);
    EXPECT_EQ(s->Width(), 16);
    EXPECT_EQ(s->GetBits(), nullptr);
    EXPECT_EQ(s->LastError(), kErrNoPixels);
  }
}

TEST_F(SurfaceTest, RecreatingADibSurfaceReplacesItsSection) {
  DisplayDevice16 device;
  Surface* s = device.CreateSurface(kSurfaceDibSection);
  ASSERT_EQ(s->Create(16, 16), kOk);
  ASSERT_EQ(s->Create(64, 32), kOk);
  EXPECT_EQ(s->Width(), 64);
  const plat::DcPixels p = plat::PixelsOf(s->GetDC());
  EXPECT_EQ(p.width, 64);
  EXPECT_EQ(p.height, 32);
  // The new pixels are all writable (ASan checks the bounds); the old section
  // was freed (the leak checker would report it otherwise).
  auto* bits = static_cast<uint16_t*>(s->GetBits());
  // Index 2047 is the last pixel of the new section, far beyond the 256 pixels of the first one.
  bits[64 * 32 - 1] = 0x7FFF;
}

TEST_F(SurfaceTest, ClearFlag24KeepsOtherFlags) {
  DisplayDevice32 device;
  Surface* s = device.CreateSurface(kSurfaceDibSection);
  ASSERT_EQ(s->Create(2, 2), kOk);
  EXPECT_EQ(s->ClearFlag24(), kOk);
  EXPECT_EQ(s->Flags(), kSurfaceDib);
}

// A canvas class without storage of its own reports kErrNotAtCode, unlike a surface whose storage
// is merely empty, which reports kErrNoPixels.
TEST_F(SurfaceTest, AbstractCanvasHasNoPixels) {
  struct Bare : Canvas16 {
    using Canvas16::Canvas16;
    plat::Dc* GetDrawDC() override { return nullptr; }
    EngineStatus ReleaseDrawDC() override { return kOk; }
  } bare(nullptr);
  EXPECT_EQ(bare.GetBits(), nullptr);
  EXPECT_EQ(bare.LastError(), kErrNotAtCode);
  EXPECT_EQ(bare.ByteSize(), 0);
  EXPECT_EQ(bare.GetDepthCode(), 0);
  // Every raster operation then reports the missing pixels.
  EXPECT_EQ(bare.FillRect(0, nullptr), kErrNotAtCode);
}

}  // namespace
