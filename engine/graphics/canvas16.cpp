// RGB555 canvases: the shared operations, and the colour and blend
// operations through the blend tables.
#include "engine/graphics/blend_tables.h"
#include "engine/graphics/canvas.h"
#include "engine/graphics/raster.h"
#include "engine/graphics/raster_kernels.h"

using raster::Area;
using raster::BlitRows;
using raster::Fmt555;
using P16 = uint16_t;

namespace {

// Splits colour into its three Fmt555 channel levels before RunArea is entered, so the kernel
// receives ready-made levels instead of unpacking the colour itself. The four public colour
// methods differ only in the op they pass here. RunArea's status is returned unchanged, so its
// failures reach the caller directly.
EngineStatus ColourOp(Surface& dst, raster::Op555 op, uint32_t colour, const Rect* rect) {
  const int kr = Fmt555::ColourR(colour), kg = Fmt555::ColourG(colour),
            kb = Fmt555::ColourB(colour);
  // The levels are captured by reference, so the kernel must finish before this function returns;
  // keeping it for later use would leave it reading dead locals.
  return raster::RunArea<Fmt555>(dst, rect, [&](const Area<P16>& a) {
    raster::ColourOp555(a, op, kr, kg, kb);
  });
}

// dst := table[d][s] per channel.
EngineStatus PairOp(Surface& dst, int dx, int dy, Surface* src, const Rect* rect,
                    raster::Op555 op) {
  // The null mask, the false flag and the two zero offsets ask for a blit without a mask;
  // BltMasked fills the same positions with a mask and true. The kernel's only state is op,
  // captured by value.
  return raster::RunBlit<Fmt555>(dst, dx, dy, src, rect, nullptr, false, 0, 0,
                                 [op](const BlitRows<P16>& r) { raster::PairOp555(r, op); });
}

// Serves both constant blends: BltKeyedBlend passes true with its key, BltAlpha passes false with
// a key of 0. The flag has to travel with the key because 0 is also a real pixel value, black, and
// so could not by itself mean that no key is wanted.
EngineStatus AlphaOp(Surface& dst, int dx, int dy, Surface* src, const Rect* rect, bool keyed,
                     uint32_t key, uint32_t level_colour) {
  // Reads the alpha table, so the tables must already be built, which the Canvas16 constructor
  // sees to. The levels are prepared once per blit and shared with the kernel by reference.
  const raster::AlphaLevels555 levels(Tables555().alpha, level_colour);
  // The key arrives as a 32-bit colour value and is turned into a 555 pixel, the format of the
  // rows it is used with. Colours that reduce to the same 555 pixel therefore act as one key.
  const P16 k = Fmt555::FromColour(key);
  return raster::RunBlit<Fmt555>(dst, dx, dy, src, rect, nullptr, false, 0, 0,
                                 [&](const BlitRows<P16>& r) {
                                   raster::BlendConstant555(r, levels, keyed, k);
                                 });
}

}  // namespace

// Building the tables during construction means that no blend on a canvas can run before they
// exist.
Canvas16::Canvas16(DisplayDevice* device) : Canvas(device) { BuildBlendTables555(); }

