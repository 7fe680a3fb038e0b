// Shared machinery of the raster operations of both canvas formats: the pixel
// formats, the pixel-access protocol, the blit driver and the operations
// whose logic is the same for RGB555 and 32-bit pixels.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "engine/core/status.h"
#include "engine/graphics/clip.h"
#include "engine/graphics/rect.h"
#include "engine/graphics/surface.h"

namespace raster {

// RGB555: red in bits 10-14, green 5-9, blue 0-4. Channels are always read
// masked to 5 bits, so a stray bit 15 never reaches a table index.
struct Fmt555 {
  using Pixel = uint16_t;
  static constexpr int kType = kPixelRgb555;
  static constexpr int kMax = 31;
  static int R(Pixel p) { return (p >> 10) & 31; }
  static int G(Pixel p) { return (p >> 5) & 31; }
  static int B(Pixel p) { return p & 31; }
  static Pixel Pack(int r, int g, int b) { return Pixel(r << 10 | g << 5 | b); }
  // Channels of a COLORREF (0x00BBGGRR), top five bits each.
  static int ColourR(uint32_t c) { return int(c & 0xFF) >> 3; }
  static int ColourG(uint32_t c) { return int((c >> 8) & 0xFF) >> 3; }
  static int ColourB(uint32_t c) { return int((c >> 16) & 0xFF) >> 3; }
  static Pixel FromColour(uint32_t c) { return Pack(ColourR(c), ColourG(c), ColourB(c)); }
};

// 32-bit 0x00RRGGBB.
struct Fmt32 {
  using Pixel = uint32_t;
  static constexpr int kType = kPixel32;
  static constexpr int kMax = 255;
  static int R(Pixel p) { return (p >> 16) & 255; }
  static int G(Pixel p) { return (p >> 8) & 255; }
  static int B(Pixel p) { return p & 255; }
  static Pixel Pack(int r, int g, int b) { return Pixel(r) << 16 | Pixel(g) << 8 | Pixel(b); }
  static int ColourR(uint32_t c) { return int(c & 0xFF); }
  static int ColourG(uint32_t c) { return int((c >> 8) & 0xFF); }
  static int ColourB(uint32_t c) { return int((c >> 16) & 0xFF); }
  static Pixel FromColour(uint32_t c) { return Pack(ColourR(c), ColourG(c), ColourB(c)); }
};

// A view of w x h pixels starting at a corner, rows pitch pixels apart.
template <class P>
struct Area {
  P* first = nullptr;
  int64_t pitch = 0;
  int width = 0;
  int height = 0;
  P* Row(int64_t j) const { return first + j * pitch; }
};

// The pixels of one surface while an operation holds them.
template <class P>
struct Plane {
  P* bits = nullptr;
  int64_t pitch = 0;
  int width = 0;
  int height = 0;
  P* At(int64_t x, int64_t y) const { return bits + y * pitch + x; }
};

// The pixel-access protocol: GetBits on dst, source and mask in that order
// (a failure releases what was taken and returns the failing surface's last
// error), the pixel types checked, draw, then ReleaseBits on mask, source
// and dst, returning dst's result.
template <class F, class Draw>
EngineStatus WithPixels(Surface& dst, Surface* src, Surface* mask, Draw&& draw) {
  using P = typename F::Pixel;
  void* d = dst.GetBits();
  if (!d) return dst.LastError();
  void* s = nullptr;
  if (src) {
    s = src->GetBits();
    if (!s) {
      dst.ReleaseBits();
      return src->LastError();
    }
  }
  void* m = nullptr;
  if (mask) {
    m = mask->GetBits();
    if (!m) {
      if (src) src->ReleaseBits();
      dst.ReleaseBits();
      return mask->LastError();
    }
  }
  EngineStatus status = kOk;
  if (dst.GetPixelType() != F::kType || (src && src->GetPixelType() != F::kType) ||
      (mask && mask->GetPixelType() != F::kType)) {
    status = kErrPixelType;
  } else {
    auto plane = [](Surface* sf, void* bits) {
      Plane<P> p;
      if (sf) p = Plane<P>{static_cast<P*>(bits), sf->Pitch(), sf->Width(), sf->Height()};
      return p;
    };
    status = draw(plane(&dst, d), plane(src, s), plane(mask, m));
  }
  if (mask) mask->ReleaseBits();
  if (src) src->ReleaseBits();
  const EngineStatus released = dst.ReleaseBits();
  return status != kOk ? status : released;
}

// What a blit kernel works on: dst, source and mask areas of one size.
template <class P>
struct BlitRows {
  Area<P> dst;
  Area<const P> src;
  Area<const P> mask;  // first is null without a mask
  int dx = 0;          // clipped destination position
  int dy = 0;
  int width = 0;
  int height = 0;
};

// A copy of an area, for a source or mask that is the destination itself, so
// that every operation reads the pixels as they were before it started.
template <class P>
bool Snapshot(Area<const P>& area, std::unique_ptr<P[]>& keep) {
  keep.reset(new (std::nothrow) P[size_t(area.width) * size_t(area.height)]);
  if (!keep) return false;
  for (int j = 0; j < area.height; ++j) {
    std::memcpy(keep.get() + size_t(j) * size_t(area.width), area.Row(j),
                size_t(area.width) * sizeof(P));
  }
  area.first = keep.get();
  area.pitch = area.width;
  return true;
}

// The blit driver of every two- and three-surface operation: null checks,
// the one clip, the pixel protocol, then kernel(rows) on a non-empty area.
// Without allow_alias, a source or mask that is the destination is read from
// a snapshot.
template <class F, class Kernel>
EngineStatus RunBlit(Surface& dst, int dx, int dy, Surface* src, const Rect* rect, Surface* mask,
                     bool with_mask, int mask_x, int mask_y, Kernel&& kernel,
                     bool allow_alias = false) {
  using P = typename F::Pixel;
  if (!src || (with_mask && !mask)) return kErrNull;
  MaskPlace place;
  if (with_mask) place = MaskPlace{mask_x, mask_y, mask->Width(), mask->Height()};
  BlitArea a;
  const EngineStatus clip = ClipBlit(dst.Width(), dst.Height(), dx, dy, rect, src->Width(),
                                     src->Height(), with_mask ? &place : nullptr, &a);
  if (clip != kOk) return clip;
  return WithPixels<F>(dst, src, with_mask ? mask : nullptr,
                       [&](const Plane<P>& d, const Plane<P>& s, const Plane<P>& m) {
                         if (a.empty) return kOk;
                         BlitRows<P> rows;
                         rows.dst = Area<P>{d.At(a.dx, a.dy), d.pitch, a.width, a.height};
                         rows.src = Area<const P>{s.At(a.left, a.top), s.pitch, a.width, a.height};
                         if (with_mask) {
                           rows.mask = Area<const P>{m.At(a.mask_x, a.mask_y), m.pitch, a.width,
                                                     a.height};
                         }
                         rows.dx = a.dx;
                         rows.dy = a.dy;
                         rows.width = a.width;
                         rows.height = a.height;
                         std::unique_ptr<P[]> keep_src, keep_mask;
                         if (!allow_alias && s.bits == d.bits && !Snapshot(rows.src, keep_src)) {
                           return kErrMemory;
                         }
                         if (with_mask && m.bits == d.bits && !Snapshot(rows.mask, keep_mask)) {
                           return kErrMemory;
                         }
                         kernel(rows);
                         return kOk;
                       });
}

// The one-surface driver: pixels first, then the one-surface clip; kernel
// sees only a non-empty area.
template <class F, class Kernel>
EngineStatus RunArea(Surface& dst, const Rect* rect, Kernel&& kernel) {
  using P = typename F::Pixel;
  return WithPixels<F>(dst, nullptr, nullptr, [&](const Plane<P>& d, const Plane<P>&,
                                                   const Plane<P>&) {
    const Rect r = ClipToSurface(rect, d.width, d.height);
    if (r.left >= r.right || r.top >= r.bottom) return kOk;
    kernel(Area<P>{d.At(r.left, r.top), d.pitch, r.right - r.left, r.bottom - r.top});
    return kOk;
  });
}

// Applies fn to every pixel of the area in place.
template <class P, class Fn>
void ForEachPixel(const Area<P>& a, Fn&& fn) {
  for (int j = 0; j < a.height; ++j) {
    P* row = a.Row(j);
    for (int i = 0; i < a.width; ++i) row[i] = fn(row[i]);
  }
}

// dst := fn(dst, src) over a blit.
template <class P, class Fn>
void ForEachPair(const BlitRows<P>& r, Fn&& fn) {
  for (int j = 0; j < r.height; ++j) {
    P* d = r.dst.Row(j);
    const P* s = r.src.Row(j);
    for (int i = 0; i < r.width; ++i) d[i] = fn(d[i], s[i]);
  }
}

// dst := fn(dst, src, mask) over a masked blit.
template <class P, class Fn>
void ForEachTriple(const BlitRows<P>& r, Fn&& fn) {
  for (int j = 0; j < r.height; ++j) {
    P* d = r.dst.Row(j);
    const P* s = r.src.Row(j);
    const P* m = r.mask.Row(j);
    for (int i = 0; i < r.width; ++i) d[i] = fn(d[i], s[i], m[i]);
  }
}

// Exact floor division of channel sums by one count, without a hardware
// division per sum: n * ceil(2^64 / d) / 2^64 is floor(n / d) whenever
// n * d < 2^64, which n < 2^36 and d < 2^28 ensure; beyond, a division.
class Divider {
 public:
  explicit Divider(uint64_t divisor = 1)
      : d_(divisor), magic_(divisor > 1 && divisor < (uint64_t{1} << 28) ? ~uint64_t{0} / divisor + 1 : 0) {}
  uint64_t Divisor() const { return d_; }
  uint64_t operator()(uint64_t n) const {
    if (magic_ != 0 && n < (uint64_t{1} << 36)) {
      return uint64_t((static_cast<unsigned __int128>(n) * magic_) >> 64);
    }
    return d_ == 1 ? n : n / d_;
  }

