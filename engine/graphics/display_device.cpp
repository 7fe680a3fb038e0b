/*
 * Keeps a registry of the surfaces each device owns and presents its primary canvas by copying it
 * to the window. Init stores the descriptor, obtains the window DC and replaces the primary, and
 * must succeed before Present can draw. The 16-bit device can also route pixels through a 32-bit
 * picture when the desktop is deeper than 16 bits, while the 32-bit device copies directly.
 * Shutdown destroys the surfaces before giving up the window DC and clearing the descriptor.
 */
#include "engine/graphics/display_device.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "platform/display.h"
#include "platform/rgb555.h"

namespace {

int g_next_serial = 1;

// BitBlt of rect (null: the client area) from source to the window, at the
// same place; the copy clips itself.
void CopyToWindow(plat::Dc* window_dc, plat::Dc* source, const Rect* rect,
                  const DisplayDescriptor& descriptor) {
  if (!rect) {
    plat::BitBlt(window_dc, 0, 0, descriptor.width, descriptor.height, source, 0, 0);
    return;
  }
  // Subtracts in 64 bits and clamps, because edges such as -1 and INT32_MAX are 2147483648 apart,
  // one more than an int holds.
  auto size = [](int32_t from, int32_t to) {
    return int(std::clamp<int64_t>(int64_t{to} - from, INT32_MIN, INT32_MAX));
  };
  plat::BitBlt(window_dc, rect->left, rect->top, size(rect->left, rect->right),
               size(rect->top, rect->bottom), source, rect->left, rect->top);
}

}  // namespace

// ---- DisplayDevice --------------------------------------------------------

DisplayDevice::DisplayDevice() : serial_id_(g_next_serial++) {}

// Surfaces go first, while the window DC still exists. For a 16-bit device the conversion picture
// is already gone, since the derived destructor runs before this one.
DisplayDevice::~DisplayDevice() {
  DestroyAllSurfaces();
  ReleaseWindowDc();
}

EngineStatus DisplayDevice::GrowRegistry() {
  const int capacity = registry_ ? capacity_ + 10 : 30;
  // The trailing parentheses set every slot to null, which is how RegisterSurface recognises a
  // free one. The old array is untouched until the new one exists, so a failed allocation loses no
  // entries.
  auto* grown = new (std::nothrow) Surface*[size_t(capacity)]();
  if (!grown) return kErrMemory;
  if (registry_) {
    std::copy(registry_, registry_ + capacity_, grown);
    delete[] registry_;
  } else {
    count_ = 0;
  }
  registry_ = grown;
  capacity_ = capacity;
  return kOk;
}

EngineStatus DisplayDevice::RegisterSurface(Surface* surface) {
  if (!surface) return kErrMemory;
  // Grows only when no slot is free: the first call makes 30 slots, and the 31st live surface
  // raises that to 40 and lands at index 30. Slots emptied by DestroySurface are reused before
  // that.
  if (!registry_ || count_ == capacity_) {
    if (GrowRegistry() != kOk) return kErrMemory;
  }
  for (int i = 0; i < capacity_; ++i) {
    if (!registry_[i]) {
      registry_[i] = surface;
      ++count_;
      surface->SetDeviceId(serial_id_);
      return kOk;
    }
  }
  // Reached only if count_ disagrees with the number of filled slots, so every change to a slot
  // must keep the two in step.
  return kErrSeek;
}

// Takes ownership: a surface that cannot be registered is deleted here, so the caller must use the
// returned pointer and not the one it passed in. A failed nothrow allocation arrives as null and
// is returned as null.
Surface* DisplayDevice::Adopt(Surface* surface) {
  if (!surface) return nullptr;
  if (RegisterSurface(surface) != kOk) {
    delete surface;
    return nullptr;
  }
  return surface;
}

Canvas* DisplayDevice::AdoptCanvas(Canvas* canvas) {
  if (canvas) RegisterSurface(canvas);
  return canvas;
}

EngineStatus DisplayDevice::DestroySurface(Surface* surface) {
  if (!registry_) return kErrNoStorage;
  if (!surface) return kErrMemory;
  for (int i = 0; i < capacity_; ++i) {
    if (registry_[i] == surface) {
      // Cleared before the delete so that primary_ never points at a destroyed canvas. A pointer
      // not found in the registry is not deleted and gives kErrNoStorage.
      if (surface == primary_) primary_ = nullptr;
      delete surface;
      registry_[i] = nullptr;
      --count_;
      return kOk;
    }
  }
  return kErrNoStorage;
}

EngineStatus DisplayDevice::DestroyAllSurfaces() {
  if (!registry_) return kErrNoStorage;
  for (int i = 0; i < capacity_; ++i) {
    if (Surface* s = registry_[i]) {
      s->Release();
      delete s;
      registry_[i] = nullptr;
    }
  }
  // Dropping the array as well returns the registry to its initial state: a second call reports
  // kErrNoStorage, and the next registration starts again with 30 slots.
  delete[] registry_;
  registry_ = nullptr;
  count_ = 0;
  capacity_ = 0;
  primary_ = nullptr;
  return kOk;
}