EngineStatus Canvas16::FillRect(uint32_t colour, const Rect* rect) {
  return raster::FillRect<Fmt555>(*this, colour, rect);
}
EngineStatus Canvas16::FrameRect(uint32_t colour, const Rect* rect) {
  return raster::FrameRect<Fmt555>(*this, colour, rect);
}
EngineStatus Canvas16::AddColour(uint32_t colour, const Rect* rect) {
  return ColourOp(*this, raster::Op555::kAdd, colour, rect);
}
EngineStatus Canvas16::SubtractColour(uint32_t colour, const Rect* rect) {
  return ColourOp(*this, raster::Op555::kSubtract, colour, rect);
}
EngineStatus Canvas16::ScreenColour(uint32_t colour, const Rect* rect) {
  return ColourOp(*this, raster::Op555::kScreen, colour, rect);
}
EngineStatus Canvas16::MultiplyColour(uint32_t colour, const Rect* rect) {
  return ColourOp(*this, raster::Op555::kMultiply, colour, rect);
}
EngineStatus Canvas16::GreyAverage(const Rect* rect) {
  return raster::RunArea<Fmt555>(*this, rect,
                                 [](const Area<P16>& a) { raster::GreyAverage555(a); });
}
EngineStatus Canvas16::GreyWeighted(const Rect* rect) {
  return raster::RunArea<Fmt555>(*this, rect,
                                 [](const Area<P16>& a) { raster::GreyWeighted555(a); });
}
// The final false is where this format differs from Canvas32, which passes true to have large
// blocks sampled more sparsely.
EngineStatus Canvas16::Mosaic(int block, const Rect* rect, int step, int origin_x, int origin_y) {
  return raster::Mosaic<Fmt555>(*this, block, rect, step, origin_x, origin_y, false);
}
EngineStatus Canvas16::Blur(int radius, Surface* source, const Rect* rect, int step) {
  return raster::Blur<Fmt555>(*this, radius, source, rect, step);
}
EngineStatus Canvas16::Sepia(const Rect* rect) {
  return raster::RunArea<Fmt555>(*this, rect,
                                 [](const Area<P16>& a) { raster::Sepia555Area(a); });
}
// The unnamed int is ignored, so only the destination and the angle affect the result.
EngineStatus Canvas16::Rotate(Surface* destination, float angle, int) {
  return raster::Rotate<Fmt555>(*this, destination, angle);
}
EngineStatus Canvas16::Blt(int dx, int dy, Surface* source, const Rect* source_rect) {
  return raster::Blt<Fmt555>(*this, dx, dy, source, source_rect);
}
EngineStatus Canvas16::BltKeyed(int dx, int dy, Surface* source, const Rect* source_rect,
                                uint32_t key) {
  return raster::BltKeyed<Fmt555>(*this, dx, dy, source, source_rect, key);
}
// Uses the same template as the unkeyed BltChecker; true makes the key count here, while that
// method passes false and a key of 0.
EngineStatus Canvas16::BltKeyedChecker(int dx, int dy, Surface* source, const Rect* source_rect,
                                       uint32_t key) {
  return raster::BltChecker<Fmt555>(*this, dx, dy, source, source_rect, true, key);
}
EngineStatus Canvas16::BltKeyedBlend(int dx, int dy, Surface* source, const Rect* source_rect,
                                     uint32_t key, uint32_t level_colour) {
  return AlphaOp(*this, dx, dy, source, source_rect, true, key, level_colour);
}
EngineStatus Canvas16::BltChecker(int dx, int dy, Surface* source, const Rect* source_rect) {
  return raster::BltChecker<Fmt555>(*this, dx, dy, source, source_rect, false, 0);
}
EngineStatus Canvas16::BltPatternRange(int dx, int dy, Surface* source, const Rect* source_rect,
                                       int first, int end) {
  return raster::BltPatternRange<Fmt555>(*this, dx, dy, source, source_rect, first, end);
}
EngineStatus Canvas16::BltPattern(int dx, int dy, Surface* source, const Rect* source_rect,
                                  int level) {
  return raster::BltPattern<Fmt555>(*this, dx, dy, source, source_rect, level);
}
EngineStatus Canvas16::BltAdd(int dx, int dy, Surface* source, const Rect* source_rect) {
  return PairOp(*this, dx, dy, source, source_rect, raster::Op555::kAdd);
}
EngineStatus Canvas16::BltSubtract(int dx, int dy, Surface* source, const Rect* source_rect) {
  return PairOp(*this, dx, dy, source, source_rect, raster::Op555::kSubtract);
}
EngineStatus Canvas16::BltMultiply(int dx, int dy, Surface* source, const Rect* source_rect) {
  return PairOp(*this, dx, dy, source, source_rect, raster::Op555::kMultiply);
}
// Copies one level into all three channels. Only the low byte counts: 0x80 becomes 0x808080, 256
// wraps to 0, and -1 becomes 0xFFFFFF. The qualified call stays with this class's BltAlpha even if
// a derived class overrides it.
EngineStatus Canvas16::BltAlphaLevel(int dx, int dy, Surface* source, const Rect* source_rect,
                                     int level) {
  return Canvas16::BltAlpha(dx, dy, source, source_rect, uint32_t(level & 0xFF) * 0x010101u);
}
EngineStatus Canvas16::BltAlpha(int dx, int dy, Surface* source, const Rect* source_rect,
                                uint32_t level_colour) {
  return AlphaOp(*this, dx, dy, source, source_rect, false, 0, level_colour);
}
// A level of 0x7F in each channel is 127 of 255, just under one half. It takes the ordinary
// BltAlpha path, so a change to the constant blend also changes this method.
EngineStatus Canvas16::BltHalf(int dx, int dy, Surface* source, const Rect* source_rect) {
  return Canvas16::BltAlpha(dx, dy, source, source_rect, 0x7F7F7F);
}
// The true flag states that a mask takes part. A null mask passed here is thus still a different
// request from the null and false that PairOp sends for an unmasked blit.
EngineStatus Canvas16::BltMasked(int dx, int dy, Surface* source, const Rect* source_rect,
                                 Surface* mask, int mask_x, int mask_y) {
  return raster::RunBlit<Fmt555>(*this, dx, dy, source, source_rect, mask, true, mask_x, mask_y,
                                 [](const BlitRows<P16>& r) { raster::BltMasked555(r); });
}
EngineStatus Canvas16::BltMaskedOpacity(int, int, Surface*, const Rect*, Surface*, int, int,
                                        float) {
  return kOk;
}
EngineStatus Canvas16::BltMaskedMultiply(int, int, Surface*, const Rect*, Surface*, int, int) {
  return kOk;
}
EngineStatus Canvas16::BltMaskedCrossfade(int dx, int dy, Surface* source,
                                          const Rect* source_rect, Surface* mask, int mask_x,
                                          int mask_y) {
  return raster::RunBlit<Fmt555>(*this, dx, dy, source, source_rect, mask, true, mask_x, mask_y,
                                 [](const BlitRows<P16>& r) { raster::BltMaskedCrossfade555(r); });
}
EngineStatus Canvas16::BltRule(int dx, int dy, Surface* source, const Rect* source_rect,
                               Surface* rule, int mask_x, int mask_y, int level) {
  return raster::BltRule<Fmt555>(*this, dx, dy, source, source_rect, rule, mask_x, mask_y, level);
}
EngineStatus Canvas16::BltLayerBlend(int, int, Surface*, const Rect*) { return kOk; }
EngineStatus Canvas16::BltColourDodge(int, int, Surface*, const Rect*, uint32_t) { return kOk; }
EngineStatus Canvas16::ColourDodge(int, int, uint32_t, const Rect*) { return kOk; }
// In this format the dodge is drawn as a plain masked blit with the same placement and mask
// offsets, so any change to BltMasked shows here too. Canvas32 has a separate kernel for it.
EngineStatus Canvas16::BltDodgeMasked(int dx, int dy, Surface* source, const Rect* source_rect,
                                      Surface* mask, int mask_x, int mask_y) {
  return Canvas16::BltMasked(dx, dy, source, source_rect, mask, mask_x, mask_y);
}
EngineStatus Canvas16::BltOverlay(int, int, Surface*, const Rect*, Surface*, int, int) {
  return kOk;
}
