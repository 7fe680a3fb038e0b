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

// Per-channel lookups for one constant colour channel: lut[d] = table[d][k].
struct ChannelLuts {
  uint8_t r[32], g[32], b[32];
  ChannelLuts(const uint8_t* table, uint32_t colour) {
    const int kr = Fmt555::ColourR(colour), kg = Fmt555::ColourG(colour),
              kb = Fmt555::ColourB(colour);
    for (int d = 0; d < 32; ++d) {
      r[d] = table[d * 32 + kr];
      g[d] = table[d * 32 + kg];
      b[d] = table[d * 32 + kb];
    }
  }
  P16 Apply(P16 p) const {
    return Fmt555::Pack(r[Fmt555::R(p)], g[Fmt555::G(p)], b[Fmt555::B(p)]);
  }
};

EngineStatus ColourOp(Surface& dst, const uint8_t* table, uint32_t colour, const Rect* rect) {
  const ChannelLuts luts(table, colour);
  return raster::RunArea<Fmt555>(dst, rect, [&](const Area<P16>& a) {
    raster::ForEachPixel(a, [&](P16 p) { return luts.Apply(p); });
  });
}

// dst := table[d][s] per channel.
EngineStatus PairOp(Surface& dst, int dx, int dy, Surface* src, const Rect* rect,
                    const uint8_t* table) {
  return raster::RunBlit<Fmt555>(dst, dx, dy, src, rect, nullptr, false, 0, 0,
                                 [table](const BlitRows<P16>& r) {
                                   raster::ForEachPair(r, [table](P16 d, P16 s) {
                                     using F = Fmt555;
                                     return F::Pack(table[F::R(d) * 32 + F::R(s)],
                                                    table[F::G(d) * 32 + F::G(s)],
                                                    table[F::B(d) * 32 + F::B(s)]);
                                   });
                                 });
}

// dst := table3[d][s][m] per channel.
EngineStatus MaskOp(Surface& dst, int dx, int dy, Surface* src, const Rect* rect, Surface* mask,
                    int mask_x, int mask_y, const uint8_t* table) {
  return raster::RunBlit<Fmt555>(dst, dx, dy, src, rect, mask, true, mask_x, mask_y,
                                 [table](const BlitRows<P16>& r) {
                                   raster::ForEachTriple(r, [table](P16 d, P16 s, P16 m) {
                                     using F = Fmt555;
                                     return F::Pack(table[F::R(d) * 1024 + F::R(s) * 32 + F::R(m)],
                                                    table[F::G(d) * 1024 + F::G(s) * 32 + F::G(m)],
                                                    table[F::B(d) * 1024 + F::B(s) * 32 + F::B(m)]);
                                   });
                                 });
}

EngineStatus AlphaOp(Surface& dst, int dx, int dy, Surface* src, const Rect* rect, bool keyed,
                     uint32_t key, uint32_t level_colour) {
  const raster::AlphaLevels555 levels(Tables555().alpha, level_colour);
  const P16 k = Fmt555::FromColour(key);
  return raster::RunBlit<Fmt555>(dst, dx, dy, src, rect, nullptr, false, 0, 0,
                                 [&](const BlitRows<P16>& r) {
                                   raster::BlendConstant555(r, levels, keyed, k);
                                 });
}

}  // namespace

Canvas16::Canvas16(DisplayDevice* device) : Canvas(device) { BuildBlendTables555(); }