Canvas* DisplayDevice::CreateCanvas32(int kind) {
  Canvas* canvas = nullptr;
  if (kind == kSurfaceMemory) {
    canvas = new (std::nothrow) MemoryCanvas32(this);
  } else if (kind == kSurfaceDibSection || kind == kSurfaceDibSection2) {
    canvas = new (std::nothrow) DibCanvas32(this);
  }
  return AdoptCanvas(canvas);
}

EngineStatus DisplayDevice::CopyDescriptor(const DisplayDescriptor* descriptor) {
  if (!descriptor) return kErrNull;
  // Checked before the copy, so a rejected descriptor leaves the stored one as it was.
  if (descriptor->size != kDisplayDescriptorSize) return kErrNotDeviceSurface;
  descriptor_ = *descriptor;
  return kOk;
}

void DisplayDevice::ReleaseWindowDc() {
  if (window_dc_) plat::ReleaseDc(descriptor_.window, window_dc_);
  window_dc_ = nullptr;
}

// ---- DisplayDevice16 ------------------------------------------------------

DisplayDevice16::~DisplayDevice16() { ReleaseConversionDib(); }

Surface* DisplayDevice16::CreateSurface(int kind) {
  if (kind == kSurfaceMemory) return Adopt(new (std::nothrow) MemorySurface16(this));
  if (kind == kSurfaceDibSection || kind == kSurfaceDibSection2) {
    return Adopt(new (std::nothrow) DibSurface16(this));
  }
  return nullptr;
}

Canvas* DisplayDevice16::CreateCanvas(int kind) {
  Canvas* canvas = nullptr;
  if (kind == kSurfaceMemory) {
    canvas = new (std::nothrow) MemoryCanvas16(this);
  } else if (kind == kSurfaceDibSection || kind == kSurfaceDibSection2) {
    canvas = new (std::nothrow) DibCanvas16(this);
  }
  return AdoptCanvas(canvas);
}

EngineStatus DisplayDevice16::Init(const DisplayDescriptor* descriptor) {
  const EngineStatus status = CopyDescriptor(descriptor);
  if (status != kOk) return status;
  pixel_type_ = kPixelRgb555;
  // A conversion picture of an earlier size must not be reused.
  ReleaseConversionDib();
  ReleaseWindowDc();
  window_dc_ = plat::GetDc(descriptor_.window);
  // Reset to 16 before the depth check, which enters mode 32 only from mode 16. The check also
  // needs the new descriptor size and window DC, so it follows both.
  present_mode_ = 16;
  CheckDesktopDepth();
  if (primary_) DestroySurface(primary_);
  primary_ = CreateCanvas(kSurfaceDibSection);
  if (!primary_) return kErrNoSurface;
  return primary_->Create(descriptor_.width, descriptor_.height);
}

// Mode 32 is entered only if the conversion picture could be made; otherwise the mode stays 16 and
// the next paint tries again. Going back to 16 keeps the picture for reuse. A depth below 15
// changes neither mode.
void DisplayDevice16::CheckDesktopDepth() {
  const int depth = plat::DesktopBitsPerPixel();
  if (present_mode_ == 16 && depth > 16) {
    if (CreateConversionDib() == kOk) present_mode_ = 32;
  } else if (present_mode_ == 32 && (depth == 15 || depth == 16)) {
    present_mode_ = 16;
  }
}

EngineStatus DisplayDevice16::CreateConversionDib() {
  if (!window_dc_) return kErrNotDeviceSurface;
  if (conversion_dc_) return kOk;
  conversion_dc_ = plat::CreateCompatibleDc(window_dc_);
  if (!conversion_dc_) return kErrNoDc;
  void* bits = nullptr;
  conversion_dib_ =
      plat::CreateDibSection(conversion_dc_, descriptor_.width, descriptor_.height, 32, &bits);
  if (!conversion_dib_) {
    ReleaseConversionDib();
    return kErrDibSection;
  }
  // The bitmap that was selected before is kept because ReleaseConversionDib has to put it back.
  previous_bitmap_ = plat::SelectBitmap(conversion_dc_, conversion_dib_);
  if (!previous_bitmap_) {
    ReleaseConversionDib();
    return kErrDibSection;
  }
  conversion_bits_ = static_cast<uint32_t*>(bits);
  conversion_width_ = descriptor_.width;
  conversion_height_ = descriptor_.height;
  table_ = new (std::nothrow) uint32_t[32768];
  if (!table_) {
    ReleaseConversionDib();
    return kErrMemory;
  }
  // One entry for each 15-bit pixel value, so Present converts with a lookup per pixel.
  for (uint32_t v = 0; v < 32768; ++v) table_[v] = plat::Widen555(v);
  return kOk;
}

