// 32-bit canvases: the shared operations, and the colour, blend, dodge and
// overlay operations by integer arithmetic.
#include <algorithm>

#include "engine/graphics/canvas.h"
#include "engine/graphics/raster.h"
#include "engine/graphics/raster_kernels.h"

using raster::Area;
using raster::BlitRows;
using raster::Fmt32;
using raster::Levels32;
using P32 = uint32_t;

namespace {

// Fixes the pixel format for the one-surface operations, so each method supplies only its kernel.
// The kernel is handed on as a named object, not forwarded as a temporary, so it stays alive in
// the caller's full expression until RunArea returns.
template <class Kernel>
EngineStatus Area32(Surface& dst, const Rect* rect, Kernel&& kernel) {
  return raster::RunArea<Fmt32>(dst, rect, kernel);
}

// Two-surface form without a mask: the null, false and zero arguments fill the mask positions of
// RunBlit. Both plain kernel functions and capturing lambdas fit the template parameter, which is
// why some callers pass a function name directly.
template <class Kernel>
EngineStatus Pair32(Surface& dst, int dx, int dy, Surface* src, const Rect* rect,
                    Kernel&& kernel) {
  return raster::RunBlit<Fmt32>(dst, dx, dy, src, rect, nullptr, false, 0, 0, kernel);
}

// Same route as Pair32 but with the mask, its offsets and the true flag. Methods that need a mask
// must come through here, since Pair32 has no way to pass one on.
template <class Kernel>
EngineStatus Mask32(Surface& dst, int dx, int dy, Surface* src, const Rect* rect, Surface* mask,
                    int mask_x, int mask_y, Kernel&& kernel) {
  return raster::RunBlit<Fmt32>(dst, dx, dy, src, rect, mask, true, mask_x, mask_y, kernel);
}

}  // namespace