EngineStatus Canvas16::FillRect(uint32_t colour, const Rect* rect) {
  return raster::FillRect<Fmt555>(*this, colour, rect);
}
EngineStatus Canvas16::FrameRect(uint32_t colour, const Rect* rect) {
  return raster::FrameRect<Fmt555>(*this, colour, rect);
}
EngineStatus Canvas16::AddColour(uint32_t colour, const Rect* rect) {
  const int kr = Fmt555::ColourR(colour), kg = Fmt555::ColourG(colour),
            kb = Fmt555::ColourB(colour);
  return raster::RunArea<Fmt555>(*this, rect, [&](const Area<P16>& a) {
    raster::AddColour555(a, kr, kg, kb);
  });
}
EngineStatus Canvas16::SubtractColour(uint32_t colour, const Rect* rect) {
  return ColourOp(*this, Tables555().subtract, colour, rect);
}
EngineStatus Canvas16::ScreenColour(uint32_t colour, const Rect* rect) {
  return ColourOp(*this, Tables555().screen, colour, rect);
}
EngineStatus Canvas16::MultiplyColour(uint32_t colour, const Rect* rect) {
  return ColourOp(*this, Tables555().multiply, colour, rect);
}
EngineStatus Canvas16::GreyAverage(const Rect* rect) {
  return raster::GreyAverage<Fmt555>(*this, rect);
}
EngineStatus Canvas16::GreyWeighted(const Rect* rect) {
  return raster::RunArea<Fmt555>(*this, rect,
                                 [](const Area<P16>& a) { raster::GreyWeighted555(a); });
}
EngineStatus Canvas16::Mosaic(int block, const Rect* rect, int step, int origin_x, int origin_y) {
  return raster::Mosaic<Fmt555>(*this, block, rect, step, origin_x, origin_y, false);
}
EngineStatus Canvas16::Blur(int radius, Surface* source, const Rect* rect, int step) {
  return raster::Blur<Fmt555>(*this, radius, source, rect, step);
}
EngineStatus Canvas16::Sepia(const Rect* rect) {
  return raster::RunArea<Fmt555>(*this, rect, [](const Area<P16>& a) {
    raster::ForEachPixel(a, [](P16 p) { return raster::Sepia555(p); });
  });
}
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
  if (first > end) return kErrArgument;
  // Levels outside 0..15 draw nothing, so the loop never runs past them.
  for (int level = std::max(first, 0); level < std::min(end, 16); ++level) {
    BltPattern(dx, dy, source, source_rect, level);
  }
  return kOk;
}
EngineStatus Canvas16::BltPattern(int dx, int dy, Surface* source, const Rect* source_rect,
                                  int level) {
  return raster::BltPattern<Fmt555>(*this, dx, dy, source, source_rect, level);
}
EngineStatus Canvas16::BltAdd(int dx, int dy, Surface* source, const Rect* source_rect) {
  return PairOp(*this, dx, dy, source, source_rect, Tables555().add);
}
EngineStatus Canvas16::BltSubtract(int dx, int dy, Surface* source, const Rect* source_rect) {
  return PairOp(*this, dx, dy, source, source_rect, Tables555().subtract);
}
EngineStatus Canvas16::BltMultiply(int dx, int dy, Surface* source, const Rect* source_rect) {
  return PairOp(*this, dx, dy, source, source_rect, Tables555().multiply);
}
EngineStatus Canvas16::BltAlphaLevel(int dx, int dy, Surface* source, const Rect* source_rect,
                                     int level) {
  return Canvas16::BltAlpha(dx, dy, source, source_rect, uint32_t(level & 0xFF) * 0x010101u);
}
EngineStatus Canvas16::BltAlpha(int dx, int dy, Surface* source, const Rect* source_rect,
                                uint32_t level_colour) {
  return AlphaOp(*this, dx, dy, source, source_rect, false, 0, level_colour);
}
EngineStatus Canvas16::BltHalf(int dx, int dy, Surface* source, const Rect* source_rect) {
  return Canvas16::BltAlpha(dx, dy, source, source_rect, 0x7F7F7F);
}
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
  return MaskOp(*this, dx, dy, source, source_rect, mask, mask_x, mask_y, Tables555().crossfade);
}
EngineStatus Canvas16::BltRule(int dx, int dy, Surface* source, const Rect* source_rect,
                               Surface* rule, int mask_x, int mask_y, int level) {
  return raster::BltRule<Fmt555>(*this, dx, dy, source, source_rect, rule, mask_x, mask_y, level);
}
EngineStatus Canvas16::BltLayerBlend(int, int, Surface*, const Rect*) { return kOk; }
EngineStatus Canvas16::BltColourDodge(int, int, Surface*, const Rect*, uint32_t) { return kOk; }
EngineStatus Canvas16::ColourDodge(int, int, uint32_t, const Rect*) { return kOk; }
EngineStatus Canvas16::BltDodgeMasked(int dx, int dy, Surface* source, const Rect* source_rect,
                                      Surface* mask, int mask_x, int mask_y) {
  return Canvas16::BltMasked(dx, dy, source, source_rect, mask, mask_x, mask_y);
}
EngineStatus Canvas16::BltOverlay(int, int, Surface*, const Rect*, Surface*, int, int) {
  return kOk;
}
