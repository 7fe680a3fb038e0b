// Surfaces: rectangular pictures in RGB555 or 32-bit pixels, held in heap
// memory or in a DIB section with its own memory drawing context. Only a
// display device makes, registers and destroys them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/core/status.h"
#include "platform/pixel_memory.h"

namespace plat {
class Dc;
class Bitmap;
}  // namespace plat

class DisplayDevice;

// Pixel format of a surface or a storage request.
enum PixelType : int {
  kPixel8 = 1,
  kPixelRgb555 = 2,
  kPixelRgb565 = 3,
  kPixel24 = 4,
  kPixel32 = 5,       // 0x00RRGGBB
  kPixel32Alpha = 6,
};

// Bytes per pixel and DIB bit count of a type; 0 for a type outside 1..6.
int BytesPerPixel(int pixel_type);
int DibBitCount(int pixel_type);

// Surface flags.
constexpr uint32_t kSurfaceInMemory = 0x0001;
constexpr uint32_t kSurfaceHasDc = 0x0002;  // GDI may draw on it (GetDC)
constexpr uint32_t kSurfaceDib = 0x1002;

// Sizes that may come from files: each side 1..16384, at most 256 MiB.
constexpr int kMaxSurfaceSide = 16384;
constexpr int64_t kMaxSurfaceBytes = int64_t{256} << 20;
// kOk when width x height pixels of bytes_per_pixel (rows of pitch pixels)
// are acceptable, else kErrArgument.
EngineStatus CheckSurfaceSize(int width, int height, int pitch, int bytes_per_pixel);

class Surface {
 public:
  explicit Surface(DisplayDevice* device) : device_(device) {}
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  virtual ~Surface() = default;

  // Allocates pixels for width x height. kErrNotDeviceSurface while no device
  // registered it.
  virtual EngineStatus Create(int width, int height);
  // Frees the pixels and clears type, flags, sizes and last error; the
  // surface stays registered and may be created again.
  virtual EngineStatus Release();
  // Pixel (0, 0), or null with last error kErrNoPixels when there are no
  // pixels.
  virtual void* GetBits() = 0;
  virtual EngineStatus ReleaseBits() { return kOk; }
  // The memory drawing context of a DIB surface; null for heap memory.
  virtual plat::Dc* GetDC() { return nullptr; }
  virtual EngineStatus ReleaseDC() { return kOk; }
  virtual int64_t ByteSize() = 0;
  virtual int GetDepthCode() = 0;
  virtual EngineStatus ClearFlag24() {
    flags_ &= ~(uint32_t{1} << 24);
    return kOk;
  }

  int DeviceId() const { return device_id_; }
  DisplayDevice* Device() const { return device_; }
  int GetPixelType() const { return pixel_type_; }
  uint32_t Flags() const { return flags_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Pitch() const { return pitch_; }  // pixels per row
  EngineStatus LastError() const { return last_error_; }

  // Stamped by the device that registers the surface.
  void SetDeviceId(int id) { device_id_ = id; }

 protected:
  // The base bodies of Create and Release.
  EngineStatus SetSize(int width, int height);
  EngineStatus ClearDescriptor();

  int device_id_ = -1;
  DisplayDevice* device_ = nullptr;
  int pixel_type_ = 0;
  uint32_t flags_ = 0;
  int width_ = 0;
  int pitch_ = 0;
  int height_ = 0;
  EngineStatus last_error_ = kOk;
};

// Pixels in a heap block.
class MemoryBuffer {
 public:
  MemoryBuffer() = default;
  MemoryBuffer(const MemoryBuffer&) = delete;
  MemoryBuffer& operator=(const MemoryBuffer&) = delete;
  virtual ~MemoryBuffer() { Free(); }

  // Frees any previous block, then allocates width x height pixels, cleared.
  // kErrMemory for a type outside 1..6 or no memory; kErrArgument
  // for a size outside the limits.
  virtual EngineStatus Allocate(int pixel_type, int width, int height);
  virtual EngineStatus Free();
  virtual void* GetBits() { return pixels_.data(); }

 private:
  plat::PixelBlock<uint8_t> pixels_;
};

// Pixels in a top-down DIB section selected into a memory context.
class DibSection {
 public:
  DibSection() = default;
  DibSection(const DibSection&) = delete;
  DibSection& operator=(const DibSection&) = delete;
  virtual ~DibSection() { Release(); }

  // kErrNoDc no memory context, kErrMemory bad pixel type, kErrDibSection the
  // section failed (also for a size outside the limits).
  virtual EngineStatus Create(plat::Dc* reference, int pixel_type, int width, int height);
  virtual EngineStatus Release();
  virtual void* GetBits() { return bits_; }
  virtual plat::Dc* GetDC() { return dc_; }

 private:
  plat::Dc* dc_ = nullptr;
  plat::Bitmap* dib_ = nullptr;
  plat::Bitmap* previous_ = nullptr;
  void* bits_ = nullptr;
};

// The storage half of every concrete surface and canvas, for both formats.
template <class Base, int kType>
class MemoryStored : public Base, protected MemoryBuffer {
 public:
  explicit MemoryStored(DisplayDevice* device) : Base(device) {}
  ~MemoryStored() override = default;

  EngineStatus Create(int width, int height) override;
  EngineStatus Release() override;
  void* GetBits() override;
  plat::Dc* GetDC() override { return nullptr; }
  int64_t ByteSize() override;
  int GetDepthCode() override { return kType == kPixelRgb555 ? 15 : 24; }
};

template <class Base, int kType>
class DibStored : public Base, protected DibSection {
 public:
  explicit DibStored(DisplayDevice* device) : Base(device) {}
  ~DibStored() override = default;

  EngineStatus Create(int width, int height) override;
  EngineStatus Release() override;
  void* GetBits() override;
  plat::Dc* GetDC() override { return DibSection::GetDC(); }
  int64_t ByteSize() override;
  int GetDepthCode() override { return kType == kPixelRgb555 ? 15 : 24; }
};

class MemorySurface16 final : public MemoryStored<Surface, kPixelRgb555> {
 public:
  using MemoryStored::MemoryStored;
};
class DibSurface16 final : public DibStored<Surface, kPixelRgb555> {
 public:
  using DibStored::DibStored;
};
class MemorySurface32 final : public MemoryStored<Surface, kPixel32> {
 public:
  using MemoryStored::MemoryStored;
};
class DibSurface32 final : public DibStored<Surface, kPixel32> {
 public:
  using DibStored::DibStored;
};

extern template class MemoryStored<Surface, kPixelRgb555>;
extern template class DibStored<Surface, kPixelRgb555>;
extern template class MemoryStored<Surface, kPixel32>;
extern template class DibStored<Surface, kPixel32>;