// Also cleans up a half-built picture, since each handle is tested. The old bitmap is reselected
// before the DC is deleted, and the DIB is deleted last, because GDI requires a bitmap to be out
// of any DC when it is deleted.
void DisplayDevice16::ReleaseConversionDib() {
  delete[] table_;
  table_ = nullptr;
  if (conversion_dc_) {
    if (previous_bitmap_) plat::SelectBitmap(conversion_dc_, previous_bitmap_);
    plat::DeleteDc(conversion_dc_);
  }
  if (conversion_dib_) plat::DeleteBitmap(conversion_dib_);
  conversion_dc_ = nullptr;
  conversion_dib_ = nullptr;
  previous_bitmap_ = nullptr;
  conversion_bits_ = nullptr;
  conversion_width_ = 0;
  conversion_height_ = 0;
}

EngineStatus DisplayDevice16::Present(const Rect* rect) {
  if (!window_dc_) return kErrNoDc;
  plat::Dc* source = nullptr;
  if (present_mode_ == 16) {
    source = primary_ ? primary_->GetDrawDC() : nullptr;
    if (!source) return kErrNoDc;
  } else {
    if (!primary_) return kErrNoDc;
    // Only the part inside the client area and the primary canvas converts.
    const Rect all{0, 0, descriptor_.width, descriptor_.height};
    const Rect r = rect ? *rect : all;
    const int left = std::max(r.left, 0), top = std::max(r.top, 0);
    // The smallest limit wins: a right edge of 900 with a conversion width of 800 and a primary
    // width of 640 stops at 640, so neither picture is overrun.
    const int right = std::min({r.right, conversion_width_, primary_->Width()});
    const int bottom = std::min({r.bottom, conversion_height_, primary_->Height()});
    auto* pixels = static_cast<const uint16_t*>(primary_->GetBits());
    if (!pixels) return primary_->LastError();
    const int64_t pitch = primary_->Pitch();
    for (int y = top; y < bottom; ++y) {
      // The pitch is applied to a uint16_t pointer, so it counts pixels, not bytes. The output row
      // uses conversion_width_ alone, as 32-bit DIB rows have no padding.
      const uint16_t* in = pixels + y * pitch;
      uint32_t* out = conversion_bits_ + int64_t{y} * conversion_width_;
      // The mask drops bit 15, which 555 does not use, and keeps the index below 32768: 0x8001
      // reads entry 1.
      for (int x = left; x < right; ++x) out[x] = table_[in[x] & 0x7FFF];
    }
    // Pairs with GetBits above and comes before the copy to the window; if it fails, nothing is
    // presented.
    const EngineStatus released = primary_->ReleaseBits();
    if (released != kOk) return released;
    source = conversion_dc_;
  }
  CopyToWindow(window_dc_, source, rect, descriptor_);
  return kOk;
}

EngineStatus DisplayDevice16::OnPaint() {
  // The desktop depth can change while the program runs, so each repaint picks the mode again
  // before copying.
  CheckDesktopDepth();
  return Present(nullptr);
}

EngineStatus DisplayDevice16::Shutdown() {
  DestroyAllSurfaces();
  ReleaseConversionDib();
  // Needed when no registry exists, because DestroyAllSurfaces then returns before clearing
  // primary_.
  primary_ = nullptr;
  // Must precede the descriptor reset, since releasing the DC reads descriptor_.window.
  ReleaseWindowDc();
  descriptor_ = DisplayDescriptor{};
  return kOk;
}

// ---- DisplayDevice32 ------------------------------------------------------

Surface* DisplayDevice32::CreateSurface(int kind) {
  if (kind == kSurfaceMemory) return Adopt(new (std::nothrow) MemorySurface32(this));
  if (kind == kSurfaceDibSection || kind == kSurfaceDibSection2) {
    return Adopt(new (std::nothrow) DibSurface32(this));
  }
  return nullptr;
}

Canvas* DisplayDevice32::CreateCanvas(int kind) { return CreateCanvas32(kind); }

EngineStatus DisplayDevice32::Init(const DisplayDescriptor* descriptor) {
  const EngineStatus status = CopyDescriptor(descriptor);
  if (status != kOk) return status;
  pixel_type_ = kPixel32;
  ReleaseWindowDc();
  window_dc_ = plat::GetDc(descriptor_.window);
  // The old primary is removed through the registry, which frees its slot for the canvas created
  // next.
  if (primary_) DestroySurface(primary_);
  primary_ = CreateCanvas(kSurfaceDibSection);
  if (!primary_) return kErrNoSurface;
  return primary_->Create(descriptor_.width, descriptor_.height);
}

EngineStatus DisplayDevice32::Present(const Rect* rect) {
  if (!window_dc_) return kErrNoDc;
  plat::Dc* source = primary_ ? primary_->GetDrawDC() : nullptr;
  if (!source) return kErrNoDc;
  CopyToWindow(window_dc_, source, rect, descriptor_);
  return kOk;
}

EngineStatus DisplayDevice32::OnPaint() { return Present(nullptr); }

EngineStatus DisplayDevice32::Shutdown() {
  // The primary is destroyed on its own first, leaving the registry with only the remaining
  // surfaces for the call below.
  if (primary_) DestroySurface(primary_);
  primary_ = nullptr;
  DestroyAllSurfaces();
  ReleaseWindowDc();
  descriptor_ = DisplayDescriptor{};
  return kOk;
}