EngineStatus Canvas32::FillRect(uint32_t colour, const Rect* rect) {
  return raster::FillRect<Fmt32>(*this, colour, rect);
}
EngineStatus Canvas32::FrameRect(uint32_t colour, const Rect* rect) {
  return raster::FrameRect<Fmt32>(*this, colour, rect);
}
EngineStatus Canvas32::AddColour(uint32_t colour, const Rect* rect) {
  // Levels32 is built inside the kernel from the captured colour, whereas the 555 version splits
  // the colour before the run starts. The reference capture is valid only while this method is
  // running.
  return Area32(*this, rect, [&](const Area<P32>& a) { raster::AddColour32(a, Levels32(colour)); });
}
EngineStatus Canvas32::SubtractColour(uint32_t colour, const Rect* rect) {
  return Area32(*this, rect,
                [&](const Area<P32>& a) { raster::SubtractColour32(a, Levels32(colour)); });
}
EngineStatus Canvas32::ScreenColour(uint32_t colour, const Rect* rect) {
  return Area32(*this, rect,
                [&](const Area<P32>& a) { raster::ScreenColour32(a, Levels32(colour)); });
}
EngineStatus Canvas32::MultiplyColour(uint32_t colour, const Rect* rect) {
  return Area32(*this, rect,
                [&](const Area<P32>& a) { raster::MultiplyColour32(a, Levels32(colour)); });
}
EngineStatus Canvas32::GreyAverage(const Rect* rect) {
  return Area32(*this, rect, [](const Area<P32>& a) { raster::GreyAverage32(a); });
}
EngineStatus Canvas32::GreyWeighted(const Rect* rect) {
  return Area32(*this, rect, [](const Area<P32>& a) { raster::GreyWeighted32(a); });
}
EngineStatus Canvas32::Mosaic(int block, const Rect* rect, int step, int origin_x, int origin_y) {
  // Large blocks sample more sparsely, as the in-place sums of this format require.
  return raster::Mosaic<Fmt32>(*this, block, rect, step, origin_x, origin_y, true);
}
// The source is handed over separately from this canvas, so the pixels read and the pixels written
// may belong to different surfaces.
EngineStatus Canvas32::Blur(int radius, Surface* source, const Rect* rect, int step) {
  return raster::Blur<Fmt32>(*this, radius, source, rect, step);
}
EngineStatus Canvas32::Sepia(const Rect* rect) {
  return Area32(*this, rect, [](const Area<P32>& a) { raster::Sepia32Area(a); });
}
// As in the 555 canvas, the unnamed int has no effect on the result.
EngineStatus Canvas32::Rotate(Surface* destination, float angle, int) {
  return raster::Rotate<Fmt32>(*this, destination, angle);
}
EngineStatus Canvas32::Blt(int dx, int dy, Surface* source, const Rect* source_rect) {
  return raster::Blt<Fmt32>(*this, dx, dy, source, source_rect);
}
EngineStatus Canvas32::BltKeyed(int dx, int dy, Surface* source, const Rect* source_rect,
                                uint32_t key) {
  return raster::BltKeyed<Fmt32>(*this, dx, dy, source, source_rect, key);
}
EngineStatus Canvas32::BltKeyedChecker(int dx, int dy, Surface* source, const Rect* source_rect,
                                       uint32_t key) {
  return raster::BltChecker<Fmt32>(*this, dx, dy, source, source_rect, true, key);
}
EngineStatus Canvas32::BltKeyedBlend(int dx, int dy, Surface* source, const Rect* source_rect,
                                     uint32_t key, uint32_t level_colour) {
  // The key is converted once, outside the kernel, to the pixel format of the rows. BltAlpha runs
  // the same kernel with false and 0, so a key of 0 is told apart from no key by the flag alone.
  const P32 k = Fmt32::FromColour(key);
  return Pair32(*this, dx, dy, source, source_rect, [&](const BlitRows<P32>& r) {
    raster::BlendConstant32(r, Levels32(level_colour), true, k);
  });
}
EngineStatus Canvas32::BltChecker(int dx, int dy, Surface* source, const Rect* source_rect) {
  return raster::BltChecker<Fmt32>(*this, dx, dy, source, source_rect, false, 0);
}
EngineStatus Canvas32::BltPatternRange(int dx, int dy, Surface* source, const Rect* source_rect,
                                       int first, int end) {
  return raster::BltPatternRange<Fmt32>(*this, dx, dy, source, source_rect, first, end);
}
EngineStatus Canvas32::BltPattern(int dx, int dy, Surface* source, const Rect* source_rect,
                                  int level) {
  return raster::BltPattern<Fmt32>(*this, dx, dy, source, source_rect, level);
}
EngineStatus Canvas32::BltAdd(int dx, int dy, Surface* source, const Rect* source_rect) {
  // The kernel needs nothing beyond the rows, so the function itself is passed and no lambda is
  // required; subtract and multiply work the same way.
  return Pair32(*this, dx, dy, source, source_rect, raster::BltAdd32);
}
EngineStatus Canvas32::BltSubtract(int dx, int dy, Surface* source, const Rect* source_rect) {
  return Pair32(*this, dx, dy, source, source_rect, raster::BltSubtract32);
}
EngineStatus Canvas32::BltMultiply(int dx, int dy, Surface* source, const Rect* source_rect) {
  return Pair32(*this, dx, dy, source, source_rect, raster::BltMultiply32);
}
// Repeats the low byte of level in three channels, for example 0x40 gives 0x404040. Values outside
// 0..255 wrap instead of saturating: 300 is used as 44.
EngineStatus Canvas32::BltAlphaLevel(int dx, int dy, Surface* source, const Rect* source_rect,
                                     int level) {
  return Canvas32::BltAlpha(dx, dy, source, source_rect, uint32_t(level & 0xFF) * 0x010101u);
}
EngineStatus Canvas32::BltAlpha(int dx, int dy, Surface* source, const Rect* source_rect,
                                uint32_t level_colour) {
  return Pair32(*this, dx, dy, source, source_rect, [&](const BlitRows<P32>& r) {
    raster::BlendConstant32(r, Levels32(level_colour), false, 0);
  });
}
// Uses 127 of 255 in each channel, slightly less than half, through the same path as any other
// BltAlpha level.
EngineStatus Canvas32::BltHalf(int dx, int dy, Surface* source, const Rect* source_rect) {
  return Canvas32::BltAlpha(dx, dy, source, source_rect, 0x7F7F7F);
}
EngineStatus Canvas32::BltMasked(int dx, int dy, Surface* source, const Rect* source_rect,
                                 Surface* mask, int mask_x, int mask_y) {
  return Mask32(*this, dx, dy, source, source_rect, mask, mask_x, mask_y, raster::BltMasked32);
}
EngineStatus Canvas32::BltMaskedOpacity(int dx, int dy, Surface* source, const Rect* source_rect,
                                        Surface* mask, int mask_x, int mask_y, float opacity) {
  // Clamped so a scaled mask channel stays within 0..255; NaN counts as 0.
  const double o = opacity > 0.0f ? (opacity < 1.0f ? double(opacity) : 1.0) : 0.0;
  return Mask32(*this, dx, dy, source, source_rect, mask, mask_x, mask_y,
                [o](const BlitRows<P32>& r) { raster::BltMaskedOpacity32(r, o); });
}
EngineStatus Canvas32::BltMaskedMultiply(int dx, int dy, Surface* source, const Rect* source_rect,
                                         Surface* mask, int mask_x, int mask_y) {
  return Mask32(*this, dx, dy, source, source_rect, mask, mask_x, mask_y,
                raster::BltMaskedMultiply32);
}
EngineStatus Canvas32::BltMaskedCrossfade(int dx, int dy, Surface* source,
                                          const Rect* source_rect, Surface* mask, int mask_x,
                                          int mask_y) {
  return Mask32(*this, dx, dy, source, source_rect, mask, mask_x, mask_y,
                raster::BltMaskedCrossfade32);
}
EngineStatus Canvas32::BltRule(int dx, int dy, Surface* source, const Rect* source_rect,
                               Surface* rule, int mask_x, int mask_y, int level) {
  return raster::BltRule<Fmt32>(*this, dx, dy, source, source_rect, rule, mask_x, mask_y, level);
}
EngineStatus Canvas32::BltLayerBlend(int dx, int dy, Surface* source, const Rect* source_rect) {
  // Shares its kernel with BltColourDodge; false and 0 leave the key out, while that method passes
  // true and a converted key. A change to the kernel therefore affects both methods.
  return Pair32(*this, dx, dy, source, source_rect,
                [](const BlitRows<P32>& r) { raster::BltLayerBlend32(r, false, 0); });
}
EngineStatus Canvas32::BltColourDodge(int dx, int dy, Surface* source, const Rect* source_rect,
                                      uint32_t key) {
  const P32 k = Fmt32::FromColour(key);
  return Pair32(*this, dx, dy, source, source_rect,
                [k](const BlitRows<P32>& r) { raster::BltLayerBlend32(r, true, k); });
}
// Places the area at (x, y) and takes only its size from rect; the left and top of rect do not
// shift it. With x = -10 and a rect from 5 to 55, w is 50, the span runs from -10 to 40, and
// columns 0 to 39 are drawn. A null rect gives the size of the whole canvas.
EngineStatus Canvas32::ColourDodge(int x, int y, uint32_t colour, const Rect* rect) {
  // Widened before subtracting, because the distance between two extreme int edges does not fit an
  // int.
  int64_t w = rect ? int64_t{rect->right} - rect->left : Width();
  int64_t h = rect ? int64_t{rect->bottom} - rect->top : Height();
  // An error only when both sizes are negative, the same rule as ClipBlit. If just one is negative
  // or zero, the later emptiness test ends the call with kOk and nothing drawn.
  if (w < 0 && h < 0) return kErrClipNegative;
  // Only this canvas is opened; the two null surfaces leave the second and third planes unused, so
  // the lambda does not name them.
  return raster::WithPixels<Fmt32>(
      *this, nullptr, nullptr,
      [&](const raster::Plane<P32>& d, const raster::Plane<P32>&, const raster::Plane<P32>&) {
        // The area is kept inside the canvas.
        const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
        // Added in 64 bits, so a large x plus a large width cannot wrap before being limited to
        // the plane width.
        const int64_t right = std::min<int64_t>(int64_t{x} + w, d.width);
        const int64_t bottom = std::min<int64_t>(int64_t{y} + h, d.height);
        // Must come before d.At, since an area wholly outside the canvas would give a start
        // position that is not a pixel of it. Past this test both sizes are at least 1 and fit an
        // int.
        if (left >= right || top >= bottom) return kOk;
        // The area keeps the pitch of the full canvas, so stepping one row down lands on the same
        // column even when the area is narrower.
        raster::ColourDodge32(
            Area<P32>{d.At(left, top), d.pitch, int(right - left), int(bottom - top)},
            Levels32(colour));
        return kOk;
      });
}
EngineStatus Canvas32::BltDodgeMasked(int dx, int dy, Surface* source, const Rect* source_rect,
                                      Surface* mask, int mask_x, int mask_y) {
  // Runs a dodge kernel of its own, where the 555 canvas falls back to BltMasked; the two formats
  // can therefore draw different results for the same call.
  return Mask32(*this, dx, dy, source, source_rect, mask, mask_x, mask_y,
                raster::BltDodgeMasked32);
}
EngineStatus Canvas32::BltOverlay(int dx, int dy, Surface* source, const Rect* source_rect,
                                  Surface* mask, int mask_x, int mask_y) {
  return Mask32(*this, dx, dy, source, source_rect, mask, mask_x, mask_y, raster::BltOverlay32);
}
