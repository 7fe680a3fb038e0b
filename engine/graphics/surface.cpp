/*
 * Gives surfaces their pixel storage, either a heap block or a DIB section selected into its own
 * memory context, and keeps a descriptor of type, flags, sizes and pitch beside it. The storage
 * templates join the two halves: Create refuses a surface whose device id is -1, obtains the
 * pixels, and fills the descriptor only once that has worked. Release empties both, and GetBits
 * records an error when there is nothing to return. Pitch counts pixels, not bytes.
 */
#include "engine/graphics/surface.h"

#include <new>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "platform/display.h"

int BytesPerPixel(int pixel_type) {
  static constexpr int kBytes[] = {0, 1, 2, 2, 3, 4, 4};
  return pixel_type >= 1 && pixel_type <= 6 ? kBytes[pixel_type] : 0;
}

int DibBitCount(int pixel_type) { return BytesPerPixel(pixel_type) * 8; }

// Pitch and bytes_per_pixel are taken as given; the 0 bytes of an unknown type would let any area
// pass, so callers must not hand it in. At 4 bytes a pixel 8192 x 8192 is exactly 256 MiB and
// passes, while 16384 x 16384 is refused.
EngineStatus CheckSurfaceSize(int width, int height, int pitch, int bytes_per_pixel) {
  if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
    return kErrArgument;
  }
  if (int64_t{pitch} * height * bytes_per_pixel > kMaxSurfaceBytes) return kErrArgument;
  return kOk;
}

// ---- Surface --------------------------------------------------------------

EngineStatus Surface::Create(int width, int height) { return SetSize(width, height); }

EngineStatus Surface::Release() { return ClearDescriptor(); }

EngineStatus Surface::SetSize(int width, int height) {
  if (device_id_ == -1) return kErrNotDeviceSurface;
  width_ = width;
  height_ = height;
  return kOk;
}

EngineStatus Surface::ClearDescriptor() {
  pixel_type_ = 0;
  flags_ = 0;
  width_ = 0;
  pitch_ = 0;
  height_ = 0;
  last_error_ = kOk;
  return kOk;
}

// ---- MemoryBuffer ---------------------------------------------------------

EngineStatus MemoryBuffer::Allocate(int pixel_type, int width, int height) {
  // The type is checked before the old block goes and the size after, so a bad type keeps the
  // previous pixels and a bad size loses them.
  const int bytes = BytesPerPixel(pixel_type);
  if (bytes == 0) return kErrMemory;
  Free();
  if (CheckSurfaceSize(width, height, width, bytes) != kOk) return kErrArgument;
  // Aligned to a cache line so that the vector loops of full rows never split one.
  pixels_ = plat::PixelBlock<uint8_t>(size_t(width) * size_t(bytes) * size_t(height));
  return pixels_.data() ? kOk : kErrMemory;
}

EngineStatus MemoryBuffer::Free() {
  pixels_ = {};
  return kOk;
}

// ---- DibSection -----------------------------------------------------------

EngineStatus DibSection::Create(plat::Dc* reference, int pixel_type, int width, int height) {
  // A section made before is given back first, never leaked.
  Release();
  dc_ = plat::CreateCompatibleDc(reference);
  if (!dc_) return kErrNoDc;
  const int bits = DibBitCount(pixel_type);
  if (bits == 0) {
    Release();
    return kErrMemory;
  }
  void* pixels = nullptr;
  dib_ = plat::CreateDibSection(dc_, width, height, bits, &pixels);
  if (!dib_) {
    Release();
    return kErrDibSection;
  }
  // The bitmap that was in the context is kept for Release to put back. bits_ is set only after
  // this succeeds, so GetBits stays null for a half-made section.
  previous_ = plat::SelectBitmap(dc_, dib_);
  if (!previous_) {
    Release();
    return kErrDibSection;
  }
  bits_ = pixels;
  return kOk;
}

// Puts the first bitmap back and deletes the context before the section, because GDI does not
// delete a bitmap still selected into a context. It copes with whatever part of Create was
// reached, and the nulled members make a second call do nothing.
EngineStatus DibSection::Release() {
  if (dc_) {
    if (previous_) plat::SelectBitmap(dc_, previous_);
    plat::DeleteDc(dc_);
  }
  if (dib_) plat::DeleteBitmap(dib_);
  dc_ = nullptr;
  dib_ = nullptr;
  previous_ = nullptr;
  bits_ = nullptr;
  return kOk;
}

