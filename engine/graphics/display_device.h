// Display devices: the game window's picture (the primary canvas), its
// present to the window, and the only factory of surfaces and canvases,
// which it registers under its serial id.
#pragma once
#include <cstdint>

#include "engine/graphics/canvas.h"
#include "engine/graphics/rect.h"
#include "engine/graphics/surface.h"

namespace plat {
class Window;
}

// Handed to DisplayDevice::Init and copied. size must be 28.
struct DisplayDescriptor {
  uint32_t size = 0;
  uint32_t reserved[2] = {0, 0};
  int32_t width = 0;   // client area
  int32_t height = 0;
  int32_t bits_per_pixel = 0;
  plat::Window* window = nullptr;
};
constexpr uint32_t kDisplayDescriptorSize = 28;

// Where new pixels live: 0 heap memory, 1 or 2 a DIB section (alike).
enum SurfaceKind : int {
  kSurfaceMemory = 0,
  kSurfaceDibSection = 1,
  kSurfaceDibSection2 = 2,
};

class DisplayDevice {
 public:
  DisplayDevice();
  DisplayDevice(const DisplayDevice&) = delete;
  DisplayDevice& operator=(const DisplayDevice&) = delete;
  // Destroys every surface still registered and releases the window context.
  virtual ~DisplayDevice();

  // kErrNull null descriptor, kErrNotDeviceSurface wrong size, kErrNoSurface
  // no primary canvas, else the primary canvas's Create result.
  virtual EngineStatus Init(const DisplayDescriptor* descriptor) = 0;
  virtual EngineStatus Shutdown() = 0;
  virtual const DisplayDescriptor* GetDescriptor() { return &descriptor_; }
  virtual int GetPixelType() { return pixel_type_; }
  // Not yet created surfaces of the device's format (Surface::Create next);
  // null for another kind.
  virtual Surface* CreateSurface(int kind) = 0;
  // A canvas that failed to register is still returned (its Create answers
  // kErrNotDeviceSurface).
  virtual Canvas* CreateCanvas(int kind) = 0;
  // kErrNoStorage no registry or not found here, kErrMemory null.
  virtual EngineStatus DestroySurface(Surface* surface);
  virtual EngineStatus DestroyAllSurfaces();
  virtual Canvas* GetPrimarySurface() { return primary_; }
  // Copies rect of the primary canvas (null: all of it) to the window.
  virtual EngineStatus Present(const Rect* rect) = 0;
  virtual EngineStatus PresentAll() { return Present(nullptr); }
  // Presents the whole client area (the paint rectangle of our windows).
  virtual EngineStatus OnPaint() = 0;

  // A 32-bit canvas (MemoryCanvas32 or DibCanvas32) registered with this
  // device whatever its format: for pictures read as 4-byte pixels.
  Canvas* CreateCanvas32(int kind);

  int SerialId() const { return serial_id_; }
  int RegisteredCount() const { return count_; }
  int RegistryCapacity() const { return capacity_; }
  plat::Dc* WindowDc() const { return window_dc_; }

 protected:
  // kErrMemory null surface or no memory, kErrSeek no free entry.
  EngineStatus RegisterSurface(Surface* surface);
  EngineStatus GrowRegistry();
  // Registers a fresh surface; deletes it and answers null when that fails.
  Surface* Adopt(Surface* surface);
  // Registers a fresh canvas; returns it even unregistered.
  Canvas* AdoptCanvas(Canvas* canvas);
  EngineStatus CopyDescriptor(const DisplayDescriptor* descriptor);
  void ReleaseWindowDc();

  plat::Dc* window_dc_ = nullptr;
  int serial_id_ = 0;
  Canvas* primary_ = nullptr;
  int pixel_type_ = 0;
  int count_ = 0;
  int capacity_ = 0;
  Surface** registry_ = nullptr;
  DisplayDescriptor descriptor_;
};

// RGB555 surfaces. On a desktop above 16 bits the picture is converted
// through a 32-bit DIB and a table (present mode 32), else copied straight.
class DisplayDevice16 : public DisplayDevice {
 public:
  ~DisplayDevice16() override;

  EngineStatus Init(const DisplayDescriptor* descriptor) override;
  EngineStatus Shutdown() override;
  // Always RGB555: surfaces of this device have 2-byte pixels.
  int GetPixelType() override { return kPixelRgb555; }
  Surface* CreateSurface(int kind) override;
  Canvas* CreateCanvas(int kind) override;
  EngineStatus Present(const Rect* rect) override;
  EngineStatus OnPaint() override;

  // Reads the desktop depth and switches the present mode.
  void CheckDesktopDepth();
  EngineStatus CreateConversionDib();
  void ReleaseConversionDib();

  int PresentMode() const { return present_mode_; }
  // Entry v: the RGB555 value v widened to 0x00RRGGBB (null until made).
  const uint32_t* ConversionTable() const { return table_; }

 private:
  int present_mode_ = 16;
  plat::Dc* conversion_dc_ = nullptr;
  plat::Bitmap* conversion_dib_ = nullptr;
  plat::Bitmap* previous_bitmap_ = nullptr;
  uint32_t* conversion_bits_ = nullptr;
  int conversion_width_ = 0;
  int conversion_height_ = 0;
  uint32_t* table_ = nullptr;
};

// 32-bit 0x00RRGGBB surfaces, copied straight to the window.
class DisplayDevice32 : public DisplayDevice {
 public:
  EngineStatus Init(const DisplayDescriptor* descriptor) override;
  EngineStatus Shutdown() override;
  int GetPixelType() override { return kPixel32; }
  Surface* CreateSurface(int kind) override;
  Canvas* CreateCanvas(int kind) override;
  EngineStatus Present(const Rect* rect) override;
  EngineStatus OnPaint() override;
};