 private:
  uint64_t d_;
  uint64_t magic_;
};

// ---- Operations shared by both formats -----------------------------------

// First row and column, in every 4 x 4 cell, of each pattern level.
inline constexpr int kPatternRow[16] = {1, 3, 3, 1, 0, 2, 2, 0, 0, 2, 2, 0, 1, 3, 3, 1};
inline constexpr int kPatternColumn[16] = {1, 3, 1, 3, 0, 2, 0, 2, 1, 3, 1, 3, 0, 2, 0, 2};

template <class F>
EngineStatus FillRect(Surface& dst, uint32_t colour, const Rect* rect);
template <class F>
EngineStatus FrameRect(Surface& dst, uint32_t colour, const Rect* rect);
template <class F>
EngineStatus Blt(Surface& dst, int dx, int dy, Surface* src, const Rect* rect);
template <class F>
EngineStatus BltKeyed(Surface& dst, int dx, int dy, Surface* src, const Rect* rect, uint32_t key);
template <class F>
EngineStatus BltChecker(Surface& dst, int dx, int dy, Surface* src, const Rect* rect, bool keyed,
                        uint32_t key);
template <class F>
EngineStatus BltPattern(Surface& dst, int dx, int dy, Surface* src, const Rect* rect, int level);
template <class F>
EngineStatus BltPatternRange(Surface& dst, int dx, int dy, Surface* src, const Rect* rect,
                             int first, int end);
template <class F>
EngineStatus BltRule(Surface& dst, int dx, int dy, Surface* src, const Rect* rect, Surface* rule,
                     int mask_x, int mask_y, int level);
template <class F>
EngineStatus GreyAverage(Surface& dst, const Rect* rect);
template <class F>
EngineStatus Mosaic(Surface& dst, int block, const Rect* rect, int step, int origin_x,
                    int origin_y, bool limit_step);
template <class F>
EngineStatus Blur(Surface& dst, int radius, Surface* src, const Rect* rect, int step);
template <class F>
EngineStatus Rotate(Surface& src_canvas, Surface* dst, float angle);

}  // namespace raster