// ---- Storage templates ----------------------------------------------------

template <class Base, int kType>
EngineStatus MemoryStored<Base, kType>::Create(int width, int height) {
  if (this->device_id_ == -1) return kErrNotDeviceSurface;
  const EngineStatus status = MemoryBuffer::Allocate(kType, width, height);
  if (status != kOk) return status;
  this->width_ = width;
  this->height_ = height;
  this->flags_ = kSurfaceInMemory;
  this->pixel_type_ = kType;
  this->pitch_ = width;
  return kOk;
}

template <class Base, int kType>
EngineStatus MemoryStored<Base, kType>::Release() {
  this->ClearDescriptor();
  return MemoryBuffer::Free();
}

template <class Base, int kType>
void* MemoryStored<Base, kType>::GetBits() {
  void* bits = MemoryBuffer::GetBits();
  if (!bits) this->last_error_ = kErrNoPixels;
  return bits;
}

template <class Base, int kType>
int64_t MemoryStored<Base, kType>::ByteSize() {
  return int64_t{this->height_} * this->pitch_ * BytesPerPixel(kType);
}

template <class Base, int kType>
EngineStatus DibStored<Base, kType>::Create(int width, int height) {
  if (this->device_id_ == -1) return kErrNotDeviceSurface;
  // The old section goes first, so a failed re-creation holds nothing stale.
  DibSection::Release();
  if (CheckSurfaceSize(width, height, width, BytesPerPixel(kType)) != kOk) return kErrArgument;
  // Rows are a multiple of 8 pixels, so 13 becomes 20 / 8 * 8 = 16. At 2 or 4 bytes a pixel that
  // is also a multiple of 4 bytes, the row alignment of a DIB, so the section's real rows match
  // pitch.
  const int pitch = (width + 7) / 8 * 8;
  // Rounding can cross the limit: 4097 x 16380 at 4 bytes just fits, but with its pitch of 4104 it
  // does not.
  if (CheckSurfaceSize(width, height, pitch, BytesPerPixel(kType)) != kOk) return kErrArgument;
  if (!this->device_) return kErrWindowDc;
  const DisplayDescriptor* descriptor = this->device_->GetDescriptor();
  plat::Window* window = descriptor ? descriptor->window : nullptr;
  plat::Dc* window_dc = plat::GetDc(window);
  if (!window_dc) return kErrWindowDc;
  const EngineStatus status = DibSection::Create(window_dc, kType, pitch, height);
  // The window context serves only to make the section and is given back before the status is
  // looked at, so a failure does not keep it.
  plat::ReleaseDc(window, window_dc);
  if (status != kOk) return status;
  this->width_ = width;
  this->height_ = height;
  this->flags_ = kSurfaceDib;
  this->pixel_type_ = kType;
  this->pitch_ = pitch;
  return kOk;
}

template <class Base, int kType>
EngineStatus DibStored<Base, kType>::Release() {
  DibSection::Release();
  return this->ClearDescriptor();
}

template <class Base, int kType>
void* DibStored<Base, kType>::GetBits() {
  void* bits = DibSection::GetBits();
  if (!bits) this->last_error_ = kErrNoPixels;
  return bits;
}

template <class Base, int kType>
int64_t DibStored<Base, kType>::ByteSize() {
  return int64_t{this->height_} * this->pitch_ * BytesPerPixel(kType);
}

// The member bodies live here, so a new pair of base and format needs its own line or it will not
// link.
template class MemoryStored<Surface, kPixelRgb555>;
template class DibStored<Surface, kPixelRgb555>;
template class MemoryStored<Surface, kPixel32>;
template class DibStored<Surface, kPixel32>;
template class MemoryStored<Canvas16, kPixelRgb555>;
template class DibStored<Canvas16, kPixelRgb555>;
template class MemoryStored<Canvas32, kPixel32>;
template class DibStored<Canvas32, kPixel32>;
